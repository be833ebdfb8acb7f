// Paints from effect objects, read into the fill layers' record so that
// their drawing is the fill layers' drawing.
#include "compose/effects/effect_paint.h"

#include <cstring>

#include "compose/colour_descriptor.h"
#include "compose/det_math.h"
#include "compose/gradient.h"
#include "platform/module_memory.h"

namespace {

int32_t style_of(const Descriptor *d, int32_t node)
{
    const char *styles[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};
    for (int32_t i = 0; i < 5; i++)
        if (descriptor_enum_is(d, node, "Type", styles[i]))
            return i;
    return style_linear;
}

// The interpolation method: newer effects name it 'gs99' as a type of its
// own; linear blends in linear light, every other blends the samples.
int32_t method_of(const Descriptor *d, int32_t node)
{
    if (descriptor_enum_is(d, node, "gs99", "Lnr ")
        || descriptor_enum_is(d, node, "gradientsInterpolationMethod", "Lnr "))
        return gradient_linear;
    return gradient_classic;
}

FillLayer *new_fill(const EffectGlobals *g, int32_t kind)
{
    FillLayer *fill = (FillLayer *)module_alloc(sizeof(FillLayer));
    if (!fill)
        return nullptr;
    memset(fill, 0, sizeof *fill);
    fill->kind = kind;
    fill->mode = g->mode;
    fill->channels = g->channels;
    fill->max = g->max;
    return fill;
}

// The gradient's colours and opacity at even steps, as a fill layer keeps them.
bool build_table(FillLayer *fill)
{
    int32_t stride = fill->channels + 1;
    fill->table = (uint16_t *)module_alloc_zeroed((uint64_t)(fill_table_steps + 1) * stride,
                                                  sizeof(uint16_t));
    if (!fill->table)
        return false;
    for (int32_t i = 0; i <= fill_table_steps; i++) {
        uint16_t *entry = fill->table + (int64_t)i * stride;
        gradient_sample(&fill->gradient, i * (gradient_t_one / fill_table_steps), fill->channels,
                        fill->max, entry, entry + fill->channels);
    }
    return true;
}

// A tile coordinate: p less the origin over the scale, wrapped into the
// tile, as the whole sample `*index` and 1/256ths towards the next.
void tile_position(double p, double origin, double scale, int32_t size, int32_t *index,
                   int32_t *fraction)
{
    double u = (p - origin) / scale;
    double whole = det_floor(u);
    int32_t f = det_clamp_round((u - whole) * 256, 0, 256);
    if (f == 256) {
        whole += 1;
        f = 0;
    }
    double wrapped = whole - det_floor(whole / size) * size;
    int32_t i = (int32_t)wrapped;
    *index = i < 0 ? 0 : (i >= size ? size - 1 : i);
    *fraction = f;
}

uint32_t bilinear(const uint16_t *plane, int32_t width, int32_t r0, int32_t r1, int32_t c0,
                  int32_t c1, int32_t fy, int32_t fx)
{
    uint32_t top = plane[(int64_t)r0 * width + c0] * (uint32_t)(256 - fx)
                 + plane[(int64_t)r0 * width + c1] * (uint32_t)fx;
    uint32_t bottom = plane[(int64_t)r1 * width + c0] * (uint32_t)(256 - fx)
                    + plane[(int64_t)r1 * width + c1] * (uint32_t)fx;
    uint64_t sum = (uint64_t)top * (uint32_t)(256 - fy) + (uint64_t)bottom * (uint32_t)fy;
    return (uint32_t)((sum + 32768) >> 16);
}

// An effect's pattern at a scale other than 100% is resampled between the
// tile's samples, which sit at the canvas positions origin + k x scale:
// at 200% the corpus's one-pixel lines become a pixel and two halves.
void pattern_row(const FillLayer *fill, int32_t y, int32_t cols, ColourRow *colour,
                 uint16_t *alpha)
{
    const Pattern *p = &fill->pattern;
    const PatternPlacement *at = &fill->placement;
    double scale = at->scale > 0.001 ? at->scale : 0.001;
    if (!p->planes[0] || p->width <= 0 || p->height <= 0) {
        pattern_render_row(p, at, y, 0, cols, colour, alpha);
        return;
    }
    int32_t r0, fy;
    tile_position(y, at->origin_y, scale, p->height, &r0, &fy);
    int32_t r1 = r0 + 1 < p->height ? r0 + 1 : 0;
    for (int32_t x = 0; x < cols; x++) {
        int32_t c0, fx;
        tile_position(x, at->origin_x, scale, p->width, &c0, &fx);
        int32_t c1 = c0 + 1 < p->width ? c0 + 1 : 0;
        for (int32_t c = 0; c < colour->channels && c < 4; c++)
            colour->c[c][x] = (uint16_t)bilinear(p->planes[c < p->channels ? c : 0], p->width, r0,
                                                 r1, c0, c1, fy, fx);
        alpha[x] = p->alpha ? (uint16_t)bilinear(p->alpha, p->width, r0, r1, c0, c1, fy, fx)
                            : (uint16_t)p->max;
    }
}

}  // namespace

void paint_read_colour(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    paint_read_colour_of(d, node, "Clr ", g, e);
}

void paint_read_colour_of(const Descriptor *d, int32_t node, const char *key, const EffectGlobals *g,
                          Effect *e)
{
    e->paint = paint_colour;
    colour_read(d, descriptor_object(d, node, key), g->mode, g->max, e->colour);
}

int32_t paint_read_gradient(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    // A stroke's shape burst runs along the distance from the edge: not drawn.
    if (descriptor_enum_is(d, node, "Type", "ShpB"))
        return paint_unusable;
    FillLayer *fill = new_fill(g, fill_gradient);
    if (!fill)
        return paint_no_memory;
    if (gradient_read(d, descriptor_object(d, node, "Grad"), g->mode, g->depth, &fill->gradient)
        != gradient_ok) {
        module_free(fill);
        return paint_unusable;
    }
    fill->gradient.method = method_of(d, node);
    fill->style = style_of(d, node);
    fill->angle = descriptor_number_or(d, node, "Angl", 90);
    fill->scale = descriptor_number_or(d, node, "Scl ", 100) / 100;
    fill->reverse = descriptor_bool_or(d, node, "Rvrs", false);
    fill->align = descriptor_bool_or(d, node, "Algn", true);
    int32_t offset = descriptor_object(d, node, "Ofst");
    fill->offset_x = descriptor_number_or(d, offset, "Hrzn", 0);
    fill->offset_y = descriptor_number_or(d, offset, "Vrtc", 0);
    if (!build_table(fill)) {
        fill_layer_release(fill);
        module_free(fill);
        return paint_no_memory;
    }
    e->paint = paint_gradient;
    e->fill = fill;
    return paint_ok;
}

int32_t paint_read_pattern(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    // Newer writers can turn a pattern ('Angl'): a turned one is not drawn.
    double angle = descriptor_number_or(d, node, "Angl", 0);
    double turns = angle / 360;
    if (!g->patterns || turns != det_floor(turns))
        return paint_unusable;
    FillLayer *fill = new_fill(g, fill_pattern);
    if (!fill)
        return paint_no_memory;
    int32_t pattern = descriptor_object(d, node, "Ptrn");
    fill->scale = descriptor_number_or(d, node, "Scl ", 100) / 100;
    fill->align = descriptor_bool_or(d, node, "Algn", true);
    int32_t phase = descriptor_object(d, node, "phase");
    fill->phase_x = descriptor_number_or(d, phase, "Hrzn", 0);
    fill->phase_y = descriptor_number_or(d, phase, "Vrtc", 0);
    int32_t read = paint_unusable;
    if (descriptor_text(d, pattern, "Idnt", fill->pattern_id, pattern_id_capacity) > 0)
        read = fill_layer_attach_pattern(fill, g->patterns);
    if (read != fill_ok) {
        fill_layer_release(fill);
        module_free(fill);
        return read == fill_no_memory ? paint_no_memory : paint_unusable;
    }
    e->paint = paint_pattern;
    e->fill = fill;
    return paint_ok;
}

void paint_place(Effect *e, const FillBox *box, int32_t canvas_rows, int32_t canvas_cols)
{
    if (!e->fill)
        return;
    // A gradient about the box's centre (radial, angle, reflected, diamond)
    // is centred on the pixel at the middle of the box, rounded down, and
    // reaches its scale times the distance from that pixel to the box's
    // last, to the nearest pixel: so the corpus's radial overlay, on a box
    // of 40 x 19 pixels at 112%, lines up with the merged image to the
    // step.
    FillBox span = *box;
    if (e->fill->kind == fill_gradient && e->fill->style != style_linear) {
        double centre_x = det_floor((box->left + box->right) / 2);
        double centre_y = det_floor((box->top + box->bottom) / 2);
        double half_x = (box->right - 1 - box->left) / 2, half_y = (box->bottom - 1 - box->top) / 2;
        span = {centre_y - half_y, centre_x - half_x, centre_y + half_y, centre_x + half_x};
        e->fill->reach_to_nearest = true;
    }
    fill_layer_place(e->fill, canvas_cols, canvas_rows, &span);
    // A pattern linked with the layer starts at the box's corner, one pixel
    // right: so the corpus's six pattern overlays on shapes (at 200%, with
    // the shapes' path boxes) line up with the merged image, and no other
    // corner does.
    if (e->fill->kind == fill_pattern && e->fill->align)
        e->fill->placement.origin_x += 1;
}

void paint_band(const Effect *e, int32_t channels, uint32_t max, int32_t top, int32_t rows,
                int32_t cols, uint16_t *const *colour, uint16_t *opacity)
{
    for (int32_t r = 0; r < rows; r++) {
        int64_t at = (int64_t)r * cols;
        if (!e->fill) {
            for (int32_t c = 0; c < channels; c++)
                for (int32_t x = 0; x < cols; x++)
                    colour[c][at + x] = e->colour[c];
            continue;
        }
        ColourRow row;
        row.mode = e->fill->mode;
        row.channels = channels;
        row.max = max;
        row.count = cols;
        for (int32_t c = 0; c < 4; c++)
            row.c[c] = c < channels ? colour[c] + at : nullptr;
        if (e->fill->kind == fill_pattern)
            pattern_row(e->fill, top + r, cols, &row, opacity + at);
        else
            fill_render_row(e->fill, top + r, 0, cols, &row, opacity + at);
    }
}

void paint_along_matte(const Effect *e, int32_t channels, uint16_t v, uint16_t *colour,
                       uint16_t *opacity)
{
    const FillLayer *fill = e->fill;
    int32_t stride = fill->channels + 1;
    // Location 0 where the glow is full, at the edge.
    int32_t step = (int32_t)(((uint32_t)(65535 - v) * fill_table_steps + 32767) / 65535);
    if (fill->reverse)
        step = fill_table_steps - step;
    const uint16_t *entry = fill->table + (int64_t)step * stride;
    for (int32_t c = 0; c < channels && c < fill->channels; c++)
        colour[c] = entry[c];
    *opacity = entry[fill->channels];
}

void paint_release(Effect *e)
{
    if (e->fill) {
        fill_layer_release(e->fill);
        module_free(e->fill);
        e->fill = nullptr;
    }
}
