// The output formats. Each writer answers an empty text when the file was
// written, and otherwise why not; a picture the format cannot hold is
// refused before anything is written, naming the format that can.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/picture.h"

// Whether this build has the writer at all.
bool png_available();
bool tiff_available();

// Empty when PNG can hold the picture; planes beyond colour and alpha are
// left out, and *left_out (when given) tells how many.
std::string png_refusal(const Picture &picture, int *left_out);
// The rows are filtered and deflated in chunks (png_idat.h) on
// picture.threads threads; the file is the same with any count.
std::string write_png(const Picture &picture, const char *path);
// The same with chunks of about chunk_bytes filtered bytes on `threads`
// threads; with chunk_bytes 0, libpng filters and deflates the rows itself,
// as a picture of one chunk has them.
std::string write_png_in_chunks(const Picture &picture, const char *path, int threads,
                                size_t chunk_bytes);

// The planes PNG takes its samples from, in sample order; empty when PNG
// cannot hold the picture.
std::vector<int> png_sample_planes(const Picture &picture);

std::string tiff_refusal(const Picture &picture);
// With picture.threads above 1, strips are deflated on that many threads;
// the file is the same.
std::string write_tiff(const Picture &picture, const char *path);

// TIFF written as the bands arrive: opened with the picture's description
// (its planes need not be there yet), then each band of whole rows of each
// plane in row order, then closed. A stream closed without keep, or one that
// failed, leaves no file behind.
struct TiffStream;
std::string tiff_open(const Picture &picture, const char *path, TiffStream **stream);
std::string tiff_write_band(TiffStream *stream, int plane, int top, int count,
                            const uint8_t *rows, size_t row_bytes);
std::string tiff_close(TiffStream *stream, bool keep);
