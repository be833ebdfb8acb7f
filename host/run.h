// The host's work for a whole command line: one loaded module, the
// documents read one after another, their outputs, and the exit status.
#pragma once
#include "host/options.h"

int run_host(const HostOptions &options);
