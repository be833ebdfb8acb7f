// What every platform's workers share: the knob that refuses worker starts.
#include "platform/worker_process_knob.h"

#include <cstdlib>

// Workers are started from the batch's one thread.
static long starts_granted = 0;

bool worker_start_allowed()
{
    const char *knob = getenv("LAMINOR_WORKER_STARTS");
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
