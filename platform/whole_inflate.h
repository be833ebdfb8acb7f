// Inflating a whole zlib stream held in memory in one call, where this build
// has a library that does it faster than zlib's streaming inflate.
#pragma once
#include <cstddef>
#include <cstdint>

// Whether whole_inflate can succeed at all in this build.
bool whole_inflate_available();

// True when `input` begins with a well-formed zlib stream, checksum
// included, whose data are exactly `size` bytes: they are in `output`.
// Otherwise false, with `output` undefined; bytes after the stream are
// ignored.
bool whole_inflate(const uint8_t *input, size_t input_size, uint8_t *output, size_t size);
