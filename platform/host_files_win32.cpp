// Host file system access over Win32 calls.
#include "platform/host_files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int open_document(const char *path, FileHandle *file, char *error, size_t error_size)
{
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        snprintf(error, error_size, "cannot open it (error %lu)", (unsigned long)GetLastError());
        return -1;
    }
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

bool is_directory(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int make_directory(const char *path, char *error, size_t error_size)
{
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
    return prefix.size() == 2 && prefix[1] == ':';
}
