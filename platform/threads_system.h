// The system's threads beneath the seam: start one on a function, join it.
#pragma once
#include <cstdint>

struct SystemThread {
    void *handle;
    void (*run)(void *argument);
    void *argument;
};

// False when the thread can't be started.
bool system_thread_start(SystemThread *thread, void (*run)(void *argument), void *argument);
void system_thread_join(SystemThread *thread);

