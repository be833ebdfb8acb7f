/*
 * Tests a stream for a terminal, and points its descriptor at the null device until the duplicate
 * kept by silence_begin is put back.
 */
#include "platform/terminal.h"

#include <unistd.h>

bool is_terminal(FILE *stream)
{
    return isatty(fileno(stream)) == 1;
}

#include <fcntl.h>

int silence_begin(FILE *stream)
{
    // Text buffered earlier still belongs to the old target.
    fflush(stream);
    int fd = fileno(stream);
    int saved = dup(fd);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || nowhere < 0 || dup2(nowhere, fd) < 0) {
        if (saved >= 0)
            close(saved);
        if (nowhere >= 0)
            close(nowhere);
        return -1;
    }
    close(nowhere);
    return saved;
}

void silence_end(FILE *stream, int saved)
{
    if (saved < 0)
        return;
    // Flushed before the switch back, so that buffered text is dropped.
    fflush(stream);
    dup2(saved, fileno(stream));
    close(saved);
}
