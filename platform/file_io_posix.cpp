// The system's calls on a POSIX descriptor.
#include "platform/os_file.h"

#include <sys/stat.h>
#include <unistd.h>

bool os_tell(FileHandle file, int64_t *position)
{
    off_t at = lseek((int)file, 0, SEEK_CUR);
    if (at < 0)
        return false;
    *position = (int64_t)at;
    return true;
}

bool os_seek_to(FileHandle file, int64_t position)
{
    return lseek((int)file, (off_t)position, SEEK_SET) >= 0;
}

bool os_size(FileHandle file, int64_t *size)
{
    struct stat st;
    if (fstat((int)file, &st) != 0)
        return false;
    *size = (int64_t)st.st_size;
    return true;
}

bool os_read(FileHandle file, int32_t *count, void *buffer)
{
    // One read call, like ReadFile on a disk file: a short count is not retried.
    ssize_t got = read((int)file, buffer, (size_t)*count);
    *count = got < 0 ? 0 : (int32_t)got;
    return got >= 0;
}

bool os_read_at(FileHandle file, int64_t position, int32_t *count, void *buffer)
{
    ssize_t got = pread((int)file, buffer, (size_t)*count, (off_t)position);
    *count = got < 0 ? 0 : (int32_t)got;
    return got >= 0;
}
