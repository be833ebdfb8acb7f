// Scratch files over POSIX: made with mkstemp, unlinked at once, so that the
// space is given back when the descriptor closes, however the process ends.
#include "platform/scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int scratch_open(const char *folder, ScratchFile *file, char *error, size_t error_size)
{
    // mkstemp writes the chosen name over the six X's, so the string must be writable, and unlink
    // below then sees the real name.
    std::string name = std::string(*folder ? folder : ".") + "/.laminor-scratch-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        snprintf(error, error_size, "%s", strerror(errno));
        return -1;
    }
    unlink(name.c_str());
    file->handle = fd;
    return 0;
}

int scratch_write(ScratchFile *file, int64_t at, const void *data, size_t size)
{
    const char *bytes = (const char *)data;
    while (size > 0) {
        // The position goes with each call, so the descriptor's own offset plays no part. After a
        // short write the loop goes on with the rest: if 60 of 100 bytes went, 40 remain at at +
        // 60.
        ssize_t n = pwrite((int)file->handle, bytes, size, (off_t)at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        bytes += n, size -= (size_t)n, at += n;
    }
    return 0;
}

int scratch_read(ScratchFile *file, int64_t at, void *data, size_t size)
{
    char *bytes = (char *)data;
    while (size > 0) {
        ssize_t n = pread((int)file->handle, bytes, size, (off_t)at);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file: a range that reaches past the written data fails, though
        // the buffer may already be partly filled.
        if (n <= 0)
            return -1;
        bytes += n, size -= (size_t)n, at += n;
    }
    return 0;
}

void scratch_close(ScratchFile *file)
{
    if (file->handle >= 0)
        close((int)file->handle);
    // With -1 a second close does nothing, and cannot hit a descriptor number since reused.
    file->handle = -1;
}
