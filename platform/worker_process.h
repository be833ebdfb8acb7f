// A batch's workers: this same program started again on other arguments,
// its standard input empty and its standard output and error each going to
// a scratch file the caller made, read back once it has ended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/scratch_file.h"

struct WorkerProcess {
    intptr_t handle = -1;       // the process id, or its handle; -1 when none
};

// The folder for the workers' scratch files: the system's place for
// temporary files.
std::string worker_scratch_folder();

// Starts this program on `arguments` (without the program's own name).
// 0 on success; otherwise -1 with the reason in error. The environment's
// LAMINOR_WORKER_STARTS=N lets only the first N starts succeed, for tests.
int worker_start(const std::vector<std::string> &arguments, ScratchFile *out, ScratchFile *err,
                 WorkerProcess *worker, char *error, size_t error_size);

// Waits for one of `count` running workers (those with a handle) to end:
// answers its index, with its exit status in *status (-1 when it ended
// without one, killed by a signal), or -1 when none is running.
int worker_wait_any(WorkerProcess *workers, int count, int *status);

// Copies what a worker wrote to a scratch file, from its start, to `to`.
bool worker_output_copy(ScratchFile *file, FILE *to);
