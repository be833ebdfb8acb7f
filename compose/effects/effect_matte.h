// The mattes of effects: how much of each pixel of a band an effect covers,
// 0 .. 65535, drawn from the layer's shape over a window of rows.
//   drop shadow   the shape moved, spread, blurred, through its contour
//   inner shadow  the same of the shape's inverse (what lies outside it)
//   outer glow    the shape spread and blurred (softer) or by distance
//                 (precise), divided by its range, through its contour
//   inner glow    the same of the inverse; from the centre, its complement
//   stroke        the ring within its size of the shape's edge: outside it,
//                 inside it, or half of each about it
//   satin         the shape moved by its offset and against it, each copy
//                 blurred and through the contour: their difference, or
//                 its complement
//   bevel         the share of its highlight or its shadow
// Each pass reads only rows within its reach of the band, so a band's matte
// is the same whether the window is larger or the band is drawn in pieces.
#pragma once
#include <cstdint>

#include "compose/layer_effects.h"

// The layer's shape over the rows given: alpha 0 .. max, `cols` wide.
struct ShapeView {
    const uint16_t *alpha;
    int32_t top, rows, cols;
    uint32_t max;
};

// The working planes: `rows` rows of `cols`.
struct MatteWork {
    int32_t rows, cols;
    uint16_t *plane;
    int32_t *distance;          // also the column blur's boxed rows
    uint32_t *blurred;
    uint32_t *row;              // cols + matte_largest_blur values
    uint64_t *sums;             // cols values
    uint16_t *second;           // a band's rows x cols: a satin's other copy
};

enum { matte_largest_blur = 256 };

// Which ring of a stroke a matte draws.
// Every effect but a stroke has the outside ring only.
enum StrokeRing : int32_t { ring_outside = 0, ring_inside = 1 };

// The rows of content the matte of `e` reads beyond a band, above and
// below it (either may be negative: a shadow cast far reads rows that
// don't reach the band), and the rows of working planes it needs beyond
// the band's own.
void matte_reach(const Effect *e, int32_t *above, int32_t *below, int32_t *working);
// The columns either side of the shape's that the matte of `e` can cover.
int32_t matte_reach_across(const Effect *e);

// The matte of `e` (of ring `ring` for a stroke) over band rows
// [band_top, band_top + band_rows), full width, into `out`.
void draw_matte(const Effect *e, int32_t ring, const ShapeView *shape, int32_t band_top,
                int32_t band_rows, MatteWork *work, uint16_t *out);

// The shape's coverage at canvas row y, 0 .. 65535; 0 outside the rows given.
void shape_row(const ShapeView *shape, int32_t y, uint16_t *out);
