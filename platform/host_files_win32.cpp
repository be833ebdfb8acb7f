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

static bool separator(char c)
{
    return c == '\\' || c == '/';
}

int make_directories(const char *path, char *error, size_t error_size)
{
    std::string p = path;
    for (size_t at = 1; at <= p.size(); ++at) {
        if (at < p.size() && !separator(p[at]))
            continue;
        std::string prefix = p.substr(0, at);
        if (prefix.size() == 2 && prefix[1] == ':')
            continue;   // a drive
        if (!CreateDirectoryA(prefix.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            snprintf(error, error_size, "cannot create it (error %lu)",
                     (unsigned long)GetLastError());
            return -1;
        }
    }
    if (!is_directory(path)) {
        snprintf(error, error_size, "not a folder");
        return -1;
    }
    return 0;
}

std::string path_base_name(const char *path)
{
    const char *base = path;
    for (const char *c = path; *c; ++c)
        if (separator(*c) || *c == ':')
            base = c + 1;
    return base;
}

std::string path_join(const std::string &folder, const std::string &name)
{
    if (folder.empty() || separator(folder.back()))
        return folder + name;
    return folder + "\\" + name;
}
