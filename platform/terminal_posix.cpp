#include "platform/terminal.h"

#include <unistd.h>

bool is_terminal(FILE *stream)
{
    return isatty(fileno(stream)) == 1;
}

#include <fcntl.h>

int stdout_silence_begin()
{
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        if (nowhere >= 0)
            close(nowhere);
        return -1;
    }
    close(nowhere);
    return saved;
}

void stdout_silence_end(int saved)
{
    if (saved < 0)
        return;
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}
