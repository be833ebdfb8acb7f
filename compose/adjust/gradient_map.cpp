// Gradient map ('grdm'): a 2-byte version (1, or 3 with the blending
// method), a reverse byte and a dither byte; version 3 then has the method
// as a 4-byte key ('Gcls' classic, 'Perc' perceptual, 'Lnr ' linear, 'Smoo'
// smooth, 'Stri' stripes). Then the gradient's name (a 4-byte count and
// UTF-16 units), a 2-byte count of colour stops, each a 4-byte location
// (0 .. 4096), a 4-byte midpoint (percent), a colour record (2-byte space,
// four 2-byte values) and a 2-byte colour type; a 2-byte count of opacity
// stops, each a 4-byte location, a 4-byte midpoint and a 2-byte opacity
// (0 .. 255); then the smoothness and the settings of noise gradients,
// of which the 2-byte smoothness (0 .. 4096) after a 2-byte count is used.
//
// Each pixel's luma is its place along the gradient, and the gradient's
// colour there (compose/gradient.h) replaces it; the gradient's opacity
// counts for nothing, and dithering is left out, as the noise it adds isn't the
// same twice. Reversed maps read the gradient from its end.
#include "compose/adjust/kinds.h"
#include "compose/gradient.h"
#include "platform/module_memory.h"
#include "psd/format.h"

namespace {

struct GradientMapSettings {
    bool reverse;
    Gradient gradient;
};

int32_t method_of(ByteReader *r)
{
    static const struct {
        char key[5];
        int32_t method;
    } methods[] = {
        {"Gcls", gradient_classic}, {"Perc", gradient_perceptual}, {"Lnr ", gradient_linear},
        {"Smoo", gradient_smooth},  {"Stri", gradient_stripes},
    };
    for (const auto &m : methods)
        if (read_key_if(r, m.key))
            return m.method;
    read_u32(r);
    return gradient_perceptual;
}

// A stop's colour in the document's samples.
void stop_colour(uint32_t space, const uint32_t values[4], int32_t mode, uint32_t max,
                 uint16_t colour[4])
{
    double rgb[3] = {0.0, 0.0, 0.0};
    colour_record_rgb(space, values, rgb);
    if (mode == mode_cmyk && space == 2) {
        for (int32_t k = 0; k < 4; k++)
            colour[k] = (uint16_t)((uint64_t)values[k] * max / 65535);
        return;
    }
    for (int32_t k = 0; k < 3; k++)
        colour[k] = sample_of(rgb[k], max);
    colour[3] = (uint16_t)max;
    if (mode == mode_gray)
        colour[0] = sample_of(luma_of(rgb), max);
}

int32_t read_stops(ByteReader *r, int32_t mode, uint32_t max, Gradient *g)
{
    uint32_t count = read_u16(r);
    if (r->short_read || !reader_has(r, (uint64_t)count * 20))
        return adjustment_truncated;
    if (count > gradient_max_stops)
        return adjustment_bad_data;
    g->colour_count = (int32_t)count;
    for (uint32_t k = 0; k < count; k++) {
        GradientStop *stop = &g->colours[k];
        stop->location = (int32_t)read_u32(r);
        stop->midpoint = (int32_t)read_u32(r);
        uint32_t space = read_u16(r), values[4];
        for (uint32_t &v : values)
            v = read_u16(r);
        read_u16(r);
        stop_colour(space, values, mode, max, stop->colour);
    }
    count = read_u16(r);
    if (r->short_read || !reader_has(r, (uint64_t)count * 10))
        return adjustment_truncated;
    if (count > gradient_max_stops)
        return adjustment_bad_data;
    g->opacity_count = (int32_t)count;
    for (uint32_t k = 0; k < count; k++) {
        OpacityStop *stop = &g->opacities[k];
        stop->location = (int32_t)read_u32(r);
        stop->midpoint = (int32_t)read_u32(r);
        stop->opacity = (uint16_t)((uint64_t)(read_u16(r) & 0xff) * max / 255);
    }
    return adjustment_ok;
}

// The luma of a pixel, 0 .. 65536 along the gradient.
int32_t place_of(const Adjustment *a, const ColourRow *row, int32_t i)
{
    double max = a->max;
    double rgb[3];
    if (a->mode == mode_gray)
        return (int32_t)((int64_t)row->c[0][i] * gradient_t_one / a->max);
    for (int32_t k = 0; k < 3; k++)
        rgb[k] = row->c[k][i] / max;
    if (a->mode == mode_cmyk)
        for (int32_t k = 0; k < 3; k++)
            rgb[k] *= row->c[3][i] / max;
    return (int32_t)(clamp_unit(luma_of(rgb)) * gradient_t_one + 0.5);
}

} // namespace

int32_t read_gradient_map(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    GradientMapSettings *s = (GradientMapSettings *)module_alloc_zeroed(1, sizeof *s);
    if (!s)
        return adjustment_no_memory;
    s->reverse = read_u8(&r) != 0;
    read_u8(&r);
    s->gradient.method = version >= 3 ? method_of(&r) : gradient_classic;
    uint32_t name_units = read_u32(&r);
    int32_t result = adjustment_ok;
    if (r.short_read || !reader_has(&r, (uint64_t)name_units * 2)) {
        result = adjustment_truncated;
    } else {
        r.at += name_units * 2;
        result = read_stops(&r, a->mode, a->max, &s->gradient);
    }
    if (result == adjustment_ok) {
        read_u16(&r);
        s->gradient.smoothness = (int32_t)read_u16(&r);
        if (r.short_read)
            result = adjustment_truncated;
        else if (version != 1 && version != 3)
            result = adjustment_bad_version;
        else if (a->mode == mode_lab)
            result = adjustment_cannot_draw;
    }
    if (result != adjustment_ok) {
        module_free(s);
        return result;
    }
    gradient_sort(&s->gradient);
    a->settings = s;
    return adjustment_ok;
}

void apply_gradient_map(const Adjustment *a, ColourRow *row)
{
    const GradientMapSettings *s = (const GradientMapSettings *)a->settings;
    for (int32_t i = 0; i < row->count; i++) {
        int32_t t = place_of(a, row, i);
        if (s->reverse)
            t = gradient_t_one - t;
        uint16_t colour[4] = {0, 0, 0, 0}, opacity = 0;
        gradient_sample(&s->gradient, t, row->channels, a->max, colour, &opacity);
        for (int32_t k = 0; k < row->channels; k++)
            row->c[k][i] = colour[k];
    }
}
