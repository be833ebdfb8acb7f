// Blending one layer's row onto the backdrop: the blend mode's B(Cb, Cs),
// then compositing with the two alphas,
//     as = alpha_s x opacity x fill,     ar = as + ab (1 - as),
//     Cr = ((1 - ab) as Cs + ab as B(Cb, Cs) + (1 - as) ab Cb) / ar,
// with straight (unpremultiplied) colours, and colour 0 where ar is 0.
//
// Fill opacity: for the eight modes of blend_fill_inside, as takes opacity
// only and fill weakens the blend itself (source_under_fill,
// sample_hard_mix_fill); for every other mode fill is a second opacity.
//
// Dissolve draws each pixel whole (alpha 1, the source's colour) with
// probability as, from a hash of its canvas position, so a picture is the
// same every time and the same whether composed whole or in bands.
//
// The same call blends an isolated composite as the source: a group composed
// on its own, or a clipping base with its clipped layers, with the group's
// mode, opacity and fill and the composite's alpha as source_alpha.
#pragma once
#include <cstdint>

#include "compose/blend_modes.h"
#include "compose/pixels.h"

// Blends one row of a layer onto the backdrop row, in place. Alpha rows hold
// 0..max (8/16-bit) or 0..1 (float). opacity and fill are 0..255 as stored.
// canvas_x, canvas_y: the canvas position of the row's first pixel (dissolve).
// Rows that disagree in channels or max are left alone; with rows of
// different lengths only the pixels both hold are blended. Alphas above max
// (or outside 0..1, or NaN) are clamped; pass-through and unknown modes
// blend as normal.
void blend_layer_row(BlendMode mode, uint32_t opacity, uint32_t fill,
                     ColourRow *backdrop, uint16_t *backdrop_alpha,
                     const ColourRow *source, const uint16_t *source_alpha,
                     int32_t canvas_x, int32_t canvas_y);
void blend_layer_row_float(BlendMode mode, uint32_t opacity, uint32_t fill,
                           FloatRow *backdrop, float *backdrop_alpha,
                           const FloatRow *source, const float *source_alpha,
                           int32_t canvas_x, int32_t canvas_y);

// The pixels a backdrop row and a source row both hold, or 0 when they
// don't fit together (channels, max or a missing row differ).
int32_t blend_rows_in_common(const ColourRow *backdrop, const uint16_t *backdrop_alpha,
                             const ColourRow *source, const uint16_t *source_alpha);

// The layer alpha the composite uses: alpha (0..max) x opacity x fill, with
// fill left out for the fill-inside modes. One rounding.
uint32_t layer_alpha(BlendMode mode, uint32_t alpha, uint32_t opacity, uint32_t fill, uint32_t max);

// Dissolve's draw for the pixel at canvas (x, y): a value 0 .. 2^24 - 1,
// spread evenly; the pixel is drawn when it lies below alpha's share of 2^24.
uint32_t dissolve_noise(int32_t x, int32_t y);
