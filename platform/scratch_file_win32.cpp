// Scratch files over Win32: a name of its own from GetTempFileName, opened
// for this process alone and deleted by the system when the handle closes.
#include "platform/scratch_file.h"

#include <windows.h>

#include <cstdio>

int scratch_open(const char *folder, ScratchFile *file, char *error, size_t error_size)
{
    char name[MAX_PATH];
    // With 0 as the number, the system picks an unused name and creates an empty file under it,
    // which the next call opens again.
    if (GetTempFileNameA(*folder ? folder : ".", "lam", 0, name) == 0) {
        snprintf(error, error_size, "cannot make a file in %s (error %lu)", folder,
                 (unsigned long)GetLastError());
        return -1;
    }
    // Share mode 0 keeps other opens out while the handle lives; TRUNCATE_EXISTING needs the file
    // just created and write access.
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        snprintf(error, error_size, "cannot open %s (error %lu)", name,
                 (unsigned long)GetLastError());
        // No handle was opened, so delete-on-close cannot remove the file. The message is made
        // first, because this call may change the last error.
        DeleteFileA(name);
        return -1;
    }
    file->handle = (intptr_t)handle;
    return 0;
}

// Moves the handle's single file pointer, which the reads and writes after it advance. Seek and
// transfer are separate steps, so transfers on one ScratchFile must not overlap.
static bool seek_to(HANDLE handle, int64_t at)
{
    LARGE_INTEGER position;
    position.QuadPart = at;
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

// Transfers of at most 1 GiB a call, as DWORD counts allow.
static const size_t piece_limit = (size_t)1 << 30;

int scratch_write(ScratchFile *file, int64_t at, const void *data, size_t size)
{
    HANDLE handle = (HANDLE)file->handle;
    if (!seek_to(handle, at))
        return -1;
    const char *bytes = (const char *)data;
    while (size > 0) {
        // 2.5 GiB goes in pieces of 1, 1 and 0.5 GiB; the file pointer moves along by itself.
        DWORD piece = (DWORD)(size < piece_limit ? size : piece_limit), done = 0;
        if (!WriteFile(handle, bytes, piece, &done, nullptr) || done == 0)
            return -1;
        bytes += done, size -= done;
    }
    return 0;
}

int scratch_read(ScratchFile *file, int64_t at, void *data, size_t size)
{
    HANDLE handle = (HANDLE)file->handle;
    if (!seek_to(handle, at))
        return -1;
    char *bytes = (char *)data;
    while (size > 0) {
        DWORD piece = (DWORD)(size < piece_limit ? size : piece_limit), done = 0;
        // At the end of the file ReadFile succeeds with 0 bytes, so without the test of done this
        // loop would never finish.
        if (!ReadFile(handle, bytes, piece, &done, nullptr) || done == 0)
            return -1;
        bytes += done, size -= done;
    }
    return 0;
}

void scratch_close(ScratchFile *file)
{
    // -1 is also the value of INVALID_HANDLE_VALUE. Closing the handle is what deletes the file.
    if (file->handle != -1)
        CloseHandle((HANDLE)file->handle);
    file->handle = -1;
}
