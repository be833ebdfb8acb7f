// A build without a whole-buffer inflater: zlib's streaming inflate does
// every channel.
#include "platform/whole_inflate.h"

bool whole_inflate_available()
{
    return false;
}

bool whole_inflate(const uint8_t *, size_t, uint8_t *, size_t)
{
    return false;
}
