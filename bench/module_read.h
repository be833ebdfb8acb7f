// One merged read through the module as a host makes it, for the benchmarks:
// 32-bit coordinates offered, every band touched.
#pragma once
#include "platform/module_loader.h"

namespace bench {

// The module the benchmarks time, loaded once; null, after a message, when
// it can't be loaded.
const LoadedModule *bench_module();

// The planes delivered, or -1 when the read failed. The file is read from
// its start; `name` is the document name the module is given.
int read_through_module(const LoadedModule *module, FileHandle file, const char *name);

}  // namespace bench
