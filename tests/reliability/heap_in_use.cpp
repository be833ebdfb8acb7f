// Under AddressSanitizer its allocator counts the blocks in use; otherwise
// glibc's arena statistics do.
#include "tests/reliability/heap_in_use.h"

#if defined(__SANITIZE_ADDRESS__)
#define LAMINOR_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LAMINOR_ASAN_HEAP 1
#endif
#endif

#ifdef LAMINOR_ASAN_HEAP
#include <cstddef>

// The sanitizer runtime's own count (sanitizer/allocator_interface.h, which
// not every compiler installs).
extern "C" size_t __sanitizer_get_current_allocated_bytes();

int64_t heap_in_use()
{
    return (int64_t)__sanitizer_get_current_allocated_bytes();
}
#else
#include <malloc.h>

int64_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return (int64_t)(info.uordblks + info.hblkhd);
}
#endif
