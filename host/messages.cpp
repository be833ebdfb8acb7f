/*
 * Calls progress_erase first, then writes the prefix, message and newline to standard error.
 */
#include "host/messages.h"

#include "host/progress.h"

#include <cstdarg>
#include <cstdio>

void host_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    progress_erase();
    fputs("laminor: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}
