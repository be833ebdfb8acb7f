// The heap the whole process holds, counted by this binary's own malloc,
// which the module loaded at run time also calls.
#pragma once
#include <cstdint>

int64_t heap_in_use();
// Starts a new peak at the current use; heap_peak() is the highest use since.
void heap_peak_reset();
int64_t heap_peak();
