// Selective colour ('selc'): a 2-byte version (1), a 2-byte method (0
// relative, 1 absolute), then ten records of four 2-byte signed percents
// (cyan, magenta, yellow, black; -100 .. 100): the first is unused, then
// reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks.
//
// Each pixel belongs to each colour by how far it leans that way: to reds
// by how far red exceeds the next sample when red is the largest, to
// yellows by how far the next exceeds blue when blue is the smallest, and
// so on; to whites by how far its smallest sample is above the middle, to
// blacks by how far its largest is below it, and to neutrals by how close
// both are to the middle. Each ink changes by the colours' percents
// weighted so, absolute or (relative) in proportion to the ink already
// there. An RGB pixel's inks are the shortfalls of its lights, and its black
// (the shortfall of its largest light) darkens or lightens all three; CMYK
// pixels change their own four inks. The corpus has no document that shows
// it, so the shares and the RGB inks are this reader's own model.
#include "compose/adjust/kinds.h"
#include "psd/format.h"

namespace {

double largest3(double a, double b, double c)
{
    double m = a > b ? a : b;
    return m > c ? m : c;
}

double smallest3(double a, double b, double c)
{
    double m = a < b ? a : b;
    return m < c ? m : c;
}

// How far the light `rgb` lies in each of the nine colours.
void colour_shares(const double rgb[3], double share[9])
{
    double r = rgb[0], g = rgb[1], b = rgb[2];
    double largest = largest3(r, g, b), smallest = smallest3(r, g, b);
    share[0] = r >= largest ? r - (g > b ? g : b) : 0.0;
    share[1] = b <= smallest ? (r < g ? r : g) - b : 0.0;
    share[2] = g >= largest && g > r ? g - (r > b ? r : b) : 0.0;
    share[3] = r <= smallest && r < b ? (g < b ? g : b) - r : 0.0;
    share[4] = b >= largest && b > r && b > g ? b - (r > g ? r : g) : 0.0;
    share[5] = g <= smallest && g < r && g < b ? (r < b ? r : b) - g : 0.0;
    share[6] = smallest > 0.5 ? (smallest - 0.5) * 2.0 : 0.0;
    share[8] = largest < 0.5 ? (0.5 - largest) * 2.0 : 0.0;
    double middle = 1.0 - (largest > 0.5 ? largest - 0.5 : 0.5 - largest)
        - (smallest > 0.5 ? smallest - 0.5 : 0.5 - smallest);
    share[7] = middle > 0.0 ? middle : 0.0;
}

// The change of each ink (cyan, magenta, yellow, black) for the light
// `rgb`, absolute or in proportion to `base`, the inks there.
void ink_changes(const SelectiveColourSettings *s, const double rgb[3], const double base[4],
                 double change[4])
{
    double share[9];
    colour_shares(rgb, share);
    for (int32_t k = 0; k < 4; k++)
        change[k] = 0.0;
    for (int32_t colour = 0; colour < 9; colour++)
        if (share[colour] > 0.0)
            for (int32_t k = 0; k < 4; k++)
                change[k] += share[colour] * s->adjust[colour][k] / 100.0;
    if (!s->absolute)
        for (int32_t k = 0; k < 4; k++)
            change[k] *= base[k];
}

// RGB: each light's ink is its shortfall, and black (which RGB holds only
// as the shortfall of its largest light) darkens or lightens all three.
void selective_pixel(const void *settings, double rgb[3])
{
    double ink[4], change[4];
    for (int32_t k = 0; k < 3; k++)
        ink[k] = 1.0 - rgb[k];
    ink[3] = 1.0 - largest3(rgb[0], rgb[1], rgb[2]);
    ink_changes((const SelectiveColourSettings *)settings, rgb, ink, change);
    for (int32_t k = 0; k < 3; k++) {
        double v = clamp_unit(ink[k] + change[k]);
        v = change[3] > 0.0 ? v + (1.0 - v) * change[3] : v * (1.0 + change[3]);
        rgb[k] = 1.0 - clamp_unit(v);
    }
}

void apply_cmyk(const Adjustment *a, ColourRow *row)
{
    const SelectiveColourSettings *s = (const SelectiveColourSettings *)a->settings;
    for (int32_t i = 0; i < row->count; i++) {
        double ink[4], rgb[3];
        for (int32_t k = 0; k < 4; k++)
            ink[k] = 1.0 - (double)(row->c[k][i] <= a->max ? row->c[k][i] : a->max) / a->max;
        for (int32_t k = 0; k < 3; k++)
            rgb[k] = (1.0 - ink[k]) * (1.0 - ink[3]);
        double change[4];
        ink_changes(s, rgb, ink, change);
        for (int32_t k = 0; k < 4; k++)
            row->c[k][i] = sample_of(1.0 - clamp_unit(ink[k] + change[k]), a->max);
    }
}

} // namespace

int32_t read_selective_colour(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    SelectiveColourSettings s;
    s.absolute = read_u16(&r) == 1;
    for (int32_t k = 0; k < 4; k++)
        read_u16(&r);
    for (int32_t colour = 0; colour < 9; colour++)
        for (int32_t k = 0; k < 4; k++)
            s.adjust[colour][k] = clamp_int(read_s16(&r), -100, 100);
    if (r.short_read)
        return adjustment_truncated;
    if (version != 1)
        return adjustment_bad_version;
    if (a->mode == mode_lab)
        return adjustment_cannot_draw;
    return settings_keep(a, &s, sizeof s);
}

void apply_selective_colour(const Adjustment *a, ColourRow *row)
{
    if (a->mode == mode_cmyk)
        apply_cmyk(a, row);
    else
        apply_pixels(a, row, selective_pixel);
}
