// Vibrance ('vibA'): a 4-byte version (16) and a descriptor with 'vibrance'
// and 'Strt' (saturation), both -100 .. 100.
//
// Saturation is hue/saturation's. Vibrance saturates the dull colours more
// than the vivid ones: the HSL saturation s moves by vibrance x s (1 - s),
// up or down, so that gray and full colours stay. Photoshop's own curve
// (and its care for skin tones) isn't published and no document of the
// corpus shows it; this is the reader's own model.
#include "compose/adjust/descriptor_block.h"
#include "compose/adjust/kinds.h"
#include "psd/format.h"

namespace {

void vibrance_pixel(const void *settings, double rgb[3])
{
    const VibranceSettings *s = (const VibranceSettings *)settings;
    if (s->vibrance != 0) {
        double h, saturation, l;
        hsl_of(rgb, &h, &saturation, &l);
        if (saturation > 0.0) {
            saturation += s->vibrance / 100.0 * saturation * (1.0 - saturation);
            rgb_of_hsl(h, clamp_unit(saturation), l, rgb);
        }
    }
    saturate_hsl(s->saturation, rgb);
    for (int32_t k = 0; k < 3; k++)
        rgb[k] = clamp_unit(rgb[k]);
}

} // namespace

int32_t read_vibrance(const uint8_t *data, uint32_t length, Adjustment *a)
{
    Descriptor d;
    int32_t result = read_descriptor_block(data, length, &d);
    if (result != adjustment_ok)
        return result;
    VibranceSettings s;
    s.vibrance = descriptor_int_or(&d, 0, "vibrance", 0, -100, 100);
    s.saturation = descriptor_int_or(&d, 0, "Strt", 0, -100, 100);
    descriptor_release(&d);
    if (a->mode == mode_lab)
        return adjustment_cannot_draw;
    return settings_keep(a, &s, sizeof s);
}

void apply_vibrance(const Adjustment *a, ColourRow *row)
{
    apply_pixels(a, row, vibrance_pixel);
}
