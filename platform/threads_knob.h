// Between threads.cpp and each platform's threads: whether the test knob
// lets this thread start happen.
#pragma once

bool thread_start_allowed();
