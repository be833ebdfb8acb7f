// Brightness/contrast. 'brit' holds the legacy record: 2-byte signed
// brightness, contrast and mean, and a byte that says the adjustment was
// made for Lab lightness only. Photoshop CS3 and later also write 'CgEd'
// (brightness_descriptor.cpp), whose curves differ unless it says legacy.
//
// Neither form is shown by any document of the corpus (its one layer with
// settings leaves its pixels unchanged), so the curves below are this
// reader's own: legacy brightness shifts every level and legacy contrast
// turns the levels about the middle; modern brightness bends the midtones
// with black and white held, and modern contrast is an S about the mean.
// In Lab only the lightness changes.
#include "compose/adjust/kinds.h"
#include "compose/det_math.h"
#include "psd/format.h"

namespace {

struct BrightnessCurve {
    double brightness;
    double contrast;
    double mean;
    bool legacy;
};

double legacy_curve(const BrightnessCurve *c, double x)
{
    x += c->brightness;
    double slope = c->contrast >= 0.0 ? 100.0 / (100.0 - c->contrast) : (100.0 + c->contrast) / 100.0;
    if (c->contrast >= 100.0)
        slope = 255.0;
    return (x - 127.5) * slope + 127.5;
}

// Modern brightness: a power curve through black and white whose exponent
// halves for each 100 of brightness.
double modern_brightness(double brightness, double x)
{
    if (brightness == 0.0)
        return x;
    return 255.0 * det_pow(x / 255.0, det_exp2(-brightness / 100.0));
}

// Modern contrast: on each side of the mean a power curve that meets it with
// slope k, k 3 at contrast 100 and 0.5 at -50.
double modern_contrast(double contrast, double mean, double x)
{
    if (contrast == 0.0)
        return x;
    double k = contrast > 0.0 ? 1.0 + contrast / 50.0 : 1.0 + contrast / 100.0;
    if (x <= mean)
        return mean <= 0.0 ? x : mean * det_pow(x / mean, k);
    double top = 255.0 - mean;
    return top <= 0.0 ? x : 255.0 - top * det_pow((255.0 - x) / top, k);
}

double brightness_curve(const void *curve, double x)
{
    const BrightnessCurve *c = (const BrightnessCurve *)curve;
    double y = c->legacy ? legacy_curve(c, x)
                         : modern_contrast(c->contrast, c->mean, modern_brightness(c->brightness, x));
    return y < 0.0 ? 0.0 : y > 255.0 ? 255.0 : y;
}

} // namespace

int32_t brightness_contrast_tables(Adjustment *a, int32_t brightness, int32_t contrast,
                                   int32_t mean, bool legacy)
{
    // Tolerance: settings outside what the dialog offers are clamped into it.
    BrightnessCurve c;
    c.legacy = legacy;
    c.brightness = legacy ? clamp_int(brightness, -100, 100) : clamp_int(brightness, -150, 150);
    c.contrast = legacy ? clamp_int(contrast, -100, 100) : clamp_int(contrast, -50, 100);
    c.mean = clamp_int(mean, 0, 255);
    if (a->mode == mode_lab) {
        const void *channel[4] = {&c, nullptr, nullptr, nullptr};
        return tables_from_curves(a, nullptr, channel, brightness_curve);
    }
    return tables_from_curves(a, &c, nullptr, brightness_curve);
}

// The legacy record alone: what Photoshop before CS3 wrote, and what a layer
// without 'CgEd' is drawn with.
int32_t read_brightness_contrast(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    int32_t brightness = read_s16(&r), contrast = read_s16(&r), mean = read_s16(&r);
    if (r.short_read)
        return adjustment_truncated;
    return brightness_contrast_tables(a, brightness, contrast, mean, true);
}
