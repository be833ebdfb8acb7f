// Threads on Windows: CreateThread, waited for with its handle.
#include <windows.h>

#include "platform/threads.h"
#include "platform/threads_system.h"

static DWORD WINAPI thread_main(LPVOID argument)
{
    SystemThread *thread = (SystemThread *)argument;
    thread->run(thread->argument);
    return 0;
}

bool system_thread_start(SystemThread *thread, void (*run)(void *argument), void *argument)
{
    thread->run = run;
    thread->argument = argument;
    HANDLE handle = CreateThread(nullptr, 0, thread_main, thread, 0, nullptr);
    if (!handle)
        return false;
    thread->handle = handle;
    return true;
}

void system_thread_join(SystemThread *thread)
{
    WaitForSingleObject((HANDLE)thread->handle, INFINITE);
    CloseHandle((HANDLE)thread->handle);
    thread->handle = nullptr;
}

int32_t processor_count()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    DWORD n = info.dwNumberOfProcessors;
    return n < 1 ? 1 : n > 1024 ? 1024 : (int32_t)n;
}
