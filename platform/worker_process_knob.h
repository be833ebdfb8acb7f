// Between worker_process_knob.cpp and each platform's workers: whether the
// test knob lets this worker start happen.
#pragma once

bool worker_start_allowed();
