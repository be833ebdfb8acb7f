// Threads on POSIX.
#include <pthread.h>
#include <unistd.h>

#include <new>

#include "platform/threads.h"
#include "platform/threads_system.h"

static void *thread_main(void *argument)
{
    SystemThread *thread = (SystemThread *)argument;
    thread->run(thread->argument);
    return nullptr;
}

bool system_thread_start(SystemThread *thread, void (*run)(void *argument), void *argument)
{
    thread->run = run;
    thread->argument = argument;
    pthread_t *id = new (std::nothrow) pthread_t;
    if (!id)
        return false;
    if (pthread_create(id, nullptr, thread_main, thread) != 0) {
        delete id;
        return false;
    }
    thread->handle = id;
    return true;
}

void system_thread_join(SystemThread *thread)
{
    pthread_t *id = (pthread_t *)thread->handle;
    pthread_join(*id, nullptr);
    delete id;
    thread->handle = nullptr;
}

int32_t processor_count()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > 1024 ? 1024 : (int32_t)n;
}
