// The byte stream: the host's file handle read directly, without a buffer.
#include "psd/stream.h"

int stream_getc(FileHandle file)
{
    uint8_t byte = 0;
    int32_t count = 1;
    if (file_read(file, &count, &byte) != file_ok)
        return -1;
    return byte;
}

int32_t stream_read(void *buffer, int32_t item_size, int32_t item_count, FileHandle file)
{
    // A short read counts as complete; only a read that delivers nothing fails.
    int32_t count = (int32_t)((uint32_t)item_size * (uint32_t)item_count);
    return file_read(file, &count, buffer) == file_ok ? item_count : 0;
}

int stream_seek(FileHandle file, int64_t offset, int whence)
{
    int16_t mode;
    switch (whence) {
    case stream_from_start: mode = seek_from_start; break;
    case stream_from_current: mode = seek_from_current; break;
    case stream_from_end: mode = seek_from_end; break;
    default: return -1;
    }
    return file_seek(file, mode, offset) == file_ok ? 0 : -1;
}

int64_t stream_tell(FileHandle file)
{
    int64_t position = 0;
    if (file_tell(file, &position) != file_ok)
        return -1;
    return position;
}

int stream_at_end(FileHandle file)
{
    int64_t size = 0;
    if (file_size(file, &size) != file_ok)
        return 0;
    // A failed tell (-1) compares as all ones: at the end.
    return (uint64_t)stream_tell(file) >= (uint64_t)size ? 1 : 0;
}

int32_t read_u16(FileHandle file)
{
    int32_t first = stream_getc(file);
    int32_t second = stream_getc(file);
    return (int32_t)(((uint32_t)first << 8) | (uint32_t)second);
}

int32_t read_s16(FileHandle file)
{
    int32_t v = read_u16(file);
    // A value cut by the end of the file comes out below -32768.
    return (uint32_t)v > 32767 ? (int32_t)((int64_t)v - 65536) : v;
}

uint32_t read_u32(FileHandle file)
{
    uint32_t b0 = (uint32_t)stream_getc(file);
    uint32_t b1 = (uint32_t)stream_getc(file);
    uint32_t b2 = (uint32_t)stream_getc(file);
    uint32_t b3 = (uint32_t)stream_getc(file);
    // A missing byte is -1, all ones, and makes the whole word all ones.
    return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
}

uint64_t read_u64(FileHandle file)
{
    uint64_t high = read_u32(file);
    uint64_t low = read_u32(file);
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

int64_t read_length(FileHandle file, int version)
{
    if (version == 1)
        return (int64_t)(int32_t)read_u32(file);
    return (int64_t)read_u64(file);
}
