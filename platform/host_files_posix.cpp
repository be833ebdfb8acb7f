// Host file system access over POSIX calls.
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int open_document(const char *path, FileHandle *file, char *error, size_t error_size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        snprintf(error, error_size, "%s", strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        snprintf(error, error_size, "not a regular file");
        close(fd);
        return -1;
    }
    *file = (FileHandle)fd;
    return 0;
}

void close_document(FileHandle file)
{
    close((int)file);
}

bool is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int make_directory(const char *path, char *error, size_t error_size)
{
    if (mkdir(path, 0777) == 0 || errno == EEXIST)
        return 0;
    snprintf(error, error_size, "%s", strerror(errno));
    return -1;
}

char preferred_separator()
{
    return '/';
}

bool is_path_separator(char c)
{
    return c == '/';
}

bool ends_path_prefix(char c)
{
    return c == '/';
}

bool is_drive_prefix(const std::string &)
{
    return false;
}
