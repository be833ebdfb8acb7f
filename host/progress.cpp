#include "host/progress.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool drawing = false;
size_t drawn = 0;       // characters on the line now

}  // namespace

void progress_enable(bool enabled)
{
    progress_erase();
    drawing = enabled;
}

void progress_show(const char *format, ...)
{
    if (!drawing)
        return;
    char line[160] = "laminor: ";
    size_t prefix = strlen(line);
    va_list args;
    va_start(args, format);
    vsnprintf(line + prefix, sizeof line - prefix, format, args);
    va_end(args);
    size_t length = strlen(line);
    // Spaces over what the longer line before left.
    fprintf(stderr, "\r%s%*s\r%s", line, drawn > length ? (int)(drawn - length) : 0, "", line);
    fflush(stderr);
    drawn = length;
}

void progress_erase()
{
    if (!drawing || drawn == 0)
        return;
    fprintf(stderr, "\r%*s\r", (int)drawn, "");
    fflush(stderr);
    drawn = 0;
}
