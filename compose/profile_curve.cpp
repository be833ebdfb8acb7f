// An ICC profile's green tone curve, read from its tag table.
#include "compose/profile_curve.h"

#include <cstring>

#include "compose/det_math.h"
#include "psd/big_endian.h"

namespace {

// The tag table follows the header: a 4-byte count, then 12-byte entries of signature, offset and
// size.
const int64_t icc_header_bytes = 128;

uint16_t be16(const uint8_t *p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

// An s15Fixed16Number.
double fixed_16(const uint8_t *p)
{
    // The cast to signed must come before the division, so that 0xFFFF8000 gives -0.5 and not a
    // large positive number.
    return (double)(int32_t)big_endian_u32(p) / 65536.0;
}

// Clears the whole structure first, so nothing of a half-read curve remains.
void srgb_curve(ToneCurve *out)
{
    memset(out, 0, sizeof *out);
    out->kind = tone_srgb;
}

// The tag's data: its offset and size within the profile, or false.
bool find_tag(const uint8_t *icc, int64_t length, const char signature[4], int64_t *at, int64_t *size)
{
    if (length < icc_header_bytes + 4)
        return false;
    uint32_t count = big_endian_u32(icc + icc_header_bytes);
    // Bounds the count by the entries that fit. Dividing the room by 12 avoids multiplying an
    // unchecked count.
    if (count > (uint64_t)(length - icc_header_bytes - 4) / 12)
        return false;
    for (uint32_t k = 0; k < count; k++) {
        const uint8_t *entry = icc + icc_header_bytes + 4 + 12 * (int64_t)k;
        if (memcmp(entry, signature, 4) != 0)
            continue;
        // Held in 64 bits, so offsets of 2^31 and more stay positive. The offset is tested first,
        // which keeps length - offset from going negative.
        int64_t offset = big_endian_u32(entry + 4), bytes = big_endian_u32(entry + 8);
        if (offset > length || bytes > length - offset)
            return false;
        *at = offset;
        *size = bytes;
        return true;
    }
    return false;
}

// 'curv': a count, then none (identity), one gamma as u8Fixed8, or a table.
bool read_curv(const uint8_t *data, int64_t size, ToneCurve *out)
{
    // The 4-byte type, 4 reserved bytes and the 4-byte count must be present.
    if (size < 12)
        return false;
    uint32_t count = big_endian_u32(data + 8);
    if (count > (uint64_t)(size - 12) / 2)
        return false;
    if (count == 0 || count == 1) {
        out->kind = tone_gamma;
        // The single value has 8 fraction bits: 0x0233 is 563 / 256, about 2.2. A gamma of zero is
        // refused.
        out->p[0] = count == 0 ? 1.0 : be16(data + 12) / 256.0;
        return out->p[0] > 0.0;
    }
    // From here the count is at least 2, which table_value needs to have a segment, and at most
    // what the table array holds.
    if (count > tone_table_most)
        return false;
    out->kind = tone_table;
    out->points = (int32_t)count;
    for (uint32_t k = 0; k < count; k++)
        out->table[k] = be16(data + 12 + 2 * k);
    return true;
}

// 'para': a function type and its 1, 3, 4, 5 or 7 parameters.
bool read_para(const uint8_t *data, int64_t size, ToneCurve *out)
{
    static const int32_t parameters[5] = {1, 3, 4, 5, 7};
    if (size < 12)
        return false;
    uint32_t function = be16(data + 8);
    // The type is tested first because it indexes the parameter counts.
    if (function > 4 || size < 12 + 4 * parameters[function])
        return false;
    out->kind = tone_parametric;
    out->function = (int32_t)function;
    for (int32_t k = 0; k < parameters[function]; k++)
        out->p[k] = fixed_16(data + 12 + 4 * k);
    // a = 0 would make the curves of types 1 and 2 divide by it.
    return out->p[0] > 0.0 && (function == 0 || out->p[1] != 0.0);
}

double clamp_unit(double v)
{
    // Written so that NaN fails the first comparison and gives 0.
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

double parametric(const ToneCurve *c, double x)
{
    // The order is g, a, b, c, d, e, f, so p[4] is the point where types 3 and 4 change from line
    // to power.
    const double *p = c->p;
    switch (c->function) {
    case 0:
        return det_pow(x, p[0]);
    case 1:
        // Below -b / a the base of the power would be negative for a positive a. read_para has
        // already refused a = 0.
        return x >= -p[2] / p[1] ? det_pow(p[1] * x + p[2], p[0]) : 0.0;
    case 2:
        return x >= -p[2] / p[1] ? det_pow(p[1] * x + p[2], p[0]) + p[3] : p[3];
    case 3:
        return x >= p[4] ? det_pow(p[1] * x + p[2], p[0]) : p[3] * x;
    default:
        return x >= p[4] ? det_pow(p[1] * x + p[2], p[0]) + p[5] : p[3] * x + p[6];
    }
}

double table_value(const ToneCurve *c, double x)
{
    double position = x * (c->points - 1);
    int32_t i = (int32_t)det_floor(position);
    // At x = 1 the position is the last point itself, and interpolating would read one entry
    // beyond it. With 5 points, x = 0.3 gives position 1.2: a fifth of the way from entry 1 to
    // entry 2.
    if (i >= c->points - 1)
        return c->table[c->points - 1] / 65535.0;
    double within = position - i;
    return (c->table[i] + (c->table[i + 1] - c->table[i]) * within) / 65535.0;
}

} // namespace

bool tone_curve_of_profile(const uint8_t *icc, int64_t length, ToneCurve *out)
{
    // Set before any check, so every early return leaves a usable curve.
    srgb_curve(out);
    if (!icc || length < icc_header_bytes || memcmp(icc + 16, "RGB ", 4) != 0)
        return false;
    int64_t at, size;
    if (!find_tag(icc, length, "gTRC", &at, &size) || size < 4)
        return false;
    const uint8_t *data = icc + at;
    bool read = memcmp(data, "curv", 4) == 0 ? read_curv(data, size, out)
              : memcmp(data, "para", 4) == 0 ? read_para(data, size, out)
                                             : false;
    // A reader may have stored a kind or parameters before it failed, so the default is put back.
    if (!read)
        srgb_curve(out);
    return read;
}

double tone_curve_linear(const ToneCurve *curve, double v)
{
    double x = clamp_unit(v);
    switch (curve->kind) {
    case tone_gamma:
        // The power and the other curves are clamped on the way out too, since a profile's
        // parameters can take the result outside 0..1.
        return clamp_unit(det_pow(x, curve->p[0]));
    case tone_table:
        return clamp_unit(table_value(curve, x));
    case tone_parametric:
        return clamp_unit(parametric(curve, x));
    default:
        // The standard sRGB curve: a straight line near black, a power above it. It also serves
        // any kind not listed above.
        return x <= 0.04045 ? x / 12.92 : det_pow((x + 0.055) / 1.055, 2.4);
    }
}
