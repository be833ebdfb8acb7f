// What every platform's threads share: the shares of a call's work, and the
// knobs that refuse thread starts.
#include <atomic>

#include "platform/start_limit.h"
#include "platform/threads.h"
#include "platform/threads_knob.h"

static int32_t fail_after = -1;

void threads_fail_after(int32_t k)
{
    fail_after = k;
}

// Counted across the process; a module's threads may start threads of their
// own while the host's do, hence the atomic count.
static std::atomic<long> starts_granted{0};

bool thread_start_allowed()
{
    long most = 0;
    if (!start_limit("LAMINOR_THREAD_STARTS", &most))
        return true;
    return starts_granted.fetch_add(1) < most;
}

namespace {

struct Share {
    void (*task)(void *context, int32_t index);
    void *context;
    int32_t first, step, count;
};

void run_share(void *share)
{
    Share *s = (Share *)share;
    for (int32_t i = s->first; i < s->count; i += s->step)
        s->task(s->context, i);
}

}  // namespace

int32_t run_in_parallel(int32_t threads, int32_t count, void (*task)(void *context, int32_t index),
                        void *context)
{
    enum { most_threads = 64 };
    if (threads > count)
        threads = count;
    if (threads > most_threads)
        threads = most_threads;
    if (threads < 1)
        threads = 1;
    Share shares[most_threads];
    HostThread *started[most_threads] = {};
    for (int32_t t = 0; t < threads; t++)
        shares[t] = Share{task, context, t, threads, count};
    // Thread 0 is the caller's; the others are started, and a share whose
    // thread can't be had is the caller's to do.
    int32_t ran = 1;
    for (int32_t t = 1; t < threads; t++) {
        bool refused = fail_after >= 0 && t > fail_after;
        started[t] = refused ? nullptr : thread_start(run_share, &shares[t]);
        ran += started[t] != nullptr;
    }
    run_share(&shares[0]);
    for (int32_t t = 1; t < threads; t++) {
        if (started[t])
            thread_join(started[t]);
        else
            run_share(&shares[t]);
    }
    return ran;
}
