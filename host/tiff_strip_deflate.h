// A strip deflated as libtiff's deflate codec would deflate it, so that
// strips deflated on several threads and written raw make the file libtiff
// makes alone: through libdeflate at level 7 where libtiff uses it and the
// strip's bound fits libtiff's buffer, otherwise zlib at its default level.
#pragma once
#include <cstddef>
#include <cstdint>
#include <tiffio.h>
#include <vector>

struct StripDeflate {
    bool libdeflate;            // libtiff takes libdeflate where it can
    size_t buffer_size;         // libtiff's buffer for a strip's deflate output
};

// How libtiff deflates the strips of a file opened for writing, its fields
// set; false when this build cannot deflate them the same way.
bool strip_deflate_of(TIFF *tif, StripDeflate *how);

// A deflater's state for one thread at a time, made on first use.
struct StripDeflater;
void strip_deflater_free(StripDeflater *deflater);

// Deflates one strip into out (resized to its bytes); false when out of
// memory or when deflate fails.
bool deflate_strip(const StripDeflate &how, StripDeflater **deflater, const uint8_t *data,
                   size_t size, std::vector<uint8_t> *out);
