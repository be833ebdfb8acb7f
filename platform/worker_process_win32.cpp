// Workers over Win32: CreateProcess on this program, the scratch files'
// handles made inheritable for the one call that hands them on.
#include "platform/worker_process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/worker_process_knob.h"

namespace {

// One argument as the C runtime's parser reads it back: quoted when it has
// spaces, tabs or quotes, backslashes doubled before a quote.
void append_quoted(std::string *line, const std::string &argument)
{
    // An empty argument takes the quoted path and comes out as "", since bare it would vanish from
    // the line and shift the arguments after it.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        *line += argument;
        return;
    }
    *line += '"';
    // Backslashes are held back until the next character shows whether they must be doubled. For
    // a\"b one is pending at the quote, so 2 * 1 + 1 = 3 are written before it, and the parser
    // reads back one backslash and a literal quote.
    size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"')
            line->append(2 * slashes + 1, '\\');
        else
            line->append(slashes, '\\');
        slashes = 0;
        *line += c;
    }
    // The closing quote follows these, so they are doubled too: a value ending in one backslash
    // ends in two, and the quote still closes the argument.
    line->append(2 * slashes, '\\');
    *line += '"';
}

// Duplicates the handle with inheritance on; the caller closes the copy. Null on failure.
HANDLE inheritable(intptr_t handle)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), (HANDLE)handle, GetCurrentProcess(), &copy, 0,
                         TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

}  // namespace

std::string worker_scratch_folder()
{
    char folder[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH)
        return ".";
    return folder;
}

// Returns 0 with the process handle in worker, which worker_wait_any later closes, or -1 with a
// message in error and the handle left at -1.
int worker_start(const std::vector<std::string> &arguments, ScratchFile *out, ScratchFile *err,
                 WorkerProcess *worker, char *error, size_t error_size)
{
    worker->handle = -1;
    if (!worker_start_allowed()) {
        snprintf(error, error_size, "no more processes may be started");
        return -1;
    }
    char program[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    // A path that doesn't fit is cut and answers the full buffer size, so that counts as failure
    // too.
    if (n == 0 || n >= sizeof program) {
        snprintf(error, error_size, "cannot find this program (error %lu)",
                 (unsigned long)GetLastError());
        return -1;
    }
    std::string line;
    append_quoted(&line, program);
    for (const std::string &a : arguments) {
        line += ' ';
        append_quoted(&line, a);
    }
    SECURITY_ATTRIBUTES shared = {sizeof shared, nullptr, TRUE};
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &shared,
                                 OPEN_EXISTING, 0, nullptr);
    HANDLE output = inheritable(out->handle);
    HANDLE errors = inheritable(err->handle);
    STARTUPINFOA start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    start.hStdOutput = output;
    start.hStdError = errors;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    BOOL started = nothing != INVALID_HANDLE_VALUE && output && errors &&
                   CreateProcessA(program, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &start, &process);
    // Taken before the CloseHandle calls, which could replace the error code.
    DWORD why = GetLastError();
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (output)
        CloseHandle(output);
    if (errors)
        CloseHandle(errors);
    if (!started) {
        snprintf(error, error_size, "cannot start a process (error %lu)", (unsigned long)why);
        return -1;
    }
    CloseHandle(process.hThread);
    worker->handle = (intptr_t)process.hProcess;
    return 0;
}

// Blocks until a running worker ends, then returns its index, or -1 when none runs or the wait
// fails. Slots holding -1 are skipped, so index maps back: with handles {-1, a, b}, result 1 means
// b and gives index[1] = 2.
int worker_wait_any(WorkerProcess *workers, int count, int *status)
{
    HANDLE running[MAXIMUM_WAIT_OBJECTS];
    int index[MAXIMUM_WAIT_OBJECTS];
    DWORD waiting = 0;
    for (int i = 0; i < count && waiting < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (workers[i].handle == -1)
            continue;
        running[waiting] = (HANDLE)workers[i].handle;
        index[waiting++] = i;
    }
    if (waiting == 0)
        return -1;
    DWORD result = WaitForMultipleObjects(waiting, running, FALSE, INFINITE);
    if (result >= WAIT_OBJECT_0 + waiting)
        return -1;
    int i = index[result - WAIT_OBJECT_0];
    DWORD code = 0;
    *status = GetExitCodeProcess((HANDLE)workers[i].handle, &code) ? (int)code : -1;
    CloseHandle((HANDLE)workers[i].handle);
    // Marks the slot as ended, so later calls neither wait on the closed handle nor close it
    // again.
    workers[i].handle = -1;
    return i;
}

namespace {

bool copy_bytes(HANDLE handle, FILE *to)
{
    // The worker wrote through a duplicate that shares this handle's file position, so reading
    // must first go back to the start.
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN))
        return false;
    char buffer[65536];
    for (;;) {
        DWORD done = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &done, nullptr))
            return false;
        if (done == 0)
            return true;
        if (fwrite(buffer, 1, done, to) != done)
            return false;
    }
}

}  // namespace

// The worker's lines already end as text does here: they pass as bytes.
bool worker_output_copy(ScratchFile *file, FILE *to)
{
    // Text already buffered must go out under the old mode, before the switch to binary.
    fflush(to);
    int old_mode = _setmode(_fileno(to), _O_BINARY);
    bool copied = copy_bytes((HANDLE)file->handle, to);
    // Flushed before the mode is restored, or the last buffered bytes would be translated and a
    // \r\n would become \r\r\n.
    fflush(to);
    if (old_mode != -1)
        _setmode(_fileno(to), old_mode);
    return copied;
}
