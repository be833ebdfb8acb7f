// "Blend if": a layer's blending ranges, which fade its pixels out where
// its own values (the source ranges) or those below it (the destination
// ranges) lie outside what the ranges keep. Each range is black low, black
// high, white low, white high on 0..255: below black low nothing shows,
// from black high to white low all of it, above white high nothing again,
// and between the pairs it fades. The first range is the gray composite's,
// the ones after it each colour channel's.
#pragma once
#include <cstdint>

#include "compose/pixels.h"
#include "psd/document.h"

// Whether the ranges keep every value, so that the layer needs no fading.
bool blend_ranges_keep_all(const LayerRecord *layer, int32_t channels);
// How much of a pixel shows for one range and an 8-bit value: 0..255.
uint32_t blend_range_share(const uint8_t range[4], uint32_t value);
// The gray composite's value of a pixel at 8 bits, as the ranges see it.
uint32_t blend_gray_value(const ColourRow *row, int32_t x);
// Multiplies `alpha` (0..max) by what the ranges let show of each pixel of
// the source row over the backdrop row.
void apply_blend_ranges(const LayerRecord *layer, const ColourRow *source, const ColourRow *backdrop,
                        uint16_t *alpha);
