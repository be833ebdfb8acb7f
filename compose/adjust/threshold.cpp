// Threshold ('thrs'): a 2-byte level, 1 .. 255 (then 2 bytes of padding).
// A pixel whose gray is at or above the level turns white, any other black
// (exact on the corpus's gray document). RGB takes its luma as the gray;
// CMYK the luma of the light its inks leave, and turns all four inks off or
// full; Lab its lightness, with a and b made neutral.
#include "compose/adjust/kinds.h"
#include "platform/module_memory.h"
#include "psd/format.h"

int32_t read_threshold(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    // Tolerance: a level outside 1 .. 255 is clamped into it.
    int32_t level = clamp_int((int32_t)read_u16(&r), 1, 255);
    if (r.short_read)
        return adjustment_truncated;
    ThresholdSettings *s = (ThresholdSettings *)module_alloc(sizeof *s);
    if (!s)
        return adjustment_no_memory;
    s->level = level;
    a->settings = s;
    return adjustment_ok;
}

// Luma of samples, rounded: 0 .. max.
static uint32_t luma_samples(uint32_t r, uint32_t g, uint32_t b)
{
    return (uint32_t)(((uint64_t)r * 299 + (uint64_t)g * 587 + (uint64_t)b * 114 + 500) / 1000);
}

static bool at_or_above(uint32_t gray, uint32_t max, int32_t level)
{
    return (uint64_t)gray * 255 >= (uint64_t)level * max;
}

void apply_threshold(const Adjustment *a, ColourRow *row)
{
    const ThresholdSettings *s = (const ThresholdSettings *)a->settings;
    uint32_t max = a->max;
    for (int32_t i = 0; i < row->count; i++) {
        uint32_t gray;
        if (a->mode == mode_gray || a->mode == mode_lab) {
            gray = row->c[0][i];
        } else if (a->mode == mode_rgb) {
            gray = luma_samples(row->c[0][i], row->c[1][i], row->c[2][i]);
        } else {
            uint32_t k = row->c[3][i];
            gray = luma_samples(row->c[0][i] * k / max, row->c[1][i] * k / max,
                                row->c[2][i] * k / max);
        }
        uint16_t out = at_or_above(gray, max, s->level) ? (uint16_t)max : 0;
        if (a->mode == mode_lab) {
            row->c[0][i] = out;
            row->c[1][i] = row->c[2][i] = (uint16_t)(max / 2 + 1);
        } else {
            for (int32_t k = 0; k < row->channels; k++)
                row->c[k][i] = out;
        }
    }
}
