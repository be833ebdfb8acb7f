// Threads for the host's writers: a function started on a thread of its
// own and joined, a lock with a wake-up that goes with it, and the number of
// cores there are. The module has threads of its own; these are the host's.
#pragma once

struct HostThread;
struct WorkLock;

// Starts run(context) on a thread of its own; null when none could be
// started, and the caller then does that work on its own thread. The
// environment's LAMINOR_THREAD_STARTS=N lets only the first N starts of the
// process succeed, so that tests can show the work done without them.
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

// The cores this process may run on; at least 1.
int machine_cores();
