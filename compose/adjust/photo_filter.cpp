// Photo filter ('phfl'): a 2-byte version; version 2 holds a colour record
// (a 2-byte colour space and four 2-byte values), version 3 an XYZ colour
// as three 4-byte 16.16 values; then the density as a 4-byte percent and a
// byte that says luminosity is preserved.
//
// The filter multiplies the picture by its colour at the density's share,
// as a coloured glass over the lens would; preserving luminosity then moves
// all three channels alike back to the pixel's luma. The corpus has no
// document that shows it, so this is the reader's own model.
#include "compose/adjust/kinds.h"
#include "compose/det_math.h"
#include "psd/format.h"

namespace {

void filter_pixel(const void *settings, double rgb[3])
{
    const PhotoFilterSettings *s = (const PhotoFilterSettings *)settings;
    double before = luma_of(rgb);
    for (int32_t k = 0; k < 3; k++)
        rgb[k] = rgb[k] * (1.0 - s->density + s->density * s->colour[k]);
    if (s->preserve_luminosity) {
        double change = before - luma_of(rgb);
        for (int32_t k = 0; k < 3; k++)
            rgb[k] = clamp_unit(rgb[k] + change);
    }
}

// XYZ (D50) as RGB fractions; Y 1 is white. Values that look like percent
// (white at 100) are taken as such.
void xyz_rgb(double x, double y, double z, double rgb[3])
{
    if (y > 2.0) {
        x /= 100.0;
        y /= 100.0;
        z /= 100.0;
    }
    double linear[3] = {
        3.1338561 * x - 1.6168667 * y - 0.4906146 * z,
        -0.9787684 * x + 1.9161415 * y + 0.0334540 * z,
        0.0719453 * x - 0.2289914 * y + 1.4052427 * z,
    };
    for (int32_t k = 0; k < 3; k++) {
        double v = clamp_unit(linear[k]);
        rgb[k] = v <= 0.0031308 ? v * 12.92 : 1.055 * det_pow(v, 1.0 / 2.4) - 0.055;
    }
}

} // namespace

int32_t read_photo_filter(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    PhotoFilterSettings s;
    bool known_colour = true;
    if (version == 3) {
        double x = read_u32(&r) / 65536.0, y = read_u32(&r) / 65536.0, z = read_u32(&r) / 65536.0;
        xyz_rgb(x, y, z, s.colour);
    } else {
        uint32_t space = read_u16(&r), values[4];
        for (int32_t k = 0; k < 4; k++)
            values[k] = read_u16(&r);
        known_colour = colour_record_rgb(space, values, s.colour);
    }
    uint32_t density = read_u32(&r);
    s.preserve_luminosity = read_u8(&r) != 0;
    if (r.short_read)
        return adjustment_truncated;
    if (version != 2 && version != 3)
        return adjustment_bad_version;
    if (!known_colour)
        return adjustment_bad_data;
    if (a->mode == mode_lab)
        return adjustment_cannot_draw;
    // Tolerance: a density past 100 % is taken as 100 %.
    s.density = (density > 100 ? 100 : density) / 100.0;
    return settings_keep(a, &s, sizeof s);
}

void apply_photo_filter(const Adjustment *a, ColourRow *row)
{
    apply_pixels(a, row, filter_pixel);
}
