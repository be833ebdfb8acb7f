// The host's paths, built on the platform's path syntax of host_files.h.
#include <cstdio>

#include "platform/host_files.h"

// Makes each prefix that ends before a separator, shortest first, then the whole path: "a/b/c"
// makes "a", "a/b" and "a/b/c". The first failure ends the walk, and folders made before it stay.
int make_directories(const char *path, char *error, size_t error_size)
{
    std::string p = path;
    // From 1, so that a leading separator gives no empty prefix, and up to p.size() itself, so
    // that the last name counts without a separator after it.
    for (size_t at = 1; at <= p.size(); ++at) {
        if (at < p.size() && !is_path_separator(p[at]))
            continue;
        std::string prefix = p.substr(0, at);
        if (is_drive_prefix(prefix))
            continue;
        if (make_directory(prefix.c_str(), error, error_size) != 0)
            return -1;
    }
    // An empty path makes no folder in the loop, so this test alone decides its result.
    if (!is_directory(path)) {
        snprintf(error, error_size, "not a folder");
        return -1;
    }
    return 0;
}

// What follows the last prefix end; "a/b/" gives an empty name.
std::string path_base_name(const char *path)
{
    const char *base = path;
    for (const char *c = path; *c; ++c)
        if (ends_path_prefix(*c))
            base = c + 1;
    return base;
}

std::string path_join(const std::string &folder, const std::string &name)
{
    if (folder.empty() || is_path_separator(folder.back()))
        return folder + name;
    return folder + preferred_separator() + name;
}

std::string path_folder(const std::string &path)
{
    size_t base = path.size();
    while (base > 0 && !ends_path_prefix(path[base - 1]))
        --base;
    if (base == 0)
        return ".";
    std::string folder = path.substr(0, base);
    // "a/b" is in "a/", but "/b" in "/" and "C:b" in "C:".
    if (folder.size() > 1 && is_path_separator(folder.back()) &&
        !is_drive_prefix(folder.substr(0, folder.size() - 1)))
        folder.pop_back();
    return folder;
}
