// The system's calls on a Win32 file handle.
#include "platform/os_file.h"

#include <windows.h>

// SetFilePointer and GetFileSize answer all ones both for failure and for a
// legitimate low word; only GetLastError tells the two apart.
static bool win32_failed(DWORD low)
{
    return low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR;
}

static bool move_pointer(FileHandle file, int64_t distance, DWORD method, int64_t *at)
{
    LONG high = (LONG)(distance >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer((HANDLE)file, (LONG)(uint32_t)distance, &high, method);
    if (win32_failed(low))
        return false;
    if (at)
        *at = ((int64_t)high << 32) | low;
    return true;
}

bool os_tell(FileHandle file, int64_t *position)
{
    return move_pointer(file, 0, FILE_CURRENT, position);
}

bool os_seek_to(FileHandle file, int64_t position)
{
    return move_pointer(file, position, FILE_BEGIN, nullptr);
}

bool os_size(FileHandle file, int64_t *size)
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize((HANDLE)file, &high);
    if (win32_failed(low))
        return false;
    *size = ((int64_t)high << 32) | low;
    return true;
}

bool os_read(FileHandle file, int32_t *count, void *buffer)
{
    DWORD got = 0;
    BOOL done = ReadFile((HANDLE)file, buffer, (DWORD)*count, &got, nullptr);
    *count = done ? (int32_t)got : 0;
    return done != FALSE;
}

// With an offset, ReadFile on a handle opened for ordinary reads reads there
// and waits for the data, whatever other reads of the handle do meanwhile.
bool os_read_at(FileHandle file, int64_t position, int32_t *count, void *buffer)
{
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = (DWORD)(uint64_t)position;
    at.OffsetHigh = (DWORD)((uint64_t)position >> 32);
    DWORD got = 0;
    BOOL done = ReadFile((HANDLE)file, buffer, (DWORD)*count, &got, &at);
    *count = done ? (int32_t)got : 0;
    return done != FALSE || GetLastError() == ERROR_HANDLE_EOF;
}
