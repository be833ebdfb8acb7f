// Colour balance ('blnc'): shadows, midtones and highlights, each three
// 2-byte signed shifts -100 .. 100 (cyan-red, magenta-green, yellow-blue),
// then a byte that says luminosity is preserved. Photoshop offers it for RGB
// and CMYK.
//
// Photoshop's curves aren't published and the corpus has no document that
// shows them, so these are this reader's own: a positive shift raises its
// channel (red, green, blue; for CMYK the light the cyan, magenta and yellow
// inks leave) by up to 30 % of the range, weighted by the channel's own
// value, shadows peaking at a third, midtones at a half, highlights at two
// thirds, black and white held. Preserving luminosity then moves all three
// channels alike so that the pixel's luma is what it was.
#include "compose/adjust/kinds.h"
#include "psd/format.h"

namespace {

const double most_shift = 0.3;

void balance_pixel(const void *settings, double rgb[3])
{
    const ColourBalanceSettings *s = (const ColourBalanceSettings *)settings;
    double before = luma_of(rgb);
    for (int32_t k = 0; k < 3; k++) {
        double x = rgb[k], dark = 1.0 - x;
        double weight[3] = {6.75 * x * dark * dark, 4.0 * x * dark, 6.75 * x * x * dark};
        double shift = 0.0;
        for (int32_t tone = 0; tone < 3; tone++)
            shift += weight[tone] * s->shift[tone][k];
        rgb[k] = clamp_unit(x + shift / 100.0 * most_shift);
    }
    if (s->preserve_luminosity) {
        double change = before - luma_of(rgb);
        for (int32_t k = 0; k < 3; k++)
            rgb[k] = clamp_unit(rgb[k] + change);
    }
}

} // namespace

int32_t read_colour_balance(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    ColourBalanceSettings s;
    for (int32_t tone = 0; tone < 3; tone++)
        for (int32_t k = 0; k < 3; k++)
            s.shift[tone][k] = clamp_int(read_s16(&r), -100, 100);
    s.preserve_luminosity = read_u8(&r) != 0;
    if (r.short_read)
        return adjustment_truncated;
    if (a->mode == mode_lab)
        return adjustment_cannot_draw;
    return settings_keep(a, &s, sizeof s);
}

void apply_colour_balance(const Adjustment *a, ColourRow *row)
{
    apply_pixels(a, row, balance_pixel);
}
