// The whole-buffer inflater from libdeflate.
#include "platform/whole_inflate.h"

#include <libdeflate.h>

bool whole_inflate_available()
{
    return true;
}

// A decompressor per call: it is a few tens of kilobytes, against channels of
// megabytes, and a module keeps nothing between reads. Its memory comes from
// malloc, not the module's heap: libdeflate's allocator hook is one for the
// whole process, which the host may use too.
bool whole_inflate(const uint8_t *input, size_t input_size, uint8_t *output, size_t size)
{
    libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        return false;
    // Without a place for the size produced, anything but exactly `size`
    // bytes is a failure.
    libdeflate_result result =
        libdeflate_zlib_decompress(decompressor, input, input_size, output, size, nullptr);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS;
}
