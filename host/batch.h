// A batch (-j N): up to N documents read at once, each by a worker process
// of its own (this program again, with its own module), their reports and
// messages printed whole, document after document in the order given, as
// one process reading them in turn prints them.
#pragma once
#include <string>

#include "host/options.h"

// Reads one document in this process, where its worker could not be
// started; answers its exit status.
struct ReadHere {
    int (*read)(void *context, const std::string &file);
    void *context;
};

// Answers the batch's exit status, the worst of its documents'.
int run_batch(const HostOptions &options, const std::string &module_path, ReadHere here);
