// Gradient stops to colours: across the stretch between two stops the
// second stop's midpoint bends the position (linearly on each side of it),
// and the value follows the smoothness's mix of a linear blend and a
// Catmull-Rom curve through the neighbouring stops.
#include "compose/gradient.h"

#include "compose/colour_descriptor.h"
#include "compose/det_math.h"
#include "psd/format.h"

namespace {

int32_t clamp_int(int32_t x, int32_t lo, int32_t hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Stable insertion sort: a handful of stops.
template <typename Stop> void sort_stops(Stop *stops, int32_t count)
{
    for (int32_t i = 1; i < count; i++) {
        Stop s = stops[i];
        int32_t j = i;
        for (; j > 0 && stops[j - 1].location > s.location; j--)
            stops[j] = stops[j - 1];
        stops[j] = s;
    }
}

template <typename Stop> void clamp_stops(Stop *stops, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        stops[i].location = clamp_int(stops[i].location, 0, gradient_length);
        stops[i].midpoint = clamp_int(stops[i].midpoint, 0, 100);
    }
}

// The position u (0 .. 1) across a stretch, bent so that the midpoint m
// falls half way: linear on each side of it.
double bend_at_midpoint(double u, int32_t midpoint)
{
    double m = midpoint / 100.0;
    if (u < m)
        return 0.5 * u / m;
    return m < 1 ? 0.5 + 0.5 * (u - m) / (1 - m) : 1;
}

// Where `position` (in 0 .. 4096) falls: the index of the second stop of
// its stretch and the bent position across it. Before the first stop the
// first stop holds alone (index 0); after the last the last does.
template <typename Stop>
int32_t find_stretch(const Stop *stops, int32_t count, double position, double *u)
{
    *u = 1;
    if (position <= stops[0].location)
        return 0;
    for (int32_t i = 1; i < count; i++) {
        if (position < stops[i].location) {
            double span = stops[i].location - stops[i - 1].location;
            *u = bend_at_midpoint((position - stops[i - 1].location) / span, stops[i].midpoint);
            return i;
        }
    }
    return count - 1;
}

// One channel across the stretch from a to b at u, with `before` the value
// of the stop before a and `after` that of the stop after b (a and b
// themselves at the ends). The curve's tangents are Catmull-Rom's; where
// it overshoots a stop it is held at the stop's value, which is how
// Photoshop's gradients flatten at a stop between a rise and a fall.
double stretch_value(double before, double a, double b, double after, double u,
                     int32_t smoothness)
{
    double m0 = (b - before) / 2, m1 = (after - a) / 2;
    double u2 = u * u, u3 = u2 * u;
    double curve = (2 * u3 - 3 * u2 + 1) * a + (u3 - 2 * u2 + u) * m0 + (3 * u2 - 2 * u3) * b
                 + (u3 - u2) * m1;
    double lo = a < b ? a : b, hi = a < b ? b : a;
    curve = curve < lo ? lo : (curve > hi ? hi : curve);
    double k = smoothness / (double)gradient_length;
    return (1 - k) * (a + (b - a) * u) + k * curve;
}

// The four stops about the stretch ending at stop i: its ends and their
// outer neighbours, an end stop standing in for a missing neighbour.
struct Around {
    int32_t before, a, b, after;
};

Around around(int32_t i, int32_t count)
{
    Around r;
    r.b = i;
    r.a = i > 0 ? i - 1 : i;
    r.before = r.a > 0 ? r.a - 1 : r.a;
    r.after = r.b + 1 < count ? r.b + 1 : r.b;
    return r;
}

uint16_t to_sample(double value, uint32_t max)
{
    return (uint16_t)det_clamp_round(value, 0, (int32_t)max);
}

uint16_t colour_at(const GradientStop *stops, Around s, int32_t c, double u, int32_t smoothness,
                   bool linear_light, uint32_t max)
{
    double v[4] = {(double)stops[s.before].colour[c], (double)stops[s.a].colour[c],
                   (double)stops[s.b].colour[c], (double)stops[s.after].colour[c]};
    if (!linear_light)
        return to_sample(stretch_value(v[0], v[1], v[2], v[3], u, smoothness), max);
    for (double &x : v)
        x = colour_to_linear(x, max);
    return to_sample(colour_from_linear(stretch_value(v[0], v[1], v[2], v[3], u, smoothness), max),
                     max);
}

}  // namespace

void gradient_sort(Gradient *g)
{
    g->colour_count = clamp_int(g->colour_count, 0, gradient_max_stops);
    g->opacity_count = clamp_int(g->opacity_count, 0, gradient_max_stops);
    g->smoothness = clamp_int(g->smoothness, 0, gradient_length);
    clamp_stops(g->colours, g->colour_count);
    clamp_stops(g->opacities, g->opacity_count);
    sort_stops(g->colours, g->colour_count);
    sort_stops(g->opacities, g->opacity_count);
}

void gradient_sample(const Gradient *g, int32_t t, int32_t channels, uint32_t max,
                     uint16_t *colour, uint16_t *opacity)
{
    double position = t / 16.0;
    channels = clamp_int(channels, 0, 4);
    double u;
    if (g->colour_count <= 0) {
        for (int32_t c = 0; c < channels; c++)
            colour[c] = 0;
    } else {
        int32_t i = find_stretch(g->colours, g->colour_count, position, &u);
        Around s = around(i, g->colour_count);
        for (int32_t c = 0; c < channels; c++)
            colour[c] = colour_at(g->colours, s, c, u, g->smoothness,
                                  g->method == gradient_linear, max);
    }
    if (g->opacity_count <= 0) {
        *opacity = (uint16_t)max;
        return;
    }
    int32_t i = find_stretch(g->opacities, g->opacity_count, position, &u);
    Around s = around(i, g->opacity_count);
    const OpacityStop *o = g->opacities;
    *opacity = to_sample(stretch_value(o[s.before].opacity, o[s.a].opacity, o[s.b].opacity,
                                       o[s.after].opacity, u, g->smoothness),
                         max);
}

namespace {

int32_t integer_or(const Descriptor *d, int32_t node, const char *key, int32_t fallback)
{
    double value;
    if (!descriptor_number(d, node, key, &value) || !(value > -1e9 && value < 1e9))
        return fallback;
    return det_clamp_round(value, -1000000000, 1000000000);
}

// A stop's colour: its own 'Clr ', or for a foreground or background stop
// without one Photoshop's default black or white.
void read_stop_colour(const Descriptor *d, int32_t stop, int32_t mode, uint32_t max,
                      uint16_t colour[4])
{
    if (colour_read(d, descriptor_object(d, stop, "Clr "), mode, max, colour))
        return;
    bool white = descriptor_enum_is(d, stop, "Type", "BckC");
    int32_t channels = mode_colour_channels(mode);
    for (int32_t c = 0; c < 4 && c < channels; c++) {
        uint32_t sample = white ? max : 0;
        if (mode == mode_cmyk && c < 3)
            sample = max;   // no cyan, magenta or yellow ink; black is all key
        if (mode == mode_lab && c > 0)
            sample = (max + 1) / 2;
        colour[c] = (uint16_t)sample;
    }
}

}  // namespace

int32_t gradient_read(const Descriptor *d, int32_t node, int32_t mode, int32_t depth,
                      Gradient *out)
{
    *out = Gradient();
    if (node < 0 || node >= d->count)
        return gradient_missing;
    if (descriptor_enum_is(d, node, "GrdF", "ClNs"))
        return gradient_noise;
    uint32_t max = depth == 8 ? 255 : 65535;
    out->smoothness = integer_or(d, node, "Intr", gradient_length);
    int32_t colours = descriptor_list(d, node, "Clrs");
    for (int32_t i = 0; out->colour_count < gradient_max_stops; i++) {
        int32_t stop = descriptor_item(d, colours, i);
        if (stop < 0)
            break;
        GradientStop *s = &out->colours[out->colour_count++];
        s->location = integer_or(d, stop, "Lctn", 0);
        s->midpoint = integer_or(d, stop, "Mdpn", 50);
        read_stop_colour(d, stop, mode, max, s->colour);
    }
    int32_t opacities = descriptor_list(d, node, "Trns");
    for (int32_t i = 0; out->opacity_count < gradient_max_stops; i++) {
        int32_t stop = descriptor_item(d, opacities, i);
        if (stop < 0)
            break;
        OpacityStop *s = &out->opacities[out->opacity_count++];
        s->location = integer_or(d, stop, "Lctn", 0);
        s->midpoint = integer_or(d, stop, "Mdpn", 50);
        double percent = 100;
        descriptor_number(d, stop, "Opct", &percent);
        s->opacity = (uint16_t)det_clamp_round(percent / 100 * max, 0, (int32_t)max);
    }
    gradient_sort(out);
    return out->colour_count > 0 ? gradient_ok : gradient_missing;
}
