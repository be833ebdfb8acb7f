/*
 * Loads the module for one test and unloads it when the LoadedModule goes out of scope. The first
 * step that fails leaves its reason in error and skips the rest.
 */
#include "module_under_test.h"

TestPaths test_paths;

static std::string module_file_name(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LoadedModule::LoadedModule()
{
    // GetModuleHandleA adds no reference to what it finds, so this check leaves nothing to free.
    if (GetModuleHandleA(module_file_name(test_paths.module).c_str())) {
        error = "the module is still loaded from an earlier test";
        return;
    }
    handle = LoadLibraryA(test_paths.module.c_str());
    if (!handle) {
        error = "LoadLibraryA(" + test_paths.module + ") failed with error " +
                std::to_string(GetLastError());
        return;
    }
    entry = reinterpret_cast<PluginMainProc>(
        reinterpret_cast<void *>(GetProcAddress(handle, "PluginMain")));
    if (!entry)
        error = "the module exports no PluginMain";
}

LoadedModule::~LoadedModule()
{
    if (handle)
        FreeLibrary(handle);
}
