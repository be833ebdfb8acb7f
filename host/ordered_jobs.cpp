#include "host/ordered_jobs.h"

#include <new>

#include "platform/threads.h"

namespace {

enum SlotState { slot_free, slot_ready, slot_running, slot_done };

}  // namespace

struct OrderedJobs {
    WorkLock *lock = nullptr;
    SlotWork work = nullptr;
    void *context = nullptr;
    int slots = 0;
    SlotState *state = nullptr;
    long *job = nullptr;                // the number of the job each slot holds
    // Changed by the caller alone, read by the helpers under the lock.
    long put = 0, taken = 0;
    bool closing = false;
    HostThread **helpers = nullptr;
    int helper_count = 0;
};

namespace {

// The ready slot of the oldest job, or -1. Under the lock.
int oldest_ready(const OrderedJobs *jobs)
{
    int best = -1;
    for (int s = 0; s < jobs->slots; ++s)
        if (jobs->state[s] == slot_ready && (best < 0 || jobs->job[s] < jobs->job[best]))
            best = s;
    return best;
}

// Runs a slot's work outside the lock, which is held on entry and on return.
void run_slot(OrderedJobs *jobs, int slot)
{
    jobs->state[slot] = slot_running;
    work_lock_give(jobs->lock);
    jobs->work(jobs->context, slot);
    work_lock_take(jobs->lock);
    jobs->state[slot] = slot_done;
    work_lock_wake_all(jobs->lock);
}

void helper_main(void *context)
{
    OrderedJobs *jobs = (OrderedJobs *)context;
    work_lock_take(jobs->lock);
    while (!jobs->closing) {
        int slot = oldest_ready(jobs);
        if (slot < 0)
            work_lock_wait(jobs->lock);
        else
            run_slot(jobs, slot);
    }
    work_lock_give(jobs->lock);
}

void free_jobs(OrderedJobs *jobs)
{
    work_lock_free(jobs->lock);
    delete[] jobs->state;
    delete[] jobs->job;
    delete[] jobs->helpers;
    delete jobs;
}

}  // namespace

OrderedJobs *jobs_open(int slots, int helpers, SlotWork work, void *context)
{
    if (slots < 1)
        slots = 1;
    if (helpers < 0)
        helpers = 0;
    OrderedJobs *jobs = new (std::nothrow) OrderedJobs;
    if (!jobs)
        return nullptr;
    jobs->work = work;
    jobs->context = context;
    jobs->slots = slots;
    jobs->lock = work_lock_make();
    jobs->state = new (std::nothrow) SlotState[slots];
    jobs->job = new (std::nothrow) long[slots];
    jobs->helpers = new (std::nothrow) HostThread *[helpers > 0 ? helpers : 1];
    if (!jobs->lock || !jobs->state || !jobs->job || !jobs->helpers) {
        free_jobs(jobs);
        return nullptr;
    }
    for (int s = 0; s < slots; ++s) {
        jobs->state[s] = slot_free;
        jobs->job[s] = -1;
    }
    for (int h = 0; h < helpers; ++h) {
        HostThread *thread = thread_start(helper_main, jobs);
        if (!thread)
            break;
        jobs->helpers[jobs->helper_count++] = thread;
    }
    return jobs;
}

void jobs_close(OrderedJobs *jobs)
{
    if (!jobs)
        return;
    work_lock_take(jobs->lock);
    jobs->closing = true;
    work_lock_wake_all(jobs->lock);
    work_lock_give(jobs->lock);
    for (int h = 0; h < jobs->helper_count; ++h)
        thread_join(jobs->helpers[h]);
    free_jobs(jobs);
}

bool jobs_full(const OrderedJobs *jobs)
{
    return jobs->put - jobs->taken >= jobs->slots;
}

int jobs_next_slot(const OrderedJobs *jobs)
{
    return (int)(jobs->put % jobs->slots);
}

void jobs_put(OrderedJobs *jobs)
{
    int slot = jobs_next_slot(jobs);
    work_lock_take(jobs->lock);
    jobs->state[slot] = slot_ready;
    jobs->job[slot] = jobs->put++;
    work_lock_wake_all(jobs->lock);
    work_lock_give(jobs->lock);
}

bool jobs_pending(const OrderedJobs *jobs)
{
    return jobs->put > jobs->taken;
}

int jobs_take(OrderedJobs *jobs)
{
    int oldest = (int)(jobs->taken % jobs->slots);
    work_lock_take(jobs->lock);
    while (jobs->state[oldest] != slot_done) {
        // The caller's own thread runs the oldest job where no helper has
        // begun it (all of them where no helper could be started), and
        // otherwise waits, to fill the next slot the sooner.
        if (jobs->state[oldest] == slot_ready)
            run_slot(jobs, oldest);
        else
            work_lock_wait(jobs->lock);
    }
    work_lock_give(jobs->lock);
    return oldest;
}

void jobs_release(OrderedJobs *jobs)
{
    int oldest = (int)(jobs->taken % jobs->slots);
    work_lock_take(jobs->lock);
    jobs->state[oldest] = slot_free;
    jobs->job[oldest] = -1;
    ++jobs->taken;
    work_lock_give(jobs->lock);
}

int jobs_helpers(const OrderedJobs *jobs)
{
    return jobs->helper_count;
}
