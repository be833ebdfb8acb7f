#include "platform/terminal.h"

#include <io.h>

bool is_terminal(FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

#include <fcntl.h>

int stdout_silence_begin()
{
    fflush(stdout);
    int saved = _dup(_fileno(stdout));
    int nowhere = _open("NUL", _O_WRONLY);
    if (saved < 0 || nowhere < 0 || _dup2(nowhere, _fileno(stdout)) < 0) {
        if (saved >= 0)
            _close(saved);
        if (nowhere >= 0)
            _close(nowhere);
        return -1;
    }
    _close(nowhere);
    return saved;
}

void stdout_silence_end(int saved)
{
    if (saved < 0)
        return;
    fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
}
