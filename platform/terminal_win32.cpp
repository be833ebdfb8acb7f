#include "platform/terminal.h"

#include <io.h>

bool is_terminal(FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}
