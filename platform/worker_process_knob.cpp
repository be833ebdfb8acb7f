// What every platform's workers share: the knob that refuses worker starts.
#include "platform/worker_process_knob.h"

#include "platform/start_limit.h"

// Workers are started from the batch's one thread.
static long starts_granted = 0;

bool worker_start_allowed()
{
    long most = 0;
    if (!start_limit("LAMINOR_WORKER_STARTS", &most))
        return true;
    if (starts_granted >= most)
        return false;
    ++starts_granted;
    return true;
}
