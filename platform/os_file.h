// The operating system's calls on an open file, beneath the file layer.
#pragma once
#include <cstdint>

#include "platform/file_io.h"

bool os_tell(FileHandle file, int64_t *position);
bool os_seek_to(FileHandle file, int64_t position);
bool os_size(FileHandle file, int64_t *size);
// False on failure; *count is then 0.
bool os_read(FileHandle file, int32_t *count, void *buffer);
// The same at a position, leaving where other reads of the handle stand to
// them: several threads may read one handle so.
bool os_read_at(FileHandle file, int64_t position, int32_t *count, void *buffer);
