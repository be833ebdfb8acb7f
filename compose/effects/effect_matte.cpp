// Mattes over a band. The working plane holds the band and `reach` rows on
// each side, in the band's coordinates (a shadow's source is moved into
// them); the spread, the blur and the distances work on it, and only the
// band's rows, which no pass reads beyond the plane for, come out.
#include "compose/effects/effect_matte.h"

#include <cstring>

#include "compose/det_math.h"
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

// Whether the matte is drawn from the shape; overlays cover everything.
bool has_matte(const Effect *e)
{
    return e->kind == effect_stroke || e->kind == effect_bevel || e->kind == effect_satin || is_shadow(e)
        || is_glow(e);
}

// Whether the shape is moved: a shadow's one way, a satin's both.
bool is_moved(const Effect *e)
{
    return is_shadow(e) || e->kind == effect_satin;
}

// Whether the matte is drawn from what lies outside the shape.
bool from_inverse(const Effect *e, int32_t ring)
{
    if (e->kind == effect_stroke)
        return ring == ring_inside;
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

// Rows of working plane beyond the band on each side: a bevel's slopes
// read one pixel either side of its height field.
int32_t plane_reach(const Effect *e)
{
    if (e->kind == effect_bevel)
        return blur_reach(e->blur) + 1;
    if (e->kind == effect_stroke || (is_glow(e) && e->precise))
        return distance_reach(e);
    return distance_reach(e) + blur_reach(e->blur);
}

// The source of the plane at band coordinates, over canvas columns
// [x0, x0 + work->cols): the shape moved by (dx, dy), or its inverse.
// `row` holds a canvas row.
void fill_plane(bool inverse, int32_t dx, int32_t dy, const ShapeView *shape, int32_t plane_top,
                int32_t x0, MatteWork *work, uint16_t *row)
{
    const int32_t cols = work->cols;
    for (int32_t r = 0; r < work->rows; r++) {
        uint16_t *out = work->plane + (int64_t)r * cols;
        shape_row(shape, plane_top + r - dy, row);
        for (int32_t i = 0; i < cols; i++) {
            int32_t from = x0 + i - dx;
            uint16_t v = from >= 0 && from < shape->cols ? row[from] : 0;
            out[i] = inverse ? (uint16_t)(65535 - v) : v;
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
        memmove(out, work->plane + (int64_t)first * cols, (size_t)count * cols * sizeof(uint16_t));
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

// The share of a bevel's highlight (positive) or shadow (negative), -1 .. 1,
// where the height field slopes by (sx, sy): Sobel sums of heights 0 ..
// 65535, right and down. The surface scatters the light evenly, its
// brightness the cosine between its normal and the light; against a flat
// surface's, the highlight is the share of what more it could gain, the
// shadow the share of what it could lose.
double bevel_shading(const Effect *e, int64_t sx, int64_t sy)
{
    const double unit = 8.0 * 65535;
    double nx = -(double)sx / unit * e->height;
    double ny = (double)sy / unit * e->height;   // the light's y runs up
    double lit = (nx * e->light[0] + ny * e->light[1] + e->light[2]) / det_sqrt(nx * nx + ny * ny + 1);
    double flat = e->light[2];
    double room = lit > flat ? 1 - flat : flat;
    double v = room > 0 ? (lit - flat) / room : 0;
    return v < -1 ? -1 : v > 1 ? 1 : v;
}

// A bevel's band: its height field, the plane blurred, holds the band and a
// row either side from `heights` on (band row r at heights row r + 1), the
// region's columns and none beyond them (height 0).
void bevel_band(const Effect *e, const uint16_t *heights, int32_t band_rows, int32_t cols,
                uint16_t *out)
{
    for (int32_t r = 0; r < band_rows; r++) {
        const uint16_t *up = heights + (int64_t)r * cols, *at = up + cols, *down = at + cols;
        uint16_t *o = out + (int64_t)r * cols;
        for (int32_t x = 0; x < cols; x++) {
            auto left = [&](const uint16_t *row) { return x > 0 ? (int64_t)row[x - 1] : 0; };
            auto right = [&](const uint16_t *row) { return x + 1 < cols ? (int64_t)row[x + 1] : 0; };
            int64_t sx = right(up) + 2 * right(at) + right(down) - left(up) - 2 * left(at) - left(down);
            int64_t sy = left(down) + 2 * (int64_t)down[x] + right(down) - left(up) - 2 * (int64_t)up[x]
                       - right(up);
            // A flat top, and the flat ground beyond, neither gain nor lose.
            double v = sx == 0 && sy == 0 ? 0 : bevel_shading(e, sx, sy);
            o[x] = (uint16_t)det_clamp_round((e->facet == bevel_highlight ? v : -v) * 65535, 0, 65535);
        }
    }
}

// A satin's band over the region's columns: the shape moved by its offset
// each way, each copy blurred and through the contour, and their
// difference. `row` holds a canvas row.
void satin_band(const Effect *e, const ShapeView *shape, int32_t band_top, int32_t band_rows,
                int32_t reach, int32_t x0, MatteWork *w, uint16_t *row, uint16_t *out)
{
    const int32_t cols = w->cols;
    const int64_t n = (int64_t)band_rows * cols;
    for (int32_t way = 1; way >= -1; way -= 2) {
        fill_plane(false, way * e->offset_x, way * e->offset_y, shape, band_top - reach, x0, w, row);
        blur_band(e, w, 0, reach, band_rows, way > 0 ? w->second : w->plane);
    }
    for (int64_t i = 0; i < n; i++) {
        int32_t a = e->shaped ? contour_apply(e->contour, w->second[i]) : w->second[i];
        int32_t b = e->shaped ? contour_apply(e->contour, w->plane[i]) : w->plane[i];
        out[i] = (uint16_t)(a > b ? a - b : b - a);
    }
}

// A glow's complement (from the centre), its range, and the contour; a
// satin's complement (its contour shapes each of its copies).
uint16_t finished(const Effect *e, uint32_t v)
{
    if (e->kind == effect_satin)
        return (uint16_t)(e->inverted ? 65535 - v : v);
    if (is_glow(e)) {
        if (e->kind == effect_inner_glow && e->from_centre)
            v = 65535 - v;
        v = v * 100 / (uint32_t)(e->range > 0 ? e->range : 1);
        if (v > 65535)
            v = 65535;
    }
    if (e->shaped)
        v = contour_apply(e->contour, v);
    return (uint16_t)v;
}

// The columns of the rows [r0, r1) where the shape has any coverage:
// [*c0, *c1); false when it has none there.
bool shape_columns(const ShapeView *shape, int32_t r0, int32_t r1, int32_t *c0, int32_t *c1)
{
    int64_t first = (int64_t)r0 - shape->top, last = (int64_t)r1 - shape->top;
    first = first < 0 ? 0 : first;
    last = last > shape->rows ? shape->rows : last;
    *c0 = shape->cols;
    *c1 = 0;
    for (int64_t r = first; shape->alpha && r < last; r++) {
        const uint16_t *row = shape->alpha + r * shape->cols;
        int32_t x = 0;
        while (x < *c0 && row[x] == 0)
            x++;
        if (x < *c0)
            *c0 = x;
        int32_t end = shape->cols;
        while (end > *c1 && row[end - 1] == 0)
            end--;
        if (end > *c1)
            *c1 = end;
    }
    return *c1 > *c0;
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
    if (!has_matte(e))
        return;
    int32_t reach = plane_reach(e);
    *working = 2 * reach;
    if (e->kind == effect_satin) {
        // Its copies move both ways.
        int32_t dy = e->offset_y < 0 ? -e->offset_y : e->offset_y;
        *above = *below = reach + dy;
        return;
    }
    int32_t dy = is_shadow(e) ? e->offset_y : 0;
    *above = reach + dy;
    *below = reach - dy;
}

int32_t matte_reach_across(const Effect *e)
{
    if (!has_matte(e))
        return 0;
    int32_t dx = is_moved(e) ? e->offset_x : 0;
    return plane_reach(e) + (dx < 0 ? -dx : dx);
}

void draw_matte(const Effect *e, int32_t ring, const ShapeView *shape, int32_t band_top,
                int32_t band_rows, MatteWork *work, uint16_t *out)
{
    const int32_t cols = work->cols;
    const int64_t n = (int64_t)band_rows * cols;
    if (!has_matte(e)) {
        for (int64_t i = 0; i < n; i++)
            out[i] = 65535;
        return;
    }
    // Far from the shape every pass keeps the value beyond it: the matte
    // there is that value finished. Only the columns within reach of the
    // shape's are worked out, which gives the same pixels as the whole
    // width would.
    int32_t reach = plane_reach(e);
    bool inverse = from_inverse(e, ring);
    uint16_t beyond = inverse ? 65535 : 0;
    int32_t dx = is_shadow(e) ? e->offset_x : 0;
    int32_t dy = is_shadow(e) ? e->offset_y : 0;
    // A satin's copies move both ways: the shape's rows and columns within
    // its offset either side.
    bool satin = e->kind == effect_satin;
    int32_t across = satin ? (e->offset_x < 0 ? -e->offset_x : e->offset_x) : 0;
    int32_t along = satin ? (e->offset_y < 0 ? -e->offset_y : e->offset_y) : 0;
    int32_t c0, c1;
    bool any = shape_columns(shape, band_top - reach - dy - along, band_top + band_rows + reach - dy + along,
                             &c0, &c1);
    int64_t x0 = (int64_t)c0 + dx - reach - across, x1 = (int64_t)c1 + dx + reach + across;
    x0 = x0 < 0 ? 0 : x0;
    x1 = x1 > cols ? cols : x1;
    // Far from the shape a satin's copies are alike: no difference.
    uint16_t far = finished(e, satin ? 0 : beyond);
    if (!any || x1 <= x0) {
        for (int64_t i = 0; i < n; i++)
            out[i] = far;
        return;
    }
    MatteWork w = *work;
    w.rows = band_rows + 2 * reach;
    w.cols = (int32_t)(x1 - x0);
    // The band's rows of the region come out at the plane's start.
    uint16_t *band = w.plane;
    if (satin) {
        band = (uint16_t *)w.distance;
        satin_band(e, shape, band_top, band_rows, reach, (int32_t)x0, &w, out, band);
    } else {
        fill_plane(inverse, dx, dy, shape, band_top - reach, (int32_t)x0, &w, out);
    }
    if (e->kind == effect_bevel) {
        // The heights of the band and a row either side, then the slopes.
        blur_band(e, &w, beyond, reach - 1, band_rows + 2, w.plane);
        band = (uint16_t *)w.distance;
        bevel_band(e, w.plane, band_rows, w.cols, band);
    } else if (e->kind == effect_stroke || (is_glow(e) && e->precise)) {
        distance_band(e, &w, beyond, reach, band_rows, band);
    } else if (!satin) {
        if (e->spread > 0)
            spread_plane(&w, e->spread, beyond);
        blur_band(e, &w, beyond, reach, band_rows, band);
    }
    for (int32_t r = 0; r < band_rows; r++) {
        uint16_t *o = out + (int64_t)r * cols;
        const uint16_t *b = band + (int64_t)r * w.cols;
        for (int32_t x = 0; x < cols; x++)
            o[x] = x >= x0 && x < x1 ? finished(e, b[x - x0]) : far;
    }
}
