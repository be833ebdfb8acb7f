// The byte stream: one record per read over the host's file handle.
//
// The stream keeps its own position and moves the handle only to read, so a
// seek costs nothing until data are wanted, and a position far past the end
// of the file (damaged lengths reach beyond what a file system can seek to)
// is just a number: reads there deliver nothing, as anywhere past the end.
#include "psd/stream.h"

#include <cstring>

#include "platform/module_memory.h"

// The read buffer; short of memory, the stream's small spare serves.
static void stream_take_buffer(Stream *stream, int32_t buffer_size)
{
    if (buffer_size <= 0)
        return;
    stream->buffer = (uint8_t *)module_alloc((uint64_t)buffer_size);
    stream->capacity = buffer_size;
    if (!stream->buffer) {
        stream->buffer = stream->spare;
        stream->capacity = buffer_size < stream_spare_size ? buffer_size : stream_spare_size;
    }
}

void stream_open(Stream *stream, FileHandle file, int32_t buffer_size)
{
    memset(stream, 0, sizeof *stream);
    stream->file = file;
    int64_t at = 0;
    stream->handle_at = file_tell(file, &at) == file_ok ? at : -1;
    stream->position = at;
    int64_t size = 0;
    stream->size = file_size(file, &size) == file_ok ? size : -1;
    stream->buffer_at = -1;
    stream_take_buffer(stream, buffer_size);
}

void stream_open_positional(Stream *stream, FileHandle file, int32_t buffer_size, int64_t size)
{
    memset(stream, 0, sizeof *stream);
    stream->file = file;
    stream->positional = true;
    stream->handle_at = -1;
    stream->size = size;
    stream->buffer_at = -1;
    stream_take_buffer(stream, buffer_size);
}

void stream_close(Stream *stream)
{
    if (stream->buffer != stream->spare)
        module_free(stream->buffer);
    stream->buffer = nullptr;
    stream->capacity = 0;
    stream->fill = 0;
}

static bool past_end(const Stream *stream, int64_t position)
{
    return stream->size >= 0 && position >= stream->size;
}

// One read of the handle at a position: a seek first, every time. Where the
// handle stands after the last read can't be trusted: on Windows a thread's
// read at a named position (file_read_at, ReadFile with an offset) moves
// the handle's own position too, so after a read on threads the next plain
// read would start where the threads' last one ended.
static int16_t read_handle_at(Stream *stream, int64_t position, int32_t count, void *buffer,
                              int32_t *got)
{
    *got = 0;
    if (stream->positional) {
        int32_t n = count;
        int16_t status = file_read_at(stream->file, position, &n, buffer);
        *got = status == file_ok ? n : 0;
        return status;
    }
    if (file_seek(stream->file, seek_from_start, position) != file_ok) {
        stream->handle_at = -1;
        return file_io_error;
    }
    stream->handle_at = position;
    int32_t n = count;
    int16_t status = file_read(stream->file, &n, buffer);
    if (status == file_ok) {
        *got = n;
        stream->handle_at = position + n;
    } else if (status != file_end) {
        stream->handle_at = -1;
    }
    return status;
}

// Bytes of the buffer from the position on; -1 when the position is outside it.
static int64_t buffered_from(const Stream *stream, int64_t position)
{
    if (stream->fill <= 0 || position < stream->buffer_at || position > stream->buffer_at + stream->fill)
        return -1;
    return stream->buffer_at + stream->fill - position;
}

// Fills the buffer from the position on, keeping the bytes it already holds there.
static int16_t refill_at(Stream *stream, int64_t position)
{
    int64_t kept = buffered_from(stream, position);
    if (kept > 0)
        memmove(stream->buffer, stream->buffer + (position - stream->buffer_at), (size_t)kept);
    else
        kept = 0;
    stream->buffer_at = position;
    stream->fill = (int32_t)kept;
    if (past_end(stream, position + kept))
        return kept > 0 ? file_ok : file_end;
    int32_t got = 0;
    int16_t status = read_handle_at(stream, position + kept, stream->capacity - (int32_t)kept,
                                    stream->buffer + kept, &got);
    stream->fill += got;
    return stream->fill > 0 ? (int16_t)file_ok : status;
}

int16_t stream_read_some(Stream *stream, int32_t count, void *buffer, int32_t *got)
{
    *got = 0;
    if (count <= 0 || past_end(stream, stream->position))
        return file_end;
    uint8_t *out = (uint8_t *)buffer;
    int32_t done = 0;
    int16_t status = file_ok;
    while (done < count && !past_end(stream, stream->position)) {
        int32_t rest = count - done;
        int64_t buffered = buffered_from(stream, stream->position);
        if (buffered > 0) {
            int32_t n = buffered < rest ? (int32_t)buffered : rest;
            memcpy(out + done, stream->buffer + (stream->position - stream->buffer_at), (size_t)n);
            done += n;
            stream->position += n;
            continue;
        }
        int32_t n = 0;
        if (rest >= stream->capacity) {
            // A large read goes straight into the caller's memory.
            status = read_handle_at(stream, stream->position, rest, out + done, &n);
            if (status != file_ok)
                break;
            done += n;
            stream->position += n;
            continue;
        }
        status = refill_at(stream, stream->position);
        if (status != file_ok)
            break;
    }
    *got = done;
    if (done > 0)
        return file_ok;
    return status != file_ok ? status : (int16_t)file_end;
}

int32_t stream_peek(Stream *stream, int32_t count, const uint8_t **bytes)
{
    *bytes = nullptr;
    int32_t want = count < stream->capacity ? count : stream->capacity;
    if (want <= 0 || past_end(stream, stream->position))
        return 0;
    int64_t buffered = buffered_from(stream, stream->position);
    bool buffer_reaches_end = past_end(stream, stream->buffer_at + stream->fill);
    if (buffered < want && !(buffered > 0 && buffer_reaches_end)) {
        if (refill_at(stream, stream->position) != file_ok)
            return 0;
        buffered = stream->fill;
    }
    *bytes = stream->buffer + (stream->position - stream->buffer_at);
    return buffered < want ? (int32_t)buffered : want;
}

int stream_getc(Stream *stream)
{
    int64_t buffered = buffered_from(stream, stream->position);
    if (buffered > 0 && !past_end(stream, stream->position))
        return stream->buffer[stream->position++ - stream->buffer_at];
    uint8_t byte = 0;
    int32_t got = 0;
    if (stream_read_some(stream, 1, &byte, &got) != file_ok)
        return -1;
    return byte;
}

int32_t stream_read(void *buffer, int32_t item_size, int32_t item_count, Stream *stream)
{
    // A short read counts as complete; only a read that delivers nothing fails.
    int32_t count = (int32_t)((uint32_t)item_size * (uint32_t)item_count);
    int32_t got = 0;
    return stream_read_some(stream, count, buffer, &got) == file_ok ? item_count : 0;
}

int stream_seek(Stream *stream, int64_t offset, int whence)
{
    int64_t base = 0;
    switch (whence) {
    case stream_from_start: break;
    case stream_from_current: base = stream->position; break;
    case stream_from_end:
        if (stream->size < 0)
            return -1;
        base = stream->size;
        break;
    default: return -1;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base + offset < 0))
        return -1;
    int64_t target = base + offset;
    // Inside the buffer, or where reads deliver nothing, or where the next
    // read names its position anyway: no call at all.
    if (buffered_from(stream, target) >= 0 || past_end(stream, target) || stream->positional) {
        stream->position = target;
        return 0;
    }
    if (file_seek(stream->file, seek_from_start, target) != file_ok) {
        stream->handle_at = -1;
        return -1;
    }
    stream->handle_at = target;
    stream->position = target;
    return 0;
}

int64_t stream_tell(const Stream *stream)
{
    return stream->position;
}

int stream_at_end(const Stream *stream)
{
    // An unknown size is never the end.
    if (stream->size < 0)
        return 0;
    return (uint64_t)stream->position >= (uint64_t)stream->size ? 1 : 0;
}

bool stream_read_would_fail(Stream *stream, int64_t position, int64_t count)
{
    if (count <= 0)
        return true;
    if (stream->size >= 0)
        return position >= stream->size;
    int64_t back = stream->position;
    uint8_t byte = 0;
    int32_t got = 0;
    bool fails = stream_seek(stream, position, stream_from_start) != 0
        || stream_read_some(stream, 1, &byte, &got) != file_ok;
    stream->position = back;
    return fails;
}

int32_t read_u16(Stream *stream)
{
    int32_t first = stream_getc(stream);
    int32_t second = stream_getc(stream);
    return (int32_t)(((uint32_t)first << 8) | (uint32_t)second);
}

int32_t read_s16(Stream *stream)
{
    int32_t v = read_u16(stream);
    // A value cut by the end of the file comes out below -32768.
    return (uint32_t)v > 32767 ? (int32_t)((int64_t)v - 65536) : v;
}

uint32_t read_u32(Stream *stream)
{
    uint32_t b0 = (uint32_t)stream_getc(stream);
    uint32_t b1 = (uint32_t)stream_getc(stream);
    uint32_t b2 = (uint32_t)stream_getc(stream);
    uint32_t b3 = (uint32_t)stream_getc(stream);
    // A missing byte is -1, all ones, and makes the whole word all ones.
    return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
}

uint64_t read_u64(Stream *stream)
{
    uint64_t high = read_u32(stream);
    uint64_t low = read_u32(stream);
    return (high << 32) | low;
}

int64_t position_after(int64_t position, int64_t length)
{
    const int64_t limit = stream_position_limit;
    if (length > 0 && position > limit - length)
        return limit;
    if (length < 0 && position < -limit - length)
        return -limit;
    return position + length;
}

int64_t read_length(Stream *stream, int version)
{
    if (version == 1)
        return (int64_t)(int32_t)read_u32(stream);
    return (int64_t)read_u64(stream);
}
