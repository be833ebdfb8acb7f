// Hue/saturation ('hue2', and 'hue ' of Photoshop 4 in the same layout): a
// 2-byte version, a colorize byte and a pad byte, then 2-byte signed values:
// colorize hue, saturation and lightness; master hue, saturation and
// lightness; and six ranges (reds, yellows, greens, cyans, blues, magentas),
// each four hues that bound it and its own hue, saturation and lightness.
// Photoshop may append each range's swatch colour after them; unused here.
//
// Lightness as the corpus shows it (exact on about 80 % of its pixels, and
// within 2 steps on more than 99.5 %): the master's L percent becomes
// L * 255 / 100 levels, cut toward 0, and darkens toward black or lightens
// toward white by that share; a range's lightness instead moves each sample
// toward the pixel's own largest (lighter) or smallest (darker) sample, by
// the sum of the ranges' lightness weighted by how far the pixel's hue lies
// in each range, the sum kept within -100 .. 100 as it is taken range after
// range. Ranges go first, the master after. Hue turns the hexcone hue with
// the largest and smallest samples kept; saturation scales the HSL
// saturation, toward gray below 0 and by 1 / (1 - s) above, up to full.
// Colorize gives each pixel the colorize hue and saturation at its own HSL
// lightness, then the colorize lightness as the master's.
#include "compose/adjust/kinds.h"
#include "compose/det_math.h"
#include "psd/format.h"

namespace {

int32_t degrees(int32_t v)
{
    v %= 360;
    return v < 0 ? v + 360 : v;
}

// How far hue h (degrees) lies in the range: 0 outside, 1 where it is whole,
// rising and falling linearly between. The bounds may wrap past 360.
double range_weight(const HueRange *r, double h)
{
    double start = r->begin_fall;
    double full = degrees(r->begin_full - r->begin_fall);
    double end_full = degrees(r->end_full - r->begin_fall);
    double end = degrees(r->end_fall - r->begin_fall);
    double at = h - start;
    if (at < 0.0)
        at += 360.0;
    if (at <= full)
        return full > 0.0 ? at / full : 1.0;
    if (at <= end_full)
        return 1.0;
    if (at < end)
        return (end - at) / (end - end_full);
    return 0.0;
}

double clamp_percent(double v)
{
    return v < -100.0 ? -100.0 : v > 100.0 ? 100.0 : v;
}

// The master's lightness, L percent.
void master_lightness(int32_t lightness, double rgb[3])
{
    if (lightness == 0)
        return;
    double share = (double)(lightness * 255 / 100) / 255.0;
    for (int32_t k = 0; k < 3; k++)
        rgb[k] = share < 0.0 ? rgb[k] * (1.0 + share) : rgb[k] + (1.0 - rgb[k]) * share;
}

void range_lightness(double percent, double rgb[3])
{
    if (percent == 0.0)
        return;
    double largest = rgb[0], smallest = rgb[0];
    for (int32_t k = 1; k < 3; k++) {
        largest = rgb[k] > largest ? rgb[k] : largest;
        smallest = rgb[k] < smallest ? rgb[k] : smallest;
    }
    double share = percent / 100.0;
    for (int32_t k = 0; k < 3; k++)
        rgb[k] += share > 0.0 ? (largest - rgb[k]) * share : (rgb[k] - smallest) * share;
}

void turn_hue(double turn, double rgb[3])
{
    double largest = rgb[0], smallest = rgb[0];
    for (int32_t k = 1; k < 3; k++) {
        largest = rgb[k] > largest ? rgb[k] : largest;
        smallest = rgb[k] < smallest ? rgb[k] : smallest;
    }
    if (turn == 0.0 || largest <= smallest)
        return;
    rgb_of_hue(hue_of(rgb) + turn, largest, smallest, rgb);
}

void colorize(const HueSaturationSettings *s, double rgb[3])
{
    double h, saturation, l;
    hsl_of(rgb, &h, &saturation, &l);
    rgb_of_hsl(s->colorize_hue, s->colorize_saturation / 100.0, l, rgb);
    master_lightness(s->colorize_lightness, rgb);
}

void hue_saturation_pixel(const void *settings, double rgb[3])
{
    const HueSaturationSettings *s = (const HueSaturationSettings *)settings;
    if (s->colorize) {
        colorize(s, rgb);
        return;
    }
    double turn = s->hue, saturation = s->saturation, lightness = 0.0;
    bool neutral = rgb[0] == rgb[1] && rgb[1] == rgb[2];
    if (!neutral && s->range_count > 0) {
        double h = hue_of(rgb);
        double range_turn = 0.0, range_saturation = 0.0;
        for (int32_t k = 0; k < s->range_count; k++) {
            const HueRange *r = &s->ranges[k];
            double w = range_weight(r, h);
            range_turn += w * r->hue;
            range_saturation = clamp_percent(range_saturation + w * r->saturation);
            lightness = clamp_percent(lightness + w * r->lightness);
        }
        turn += range_turn;
        saturation = clamp_percent(saturation + range_saturation);
    }
    turn_hue(turn, rgb);
    saturate_hsl(saturation, rgb);
    range_lightness(lightness, rgb);
    master_lightness(s->lightness, rgb);
    for (int32_t k = 0; k < 3; k++)
        rgb[k] = clamp_unit(rgb[k]);
}

} // namespace

int32_t read_hue_saturation(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    bool colorize_on = read_u8(&r) != 0;
    read_u8(&r);
    HueSaturationSettings s;
    // Tolerance: values beyond the dialog's are clamped into it.
    s.colorize = colorize_on;
    s.colorize_hue = degrees(read_s16(&r));
    s.colorize_saturation = clamp_int(read_s16(&r), 0, 100);
    s.colorize_lightness = clamp_int(read_s16(&r), -100, 100);
    s.hue = clamp_int(read_s16(&r), -180, 180);
    s.saturation = clamp_int(read_s16(&r), -100, 100);
    s.lightness = clamp_int(read_s16(&r), -100, 100);
    s.range_count = 0;
    for (int32_t k = 0; k < 6; k++) {
        HueRange range;
        range.begin_fall = degrees(read_s16(&r));
        range.begin_full = degrees(read_s16(&r));
        range.end_full = degrees(read_s16(&r));
        range.end_fall = degrees(read_s16(&r));
        range.hue = clamp_int(read_s16(&r), -180, 180);
        range.saturation = clamp_int(read_s16(&r), -100, 100);
        range.lightness = clamp_int(read_s16(&r), -100, 100);
        if (range.hue != 0 || range.saturation != 0 || range.lightness != 0)
            s.ranges[s.range_count++] = range;
    }
    if (r.short_read)
        return adjustment_truncated;
    if (version != 1 && version != 2)
        return adjustment_bad_version;
    if (a->mode == mode_lab)
        return adjustment_cannot_draw;
    return settings_keep(a, &s, sizeof s);
}

void apply_hue_saturation(const Adjustment *a, ColourRow *row)
{
    apply_pixels(a, row, hue_saturation_pixel);
}
