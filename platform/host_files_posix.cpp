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

int make_directories(const char *path, char *error, size_t error_size)
{
    std::string p = path;
    for (size_t at = 1; at <= p.size(); ++at) {
        if (at < p.size() && p[at] != '/')
            continue;
        std::string prefix = p.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            snprintf(error, error_size, "%s", strerror(errno));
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
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string path_join(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
