// Loading the module at run time, as a host loads a plug-in: the shared
// object (Linux) or the DLL (Windows), its entry point and its optional
// export for hosts and tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/host_interface.h"

typedef int32_t (*WarningCountProc)(void);

// The entry point, and the host aids, each null when the module has no such export.
struct LoadedModule {
    void *handle;
    PluginMainProc plugin_main;
    WarningCountProc warning_count;
    ReadTallyProc read_tally;
    DocumentFactsProc document_facts;
    ParseDocumentProc parse_document;
    SetThreadsProc set_threads;
    BandRowsStoredProc band_rows_stored;
    CompositeSummaryProc composite_summary;
};

// Looks up the host aids through the platform's lookup of an export.
void find_host_aids(LoadedModule *module, void *(*lookup)(void *handle, const char *name));

// 0 on success; otherwise -1 with the reason in error.
int module_load(const char *path, LoadedModule *module, char *error, size_t error_size);
void module_unload(LoadedModule *module);

// The module's usual file next to the running executable; 0 on success.
int module_default_path(char *path, size_t size);
