// Gradient stops to colours: the stretch between two stops is blended by a
// weight that the second stop's midpoint bends (linearly on each side of
// it) and the smoothness eases.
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

// The weight of the second stop at u (0 .. 1) across a stretch: 0.5 at the
// midpoint m, linear on each side, then eased by the smoothness.
double stretch_weight(double u, int32_t midpoint, int32_t smoothness)
{
    double m = midpoint / 100.0;
    double w;
    if (u < m)
        w = 0.5 * u / m;
    else
        w = m < 1 ? 0.5 + 0.5 * (u - m) / (1 - m) : 1;
    double k = smoothness / 8192.0;
    return (1 - k) * w + k * w * w * (3 - 2 * w);
}

// The stretch that holds `position` (in 0 .. 4096): the index of its second
// stop, and the weight of that stop. Before the first stop and after the
// last the end stop holds alone (weight 1 of stop 0, or of the last).
template <typename Stop>
int32_t find_stretch(const Stop *stops, int32_t count, double position, int32_t smoothness,
                     double *weight)
{
    *weight = 1;
    if (position <= stops[0].location)
        return 0;
    for (int32_t i = 1; i < count; i++) {
        if (position < stops[i].location) {
            double span = stops[i].location - stops[i - 1].location;
            double u = (position - stops[i - 1].location) / span;
            *weight = stretch_weight(u, stops[i].midpoint, smoothness);
            return i;
        }
    }
    return count - 1;
}

uint16_t mix(double a, double b, double w, uint32_t max)
{
    return (uint16_t)det_clamp_round(a + (b - a) * w, 0, (int32_t)max);
}

uint16_t mix_linear_light(double a, double b, double w, uint32_t max)
{
    double la = colour_to_linear(a, max), lb = colour_to_linear(b, max);
    return (uint16_t)det_clamp_round(colour_from_linear(la + (lb - la) * w, max), 0,
                                     (int32_t)max);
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
    double w;
    if (g->colour_count <= 0) {
        for (int32_t c = 0; c < channels; c++)
            colour[c] = 0;
    } else {
        int32_t i = find_stretch(g->colours, g->colour_count, position, g->smoothness, &w);
        const GradientStop *b = &g->colours[i];
        const GradientStop *a = i > 0 ? &g->colours[i - 1] : b;
        for (int32_t c = 0; c < channels; c++)
            colour[c] = g->method == gradient_linear
                          ? mix_linear_light(a->colour[c], b->colour[c], w, max)
                          : mix(a->colour[c], b->colour[c], w, max);
    }
    if (g->opacity_count <= 0) {
        *opacity = (uint16_t)max;
        return;
    }
    int32_t i = find_stretch(g->opacities, g->opacity_count, position, g->smoothness, &w);
    const OpacityStop *b = &g->opacities[i];
    const OpacityStop *a = i > 0 ? &g->opacities[i - 1] : b;
    *opacity = mix(a->opacity, b->opacity, w, max);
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
