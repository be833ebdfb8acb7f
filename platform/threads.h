// Threads for the work of one call: started, given their share, and joined
// before the call returns, so that none outlives it. The caller's thread does
// a share too, and the share of any thread that can't be started.
#pragma once
#include <cstdint>

// Runs task(context, i) for every i from 0 to count - 1, on up to `threads`
// threads (the caller's among them): thread t takes t, t + threads, ...
// Answers the threads that ran, the caller's included.
int32_t run_in_parallel(int32_t threads, int32_t count, void (*task)(void *context, int32_t index),
                        void *context);

// The processors the system offers this process; at least 1.
int32_t processor_count();

// Tests only: threads after the first `k` that are started fail to start
// (-1: none fails), as on a system out of threads.
void threads_fail_after(int32_t k);
