// PNG's row filters, chosen for each row as libpng 1.6 chooses them when it
// writes a row, so that rows filtered here and deflated on several threads
// make the same bytes as libpng's own writing: the filter whose bytes, taken
// as signed, have the smallest sum of magnitudes, the first of equals in the
// order None, Sub, Up, Average, Paeth.
#pragma once
#include <cstddef>
#include <cstdint>

// The filters (a set of PNG_FILTER_* bits) libpng tries for a picture: all
// five at 8 bits and more, None alone for palettes and below 8 bits; Up,
// Average and Paeth only with a row above, Sub, Average and Paeth only with
// a pixel on the left.
unsigned png_filters_to_try(int color_type, int bit_depth, uint32_t width, uint32_t height);

// One filtered row: the filter's number, then row_bytes bytes, into out.
// above is the row before as it was before filtering (zeros for the first
// row); bpp the bytes of one pixel, at least 1; spare holds row_bytes + 1
// bytes of scratch.
void png_filter_row(unsigned filters, size_t bpp, const uint8_t *row, const uint8_t *above,
                    size_t row_bytes, uint8_t *out, uint8_t *spare);
