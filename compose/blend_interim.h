// Blending a layer's row onto the backdrop: the normal mode, until the
// blend modes arrive.
#pragma once
#include <cstdint>

#include "compose/pixels.h"

enum BlendMode {
    blend_pass_through,
    blend_normal,
    blend_unknown,
};

BlendMode blend_mode_of_key(const char key[4]);

void blend_layer_row(BlendMode mode, uint32_t opacity, uint32_t fill, ColourRow *backdrop,
                     uint16_t *backdrop_alpha, const ColourRow *source, const uint16_t *source_alpha,
                     int32_t canvas_x, int32_t canvas_y);
