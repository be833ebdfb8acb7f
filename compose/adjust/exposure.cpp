// Exposure ('expA'): a 2-byte version (1), then big-endian IEEE singles:
// exposure (stops, -20 .. 20), offset (-0.5 .. 0.5) and gamma (0.01 ..
// 9.99). Photoshop applies them in linear light: the sample is taken out of
// gamma 2.2, scaled by 2^exposure, offset, raised to the gamma, and put back.
// Only two colours of the corpus show it (within 5 steps); Photoshop offers
// it for RGB and gray only.
#include "compose/adjust/kinds.h"
#include "compose/det_math.h"
#include "psd/format.h"

namespace {

struct ExposureSettings {
    double scale;       // 2^exposure
    double offset;
    double gamma;
};

const double encoding_gamma = 2.2;

double exposure_curve(const void *curve, double x)
{
    const ExposureSettings *s = (const ExposureSettings *)curve;
    double linear = det_pow(x / 255.0, encoding_gamma) * s->scale + s->offset;
    if (linear <= 0.0)
        return 0.0;
    linear = det_pow(linear, s->gamma);
    if (linear >= 1.0)
        return 255.0;
    return 255.0 * det_pow(linear, 1.0 / encoding_gamma);
}

// NaN fails every comparison and is taken as out of range.
bool in_range(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

} // namespace

int32_t read_exposure(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    double exposure = read_f32(&r), offset = read_f32(&r), gamma = read_f32(&r);
    if (r.short_read)
        return adjustment_truncated;
    if (version != 1)
        return adjustment_bad_version;
    if (a->mode != mode_rgb && a->mode != mode_gray)
        return adjustment_cannot_draw;
    if (!in_range(exposure, -20.0, 20.0) || !in_range(offset, -0.5, 0.5)
        || !in_range(gamma, 0.01, 9.99))
        return adjustment_bad_data;
    ExposureSettings s = {det_exp2(exposure), offset, gamma};
    return tables_from_curves(a, &s, nullptr, exposure_curve);
}
