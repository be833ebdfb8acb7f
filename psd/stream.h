// The big-endian byte stream over the host's file handle. Every read of the
// module goes through one Stream: it keeps the position itself, knows the
// file's size from the start of the read, and reads ahead into a buffer.
// Reading past the end of the file is silent and yields values that fail the
// callers' plausibility tests.
#pragma once
#include <cstdint>

#include "platform/file_io.h"

// stream_seek whence codes
enum { stream_from_start = 0, stream_from_current = 1, stream_from_end = 2 };

// The read-ahead buffer that a read asks for: 256 KiB, an eighth of the
// 2 MiB the module keeps of the host's budget. A merged read of a photo-like
// 4000 x 4000 RLE document, through buffers of 32 KiB to 1 MiB: 1.1 GB/s at
// 32 and 64 KiB, 1.2 to 1.6 at 128 and 256 KiB, 1.1 at 1 MiB (where the
// buffer no longer stays in the cache while its rows are unpacked).
enum { stream_buffer_size = 256 * 1024 };
// The buffer a stream falls back to when its own can't be had: the ZIP codec
// inflates from the buffer in place, so a stream without one can't read ZIP
// data at all.
enum { stream_spare_size = 4096 };

struct Stream {
    FileHandle file;
    int64_t position;       // where the next read starts; any value up to the position limit
    int64_t size;           // the file's size, taken once when the stream is opened; -1 unknown
    int64_t handle_at;      // where the handle itself stands; -1 unknown
    uint8_t *buffer;        // read-ahead: null when none could be had
    int32_t capacity;
    int32_t fill;           // bytes of the buffer that hold file data
    int64_t buffer_at;      // the file position of buffer[0]
    bool positional;        // reads name their position and never move the handle
    uint8_t spare[stream_spare_size];
};

// Opens a stream at the handle's current position, with a read-ahead buffer
// of `buffer_size` bytes (0: none). Without memory for the buffer the stream
// reads through its small spare one.
void stream_open(Stream *stream, FileHandle file, int32_t buffer_size);
void stream_close(Stream *stream);
// A stream of its own for a thread of a read, over the same handle: its
// reads are positional (file_read_at), so that several may read at once,
// and the file's size is the one the read's stream found.
void stream_open_positional(Stream *stream, FileHandle file, int32_t buffer_size, int64_t size);

int stream_getc(Stream *stream);
// Reads item_size x item_count bytes; the item count when at least one byte
// was read (a short read counts as complete), 0 when nothing was.
int32_t stream_read(void *buffer, int32_t item_size, int32_t item_count, Stream *stream);
// Reads up to count bytes; the file layer's status, with *got the bytes read.
int16_t stream_read_some(Stream *stream, int32_t count, void *buffer, int32_t *got);
// Makes up to count bytes at the position readable in place, without a copy:
// the number available at *bytes (0 at the end of the file or on an error),
// at most the buffer's capacity. The position does not move.
int32_t stream_peek(Stream *stream, int32_t count, const uint8_t **bytes);
// Positions are 64-bit so that documents of 2 GiB and more are walked right.
int stream_seek(Stream *stream, int64_t offset, int whence);
int64_t stream_tell(const Stream *stream);
int stream_at_end(const Stream *stream);
// Whether a read of `count` bytes at `position` would deliver nothing: at or
// past the end of the file, or a count of 0. Answered from the size when it
// is known, otherwise by reading.
bool stream_read_would_fail(Stream *stream, int64_t position, int64_t count);

int32_t read_u16(Stream *stream);
int32_t read_s16(Stream *stream);
uint32_t read_u32(Stream *stream);
uint64_t read_u64(Stream *stream);
// The length field: 4 bytes signed in version 1 (PSD), 8 bytes in PSB.
int64_t read_length(Stream *stream, int version);

// The furthest position worked with: 2^62 bytes, beyond any file. A stored
// length can reach past 2^63; the position after it is cut to this limit
// (or to its negative), so that sums made from positions never overflow.
const int64_t stream_position_limit = INT64_C(1) << 62;
// position + length, kept within +-stream_position_limit.
int64_t position_after(int64_t position, int64_t length);
