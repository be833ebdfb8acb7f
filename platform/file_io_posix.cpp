// File layer over a POSIX descriptor.
#include "platform/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

int16_t file_tell(FileHandle file, int64_t *position)
{
    off_t at = lseek((int)file, 0, SEEK_CUR);
    if (at < 0)
        return file_io_error;
    *position = (int64_t)at;
    return file_ok;
}

int16_t file_seek(FileHandle file, int16_t mode, int64_t offset)
{
    int whence;
    switch (mode) {
    case seek_from_start: whence = SEEK_SET; break;
    case seek_from_end: whence = SEEK_END; break;
    case seek_from_current: whence = SEEK_CUR; break;
    default: return file_io_error;
    }
    return lseek((int)file, (off_t)offset, whence) < 0 ? file_io_error : file_ok;
}

int16_t file_size(FileHandle file, int64_t *size)
{
    struct stat st;
    if (fstat((int)file, &st) != 0)
        return file_io_error;
    *size = (int64_t)st.st_size;
    return file_ok;
}

int16_t file_read(FileHandle file, int32_t *count, void *buffer)
{
    // One read call, like ReadFile on a disk file: a short count is not retried.
    int32_t want = *count < 0 ? 0 : *count;
    ssize_t got = want ? read((int)file, buffer, (size_t)want) : 0;
    if (got < 0) {
        *count = 0;
        return file_io_error;
    }
    *count = (int32_t)got;
    return got == 0 ? file_end : file_ok;
}
