// The heap the whole process holds right now, the loaded module's included.
#pragma once
#include <cstdint>

int64_t heap_in_use();
// Whether the count is the sanitizer's, exact to the byte for any program.
// glibc's, even without its cache, can differ by a few blocks of its own
// between two points where the program holds the same: good for a soak's
// figures, too coarse for a test's equality.
bool heap_count_exact();
