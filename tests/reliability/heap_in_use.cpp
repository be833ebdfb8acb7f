// Under AddressSanitizer its allocator counts the blocks in use; otherwise
// glibc's arena statistics do (0 under valgrind, whose allocator stands in).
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

bool heap_count_exact()
{
    return true;
}
#else
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int64_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return (int64_t)(info.uordblks + info.hblkhd);
}

bool heap_count_exact()
{
    return false;
}

// glibc counts the blocks its per-thread cache keeps for reuse as in use,
// and moves its threshold for mapping large blocks as they come and go: two
// runs of the same reads then differ in the count. Without the cache and
// with a fixed threshold the count is exact, and the tunables that say so
// are read only at start: the program starts itself again with them.
static const char tunables[] =
    "glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=1048576";

__attribute__((constructor)) static void exact_heap_count()
{
    const char *set = getenv("GLIBC_TUNABLES");
    if (set && strstr(set, "tcache_count=0"))
        return;
    FILE *f = fopen("/proc/self/cmdline", "rb");
    if (!f)
        return;
    std::string line;
    int c;
    while ((c = fgetc(f)) != EOF)
        line += (char)c;
    fclose(f);
    std::vector<char *> args;
    for (size_t at = 0; at < line.size(); at += strlen(&line[at]) + 1)
        args.push_back(&line[at]);
    args.push_back(nullptr);
    setenv("GLIBC_TUNABLES", tunables, 1);
    execv("/proc/self/exe", args.data());
    // Still here: the count stays as it is.
}
#endif
