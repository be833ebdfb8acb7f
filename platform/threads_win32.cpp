// Windows threads through kernel32 alone: CreateThread, and a critical
// section with a condition variable for the lock.
#include "platform/threads.h"

// Condition variables came with Windows Vista.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include <new>

#include "platform/threads_knob.h"

// Allocated by thread_start and freed by thread_join; the running thread reads run and context
// from it, so it must outlive the thread.
struct HostThread {
    HANDLE handle;
    void (*run)(void *);
    void *context;
};

struct WorkLock {
    CRITICAL_SECTION section;
    CONDITION_VARIABLE wake;
};

namespace {

DWORD WINAPI thread_main(LPVOID argument)
{
    HostThread *thread = (HostThread *)argument;
    thread->run(thread->context);
    return 0;
}

}  // namespace

HostThread *thread_start(void (*run)(void *context), void *context)
{
    if (!thread_start_allowed())
        return nullptr;
    HostThread *thread = new (std::nothrow) HostThread;
    if (!thread)
        return nullptr;
    // CreateThread may run thread_main at once, so run and context are filled in first. The handle
    // is stored afterwards, and thread_main does not touch it.
    thread->run = run;
    thread->context = context;
    thread->handle = CreateThread(nullptr, 0, thread_main, thread, 0, nullptr);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void thread_join(HostThread *thread)
{
    if (!thread)
        return;
    // Waits without a time limit; only then can the handle be closed and the block that
    // thread_main reads be deleted.
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

WorkLock *work_lock_make()
{
    WorkLock *lock = new (std::nothrow) WorkLock;
    if (!lock)
        return nullptr;
    InitializeCriticalSection(&lock->section);
    InitializeConditionVariable(&lock->wake);
    return lock;
}

void work_lock_free(WorkLock *lock)
{
    if (!lock)
        return;
    // A Windows condition variable has no destroy call, so only the critical section is torn down.
    DeleteCriticalSection(&lock->section);
    delete lock;
}

void work_lock_take(WorkLock *lock)
{
    EnterCriticalSection(&lock->section);
}

void work_lock_give(WorkLock *lock)
{
    LeaveCriticalSection(&lock->section);
}

// Call with the section held: it is released during the sleep and taken again before returning.
// Spurious wakeups happen, so the caller rechecks its condition.
void work_lock_wait(WorkLock *lock)
{
    SleepConditionVariableCS(&lock->wake, &lock->section, INFINITE);
}

void work_lock_wake_all(WorkLock *lock)
{
    WakeAllConditionVariable(&lock->wake);
}

int32_t processor_count()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
        int count = 0;
        // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3
        // processors. A zero mask skips this and uses the system's count.
        for (; process; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}
