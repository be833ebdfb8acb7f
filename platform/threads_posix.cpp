// Threads on POSIX: pthreads, and a mutex with a condition variable for the
// lock.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <new>

#include "platform/threads_knob.h"

// Heap block shared by the starter and the new thread: thread_start allocates it, thread_main
// reads it, and thread_join frees it once the thread has ended.
struct HostThread {
    pthread_t thread;
    void (*run)(void *);
    void *context;
};

struct WorkLock {
    pthread_mutex_t mutex;
    pthread_cond_t wake;
};

namespace {

void *thread_main(void *argument)
{
    HostThread *thread = (HostThread *)argument;
    thread->run(thread->context);
    return nullptr;
}

}  // namespace

HostThread *thread_start(void (*run)(void *context), void *context)
{
    if (!thread_start_allowed())
        return nullptr;
    HostThread *thread = new (std::nothrow) HostThread;
    if (!thread)
        return nullptr;
    // Both fields are set before pthread_create because the new thread may read them before that
    // call returns.
    thread->run = run;
    thread->context = context;
    if (pthread_create(&thread->thread, nullptr, thread_main, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void thread_join(HostThread *thread)
{
    if (!thread)
        return;
    // The join comes before the delete, since thread_main still reads the block while it runs.
    pthread_join(thread->thread, nullptr);
    delete thread;
}

WorkLock *work_lock_make()
{
    WorkLock *lock = new (std::nothrow) WorkLock;
    if (!lock)
        return nullptr;
    if (pthread_mutex_init(&lock->mutex, nullptr) != 0) {
        delete lock;
        return nullptr;
    }
    if (pthread_cond_init(&lock->wake, nullptr) != 0) {
        // The mutex is already initialised here, so it is destroyed before its memory goes.
        pthread_mutex_destroy(&lock->mutex);
        delete lock;
        return nullptr;
    }
    return lock;
}

void work_lock_free(WorkLock *lock)
{
    if (!lock)
        return;
    pthread_cond_destroy(&lock->wake);
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

void work_lock_take(WorkLock *lock)
{
    pthread_mutex_lock(&lock->mutex);
}

void work_lock_give(WorkLock *lock)
{
    pthread_mutex_unlock(&lock->mutex);
}

// The caller must hold the lock. The wait releases it while asleep and holds it again on return;
// wakeups can be spurious, so callers retest their condition in a loop.
void work_lock_wait(WorkLock *lock)
{
    pthread_cond_wait(&lock->wake, &lock->mutex);
}

void work_lock_wake_all(WorkLock *lock)
{
    pthread_cond_broadcast(&lock->wake);
}

int32_t processor_count()
{
    // Counts the processors this process may run on, so one pinned to 2 of 64 gets 2.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // Clamped to 1..1024; a sysconf failure of -1 gives 1.
    return online < 1 ? 1 : online > 1024 ? 1024 : (int32_t)online;
}
