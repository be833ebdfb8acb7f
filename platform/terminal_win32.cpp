/*
 * Tests a stream for a terminal, and swaps its descriptor for the NUL device, with a duplicate of
 * the old one as the token for silence_end.
 */
#include "platform/terminal.h"

#include <io.h>

bool is_terminal(FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

#include <fcntl.h>

int silence_begin(FILE *stream)
{
    // Sends earlier buffered text to the old target.
    fflush(stream);
    int fd = _fileno(stream);
    int saved = _dup(fd);
    int nowhere = _open("NUL", _O_WRONLY);
    if (saved < 0 || nowhere < 0 || _dup2(nowhere, fd) < 0) {
        if (saved >= 0)
            _close(saved);
        if (nowhere >= 0)
            _close(nowhere);
        return -1;
    }
    _close(nowhere);
    return saved;
}

void silence_end(FILE *stream, int saved)
{
    if (saved < 0)
        return;
    // What is still buffered must go to NUL before the old target returns.
    fflush(stream);
    _dup2(saved, _fileno(stream));
    _close(saved);
}
