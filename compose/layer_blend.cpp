// One layer's row composited onto the backdrop row. The blend mode's
// B(Cb, Cs) is computed a chunk of pixels at a time into a buffer on the
// stack, then mixed with the alphas; no memory is taken from the heap.
#include "compose/layer_blend.h"

namespace {

// Pixels blended per call of blend_row.
const int32_t chunk_pixels = 64;

uint32_t min_u(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

int32_t common_count_float(const FloatRow *backdrop, const float *backdrop_alpha,
                           const FloatRow *source, const float *source_alpha)
{
    if (!backdrop || !backdrop_alpha || !source || !source_alpha)
        return 0;
    int32_t channels = backdrop->channels;
    if (channels < 1 || channels > 4 || source->channels != channels)
        return 0;
    for (int32_t k = 0; k < channels; k++)
        if (!backdrop->c[k] || !source->c[k])
            return 0;
    int32_t count = backdrop->count < source->count ? backdrop->count : source->count;
    return count > 0 ? count : 0;
}

// What the layer's alpha is multiplied by: opacity x fill / 255^2, or
// opacity / 255 for the fill-inside modes, which spend fill in the blend.
// An alpha of at most 65535 times 255^2, and half the scale, stay below
// 2^32: the 32-bit module divides in one instruction.
struct LayerWeight {
    uint32_t weight, scale;
};

LayerWeight layer_weight_of(BlendMode mode, uint32_t opacity, uint32_t fill)
{
    LayerWeight w{min_u(opacity, 255), 255};
    if (!blend_fill_inside(mode)) {
        w.weight *= min_u(fill, 255);
        w.scale *= 255;
    }
    return w;
}

// The one rounding of a layer's alpha.
uint32_t alpha_of(LayerWeight w, uint32_t alpha, uint32_t max)
{
    uint32_t a = min_u(min_u(alpha, max), 65535);
    return (a * w.weight + w.scale / 2) / w.scale;
}

uint32_t noise_at(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x9E3779B1u ^ (y * 0x85EBCA77u + 0x165667B1u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h >> 8;
}

// Dissolve draws a pixel when its noise lies below alpha's share of 2^24.
bool dissolve_draws(uint32_t noise, uint32_t alpha, uint32_t max)
{
    return (uint64_t)noise * max < ((uint64_t)alpha << 24);
}

void clear_pixel(ColourRow *row, int32_t i)
{
    for (int32_t k = 0; k < row->channels; k++)
        row->c[k][i] = 0;
}

// n / d for n below 2^25 and d up to 2^16, by d's reciprocal, floor((2^32 -
// 1) / d): one division for all of a pixel's channels. The product over 2^32
// falls short of n / d by less than n / 2^32 < 1, so it is the quotient or
// one below it, which the one correction mends: exactly what n / d gives.
uint32_t quotient_by(uint32_t n, uint32_t d, uint32_t reciprocal)
{
    uint32_t q = (uint32_t)(((uint64_t)n * reciprocal) >> 32);
    return (q + 1) * d <= n ? q + 1 : q;
}

// The composite of one pixel, in integers: with
//     den = as + ab - as ab                 (the result alpha, in max^2)
//     num = (1 - ab) as Cs + ab as B + (1 - as) ab Cb
// the colour is num / den and the alpha den / max, each rounded once. This
// serves 16 bits; at 8, composite_chunk_8 gives the same a chunk at a time.
void composite_pixel(ColourRow *backdrop, uint16_t *backdrop_alpha, const ColourRow *source,
                     const uint16_t *const blended[4], int32_t i, int32_t j, uint32_t as)
{
    uint64_t m = backdrop->max;
    uint32_t ab = min_u(backdrop_alpha[i], backdrop->max);
    if (as == 0) {
        if (ab == 0)
            clear_pixel(backdrop, i);
        return;
    }
    if (ab == 0) {
        for (int32_t k = 0; k < backdrop->channels; k++)
            backdrop->c[k][i] = (uint16_t)min_u(source->c[k][i], backdrop->max);
        backdrop_alpha[i] = (uint16_t)as;
        return;
    }
    // Opaque over opaque: den is max^2 and num max^2 B, so the colour is B.
    if (as == m && ab == m) {
        for (int32_t k = 0; k < backdrop->channels; k++)
            backdrop->c[k][i] = blended[k][j];
        return;
    }
    uint64_t den = m * as + m * ab - (uint64_t)as * ab;
    uint64_t own = (m - ab) * as, mixed = (uint64_t)ab * as, kept = (m - as) * ab;
    for (int32_t k = 0; k < backdrop->channels; k++) {
        uint64_t num = own * min_u(source->c[k][i], backdrop->max) + mixed * blended[k][j] +
                       kept * backdrop->c[k][i];
        backdrop->c[k][i] = (uint16_t)((num + den / 2) / den);
    }
    backdrop_alpha[i] = (uint16_t)((den + m / 2) / m);
}

// composite_pixel over a chunk at 8 bits (max at most 255), with the
// channels known. Every product fits 32 bits (3 x 255^3 < 2^32), and the
// divisions go by reciprocals: the layer's alpha by the weight's scale, and
// the colour by den, whose reciprocal is kept while the two alphas repeat, as
// they do across most of a layer. Both quotients stay exact: their dividends
// are below 2^25 (255 x 255^2 and half of it) and their divisors at most 255^2.
template <int32_t channels>
void composite_chunk_8(ColourRow *backdrop, uint16_t *backdrop_alpha, const ColourRow *source,
                       const uint16_t *const blended[4], const uint16_t *source_alpha, int32_t start,
                       int32_t n, LayerWeight w)
{
    const uint32_t m = backdrop->max;
    const uint32_t scale_reciprocal = 0xFFFFFFFFu / w.scale;
    uint32_t last_as = 0, last_ab = 0, den = 0, reciprocal = 0;
    uint16_t *b[channels];
    const uint16_t *s[channels];
    for (int32_t k = 0; k < channels; k++) {
        b[k] = backdrop->c[k] + start;
        s[k] = source->c[k] + start;
    }
    uint16_t *alpha = backdrop_alpha + start;
    for (int32_t j = 0; j < n; j++) {
        uint32_t a = min_u(source_alpha[start + j], m);
        uint32_t as = quotient_by(a * w.weight + w.scale / 2, w.scale, scale_reciprocal);
        uint32_t ab = min_u(alpha[j], m);
        if (as == 0) {
            if (ab == 0)
                for (int32_t k = 0; k < channels; k++)
                    b[k][j] = 0;
            continue;
        }
        if (ab == 0) {
            for (int32_t k = 0; k < channels; k++)
                b[k][j] = (uint16_t)min_u(s[k][j], m);
            alpha[j] = (uint16_t)as;
            continue;
        }
        if (as == m && ab == m) {
            for (int32_t k = 0; k < channels; k++)
                b[k][j] = blended[k][j];
            continue;
        }
        // Transparent sources are settled above, so as is never the 0 that
        // last_as starts at: the first such pixel works den out.
        if (as != last_as || ab != last_ab) {
            den = m * as + m * ab - as * ab;
            reciprocal = 0xFFFFFFFFu / den;
            last_as = as;
            last_ab = ab;
        }
        uint32_t own = (m - ab) * as, mixed = ab * as, kept = (m - as) * ab;
        for (int32_t k = 0; k < channels; k++) {
            uint32_t num = own * min_u(s[k][j], m) + mixed * blended[k][j] + kept * b[k][j];
            b[k][j] = (uint16_t)quotient_by(num + den / 2, den, reciprocal);
        }
        alpha[j] = (uint16_t)((den + m / 2) / m);
    }
}

// One chunk of blended pixels composited onto the backdrop.
void composite_chunk(ColourRow *backdrop, uint16_t *backdrop_alpha, const ColourRow *source,
                     const uint16_t *const blended[4], const uint16_t *source_alpha, int32_t start,
                     int32_t n, LayerWeight w)
{
    if (backdrop->max <= 255) {
        switch (backdrop->channels) {
        case 1: composite_chunk_8<1>(backdrop, backdrop_alpha, source, blended, source_alpha, start, n, w); return;
        case 2: composite_chunk_8<2>(backdrop, backdrop_alpha, source, blended, source_alpha, start, n, w); return;
        case 3: composite_chunk_8<3>(backdrop, backdrop_alpha, source, blended, source_alpha, start, n, w); return;
        case 4: composite_chunk_8<4>(backdrop, backdrop_alpha, source, blended, source_alpha, start, n, w); return;
        default: break;
        }
    }
    for (int32_t j = 0; j < n; j++) {
        int32_t i = start + j;
        uint32_t as = alpha_of(w, source_alpha[i], backdrop->max);
        composite_pixel(backdrop, backdrop_alpha, source, blended, i, j, as);
    }
}

void dissolve_row(uint32_t opacity, uint32_t fill, ColourRow *backdrop, uint16_t *backdrop_alpha,
                  const ColourRow *source, const uint16_t *source_alpha, int32_t count,
                  int32_t canvas_x, int32_t canvas_y)
{
    uint32_t max = backdrop->max;
    LayerWeight weight = layer_weight_of(blend_dissolve, opacity, fill);
    for (int32_t i = 0; i < count; i++) {
        uint32_t as = alpha_of(weight, source_alpha[i], max);
        uint32_t noise = noise_at((uint32_t)canvas_x + (uint32_t)i, (uint32_t)canvas_y);
        if (dissolve_draws(noise, as, max)) {
            for (int32_t k = 0; k < backdrop->channels; k++)
                backdrop->c[k][i] = (uint16_t)min_u(source->c[k][i], max);
            backdrop_alpha[i] = (uint16_t)max;
        } else if (backdrop_alpha[i] == 0) {
            clear_pixel(backdrop, i);
        }
    }
}

// A row's view from pixel `start` on, `count` pixels long.
ColourRow row_from(const ColourRow *row, int32_t start, int32_t count)
{
    ColourRow view = *row;
    for (int32_t k = 0; k < row->channels; k++)
        view.c[k] = row->c[k] + start;
    view.count = count;
    return view;
}

float clamp_unit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN gives 0
}

void clear_pixel_float(FloatRow *row, int32_t i)
{
    for (int32_t k = 0; k < row->channels; k++)
        row->c[k][i] = 0.0f;
}

void composite_pixel_float(FloatRow *backdrop, float *backdrop_alpha, const FloatRow *source,
                           float *const blended[4], int32_t i, int32_t j, float as)
{
    float ab = clamp_unit(backdrop_alpha[i]);
    if (as <= 0.0f) {
        if (ab <= 0.0f) {
            clear_pixel_float(backdrop, i);
            backdrop_alpha[i] = 0.0f;
        }
        return;
    }
    if (ab <= 0.0f) {
        for (int32_t k = 0; k < backdrop->channels; k++)
            backdrop->c[k][i] = source->c[k][i];
        backdrop_alpha[i] = as;
        return;
    }
    float ar = as + ab - as * ab;
    float own = (1.0f - ab) * as, mixed = ab * as, kept = (1.0f - as) * ab;
    for (int32_t k = 0; k < backdrop->channels; k++)
        backdrop->c[k][i] = (own * source->c[k][i] + mixed * blended[k][j] + kept * backdrop->c[k][i]) / ar;
    backdrop_alpha[i] = ar;
}

float layer_alpha_float(BlendMode mode, float alpha, uint32_t opacity, uint32_t fill)
{
    float a = clamp_unit(alpha) * ((float)min_u(opacity, 255) / 255.0f);
    if (!blend_fill_inside(mode))
        a = a * ((float)min_u(fill, 255) / 255.0f);
    return a;
}

void dissolve_row_float(uint32_t opacity, uint32_t fill, FloatRow *backdrop, float *backdrop_alpha,
                        const FloatRow *source, const float *source_alpha, int32_t count,
                        int32_t canvas_x, int32_t canvas_y)
{
    for (int32_t i = 0; i < count; i++) {
        float as = layer_alpha_float(blend_dissolve, source_alpha[i], opacity, fill);
        uint32_t noise = noise_at((uint32_t)canvas_x + (uint32_t)i, (uint32_t)canvas_y);
        if ((float)noise < as * 16777216.0f) {
            for (int32_t k = 0; k < backdrop->channels; k++)
                backdrop->c[k][i] = source->c[k][i];
            backdrop_alpha[i] = 1.0f;
        } else if (!(backdrop_alpha[i] > 0.0f)) {
            clear_pixel_float(backdrop, i);
            backdrop_alpha[i] = 0.0f;
        }
    }
}

FloatRow float_row_from(const FloatRow *row, int32_t start, int32_t count)
{
    FloatRow view = *row;
    for (int32_t k = 0; k < row->channels; k++)
        view.c[k] = row->c[k] + start;
    view.count = count;
    return view;
}

}  // namespace

// The pixels both rows hold, or 0 when they don't fit together (bad input
// tolerated: the backdrop is left as it is).
int32_t blend_rows_in_common(const ColourRow *backdrop, const uint16_t *backdrop_alpha,
                             const ColourRow *source, const uint16_t *source_alpha)
{
    if (!backdrop || !backdrop_alpha || !source || !source_alpha)
        return 0;
    int32_t channels = backdrop->channels;
    if (channels < 1 || channels > 4 || source->channels != channels)
        return 0;
    if (backdrop->max == 0 || backdrop->max > 65535 || source->max != backdrop->max)
        return 0;
    for (int32_t k = 0; k < channels; k++)
        if (!backdrop->c[k] || !source->c[k])
            return 0;
    int32_t count = backdrop->count < source->count ? backdrop->count : source->count;
    return count > 0 ? count : 0;
}

uint32_t dissolve_noise(int32_t x, int32_t y)
{
    return noise_at((uint32_t)x, (uint32_t)y);
}

uint32_t layer_alpha(BlendMode mode, uint32_t alpha, uint32_t opacity, uint32_t fill, uint32_t max)
{
    return alpha_of(layer_weight_of(mode, opacity, fill), alpha, max);
}

void blend_layer_row(BlendMode mode, uint32_t opacity, uint32_t fill,
                     ColourRow *backdrop, uint16_t *backdrop_alpha,
                     const ColourRow *source, const uint16_t *source_alpha,
                     int32_t canvas_x, int32_t canvas_y)
{
    int32_t count = blend_rows_in_common(backdrop, backdrop_alpha, source, source_alpha);
    if (count == 0)
        return;
    mode = blend_mode_in_effect(mode, backdrop->mode, false);
    if (mode == blend_dissolve) {
        dissolve_row(opacity, fill, backdrop, backdrop_alpha, source, source_alpha, count,
                     canvas_x, canvas_y);
        return;
    }
    uint32_t inside_fill = blend_fill_inside(mode) ? min_u(fill, 255) : 255;
    LayerWeight weight = layer_weight_of(mode, opacity, fill);
    uint16_t scratch[4][chunk_pixels];
    const uint16_t *blended[4] = {scratch[0], scratch[1], scratch[2], scratch[3]};
    for (int32_t start = 0; start < count; start += chunk_pixels) {
        int32_t n = count - start < chunk_pixels ? count - start : chunk_pixels;
        ColourRow b = row_from(backdrop, start, n), s = row_from(source, start, n);
        ColourRow out = b;
        for (int32_t k = 0; k < b.channels; k++)
            out.c[k] = scratch[k];
        // Normal's B is the source itself, sample for sample.
        if (mode == blend_normal) {
            for (int32_t k = 0; k < b.channels; k++)
                blended[k] = s.c[k];
        } else {
            for (int32_t k = 0; k < b.channels; k++)
                blended[k] = scratch[k];
            blend_row(mode, inside_fill, &b, &s, &out);
        }
        composite_chunk(backdrop, backdrop_alpha, source, blended, source_alpha, start, n, weight);
    }
}

void blend_layer_row_float(BlendMode mode, uint32_t opacity, uint32_t fill,
                           FloatRow *backdrop, float *backdrop_alpha,
                           const FloatRow *source, const float *source_alpha,
                           int32_t canvas_x, int32_t canvas_y)
{
    int32_t count = common_count_float(backdrop, backdrop_alpha, source, source_alpha);
    if (count == 0)
        return;
    mode = blend_mode_in_effect(mode, backdrop->mode, true);
    if (mode == blend_dissolve) {
        dissolve_row_float(opacity, fill, backdrop, backdrop_alpha, source, source_alpha, count,
                           canvas_x, canvas_y);
        return;
    }
    uint32_t inside_fill = blend_fill_inside(mode) ? min_u(fill, 255) : 255;
    float scratch[4][chunk_pixels];
    float *blended[4] = {scratch[0], scratch[1], scratch[2], scratch[3]};
    for (int32_t start = 0; start < count; start += chunk_pixels) {
        int32_t n = count - start < chunk_pixels ? count - start : chunk_pixels;
        FloatRow b = float_row_from(backdrop, start, n), s = float_row_from(source, start, n);
        FloatRow out = b;
        for (int32_t k = 0; k < b.channels; k++)
            out.c[k] = scratch[k];
        blend_row_float(mode, inside_fill, &b, &s, &out);
        for (int32_t j = 0; j < n; j++) {
            int32_t i = start + j;
            float as = layer_alpha_float(mode, source_alpha[i], opacity, fill);
            composite_pixel_float(backdrop, backdrop_alpha, source, blended, i, j, as);
        }
    }
}
