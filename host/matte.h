// The white matte of a merged image with transparency. The document stores
// the merged image composited over white: a stored sample is
// alpha * colour + (1 - alpha) * white. PNG and TIFF alpha is straight, so
// the colour is taken back out: colour = (stored - (1 - alpha) * white) / alpha.
// Layers are stored straight and need none of this.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture.h"

// Whether pictures of this image mode and depth carry the matte that
// remove_white_matte takes out: RGB at 8 and 16 bits, as the other readers
// of these documents take it out.
bool has_white_matte(int mode, int depth);

// Takes the matte out of `rows` rows of one colour plane, `cols` samples
// each, given the same rows of the transparency plane; rows lie `row_bytes`
// apart in both. Depth 8 or 16 (big-endian samples). Where alpha is 0 the
// colour is unknown and the stored value stays; where the stored value is
// darker than the matte allows, the colour is black.
void remove_white_matte(uint8_t *colour, const uint8_t *alpha, size_t row_bytes, int rows,
                        int cols, int depth);

// Whether the picture is one whose matte comes out: a mode and depth that
// carry it, and a transparency plane behind the colour planes.
bool picture_has_matte(const Picture &picture);

// The picture's rows read through another source, its colour rows without
// the matte: each colour row is copied, then taken out with the alpha row.
struct MatteRows {
    PlaneSource inner;
    int alpha_plane = -1;
    int depth = 0, cols = 0;
    size_t row_bytes = 0;
    std::vector<uint8_t> rows[3];   // the colour row each plane gave last
};
PlaneSource matte_source(MatteRows *rows, const Picture &picture, PlaneSource inner);
