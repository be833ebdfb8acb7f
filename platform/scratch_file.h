// A scratch file for the host: raw data that does not fit its memory budget,
// kept on disk for as long as one output needs it and never left behind.
#pragma once
#include <cstddef>
#include <cstdint>

struct ScratchFile {
    intptr_t handle = -1;           // the platform's open file; -1 when none
};

// Creates a file of its own in `folder`, which only this process can reach
// by name while it is being made and which goes away when it is closed.
// 0 on success; otherwise -1 with the reason in error.
int scratch_open(const char *folder, ScratchFile *file, char *error, size_t error_size);
// Whole transfers at a 64-bit position: 0, or -1 when not all bytes moved.
int scratch_write(ScratchFile *file, int64_t at, const void *data, size_t size);
int scratch_read(ScratchFile *file, int64_t at, void *data, size_t size);
void scratch_close(ScratchFile *file);
