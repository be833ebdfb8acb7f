// The test knobs that let only the first N starts of the process succeed
// (LAMINOR_THREAD_STARTS, LAMINOR_WORKER_STARTS): N, read from the
// environment variable.
#pragma once
#include <cstdlib>

// True with *most set when `variable` holds a count; false when it is
// unset, empty or not a count, and every start may happen.
inline bool start_limit(const char *variable, long *most)
{
    const char *knob = getenv(variable);
    if (!knob || !*knob)
        return false;
    char *end = nullptr;
    *most = strtol(knob, &end, 10);
    return *end == '\0' && *most >= 0;
}
