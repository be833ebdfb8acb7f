// A PNG's image data written on several threads: the rows filtered as
// libpng filters them, cut into chunks of whole rows, each chunk deflated on
// its own with a fresh dictionary and ended with a full flush (the last with
// the stream's end), then joined into one zlib stream whose Adler-32 is
// combined from the chunks'. The stream goes out in IDAT chunks of 8 KiB,
// as libpng cuts its own; with one chunk the bytes are libpng's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The rows as the picture gives them: row y, unfiltered, into out; false
// when it cannot be had. Called on the writing thread alone, in row order.
struct IdatRows {
    bool (*row)(void *context, int y, uint8_t *out);
    void *context;
};

struct IdatShape {
    uint32_t rows;
    size_t row_bytes;           // one unfiltered row
    size_t pixel_bytes;         // the filters' step: bytes of a pixel, at least 1
    unsigned filters;           // png_filters_to_try's answer
    int strategy;               // deflate's, as libpng is told
};

// The filtered bytes a chunk takes when none is asked for.
const size_t idat_chunk_bytes = 128 * 1024;

// Whether the image data is large enough for libpng to deflate it with the
// full window, as these chunks are: below that libpng shrinks the window.
bool idat_window_is_full(const IdatShape &shape);

// Writes the IDAT chunks to file after libpng wrote the chunks before them,
// `threads` threads deflating (the caller's among them). Empty when written;
// otherwise why not.
std::string write_idat(FILE *file, const IdatShape &shape, IdatRows rows, int threads,
                       size_t chunk_bytes);
// The closing chunk, IEND.
bool write_iend(FILE *file);
