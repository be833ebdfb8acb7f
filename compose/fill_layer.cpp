// Fill blocks to pixels. The geometry follows what Photoshop's own rendered
// fill layers show (see fill_layer_place); colours come from
// colour_descriptor.cpp and gradients from gradient.cpp.
#include "compose/fill_layer.h"

#include <cstring>

#include "compose/colour_descriptor.h"
#include "compose/det_math.h"
#include "platform/module_memory.h"
#include "psd/big_endian.h"
#include "psd/descriptor.h"
#include "psd/format.h"

namespace {

int32_t read_style(const Descriptor *d)
{
    const char *styles[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};
    for (int32_t i = 0; i < 5; i++)
        if (descriptor_enum_is(d, 0, "Type", styles[i]))
            return i;
    return style_linear;
}

int32_t read_method(const Descriptor *d)
{
    const char *key = "gradientsInterpolationMethod";
    if (descriptor_enum_is(d, 0, key, "Lnr "))
        return gradient_linear;
    if (descriptor_enum_is(d, 0, key, "Perc"))
        return gradient_perceptual;
    if (descriptor_enum_is(d, 0, key, "Smoo"))
        return gradient_smooth;
    return gradient_classic;
}

// The colours and opacity at fill_table_steps + 1 even steps along the
// gradient, so that a pixel costs a lookup and a blend of two entries.
int32_t build_table(FillLayer *fill)
{
    int32_t stride = fill->channels + 1;
    fill->table = (uint16_t *)module_alloc_zeroed((uint64_t)(fill_table_steps + 1) * stride,
                                                  sizeof(uint16_t));
    if (!fill->table)
        return fill_no_memory;
    for (int32_t i = 0; i <= fill_table_steps; i++) {
        uint16_t *entry = fill->table + (int64_t)i * stride;
        gradient_sample(&fill->gradient, i * (gradient_t_one / fill_table_steps),
                        fill->channels, fill->max, entry, entry + fill->channels);
    }
    return fill_ok;
}

int32_t read_gradient_fill(const Descriptor *d, FillLayer *fill, int32_t depth)
{
    int32_t result = gradient_read(d, descriptor_object(d, 0, "Grad"), fill->mode, depth,
                                   &fill->gradient);
    if (result != gradient_ok)
        return fill_no_gradient;
    fill->gradient.method = read_method(d);
    // A 32-bit document's samples are linear light, its stops' colours too
    // (a gray stop's ink reads as 1 - linear value): the linear method
    // blends them as they are.
    if (depth == 32 && fill->gradient.method == gradient_linear)
        fill->gradient.method = gradient_classic;
    fill->style = read_style(d);
    fill->angle = descriptor_number_or(d, 0, "Angl", 90);
    fill->scale = descriptor_number_or(d, 0, "Scl ", 100) / 100;
    fill->reverse = descriptor_bool_or(d, 0, "Rvrs", false);
    fill->align = descriptor_bool_or(d, 0, "Algn", true);
    int32_t offset = descriptor_object(d, 0, "Ofst");
    fill->offset_x = descriptor_number_or(d, offset, "Hrzn", 0);
    fill->offset_y = descriptor_number_or(d, offset, "Vrtc", 0);
    return build_table(fill);
}

int32_t read_pattern_fill(const Descriptor *d, FillLayer *fill)
{
    int32_t pattern = descriptor_object(d, 0, "Ptrn");
    if (descriptor_text(d, pattern, "Idnt", fill->pattern_id, pattern_id_capacity) <= 0)
        return fill_no_pattern;
    fill->scale = descriptor_number_or(d, 0, "Scl ", 100) / 100;
    // Unlike a gradient's, a pattern without 'Algn' starts at the canvas
    // origin: so the corpus's pattern shapes are drawn.
    fill->align = descriptor_bool_or(d, 0, "Algn", false);
    int32_t phase = descriptor_object(d, 0, "phase");
    fill->phase_x = descriptor_number_or(d, phase, "Hrzn", 0);
    fill->phase_y = descriptor_number_or(d, phase, "Vrtc", 0);
    return fill_ok;
}

}  // namespace

int32_t fill_layer_read(const char key[4], const uint8_t *data, uint32_t length, int32_t mode,
                        int32_t depth, FillLayer *out)
{
    memset(out, 0, sizeof *out);
    char inner[4];
    memcpy(inner, key, 4);
    if (memcmp(inner, "vscg", 4) == 0) {
        if (!data || length < 4)
            return fill_bad_version;
        memcpy(inner, data, 4);
        data += 4;
        length -= 4;
    }
    int32_t kind = memcmp(inner, "SoCo", 4) == 0   ? fill_solid
                 : memcmp(inner, "GdFl", 4) == 0 ? fill_gradient
                 : memcmp(inner, "PtFl", 4) == 0 ? fill_pattern
                                                 : 0;
    if (!kind)
        return fill_unknown_key;
    if (!data || length < 4 || big_endian_u32(data) != 16)
        return fill_bad_version;
    out->kind = kind;
    out->mode = mode;
    out->channels = mode_colour_channels(mode);
    if (out->channels < 1 || out->channels > 4)
        out->channels = 1;
    out->max = depth == 8 ? 255 : 65535;
    Descriptor d;
    int32_t read = descriptor_read(data + 4, length - 4, &d);
    if (read == descriptor_no_memory)
        return fill_no_memory;
    if (read != descriptor_ok)
        return fill_bad_descriptor;
    int32_t result = fill_ok;
    if (kind == fill_solid)
        colour_read(&d, descriptor_object(&d, 0, "Clr "), mode, out->max, out->colour);
    else if (kind == fill_gradient)
        result = read_gradient_fill(&d, out, depth);
    else
        result = read_pattern_fill(&d, out);
    descriptor_release(&d);
    if (result != fill_ok)
        fill_layer_release(out);
    return result;
}

int32_t fill_layer_attach_pattern(FillLayer *fill, const PatternSet *patterns)
{
    if (fill->kind != fill_pattern)
        return fill_ok;
    pattern_release(&fill->pattern);
    int32_t index = pattern_find(patterns, fill->pattern_id);
    int32_t depth = fill->max == 255 ? 8 : 16;
    int32_t result = pattern_decode(patterns, index, fill->mode, depth, &fill->pattern);
    if (result == pattern_no_memory)
        return fill_no_memory;
    return result == pattern_ok ? fill_ok : fill_no_pattern;
}

// Photoshop's gradient spans the box along its angle: the line through the
// box's centre (moved by the offset, in percent of the box) at the angle
// meets the box's sides at the two ends of a linear gradient, location 0
// at the start, at scale 100%. A reflected gradient runs from the centre to
// those ends both ways; radial and diamond ones reach that far from the
// centre, angle ones turn about it. Both points then drop to the whole
// pixel at or above and to the left of them (see snap_to_pixel): the
// gradient's direction is that of the snapped points, not quite the angle,
// and in a small box far from it (a 30 degree gradient of a 4 x 4 canvas
// runs at 45). Fitted on Photoshop's rendered linear gradients (boxes of
// 64 to 200 pixels, 90 and 150 degrees, scaled and moved) and reflected
// ones (30 degrees); radial, angle and diamond gradients take the same
// points. The one radial gradient of the corpus, a stroked shape's, reaches
// 3% farther than this (102.45 pixels against 99.4); what makes the
// difference is not known.
namespace {

// Whole pixels by flooring, but a point that falls short of a pixel by
// less than 1/1024 is taken as on it: a shape's bounds come from path
// points stored as fractions of the canvas (a box edge at 66 reads back
// as 65.99999), and a scale and offset picked to reach a side exactly
// leave a rounding error of the same kind.
double snap_to_pixel(double v)
{
    return det_floor(v + 1.0 / 1024);
}

// Half the chord through the box's centre along (dx, dy): how far from the
// centre the line runs before it meets a side.
double chord_half(const FillBox *box, double dx, double dy)
{
    double width = box->right - box->left, height = box->bottom - box->top;
    double half = 1e9;
    double ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax > 1e-12)
        half = width / 2 / ax;
    if (ay > 1e-12 && height / 2 / ay < half)
        half = height / 2 / ay;
    return half < 1e9 ? half : 1e9;
}

void place_gradient(FillLayer *fill, const FillBox *box)
{
    double width = box->right - box->left, height = box->bottom - box->top;
    double centre_x = (box->left + box->right) / 2 + fill->offset_x / 100 * width;
    double centre_y = (box->top + box->bottom) / 2 + fill->offset_y / 100 * height;
    double radians = fill->angle * (det_pi / 180);
    double dx = det_cos(radians), dy = -det_sin(radians);
    double half = chord_half(box, dx, dy) * (fill->scale > 0.001 ? fill->scale : 0.001);
    double start_x = centre_x, start_y = centre_y;
    if (fill->style == style_linear) {
        start_x -= half * dx;
        start_y -= half * dy;
    }
    start_x = snap_to_pixel(start_x);
    start_y = snap_to_pixel(start_y);
    double (*end_at)(double) = fill->reach_to_nearest ? det_round : snap_to_pixel;
    double end_x = end_at(centre_x + half * dx) - start_x;
    double end_y = end_at(centre_y + half * dy) - start_y;
    double squared = end_x * end_x + end_y * end_y;
    if (squared < 1) {
        end_x = dx;
        end_y = dy;
        squared = 1;
    }
    fill->centre_x = start_x;
    fill->centre_y = start_y;
    fill->along_x = end_x / squared;
    fill->along_y = end_y / squared;
    fill->across_x = -end_y / squared;
    fill->across_y = end_x / squared;
    fill->radius = det_sqrt(squared);
}

}  // namespace

void fill_layer_place(FillLayer *fill, int32_t canvas_width, int32_t canvas_height,
                      const FillBox *layer_box)
{
    FillBox box = {0, 0, (double)canvas_height, (double)canvas_width};
    bool aligned = fill->align && layer_box;
    if (aligned)
        box = *layer_box;
    place_gradient(fill, &box);
    fill->placement.origin_x = fill->phase_x + (aligned ? box.left : 0);
    fill->placement.origin_y = fill->phase_y + (aligned ? box.top : 0);
    fill->placement.scale = fill->scale;
}

namespace {

// Position along the gradient, 0 .. 1 (and beyond, clamped later), of the
// pixel at (x, y), from the gradient's start point (the centre but for a
// linear gradient): pixels are taken at their integer coordinates, as
// Photoshop's rendered fills line up.
double gradient_position(const FillLayer *fill, double x, double y)
{
    double px = x - fill->centre_x, py = y - fill->centre_y;
    double along = px * fill->along_x + py * fill->along_y;
    double across = px * fill->across_x + py * fill->across_y;
    switch (fill->style) {
    case style_radial:
        return det_sqrt(along * along + across * across);
    case style_reflected:
        return along < 0 ? -along : along;
    case style_diamond:
        return (along < 0 ? -along : along) + (across < 0 ? -across : across);
    case style_angle: {
        // A whole turn counter-clockwise on the screen from the angle's
        // direction, as Photoshop describes its angle gradient (not fitted:
        // no document of the corpus has one).
        double turn = det_atan2(across, along) / (2 * det_pi);
        return turn <= 0 ? -turn : 1 - turn;
    }
    default:
        return along;
    }
}

void render_gradient(const FillLayer *fill, int32_t y, int32_t x0, int32_t count,
                     ColourRow *colour, uint16_t *alpha)
{
    int32_t stride = fill->channels + 1;
    for (int32_t i = 0; i < count; i++) {
        double t = gradient_position(fill, (double)x0 + i, y);
        if (fill->reverse)
            t = 1 - t;
        int32_t step = det_clamp_round(t * (fill_table_steps * 16), 0, fill_table_steps * 16);
        int32_t index = step >> 4, fraction = step & 15;
        const uint16_t *a = fill->table + (int64_t)index * stride;
        const uint16_t *b = index < fill_table_steps ? a + stride : a;
        for (int32_t c = 0; c < colour->channels && c < fill->channels; c++)
            colour->c[c][i] = (uint16_t)((a[c] * (16 - fraction) + b[c] * fraction + 8) >> 4);
        int32_t o = fill->channels;
        alpha[i] = (uint16_t)((a[o] * (16 - fraction) + b[o] * fraction + 8) >> 4);
    }
}

}  // namespace

void fill_render_row(const FillLayer *fill, int32_t y, int32_t x0, int32_t count,
                     ColourRow *colour, uint16_t *alpha)
{
    if (fill->kind == fill_gradient && fill->table) {
        render_gradient(fill, y, x0, count, colour, alpha);
        return;
    }
    if (fill->kind == fill_pattern) {
        pattern_render_row(&fill->pattern, &fill->placement, y, x0, count, colour, alpha);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        for (int32_t c = 0; c < colour->channels && c < 4; c++)
            colour->c[c][i] = fill->colour[c];
        alpha[i] = (uint16_t)fill->max;
    }
}

void fill_layer_release(FillLayer *fill)
{
    module_free(fill->table);
    fill->table = nullptr;
    pattern_release(&fill->pattern);
}
