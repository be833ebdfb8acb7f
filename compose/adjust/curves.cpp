// Curves ('curv'): a byte that says whether the curves are points (0) or
// drawn maps (1), a 2-byte version (1 or 4), a 4-byte bitmap of the
// channels that have a curve (bit 0 the composite, bit k channel k), then
// for each, lowest bit first, a 2-byte point count and the points as
// (output, input) pairs of 2-byte values 0 .. 255; a map is 256 output bytes
// instead. Version 4 may go on with a 'Crv ' extension: a 2-byte version, a
// 4-byte count, and for each curve its 2-byte channel index and points as
// before. The extension names its channels itself, so it is read when there.
//
// Photoshop draws a curve as the natural cubic spline through its points,
// flat beyond the first and last; each channel's curve goes first, then the
// composite's, the sample rounded between them (fitted to the corpus's
// curves documents, which this matches exactly on all but a few pixels).
#include <cstring>

#include "compose/adjust/kinds.h"

namespace {

enum { curve_most_points = 64, curve_most_channels = 5 };

struct Curve {
    bool present;
    bool map;
    int32_t count;                  // points, inputs strictly rising
    double x[curve_most_points];
    double y[curve_most_points];
    double second[curve_most_points];   // the spline's second derivatives
    uint8_t map_values[256];
};

// The natural spline's second derivatives at each point: for the inner
// points h0 M[i-1] + 2 (h0 + h1) M[i] + h1 M[i+1] = 6 (slope right - slope
// left), with M 0 at both ends, solved forward and back (Thomas).
void spline_prepare(Curve *c)
{
    int32_t n = c->count;
    double diagonal[curve_most_points], right[curve_most_points];
    for (int32_t i = 0; i < n; i++)
        c->second[i] = 0.0;
    for (int32_t i = 1; i < n - 1; i++) {
        double h0 = c->x[i] - c->x[i - 1], h1 = c->x[i + 1] - c->x[i];
        diagonal[i] = 2.0 * (h0 + h1);
        right[i] = 6.0 * ((c->y[i + 1] - c->y[i]) / h1 - (c->y[i] - c->y[i - 1]) / h0);
        if (i > 1) {
            double w = h0 / diagonal[i - 1];
            diagonal[i] -= w * h0;
            right[i] -= w * right[i - 1];
        }
    }
    for (int32_t i = n - 2; i >= 1; i--) {
        double upper = i < n - 2 ? c->x[i + 1] - c->x[i] : 0.0;
        c->second[i] = (right[i] - upper * c->second[i + 1]) / diagonal[i];
    }
}

double spline_at(const Curve *c, double x)
{
    if (x <= c->x[0])
        return c->y[0];
    if (x >= c->x[c->count - 1])
        return c->y[c->count - 1];
    int32_t i = 0;
    while (i < c->count - 2 && x > c->x[i + 1])
        i++;
    double h = c->x[i + 1] - c->x[i];
    double a = (c->x[i + 1] - x) / h, b = (x - c->x[i]) / h;
    double bend = ((a * a * a - a) * c->second[i] + (b * b * b - b) * c->second[i + 1]) * h * h / 6.0;
    return a * c->y[i] + b * c->y[i + 1] + bend;
}

double curve_at(const void *curve, double x)
{
    const Curve *c = (const Curve *)curve;
    double y;
    if (c->map) {
        int32_t i = (int32_t)x;
        if (i >= 255)
            return c->map_values[255];
        y = c->map_values[i] + (c->map_values[i + 1] - c->map_values[i]) * (x - i);
    } else {
        y = spline_at(c, x);
    }
    // Photoshop's tables round a curve that passes exactly between two
    // levels down (the corpus's linear composite curves show it).
    y -= 1e-9;
    return y < 0.0 ? 0.0 : y > 255.0 ? 255.0 : y;
}

// The points of one curve. Tolerance: a point whose input doesn't rise past
// the one before is dropped, values are clamped to 0 .. 255, and a curve
// left with fewer than two points leaves its channel as it is.
int32_t read_points(ByteReader *r, Curve *c)
{
    uint32_t count = read_u16(r);
    if (r->short_read || !reader_has(r, (uint64_t)count * 4))
        return adjustment_truncated;
    if (count > curve_most_points)
        return adjustment_bad_data;
    c->count = 0;
    for (uint32_t k = 0; k < count; k++) {
        double y = clamp_int((int32_t)read_u16(r), 0, 255);
        double x = clamp_int((int32_t)read_u16(r), 0, 255);
        if (c->count > 0 && x <= c->x[c->count - 1])
            continue;
        c->x[c->count] = x;
        c->y[c->count] = y;
        c->count++;
    }
    c->present = c->count >= 2;
    if (c->present)
        spline_prepare(c);
    return adjustment_ok;
}

int32_t read_map(ByteReader *r, Curve *c)
{
    if (!reader_has(r, 256))
        return adjustment_truncated;
    memcpy(c->map_values, r->data + r->at, 256);
    r->at += 256;
    c->map = true;
    c->present = true;
    return adjustment_ok;
}

int32_t read_legacy_curves(ByteReader *r, bool map, Curve curves[curve_most_channels])
{
    uint32_t bitmap = read_u32(r);
    if (r->short_read)
        return adjustment_truncated;
    for (int32_t index = 0; index < 32; index++) {
        if (!(bitmap & (1u << index)))
            continue;
        Curve scratch;
        Curve *c = index < curve_most_channels ? &curves[index] : &scratch;
        int32_t result = map ? read_map(r, c) : read_points(r, c);
        if (result != adjustment_ok)
            return result;
    }
    return adjustment_ok;
}

// The 'Crv ' extension, when it follows; its curves replace the legacy ones.
int32_t read_curves_extension(ByteReader *r, bool map, Curve curves[curve_most_channels])
{
    if (!read_key_if(r, "Crv "))
        return adjustment_ok;
    read_u16(r);
    uint32_t count = read_u32(r);
    if (r->short_read)
        return adjustment_truncated;
    if (count > 32)
        return adjustment_bad_data;
    Curve found[curve_most_channels];
    for (int32_t k = 0; k < curve_most_channels; k++)
        found[k].present = found[k].map = false;
    for (uint32_t k = 0; k < count; k++) {
        uint32_t index = read_u16(r);
        if (r->short_read)
            return adjustment_truncated;
        Curve scratch;
        Curve *c = index < curve_most_channels ? &found[index] : &scratch;
        c->present = c->map = false;
        int32_t result = map ? read_map(r, c) : read_points(r, c);
        if (result != adjustment_ok)
            return result;
    }
    memcpy(curves, found, sizeof found);
    return adjustment_ok;
}

} // namespace

int32_t read_curves(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    bool map = read_u8(&r) != 0;
    uint32_t version = read_u16(&r);
    if (r.short_read)
        return adjustment_truncated;
    if (version != 1 && version != 4)
        return adjustment_bad_version;
    Curve curves[curve_most_channels];
    for (int32_t k = 0; k < curve_most_channels; k++)
        curves[k].present = curves[k].map = false;
    int32_t result = read_legacy_curves(&r, map, curves);
    if (result == adjustment_ok)
        result = read_curves_extension(&r, map, curves);
    if (result != adjustment_ok)
        return result;
    const void *channel[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int32_t k = 0; k < a->channels && k + 1 < curve_most_channels; k++)
        if (curves[k + 1].present)
            channel[k] = &curves[k + 1];
    return tables_from_curves(a, curves[0].present ? &curves[0] : nullptr, channel, curve_at);
}
