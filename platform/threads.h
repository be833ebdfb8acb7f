// Threads, for the module and the host alike. The module splits the work of
// one call over threads that are joined before the call returns, so that
// none outlives it; the host's writers keep theirs for a picture, with a
// lock and a wake-up to hand work over. A thread that can't be started
// leaves its work to the thread that asked for it.
#pragma once
#include <cstdint>

struct HostThread;
struct WorkLock;

// Runs task(context, i) for every i from 0 to count - 1, on up to `threads`
// threads (the caller's among them): thread t takes t, t + threads, ...
// Answers the threads that ran, the caller's included.
int32_t run_in_parallel(int32_t threads, int32_t count, void (*task)(void *context, int32_t index),
                        void *context);

// Starts run(context) on a thread of its own; null when none could be
// started. The environment's LAMINOR_THREAD_STARTS=N lets only the first N
// starts of the process succeed, so that tests can show the work done
// without them.
HostThread *thread_start(void (*run)(void *context), void *context);
// Waits for the thread's function to return, and frees the thread.
void thread_join(HostThread *thread);

// A lock and the wake-up its waiters wait for; null when none could be made.
WorkLock *work_lock_make();
void work_lock_free(WorkLock *lock);
void work_lock_take(WorkLock *lock);
void work_lock_give(WorkLock *lock);
// Gives the lock up until a wake-up (or a spurious return: callers test
// their condition again), then takes it again.
void work_lock_wait(WorkLock *lock);
void work_lock_wake_all(WorkLock *lock);

// The processors this process may run on (its affinity); at least 1.
int32_t processor_count();

// Tests only: in each run_in_parallel, the threads after the first `k` that
// are started fail to start (-1: none fails), as on a system out of threads.
void threads_fail_after(int32_t k);
