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
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A line wider than the terminal would wrap, and the carriage return
    // would go back over its last part alone: long texts keep their end,
    // where the counts are.
    char line[80];
    size_t room = sizeof line - 1 - strlen("laminor: ...");
    size_t length = strlen(text);
    if (length > room)
        snprintf(line, sizeof line, "laminor: ...%s", text + (length - room));
    else
        snprintf(line, sizeof line, "laminor: %s", text);
    length = strlen(line);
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
