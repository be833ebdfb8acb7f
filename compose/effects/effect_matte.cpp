// Mattes over a band. The working plane holds the band and `reach` rows on
// each side, in the band's coordinates (a shadow's source is moved into
// them); the spread, the blur and the distances work on it, and only the
// band's rows, which no pass reads beyond the plane for, come out.
#include "compose/effects/effect_matte.h"

#include <cstring>

#include "compose/effects/effect_blur.h"
#include "compose/effects/effect_contour.h"
#include "compose/effects/effect_distance.h"

namespace {

bool is_shadow(const Effect *e)
{
    return e->kind == effect_drop_shadow || e->kind == effect_inner_shadow;
}

bool is_glow(const Effect *e)
{
    return e->kind == effect_outer_glow || e->kind == effect_inner_glow;
}

// Whether the matte is drawn from what lies outside the shape.
bool from_inverse(const Effect *e, int32_t part)
{
    if (e->kind == effect_stroke)
        return part == part_inside;
    return e->kind == effect_inner_shadow || e->kind == effect_inner_glow;
}

// A stroke ring's reach from the edge, in distance units: its whole size,
// or half of it about the edge.
int32_t stroke_reach(const Effect *e)
{
    int32_t size = e->size * distance_unit;
    if (e->position == stroke_centre)
        size /= 2;
    return size + distance_unit;
}

// How far the spread or a precise glow reaches, in pixels.
int32_t distance_reach(const Effect *e)
{
    if (e->kind == effect_stroke)
        return stroke_reach(e) / distance_unit + 2;
    if (is_glow(e) && e->precise)
        return e->size + 2;
    return e->spread > 0 ? e->spread + 2 : 0;
}

// Rows of working plane beyond the band on each side.
int32_t plane_reach(const Effect *e)
{
    if (e->kind == effect_stroke || (is_glow(e) && e->precise))
        return distance_reach(e);
    return distance_reach(e) + blur_reach(e->blur);
}

// The source of the plane at band coordinates: the shape, moved by a
// shadow's offset, or its inverse.
void fill_plane(const Effect *e, bool inverse, const ShapeView *shape, int32_t plane_top,
                MatteWork *work, uint16_t *row)
{
    int32_t dx = is_shadow(e) ? e->offset_x : 0;
    int32_t dy = is_shadow(e) ? e->offset_y : 0;
    const int32_t cols = work->cols;
    for (int32_t r = 0; r < work->rows; r++) {
        uint16_t *out = work->plane + (int64_t)r * cols;
        shape_row(shape, plane_top + r - dy, row);
        for (int32_t x = 0; x < cols; x++) {
            int32_t from = x - dx;
            uint16_t v = from >= 0 && from < cols ? row[from] : 0;
            out[x] = inverse ? (uint16_t)(65535 - v) : v;
        }
    }
}

// The plane spread by `spread` pixels: covered within that distance.
void spread_plane(MatteWork *work, int32_t spread, uint16_t beyond)
{
    int32_t reach = (spread + 1) * distance_unit;
    chamfer_distances(work->plane, work->rows, work->cols, beyond, reach + distance_unit,
                      work->distance);
    int64_t n = (int64_t)work->rows * work->cols;
    for (int64_t i = 0; i < n; i++)
        work->plane[i] = coverage_within(work->distance[i], reach);
}

// Band rows of the plane (from row `first`), blurred when the effect blurs.
void blur_band(const Effect *e, MatteWork *work, uint16_t beyond, int32_t first, int32_t count,
               uint16_t *out)
{
    const int32_t cols = work->cols;
    if (e->blur <= 1) {
        memcpy(out, work->plane + (int64_t)first * cols, (size_t)count * cols * sizeof(uint16_t));
        return;
    }
    blur_rows(work->plane, work->rows, cols, e->blur, beyond, work->row, work->blurred);
    blur_columns(work->blurred, work->rows, cols, e->blur, beyond, first, count,
                 (uint32_t *)work->distance, work->sums, out);
}

// Distances over the plane, and each band pixel's ring or ramp by them.
void distance_band(const Effect *e, MatteWork *work, uint16_t beyond, int32_t first,
                   int32_t count, uint16_t *out)
{
    const int32_t cols = work->cols;
    int32_t reach = e->kind == effect_stroke ? stroke_reach(e) : (e->size + 1) * distance_unit;
    chamfer_distances(work->plane, work->rows, cols, beyond, reach + distance_unit, work->distance);
    // A precise glow fades from full at its spread to nothing past its size.
    int32_t ramp = (e->size - e->spread + 1) * distance_unit;
    for (int32_t r = 0; r < count; r++) {
        const int32_t *d = work->distance + (int64_t)(first + r) * cols;
        uint16_t *o = out + (int64_t)r * cols;
        for (int32_t x = 0; x < cols; x++) {
            if (e->kind == effect_stroke) {
                o[x] = coverage_within(d[x], reach);
                continue;
            }
            int64_t inside = reach - d[x];
            int64_t v = inside <= 0 ? 0 : inside >= ramp ? 65535 : (inside * 65535 + ramp / 2) / ramp;
            o[x] = (uint16_t)v;
        }
    }
}

// A glow's complement (from the centre), its range, and the contour.
void finish(const Effect *e, int32_t count, int32_t cols, uint16_t *out)
{
    int64_t n = (int64_t)count * cols;
    for (int64_t i = 0; i < n; i++) {
        uint32_t v = out[i];
        if (is_glow(e)) {
            if (e->kind == effect_inner_glow && e->from_centre)
                v = 65535 - v;
            v = v * 100 / (uint32_t)(e->range > 0 ? e->range : 1);
            if (v > 65535)
                v = 65535;
        }
        if (e->shaped)
            v = contour_apply(e->contour, v);
        out[i] = (uint16_t)v;
    }
}

}  // namespace

void shape_row(const ShapeView *shape, int32_t y, uint16_t *out)
{
    int32_t r = y - shape->top;
    if (!shape->alpha || r < 0 || r >= shape->rows) {
        memset(out, 0, (size_t)shape->cols * sizeof(uint16_t));
        return;
    }
    const uint16_t *in = shape->alpha + (int64_t)r * shape->cols;
    const uint32_t max = shape->max ? shape->max : 255;
    for (int32_t x = 0; x < shape->cols; x++) {
        uint32_t a = in[x] > max ? max : in[x];
        out[x] = (uint16_t)(max == 65535 ? a : (a * 65535 + max / 2) / max);
    }
}

void matte_reach(const Effect *e, int32_t *above, int32_t *below, int32_t *working)
{
    *above = *below = *working = 0;
    if (e->kind != effect_stroke && !is_shadow(e) && !is_glow(e))
        return;
    int32_t reach = plane_reach(e);
    int32_t dy = is_shadow(e) ? e->offset_y : 0;
    *above = reach + dy;
    *below = reach - dy;
    *working = 2 * reach;
}

void draw_matte(const Effect *e, int32_t part, const ShapeView *shape, int32_t band_top,
                int32_t band_rows, MatteWork *work, uint16_t *out)
{
    const int32_t cols = work->cols;
    if (e->kind != effect_stroke && !is_shadow(e) && !is_glow(e)) {
        for (int64_t i = 0; i < (int64_t)band_rows * cols; i++)
            out[i] = 65535;
        return;
    }
    int32_t reach = plane_reach(e);
    bool inverse = from_inverse(e, part);
    uint16_t beyond = inverse ? 65535 : 0;
    MatteWork w = *work;
    w.rows = band_rows + 2 * reach;
    fill_plane(e, inverse, shape, band_top - reach, &w, out);
    if (e->kind == effect_stroke || (is_glow(e) && e->precise)) {
        distance_band(e, &w, beyond, reach, band_rows, out);
    } else {
        if (e->spread > 0)
            spread_plane(&w, e->spread, beyond);
        blur_band(e, &w, beyond, reach, band_rows, out);
    }
    finish(e, band_rows, cols, out);
}
