// On Windows the system calls DllMain when it maps the module; a shared
// object gets the same call from its constructor, with its load address as
// the instance handle.
#include <dlfcn.h>

#include "platform/winui.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

__attribute__((constructor)) static void attach_module()
{
    Dl_info info;
    void *base = dladdr((void *)&attach_module, &info) ? info.dli_fbase : (void *)&attach_module;
    DllMain((HINSTANCE)base, DLL_PROCESS_ATTACH, nullptr);
}
