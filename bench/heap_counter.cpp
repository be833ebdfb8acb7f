// malloc and friends, passed on to glibc's allocator and counted by the
// usable size of each block.
#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>

extern "C" {
// These are glibc's own entry points; calling them instead of malloc keeps the wrappers below from
// calling themselves.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

static std::atomic<int64_t> in_use{0};
static std::atomic<int64_t> peak{0};

static void count(int64_t delta)
{
    int64_t now = in_use.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t high = peak.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into high. With now 100 and high 80, another thread
    // storing 120 ends the loop without lowering the peak.
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
}

static void *counted(void *block)
{
    if (block)
        count((int64_t)malloc_usable_size(block));
    return block;
}

int64_t heap_in_use() { return in_use.load(std::memory_order_relaxed); }
void heap_peak_reset() { peak.store(heap_in_use(), std::memory_order_relaxed); }
int64_t heap_peak() { return peak.load(std::memory_order_relaxed); }

extern "C" {

void *malloc(size_t size) { return counted(__libc_malloc(size)); }
void *calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void *memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

void free(void *block)
{
    // The size has to be read while the block is still allocated.
    if (block)
        count(-(int64_t)malloc_usable_size(block));
    __libc_free(block);
}

void *realloc(void *block, size_t size)
{
    int64_t before = block ? (int64_t)malloc_usable_size(block) : 0;
    void *moved = __libc_realloc(block, size);
    // A failed realloc leaves the old block in place, so its bytes stay counted; with size 0 glibc
    // frees it and returns null. Subtracting before the new size is added keeps both from entering
    // the peak at once.
    if (moved || size == 0)
        count(-before);
    return counted(moved);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = memalign(alignment, size);
    // On failure *out is left as it was, and the error is the return value.
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

}
