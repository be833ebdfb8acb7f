// Loading the module at run time, as a host loads a plug-in: the shared
// object (Linux) or the DLL (Windows), its entry point and its optional
// export for hosts and tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/host_interface.h"

typedef int32_t (*WarningCountProc)(void);

struct LoadedModule {
    void *handle = nullptr;
    PluginMainProc plugin_main = nullptr;
    // Null when the module has no such export.
    WarningCountProc warning_count = nullptr;
    ReadTallyProc read_tally = nullptr;
    DocumentFactsProc document_facts = nullptr;
};

// 0 on success; otherwise -1 with the reason in error.
int module_load(const char *path, LoadedModule *module, char *error, size_t error_size);
void module_unload(LoadedModule *module);

// The module's usual file next to the running executable; 0 on success.
int module_default_path(char *path, size_t size);
