// The big-endian byte stream over the host's file handle. It has no buffer
// and no state of its own; reading past the end of the file is silent and
// yields values that fail the callers' plausibility tests.
#pragma once
#include <cstdint>

#include "platform/file_io.h"

// stream_seek whence codes
enum { stream_from_start = 0, stream_from_current = 1, stream_from_end = 2 };

int stream_getc(FileHandle file);
int32_t stream_read(void *buffer, int32_t item_size, int32_t item_count, FileHandle file);
// Positions are 64-bit so that documents of 2 GiB and more are walked right.
int stream_seek(FileHandle file, int64_t offset, int whence);
int64_t stream_tell(FileHandle file);
int stream_at_end(FileHandle file);

int32_t read_u16(FileHandle file);
int32_t read_s16(FileHandle file);
uint32_t read_u32(FileHandle file);
uint64_t read_u64(FileHandle file);
// The length field: 4 bytes signed in version 1 (PSD), 8 bytes in PSB.
int64_t read_length(FileHandle file, int version);

// The furthest position worked with: 2^62 bytes, beyond any file. A stored
// length can reach past 2^63; the position after it is cut to this limit
// (or to its negative), so that sums made from positions never overflow.
const int64_t stream_position_limit = INT64_C(1) << 62;
// position + length, kept within +-stream_position_limit.
int64_t position_after(int64_t position, int64_t length);
