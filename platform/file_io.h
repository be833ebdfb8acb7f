// The file layer: four operations on the host's open file handle, with 64-bit
// positions and the status codes the rest of the module relies on.
#pragma once
#include <cstdint>

#ifdef _WIN32
typedef void *FileHandle;       // a Win32 HANDLE
#else
typedef intptr_t FileHandle;    // a POSIX file descriptor
#endif

enum {
    file_ok = 0,
    file_io_error = -36,        // the platform call failed
    file_end = -39,             // a read delivered no byte at all
};

// file_seek modes
enum {
    seek_from_start = 1,
    seek_from_end = 2,
    seek_from_current = 3,
};

int16_t file_tell(FileHandle file, int64_t *position);
int16_t file_seek(FileHandle file, int16_t mode, int64_t offset);
int16_t file_size(FileHandle file, int64_t *size);
// *count is replaced by the number of bytes actually read.
int16_t file_read(FileHandle file, int32_t *count, void *buffer);
// The same at a position, without moving the handle: what the threads of a
// read use, each with its own stream over the one handle.
int16_t file_read_at(FileHandle file, int64_t position, int32_t *count, void *buffer);

// Fault injection: the `k`-th call of file_read, file_read_at or file_seek from now on
// fails with file_io_error (k >= 1), and with `lasting` every later one too;
// 0 turns it off. Answers how many such calls were made since the last call,
// so that a test knows when a read makes no more.
int64_t file_io_fail_at(int64_t k, bool lasting);
