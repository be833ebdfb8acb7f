// The module's heap, with its fault-injection knob.
#include "platform/module_memory.h"

#include <cstdlib>

static int64_t allocations = 0;     // made since the knob was last set
static int64_t fail_at = 0;         // 0: none fails

static bool injected_failure()
{
    allocations++;
    return fail_at != 0 && allocations == fail_at;
}

void *module_alloc(uint64_t size)
{
    if (injected_failure() || size > (uint64_t)(SIZE_MAX / 2))
        return nullptr;
    return malloc(size ? (size_t)size : 1);
}

void *module_alloc_zeroed(uint64_t count, uint64_t size)
{
    if (injected_failure())
        return nullptr;
    if (size != 0 && count > (uint64_t)(SIZE_MAX / 2) / size)
        return nullptr;
    return calloc(count ? (size_t)count : 1, size ? (size_t)size : 1);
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
