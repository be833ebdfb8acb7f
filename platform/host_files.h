// The host's own use of the file system: opening a document as the handle
// the module reads through, and the paths of its outputs.
#pragma once
#include <cstddef>
#include <string>

#include "platform/file_io.h"

// 0 on success; otherwise -1 with the reason in error.
int open_document(const char *path, FileHandle *file, char *error, size_t error_size);
void close_document(FileHandle file);

bool is_directory(const char *path);
// Creates one folder; 0 when it was made or was there already, otherwise -1
// with the reason in error.
int make_directory(const char *path, char *error, size_t error_size);

// The platform's path syntax: the separator it writes, the characters that
// separate folders, the ones after which a file's own name begins, and
// prefixes that name a drive rather than a folder.
char preferred_separator();
bool is_path_separator(char c);
bool ends_path_prefix(char c);
bool is_drive_prefix(const std::string &prefix);

// Built on those, the same on every platform.
// Creates the folder and any missing parents; 0 when it exists afterwards.
int make_directories(const char *path, char *error, size_t error_size);
// The last component of a path.
std::string path_base_name(const char *path);
std::string path_join(const std::string &folder, const std::string &name);
