#include "host/messages.h"

#include <cstdarg>
#include <cstdio>

void host_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("laminor: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}
