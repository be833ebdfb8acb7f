/*
 * Fades a layer's alpha row by its blending ranges. For each pixel the source and backdrop values
 * are brought to 8 bits, whatever the rows' depth, and each range turns its value into a share of
 * 0..255. The shares multiply together, so one range that gives 0 hides the pixel whatever the
 * others say.
 */
#include "compose/blend_if.h"

#include "psd/format.h"

static bool keeps_all(const uint8_t range[4])
{
    return range[0] == 0 && range[1] == 0 && range[2] == 255 && range[3] == 255;
}

bool blend_ranges_keep_all(const LayerRecord *layer, int32_t channels)
{
    // Range 0 is the gray one, so k runs up to channels inclusive; a record with no ranges keeps
    // all.
    for (int32_t k = 0; k < layer->blend_range_count && k <= channels; k++)
        if (!keeps_all(layer->blend_ranges[k].source) || !keeps_all(layer->blend_ranges[k].destination))
            return false;
    return true;
}

uint32_t blend_range_share(const uint8_t range[4], uint32_t value)
{
    uint32_t black_low = range[0], black_high = range[1], white_low = range[2], white_high = range[3];
    uint32_t share = 255;
    if (value < black_low)
        return 0;
    // Here black_low <= value < black_high, so the divisor is above 0. A fade from 50 to 100 at
    // value 75 gives (255 * 25 + 25) / 50 = 128.
    if (value < black_high)
        share = (255 * (value - black_low) + (black_high - black_low) / 2) / (black_high - black_low);
    if (value > white_high)
        return 0;
    if (value > white_low) {
        // value is above white_low and at most white_high, so this divisor can't be 0 either.
        uint32_t fade = (255 * (white_high - value) + (white_high - white_low) / 2) / (white_high - white_low);
        share = share * fade / 255;
    }
    return share;
}

static uint32_t to_8_bits(uint32_t v, uint32_t max)
{
    return max == 255 ? v : (v * 255 + max / 2) / max;
}

uint32_t blend_gray_value(const ColourRow *row, int32_t x)
{
    if (row->channels < 3)
        return to_8_bits(row->c[0][x], row->max);
    // The luminosity weights of the blend modes, 30, 59 and 11 hundredths.
    uint32_t v = (30 * row->c[0][x] + 59 * row->c[1][x] + 11 * row->c[2][x] + 50) / 100;
    return to_8_bits(v, row->max);
}

void apply_blend_ranges(const LayerRecord *layer, const ColourRow *source, const ColourRow *backdrop,
                        uint16_t *alpha)
{
    const uint32_t max = source->max;
    int32_t ranges = layer->blend_range_count;
    // Range k reads channel k - 1, so ranges past the last source channel are dropped.
    if (ranges > source->channels + 1)
        ranges = source->channels + 1;
    for (int32_t x = 0; x < source->count; x++) {
        uint32_t share = 255;
        for (int32_t k = 0; k < ranges && share > 0; k++) {
            const BlendRange &r = layer->blend_ranges[k];
            uint32_t s = k == 0 ? blend_gray_value(source, x) : to_8_bits(source->c[k - 1][x], max);
            uint32_t b = k == 0 ? blend_gray_value(backdrop, x) : to_8_bits(backdrop->c[k - 1][x], max);
            share = share * blend_range_share(r.source, s) / 255;
            share = share * blend_range_share(r.destination, b) / 255;
        }
        if (share != 255)
            alpha[x] = (uint16_t)div_max(alpha[x] * share, 255);
    }
}
