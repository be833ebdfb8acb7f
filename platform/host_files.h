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
// Creates the folder and any missing parents; 0 when it exists afterwards.
int make_directories(const char *path, char *error, size_t error_size);

// The last component of a path.
std::string path_base_name(const char *path);
std::string path_join(const std::string &folder, const std::string &name);
