// The host's own use of the file system: opening a document as the handle
// the module reads through, and the paths of its outputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

// 0 on success; otherwise -1 with the reason in error.
int open_document(const char *path, FileHandle *file, char *error, size_t error_size);
void close_document(FileHandle file);
// Exactly `length` bytes of the document at `path` from position `at`; 0 on
// success, otherwise -1 with the reason in error (a short file is one).
int read_document_bytes(const char *path, int64_t at, size_t length, uint8_t *out, char *error,
                        size_t error_size);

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

// Writing an output so that an existing file is never lost: the writer
// writes the temporary file, an empty file made next to the target, and
// commit flushes it to the disk and renames it over the target. abandon
// removes the temporary file and nothing else. A target that is a symbolic
// link is written through: the file the link names is replaced and the link
// stays as it was.
struct PendingFile {
    std::string target;     // the file to be replaced: a link's target
    std::string temp;       // empty once committed or abandoned
};
// 0 with file->temp made; otherwise -1 with the reason in error.
int pending_file_open(const char *target, PendingFile *file, char *error, size_t error_size);
// 0 when the target is now the written file; otherwise -1 with the reason in
// error, and the temporary file removed.
int pending_file_commit(PendingFile *file, char *error, size_t error_size);
void pending_file_abandon(PendingFile *file);

// Built on those, the same on every platform.
// Creates the folder and any missing parents; 0 when it exists afterwards.
int make_directories(const char *path, char *error, size_t error_size);
// The last component of a path.
std::string path_base_name(const char *path);
std::string path_join(const std::string &folder, const std::string &name);
// The folder a path's last component is in: "." when it names none.
std::string path_folder(const std::string &path);
