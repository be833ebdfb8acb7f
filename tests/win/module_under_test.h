// Where the module and the corpus are, as the command line gave them, and a
// freshly loaded copy of the module for one test.
#pragma once
#include <string>

#include <windows.h>

#include "platform/host_interface.h"

struct TestPaths {
    std::string module;     // the Laminor.8bi to load
    std::string corpus;     // the corpus folder, with real/, expected/ ...
    std::string own_expected;   // our own expected files, which take precedence
};

extern TestPaths test_paths;

// Loads the module anew; the module's state starts from scratch only when
// no earlier load is still around, so that is checked too.
struct LoadedModule {
    HMODULE handle = nullptr;
    PluginMainProc entry = nullptr;
    std::string error;

    LoadedModule();
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;
};
