// The module's one way to the heap. Every block the module takes comes from
// here, so that a test build can make any chosen allocation fail.
#pragma once
#include <cstdint>

// A block of `size` bytes, or null; sizes the platform can't address fail
// like any other allocation, and never wrap.
void *module_alloc(uint64_t size);
// count x size zeroed bytes, or null; the product never wraps.
void *module_alloc_zeroed(uint64_t count, uint64_t size);
void module_free(void *block);

// Fault injection: the `k`-th allocation from now on fails (k >= 1), and
// every other one succeeds; 0 turns it off. Answers how many allocations were
// made since the last call, so that a test knows when a read makes no more.
int64_t module_memory_fail_at(int64_t k);
// Tests: the largest block asked for since the last call (0 for none), so
// that a test can show a read's memory follows its data, not a damaged
// claim.
uint64_t module_memory_largest();
