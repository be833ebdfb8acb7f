// The operating system's calls on an open file, beneath the file layer.
#pragma once
#include <cstdint>

#include "platform/file_io.h"

enum OsSeek {
    os_seek_done = 0,
    os_seek_failed = 1,
    os_seek_too_far = 2,    // a position past the largest file the system keeps
};

bool os_tell(FileHandle file, int64_t *position);
OsSeek os_seek_to(FileHandle file, int64_t position);
bool os_size(FileHandle file, int64_t *size);
// False on failure; *count is then 0.
bool os_read(FileHandle file, int32_t *count, void *buffer);
// Which file the handle names, so that a reused handle isn't taken for it.
bool os_identity(FileHandle file, uint64_t identity[2]);
