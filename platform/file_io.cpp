// The file layer, on the system's calls for an open file. Positions far past
// the end of the file, which a file system may refuse to seek to, never get
// here: the stream keeps its own position and reads nothing past the end.
#include "platform/file_io.h"

#include "platform/os_file.h"

// Fault injection: the calls of file_read and file_seek made since the knob
// was last set, and the one that fails (0: none).
static int64_t io_calls = 0;
static int64_t io_fail_at = 0;
static bool io_fail_lasting = false;

// Counted atomically: the threads of a read call the file layer too.
static bool injected_io_failure()
{
    int64_t call = __atomic_add_fetch(&io_calls, 1, __ATOMIC_RELAXED);
    return io_fail_at != 0 && (call == io_fail_at || (io_fail_lasting && call > io_fail_at));
}

int64_t file_io_fail_at(int64_t k, bool lasting)
{
    int64_t made = io_calls;
    io_calls = 0;
    io_fail_at = k > 0 ? k : 0;
    io_fail_lasting = lasting;
    return made;
}

int16_t file_tell(FileHandle file, int64_t *position)
{
    return os_tell(file, position) ? file_ok : file_io_error;
}

int16_t file_seek(FileHandle file, int16_t mode, int64_t offset)
{
    if (injected_io_failure())
        return file_io_error;
    int64_t base = 0;
    switch (mode) {
    case seek_from_start: break;
    case seek_from_end:
        if (file_size(file, &base) != file_ok)
            return file_io_error;
        break;
    case seek_from_current:
        if (file_tell(file, &base) != file_ok)
            return file_io_error;
        break;
    default: return file_io_error;
    }
    // Before the start of the file, or beyond any position.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return file_io_error;
    return os_seek_to(file, base + offset) ? file_ok : file_io_error;
}

int16_t file_size(FileHandle file, int64_t *size)
{
    return os_size(file, size) ? file_ok : file_io_error;
}

int16_t file_read(FileHandle file, int32_t *count, void *buffer)
{
    if (injected_io_failure()) {
        *count = 0;
        return file_io_error;
    }
    if (*count <= 0) {
        *count = 0;
        return file_end;
    }
    if (!os_read(file, count, buffer))
        return file_io_error;
    return *count == 0 ? file_end : file_ok;
}

int16_t file_read_at(FileHandle file, int64_t position, int32_t *count, void *buffer)
{
    if (injected_io_failure() || position < 0) {
        *count = 0;
        return file_io_error;
    }
    if (*count <= 0) {
        *count = 0;
        return file_end;
    }
    if (!os_read_at(file, position, count, buffer))
        return file_io_error;
    return *count == 0 ? file_end : file_ok;
}
