// The module as a DLL, loaded with LoadLibrary.
#include "platform/module_loader.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

static const char module_file_name[] = "Laminor.8bi";

int module_load(const char *path, LoadedModule *module, char *error, size_t error_size)
{
    *module = LoadedModule{};
    // A full path, so that the DLL search order cannot pick another file, and
    // the module's own folder first for whatever it loads in turn.
    char full[MAX_PATH];
    // The result is the length without the terminator on success, but the size needed when the
    // buffer is too small, so n >= sizeof full means that full holds no usable path.
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) {
        snprintf(error, error_size, "bad path");
        return -1;
    }
    HMODULE handle = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        snprintf(error, error_size, "LoadLibrary failed with error %lu",
                 (unsigned long)GetLastError());
        return -1;
    }
    FARPROC entry = GetProcAddress(handle, "PluginMain");
    if (!entry) {
        snprintf(error, error_size, "%s has no PluginMain", full);
        // The handle has not reached *module yet, so module_unload could not release it later.
        FreeLibrary(handle);
        return -1;
    }
    module->handle = handle;
    module->plugin_main = reinterpret_cast<PluginMainProc>(reinterpret_cast<void *>(entry));
    // A lambda without captures converts to the plain function pointer that find_host_aids takes;
    // the handle comes back to it as h.
    find_host_aids(module, [](void *h, const char *name) {
        return reinterpret_cast<void *>(GetProcAddress((HMODULE)h, name));
    });
    return 0;
}

void module_unload(LoadedModule *module)
{
    // Clearing the struct makes a second unload do nothing, and drops entry pointers that may no
    // longer be mapped.
    if (module->handle)
        FreeLibrary((HMODULE)module->handle);
    *module = LoadedModule{};
}

int module_default_path(char *path, size_t size)
{
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    // A path too long for the buffer is cut and answers the full buffer size, so that counts as
    // failure too.
    if (n == 0 || n >= sizeof exe)
        return -1;
    char *cut = strrchr(exe, '\\');
    char *slash = strrchr(exe, '/');
    // The later separator of either kind ends the folder.
    if (slash > cut)
        cut = slash;
    if (!cut)
        return -1;
    // Keeps the separator: "C:\app\host.exe" becomes "C:\app\", to which the file name is added.
    cut[1] = '\0';
    int written = snprintf(path, size, "%s%s", exe, module_file_name);
    return written > 0 && (size_t)written < size ? 0 : -1;
}
