// File layer over a Win32 file handle.
#include "platform/file_io.h"

#include <windows.h>

// SetFilePointer and GetFileSize answer all ones both for failure and for a
// legitimate low word; only GetLastError tells the two apart.
static bool win32_failed(DWORD low)
{
    return low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR;
}

static int16_t move_pointer(FileHandle file, int64_t distance, DWORD method, int64_t *at)
{
    LONG high = (LONG)(distance >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer((HANDLE)file, (LONG)(uint32_t)distance, &high, method);
    if (win32_failed(low))
        return file_io_error;
    if (at)
        *at = ((int64_t)high << 32) | low;
    return file_ok;
}

int16_t file_tell(FileHandle file, int64_t *position)
{
    return move_pointer(file, 0, FILE_CURRENT, position);
}

int16_t file_seek(FileHandle file, int16_t mode, int64_t offset)
{
    DWORD method;
    switch (mode) {
    case seek_from_start: method = FILE_BEGIN; break;
    case seek_from_end: method = FILE_END; break;
    case seek_from_current: method = FILE_CURRENT; break;
    default: return file_io_error;
    }
    return move_pointer(file, offset, method, nullptr);
}

int16_t file_size(FileHandle file, int64_t *size)
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize((HANDLE)file, &high);
    if (win32_failed(low))
        return file_io_error;
    *size = ((int64_t)high << 32) | low;
    return file_ok;
}

int16_t file_read(FileHandle file, int32_t *count, void *buffer)
{
    DWORD want = *count < 0 ? 0 : (DWORD)*count;
    DWORD got = 0;
    if (!ReadFile((HANDLE)file, buffer, want, &got, nullptr)) {
        *count = 0;
        return file_io_error;
    }
    *count = (int32_t)got;
    return got == 0 ? file_end : file_ok;
}
