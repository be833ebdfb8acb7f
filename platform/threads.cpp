// What every platform's threads share: the knob that refuses thread starts.
#include "platform/threads.h"

#include <cstdlib>

#include "platform/threads_knob.h"

// Counted across the process; the host starts its threads from one thread
// at a time, so the count needs no lock of its own.
static long starts_granted = 0;

bool thread_start_allowed()
{
    const char *knob = getenv("LAMINOR_THREAD_STARTS");
    if (!knob || !*knob)
        return true;
    char *end = nullptr;
    long most = strtol(knob, &end, 10);
    if (*end != '\0' || most < 0)
        return true;
    if (starts_granted >= most)
        return false;
    ++starts_granted;
    return true;
}
