// Host file system access over Win32 calls.
#include "platform/host_files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int open_document(const char *path, FileHandle *file, char *error, size_t error_size)
{
    // Others may read the file while it is open here, but not write or delete it; the open fails
    // if someone already has it open for writing.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        snprintf(error, error_size, "cannot open it (error %lu)", (unsigned long)GetLastError());
        return -1;
    }
    // Pipes and consoles can be opened by name too, but are not disk files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        snprintf(error, error_size, "not a regular file");
        CloseHandle(handle);
        return -1;
    }
    *file = handle;
    return 0;
}

void close_document(FileHandle file)
{
    CloseHandle((HANDLE)file);
}

int read_document_bytes(const char *path, int64_t at, size_t length, uint8_t *out, char *error,
                        size_t error_size)
{
    FileHandle file;
    if (open_document(path, &file, error, error_size) != 0)
        return -1;
    HANDLE handle = (HANDLE)file;
    LARGE_INTEGER position;
    position.QuadPart = at;
    // A non-null why is both the reason for the failure and the signal that stops the loop, so a
    // failed seek reads nothing.
    const char *why = SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) ? nullptr
                                                                               : "cannot seek in it";
    size_t done = 0;
    while (!why && done < length) {
        size_t left = length - done;
        // ReadFile takes a 32-bit length, so large reads go in pieces of at most 0x10000000 bytes,
        // 256 MiB: 600 MiB are read as 256, 256 and 88.
        DWORD want = left > 0x10000000u ? 0x10000000u : (DWORD)left;
        DWORD got = 0;
        if (!ReadFile(handle, out + done, want, &got, nullptr))
            why = "cannot read it";
        else if (got == 0)
            why = "the file ends first";
        // ReadFile sets got to zero before it starts, so a failed read does not disturb the sum.
        done += got;
    }
    bool ok = !why;
    if (why)
        snprintf(error, error_size, "%s", why);
    CloseHandle(handle);
    return ok ? 0 : -1;
}

bool is_directory(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    // The failure value has all bits set, the folder bit among them, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int make_directory(const char *path, char *error, size_t error_size)
{
    // As with a single mkdir, missing parents are not made here.
    if (CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
    snprintf(error, error_size, "cannot create it (error %lu)", (unsigned long)GetLastError());
    return -1;
}

char preferred_separator()
{
    return '\\';
}

bool is_path_separator(char c)
{
    return c == '\\' || c == '/';
}

// "C:name" names a file in the drive's current folder.
bool ends_path_prefix(char c)
{
    return is_path_separator(c) || c == ':';
}

bool is_drive_prefix(const std::string &prefix)
{
    // Matches "C:" but not "C:\", which has three characters. Whether the first is a letter is not
    // checked.
    return prefix.size() == 2 && prefix[1] == ':';
}

// Symbolic links are rare on Windows and need privileges to make; the
// target is taken as given, and a link there is replaced by the file.
int pending_file_open(const char *target, PendingFile *file, char *error, size_t error_size)
{
    file->target = target;
    file->temp.clear();
    DWORD attributes = GetFileAttributesA(target);
    // A target that does not exist yet yields the invalid value and passes as a new file.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        snprintf(error, error_size, "it is a folder");
        return -1;
    }
    char temp[MAX_PATH];
    // With 0 as the number, the system picks an unused name and creates the empty file itself,
    // which reserves the name. It is made in the target's folder so that the commit is a rename on
    // one volume.
    if (!GetTempFileNameA(path_folder(file->target).c_str(), "lam", 0, temp)) {
        snprintf(error, error_size, "cannot make a file in its folder (error %lu)",
                 (unsigned long)GetLastError());
        return -1;
    }
    file->temp = temp;
    return 0;
}

// The writer must have closed the temporary file first: the share mode of 0 makes the open below
// fail while another handle to it has read or write access.
int pending_file_commit(PendingFile *file, char *error, size_t error_size)
{
    HANDLE handle = CreateFileA(file->temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // FlushFileBuffers needs a handle with write access, although nothing is written here.
    bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    // Read before CloseHandle, which may change the last error.
    DWORD flush_error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (!flushed) {
        snprintf(error, error_size, "cannot flush it (error %lu)", (unsigned long)flush_error);
        pending_file_abandon(file);
        return -1;
    }
    // The existing target stays in place until this call. Write-through makes it return only once
    // the move is on the disk, so no separate flush of the folder follows.
    if (!MoveFileExA(file->temp.c_str(), file->target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        snprintf(error, error_size, "cannot replace it (error %lu)",
                 (unsigned long)GetLastError());
        pending_file_abandon(file);
        return -1;
    }
    // Marks the file as committed, so that a later abandon deletes nothing.
    file->temp.clear();
    return 0;
}

// Touches only the temporary file and forgets its name, so a second call does nothing. A failed
// delete is not reported.
void pending_file_abandon(PendingFile *file)
{
    if (!file->temp.empty())
        DeleteFileA(file->temp.c_str());
    file->temp.clear();
}
