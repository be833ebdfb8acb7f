// The operating system's calls on an open file, beneath the file layer.
#pragma once
#include <cstdint>

#include "platform/file_io.h"

bool os_tell(FileHandle file, int64_t *position);
bool os_seek_to(FileHandle file, int64_t position);
bool os_size(FileHandle file, int64_t *size);
// False on failure; *count is then 0.
bool os_read(FileHandle file, int32_t *count, void *buffer);
