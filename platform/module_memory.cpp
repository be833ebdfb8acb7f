// The module's heap, with its fault-injection knob.
#include "platform/module_memory.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/mman.h>
#endif

static int64_t allocations = 0;     // made since the knob was last set
static int64_t fail_at = 0;         // 0: none fails
static uint64_t largest = 0;        // the largest block asked for since it was read

static void note_size(uint64_t size)
{
    uint64_t seen = __atomic_load_n(&largest, __ATOMIC_RELAXED);
    while (size > seen && !__atomic_compare_exchange_n(&largest, &seen, size, true, __ATOMIC_RELAXED,
                                                       __ATOMIC_RELAXED)) {
    }
}

// Counted atomically: the threads of a read allocate too.
static bool injected_failure()
{
    int64_t made = __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED);
    return fail_at != 0 && made == fail_at;
}

void *module_alloc(uint64_t size)
{
    note_size(size);
    if (injected_failure() || size > (uint64_t)(SIZE_MAX / 2))
        return nullptr;
    return malloc(size ? (size_t)size : 1);
}

// A plane buffer is written once from end to end right after it is taken:
// in large pages, a system that has them takes far fewer faults to map it.
static void prefer_large_pages(void *block, uint64_t size)
{
#if !defined(_WIN32) && defined(MADV_HUGEPAGE)
    const uint64_t large = 4u << 20;
    if (!block || size < large)
        return;
    uintptr_t page = 4096;
    uintptr_t start = ((uintptr_t)block + page - 1) & ~(page - 1);
    uintptr_t end = ((uintptr_t)block + (uintptr_t)size) & ~(page - 1);
    if (end > start)
        madvise((void *)start, end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

void *module_alloc_zeroed(uint64_t count, uint64_t size)
{
    if (injected_failure())
        return nullptr;
    if (size != 0 && count > (uint64_t)(SIZE_MAX / 2) / size) {
        note_size(UINT64_MAX);
        return nullptr;
    }
    note_size(count * size);
    void *block = calloc(count ? (size_t)count : 1, size ? (size_t)size : 1);
    prefer_large_pages(block, count * size);
    return block;
}

void module_free(void *block)
{
    free(block);
}

int64_t module_memory_fail_at(int64_t k)
{
    int64_t made = allocations;
    allocations = 0;
    fail_at = k > 0 ? k : 0;
    return made;
}

uint64_t module_memory_largest()
{
    return __atomic_exchange_n(&largest, (uint64_t)0, __ATOMIC_RELAXED);
}
