// The module as a shared object, loaded with dlopen.
#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

static const char module_file_name[] = "Laminor.so";

int module_load(const char *path, LoadedModule *module, char *error, size_t error_size)
{
    *module = LoadedModule{};
    // A name without a slash would make dlopen search the library path;
    // the host means the file of that name in the current directory.
    std::string file = strchr(path, '/') ? path : std::string("./") + path;
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        snprintf(error, error_size, "%s", why ? why : "cannot load it");
        return -1;
    }
    void *entry = dlsym(handle, "PluginMain");
    if (!entry) {
        snprintf(error, error_size, "%s has no PluginMain", file.c_str());
        dlclose(handle);
        return -1;
    }
    module->handle = handle;
    module->plugin_main = reinterpret_cast<PluginMainProc>(entry);
    find_host_aids(module, [](void *h, const char *name) { return dlsym(h, name); });
    return 0;
}

void module_unload(LoadedModule *module)
{
    if (module->handle)
        dlclose(module->handle);
    *module = LoadedModule{};
}

int module_default_path(char *path, size_t size)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return -1;
    exe[n] = '\0';
    char *slash = strrchr(exe, '/');
    if (!slash)
        return -1;
    slash[1] = '\0';
    int written = snprintf(path, size, "%s%s", exe, module_file_name);
    return written > 0 && (size_t)written < size ? 0 : -1;
}
