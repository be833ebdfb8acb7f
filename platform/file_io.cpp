// The file layer, on the system's calls for an open file.
//
// Seeking past the end of the file is never an error for the callers, but a
// file system refuses positions beyond its largest file (16 TiB on ext4),
// which damaged lengths easily reach. Such a position is kept here for its
// handle: reads there deliver nothing, as anywhere past the end.
#include "platform/file_io.h"

#include "platform/os_file.h"

enum { far_slots = 8 };

// Fault injection: the calls of file_read and file_seek made since the knob
// was last set, and the one that fails (0: none).
static int64_t io_calls = 0;
static int64_t io_fail_at = 0;
static bool io_fail_lasting = false;

static bool injected_io_failure()
{
    io_calls++;
    return io_fail_at != 0 && (io_calls == io_fail_at || (io_fail_lasting && io_calls > io_fail_at));
}

int64_t file_io_fail_at(int64_t k, bool lasting)
{
    int64_t made = io_calls;
    io_calls = 0;
    io_fail_at = k > 0 ? k : 0;
    io_fail_lasting = lasting;
    return made;
}

struct FarPosition {
    FileHandle file;
    uint64_t identity[2];
    int64_t position;       // -1: the slot is free
};

static FarPosition far_positions[far_slots] = {
    {0, {0, 0}, -1}, {0, {0, 0}, -1}, {0, {0, 0}, -1}, {0, {0, 0}, -1},
    {0, {0, 0}, -1}, {0, {0, 0}, -1}, {0, {0, 0}, -1}, {0, {0, 0}, -1},
};

static FarPosition *far_slot(FileHandle file)
{
    for (FarPosition &slot : far_positions) {
        if (slot.position < 0 || slot.file != file)
            continue;
        uint64_t identity[2];
        if (os_identity(file, identity) && identity[0] == slot.identity[0]
            && identity[1] == slot.identity[1])
            return &slot;
        slot.position = -1;     // the handle now names another file
    }
    return nullptr;
}

static void forget_far(FileHandle file)
{
    if (FarPosition *slot = far_slot(file))
        slot->position = -1;
}

static bool remember_far(FileHandle file, int64_t position)
{
    FarPosition *slot = far_slot(file);
    for (int k = 0; !slot && k < far_slots; k++)
        if (far_positions[k].position < 0)
            slot = &far_positions[k];
    if (!slot || !os_identity(file, slot->identity))
        return false;
    slot->file = file;
    slot->position = position;
    return true;
}

int16_t file_tell(FileHandle file, int64_t *position)
{
    if (const FarPosition *slot = far_slot(file)) {
        *position = slot->position;
        return file_ok;
    }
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
    int64_t target = base + offset;
    switch (os_seek_to(file, target)) {
    case os_seek_done:
        forget_far(file);
        return file_ok;
    case os_seek_too_far:
        return remember_far(file, target) ? file_ok : file_io_error;
    default:
        return file_io_error;
    }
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
    if (*count <= 0 || far_slot(file)) {
        *count = 0;
        return file_end;
    }
    if (!os_read(file, count, buffer))
        return file_io_error;
    return *count == 0 ? file_end : file_ok;
}
