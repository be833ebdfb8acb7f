// Blend modes: the function B(backdrop, source) that a layer's blend mode key
// names, on one sample (separable modes) or one pixel (the modes that mix the
// channels). Compositing the result with the alphas is layer_blend.h's.
//
// 8- and 16-bit documents blend integer samples 0 .. max (255 or 65535) in
// exact integer arithmetic; 32-bit documents blend linear floats, 0 .. 1
// nominally and above 1 where the document has brighter light.
//
// The formulas were fitted to Photoshop's own merged images (the corpus's
// compose/fill-vector/gray-blend-modes.psd and hard-mix.psd); where one
// differs from the textbook form its comment in blend_modes.cpp says how.
#pragma once
#include <cstdint>

#include "compose/pixels.h"

// One name per key a layer record's blend mode field holds.
enum BlendMode : int32_t {
    blend_unknown = 0,      // a key outside the list: blended as normal
    blend_pass_through,     // 'pass': folders only; a pixel layer blends as normal
    blend_normal,           // 'norm'
    blend_dissolve,         // 'diss'
    blend_darken,           // 'dark'
    blend_multiply,         // 'mul '
    blend_colour_burn,      // 'idiv'
    blend_linear_burn,      // 'lbrn'
    blend_darker_colour,    // 'dkCl'
    blend_lighten,          // 'lite'
    blend_screen,           // 'scrn'
    blend_colour_dodge,     // 'div '
    blend_linear_dodge,     // 'lddg' (add)
    blend_lighter_colour,   // 'lgCl'
    blend_overlay,          // 'over'
    blend_soft_light,       // 'sLit'
    blend_hard_light,       // 'hLit'
    blend_vivid_light,      // 'vLit'
    blend_linear_light,     // 'lLit'
    blend_pin_light,        // 'pLit'
    blend_hard_mix,         // 'hMix'
    blend_difference,       // 'diff'
    blend_exclusion,        // 'smud'
    blend_subtract,         // 'fsub'
    blend_divide,           // 'fdiv'
    blend_hue,              // 'hue '
    blend_saturation,       // 'sat '
    blend_colour,           // 'colr'
    blend_luminosity,       // 'lum '
    blend_mode_count
};

// The mode a stored 4-byte key names; blend_unknown for any other bytes.
BlendMode blend_mode_of_key(const char key[4]);
// The 4-byte key of a mode (not terminated after 4 bytes: it is a C string
// of exactly 4 characters); null for blend_unknown and values outside the enum.
const char *blend_mode_key(BlendMode mode);

// The mode that actually blends a row of `colour_mode` (psd/format.h): Lab
// knows normal and dissolve only; 32-bit rows (`float_samples`) know the
// modes Photoshop offers at that depth; pass-through and unknown keys blend
// as normal. Every other mode is itself.
BlendMode blend_mode_in_effect(BlendMode mode, int32_t colour_mode, bool float_samples);

// The eight modes for which Photoshop applies fill opacity inside the blend
// rather than to the layer's alpha (see blend_row's `fill`).
bool blend_fill_inside(BlendMode mode);

// Separable modes on one sample: backdrop b, source s, both 0 .. max.
uint32_t sample_normal(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_darken(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_multiply(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_colour_burn(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_linear_burn(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_lighten(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_screen(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_colour_dodge(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_linear_dodge(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_overlay(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_soft_light(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_hard_light(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_vivid_light(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_linear_light(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_pin_light(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_hard_mix(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_difference(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_exclusion(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_subtract(uint32_t b, uint32_t s, uint32_t max);
uint32_t sample_divide(uint32_t b, uint32_t s, uint32_t max);

// Hard mix under a fill opacity below 255, where it no longer posterises.
uint32_t sample_hard_mix_fill(uint32_t b, uint32_t s, uint32_t fill, uint32_t max);
// The source sample that one of the eight fill-inside modes blends with
// under `fill` (0 .. 255): s drawn toward the mode's neutral value, the one
// that leaves the backdrop as it is.
uint32_t source_under_fill(BlendMode mode, uint32_t s, uint32_t fill, uint32_t max);

// Modes that mix the channels, on one RGB pixel (b, s and out hold 3
// samples 0 .. max; out may be b or s).
void pixel_darker_colour(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);
void pixel_lighter_colour(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);
void pixel_hue(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);
void pixel_saturation(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);
void pixel_colour(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);
void pixel_luminosity(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);

// B(backdrop, source) for every pixel of a row, into `result`, which may be
// the backdrop or the source row. The rows share the backdrop's mode,
// channels and max; with fewer pixels in one row only the pixels all three
// hold are blended, and rows that disagree in channels or max, or have no
// samples, are left alone (bad input tolerated, nothing written).
// Samples above max are taken as max.
// `fill` (0 .. 255) matters only to the modes of blend_fill_inside; 255 is
// the plain blend.
// Grayscale: hue, saturation and colour keep the backdrop's gray, luminosity
// takes the source's, darker and lighter colour are darken and lighten.
// CMYK blends the stored values (0 is full ink); the channel-mixing modes
// treat C, M, Y as the three colours and K as a gray of its own.
// Lab: every mode but dissolve blends as normal.
void blend_row(BlendMode mode, uint32_t fill, const ColourRow *backdrop,
               const ColourRow *source, ColourRow *result);

// 32-bit documents: the modes Photoshop offers at that depth. Samples are
// linear light; light above 1 is kept (the channel-mixing modes bring a
// colour back below 1 only where neither pixel went above it).
float sample_darken_float(float b, float s);
float sample_multiply_float(float b, float s);
float sample_lighten_float(float b, float s);
float sample_linear_dodge_float(float b, float s);
float sample_difference_float(float b, float s);
float sample_subtract_float(float b, float s);
float sample_divide_float(float b, float s);
void pixel_darker_colour_float(const float b[3], const float s[3], float out[3]);
void pixel_lighter_colour_float(const float b[3], const float s[3], float out[3]);
void pixel_hue_float(const float b[3], const float s[3], float out[3]);
void pixel_saturation_float(const float b[3], const float s[3], float out[3]);
void pixel_colour_float(const float b[3], const float s[3], float out[3]);
void pixel_luminosity_float(const float b[3], const float s[3], float out[3]);

// blend_row for 32-bit rows. A mode not offered at 32 bits blends as normal
// (Photoshop does not write one); so does every mode of a Lab row but dissolve.
void blend_row_float(BlendMode mode, uint32_t fill, const FloatRow *backdrop,
                     const FloatRow *source, FloatRow *result);
