// File layer over a POSIX descriptor.
#include "platform/file_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Seeking past the end of the file is never an error for the callers, but a
// file system refuses positions beyond its largest file (16 TiB on ext4),
// which damaged lengths easily reach. Such a position is kept here for its
// descriptor: reads there deliver nothing, as anywhere past the end.
enum { far_slots = 8 };
struct FarPosition {
    int fd;
    dev_t device;       // the file, so that a reused descriptor isn't taken for it
    ino_t inode;
    int64_t position;   // -1: the slot is free
};
static FarPosition far_positions[far_slots] = {
    {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1},
    {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1},
};

static FarPosition *far_slot(int fd)
{
    for (FarPosition &slot : far_positions) {
        if (slot.position < 0 || slot.fd != fd)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == slot.device && st.st_ino == slot.inode)
            return &slot;
        slot.position = -1;     // the descriptor now names another file
    }
    return nullptr;
}

static void forget_far(int fd)
{
    if (FarPosition *slot = far_slot(fd))
        slot->position = -1;
}

static bool remember_far(int fd, int64_t position)
{
    FarPosition *slot = far_slot(fd);
    for (int k = 0; !slot && k < far_slots; k++)
        if (far_positions[k].position < 0)
            slot = &far_positions[k];
    struct stat st;
    if (!slot || fstat(fd, &st) != 0)
        return false;
    slot->device = st.st_dev;
    slot->inode = st.st_ino;
    slot->fd = fd;
    slot->position = position;
    return true;
}

int16_t file_tell(FileHandle file, int64_t *position)
{
    if (const FarPosition *slot = far_slot((int)file)) {
        *position = slot->position;
        return file_ok;
    }
    off_t at = lseek((int)file, 0, SEEK_CUR);
    if (at < 0)
        return file_io_error;
    *position = (int64_t)at;
    return file_ok;
}

int16_t file_seek(FileHandle file, int16_t mode, int64_t offset)
{
    int fd = (int)file;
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
    if (offset > INT64_MAX - base || (offset < 0 && base + offset < 0))
        return file_io_error;   // before the start, or beyond any position
    int64_t target = base + offset;
    if (lseek(fd, (off_t)target, SEEK_SET) >= 0) {
        forget_far(fd);
        return file_ok;
    }
    if (errno != EINVAL || !remember_far(fd, target))
        return file_io_error;
    return file_ok;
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
    if (far_slot((int)file)) {
        *count = 0;
        return file_end;
    }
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
