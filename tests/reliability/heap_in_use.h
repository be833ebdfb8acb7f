// The heap the whole process holds right now, the loaded module's included.
#pragma once
#include <cstdint>

int64_t heap_in_use();
