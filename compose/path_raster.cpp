#include "compose/path_raster.h"

#include <algorithm>
#include <cstring>

#include "platform/module_memory.h"

// Points are held in the fixed-point units of compose/vector_mask.h, where
// every sample of the 17 x 15 grid falls on an integer, so that whether a
// sample is inside a segment's side is decided exactly.
namespace {

// Fractions beyond four document sizes before the canvas and five after it
// are clamped there: only absurd paths reach so far, and the bound keeps
// every product below in 64 bits.
const int64_t fraction_low = -((int64_t)4 << 24);
const int64_t fraction_high = (int64_t)5 << 24;

// The chord of a piece of curve strays at most this far from it, in pixels
// (1/16): the pieces a curve is cut into are the fewest power of two within
// it. Shape layers of the corpus match 16 pieces for a circle of radius 24
// and 64 for radii of 200 to 400 pixels, as this bound gives.
const double chord_tolerance_inverse = 16.0;

int64_t floor_div(int64_t a, int64_t b)        // b > 0
{
    int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

int64_t ceil_div(int64_t a, int64_t b)         // b > 0
{
    int64_t q = a / b;
    return q * b < a ? q + 1 : q;
}

int32_t fraction_to_units(int32_t fraction, int32_t size, int32_t unit)
{
    int64_t f = std::min(std::max((int64_t)fraction, fraction_low), fraction_high);
    return (int32_t)floor_div(f * size * unit + ((int64_t)1 << 23), (int64_t)1 << 24);
}

struct UnitPoint {
    int32_t x, y;
};

UnitPoint to_units(PathPoint p, int32_t doc_rows, int32_t doc_cols)
{
    UnitPoint u;
    u.x = fraction_to_units(p.x, doc_cols, vector_mask_x_unit);
    u.y = fraction_to_units(p.y, doc_rows, vector_mask_y_unit);
    return u;
}

// A cubic Bezier segment from knot to knot, in units.
struct Curve {
    UnitPoint p[4];
};

Curve curve_between(const PathKnot *from, const PathKnot *to, int32_t doc_rows, int32_t doc_cols)
{
    Curve c;
    c.p[0] = to_units(from->anchor, doc_rows, doc_cols);
    c.p[1] = to_units(from->after, doc_rows, doc_cols);
    c.p[2] = to_units(to->before, doc_rows, doc_cols);
    c.p[3] = to_units(to->anchor, doc_rows, doc_cols);
    return c;
}

// The square, in pixels, of the second difference a - 2b + c.
double second_difference_squared(UnitPoint a, UnitPoint b, UnitPoint c)
{
    double x = ((double)a.x - 2.0 * b.x + c.x) / vector_mask_x_unit;
    double y = ((double)a.y - 2.0 * b.y + c.y) / vector_mask_y_unit;
    return x * x + y * y;
}

// Whether both control points lie within 1/256 of a pixel of the line
// through the anchors: the curve is then that line, which straight segments
// store as controls on their anchors. Only the line fills, even where the
// curve runs past an anchor and back.
bool curve_is_line(const Curve *c)
{
    double cx = ((double)c->p[3].x - c->p[0].x) / vector_mask_x_unit;
    double cy = ((double)c->p[3].y - c->p[0].y) / vector_mask_y_unit;
    double chord2 = cx * cx + cy * cy;
    if (chord2 == 0)
        return c->p[1].x == c->p[0].x && c->p[1].y == c->p[0].y && c->p[2].x == c->p[0].x
            && c->p[2].y == c->p[0].y;
    for (int32_t k = 1; k <= 2; k++) {
        double px = ((double)c->p[k].x - c->p[0].x) / vector_mask_x_unit;
        double py = ((double)c->p[k].y - c->p[0].y) / vector_mask_y_unit;
        double cross = px * cy - py * cx;
        if (cross * cross * 256.0 * 256.0 > chord2)
            return false;
    }
    return true;
}

// Cut into n equal steps of t, a cubic's chords stray at most 3/4 M / n^2
// from it, M the larger of its two second differences; n is the least power
// of two that keeps that within the tolerance, log2 n returned.
int32_t curve_depth(const Curve *c)
{
    if (curve_is_line(c))
        return 0;
    double m2 = std::max(second_difference_squared(c->p[0], c->p[1], c->p[2]),
                         second_difference_squared(c->p[1], c->p[2], c->p[3]));
    double bound = 0.75 * 0.75 * m2 * chord_tolerance_inverse * chord_tolerance_inverse;
    int32_t depth = 0;
    for (double n = 1; (1 << depth) < vector_mask_max_pieces && n * n * n * n < bound; n *= 2)
        depth++;
    return depth;
}

// The point at t = i / 2^depth, exactly in integers: the Bernstein sum
// relative to the first point, whose terms stay below 2^61 for points inside
// the clamped range and depth <= 10.
int32_t curve_coordinate(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int64_t i, int32_t depth)
{
    int64_t u = ((int64_t)1 << depth) - i;
    int64_t sum = 3 * (p1 - p0) * u * u * i + 3 * (p2 - p0) * u * i * i + (p3 - p0) * i * i * i;
    int64_t scale = (int64_t)1 << (3 * depth);
    return (int32_t)(p0 + floor_div(sum + scale / 2, scale));
}

UnitPoint curve_point(const Curve *c, int64_t i, int32_t depth)
{
    UnitPoint u;
    u.x = curve_coordinate(c->p[0].x, c->p[1].x, c->p[2].x, c->p[3].x, i, depth);
    u.y = curve_coordinate(c->p[0].y, c->p[1].y, c->p[2].y, c->p[3].y, i, depth);
    return u;
}

// Builds the segments of one subpath's closed polygon, or (edges null) only
// counts its pieces.
struct EdgeWriter {
    PathEdge *edges;
    int32_t count;
    int64_t pieces;
    UnitPoint first, last;
    bool started;
    int32_t subpath;
    int32_t min_x, min_y, max_x, max_y;
};

void add_line(EdgeWriter *w, UnitPoint a, UnitPoint b)
{
    if (a.y == b.y)
        return;
    PathEdge *e = &w->edges[w->count++];
    bool down = a.y < b.y;
    e->x_top = down ? a.x : b.x;
    e->y_top = down ? a.y : b.y;
    e->x_bottom = down ? b.x : a.x;
    e->y_bottom = down ? b.y : a.y;
    e->subpath = w->subpath;
}

void add_point(EdgeWriter *w, UnitPoint p)
{
    w->min_x = std::min(w->min_x, p.x);
    w->max_x = std::max(w->max_x, p.x);
    w->min_y = std::min(w->min_y, p.y);
    w->max_y = std::max(w->max_y, p.y);
    if (w->started)
        add_line(w, w->last, p);
    else
        w->first = p;
    w->started = true;
    w->last = p;
}

// Every piece of the subpath's curves, from knot to knot and back to the
// first: an open subpath is closed for filling like a closed one.
void write_subpath(EdgeWriter *w, const PathRecords *records, const PathSubpath *subpath,
                   int32_t doc_rows, int32_t doc_cols)
{
    const PathKnot *knots = records->knots + subpath->first_knot;
    w->started = false;
    for (int32_t k = 0; k < subpath->knot_count; k++) {
        Curve c = curve_between(&knots[k], &knots[(k + 1) % subpath->knot_count], doc_rows, doc_cols);
        int32_t depth = curve_depth(&c);
        w->pieces += (int64_t)1 << depth;
        if (!w->edges)
            continue;
        for (int64_t i = 0; i < ((int64_t)1 << depth); i++)
            add_point(w, curve_point(&c, i, depth));
    }
    if (w->edges && w->started)
        add_line(w, w->last, w->first);
}

// Consecutive subpaths of one operation make one run. Subpaths without
// knots are left out of the fold: they are what damage leaves, and would
// otherwise empty an intersection.
int32_t build_runs(const PathRecords *records, VectorMask *mask)
{
    mask->runs = (PathRun *)module_alloc_zeroed(records->subpath_count + 1, sizeof(PathRun));
    mask->subpath_run = (int32_t *)module_alloc_zeroed(records->subpath_count + 1, sizeof(int32_t));
    if (!mask->runs || !mask->subpath_run)
        return vector_mask_no_memory;
    mask->subpath_count = records->subpath_count;
    for (int32_t s = 0; s < records->subpath_count; s++) {
        const PathSubpath *subpath = &records->subpaths[s];
        mask->subpath_run[s] = -1;
        if (subpath->knot_count == 0)
            continue;
        if (mask->run_count == 0 || mask->runs[mask->run_count - 1].operation != subpath->operation)
            mask->runs[mask->run_count++].operation = subpath->operation;
        mask->runs[mask->run_count - 1].subpaths++;
        mask->subpath_run[s] = mask->run_count - 1;
    }
    return vector_mask_ok;
}

bool edge_above(const PathEdge &a, const PathEdge &b)
{
    return a.y_top < b.y_top;
}

void set_bounds(VectorMask *mask, const EdgeWriter *w)
{
    if (mask->edge_count == 0)
        return;
    mask->top = (int32_t)floor_div(w->min_y, vector_mask_y_unit);
    mask->bottom = (int32_t)floor_div(w->max_y, vector_mask_y_unit) + 1;
    mask->left = (int32_t)floor_div(w->min_x, vector_mask_x_unit);
    mask->right = (int32_t)floor_div(w->max_x, vector_mask_x_unit) + 1;
}

}  // namespace

int32_t path_flatten(const PathRecords *records, int32_t doc_rows, int32_t doc_cols,
                     VectorMask *mask)
{
    int32_t result = build_runs(records, mask);
    if (result != vector_mask_ok)
        return result;
    EdgeWriter w;
    memset(&w, 0, sizeof w);
    for (int32_t s = 0; s < records->subpath_count; s++)
        write_subpath(&w, records, &records->subpaths[s], doc_rows, doc_cols);
    if (w.pieces > vector_mask_max_edges)
        return vector_mask_too_many;
    w.edges = (PathEdge *)module_alloc_zeroed(w.pieces + 1, sizeof(PathEdge));
    if (!w.edges)
        return vector_mask_no_memory;
    w.pieces = 0;
    w.min_x = w.min_y = INT32_MAX;
    w.max_x = w.max_y = INT32_MIN;
    for (int32_t s = 0; s < records->subpath_count; s++) {
        w.subpath = s;
        write_subpath(&w, records, &records->subpaths[s], doc_rows, doc_cols);
    }
    std::sort(w.edges, w.edges + w.count, edge_above);
    mask->edges = w.edges;
    mask->edge_count = w.count;
    set_bounds(mask, &w);
    return vector_mask_ok;
}

// ---- Drawing rows ----

// The operations fold left to right over the runs, each run a function of
// the state before it: given how many of its subpaths hold the sample, it
// keeps, sets, clears or flips the state. Such functions are two bits (the
// result for false, for true), and a tree of their compositions gives the
// whole fold after one subpath changes in log(runs) steps, however the
// operations alternate.
enum : uint8_t { fold_clear = 0, fold_flip = 1, fold_keep = 2, fold_set = 3 };

struct PathCrossing {
    int64_t column;                 // the first sample column on the segment's right
    int32_t subpath;
};

struct PathScan {
    int64_t row;                    // the row last drawn
    int32_t next_edge;              // the first segment not yet taken into `active`
    int32_t active_count;
    int32_t *active;                // segments that may cross the current row
    PathCrossing *crossings;        // of one sample row
    uint8_t *parity;                // per subpath: inside by the even-odd rule
    int32_t *inside;                // per run: its subpaths that hold the sample
    int32_t leaves;                 // the tree's leaves: a power of two >= runs
    uint8_t *fold;                  // the tree, node 1 its root
    bool outside;                   // the fold where no subpath holds the sample
};

namespace {

uint8_t run_function(const PathRun *run, int32_t inside)
{
    switch (run->operation) {
    case path_exclude: return (inside & 1) ? fold_flip : fold_keep;
    case path_subtract: return inside > 0 ? fold_clear : fold_keep;
    case path_intersect: return inside == run->subpaths ? fold_keep : fold_clear;
    default: return inside > 0 ? fold_set : fold_keep;
    }
}

// Applying f, then g.
uint8_t compose(uint8_t f, uint8_t g)
{
    uint8_t at_false = (g >> (f & 1)) & 1;
    uint8_t at_true = (g >> ((f >> 1) & 1)) & 1;
    return (uint8_t)(at_false | at_true << 1);
}

void set_leaf(PathScan *scan, int32_t run, uint8_t function)
{
    int32_t node = scan->leaves + run;
    scan->fold[node] = function;
    for (node /= 2; node >= 1; node /= 2)
        scan->fold[node] = compose(scan->fold[2 * node], scan->fold[2 * node + 1]);
}

bool fold_result(const VectorMask *mask)
{
    return (mask->scan->fold[1] >> (mask->starts_full ? 1 : 0)) & 1;
}

void toggle_subpath(const VectorMask *mask, int32_t subpath)
{
    PathScan *scan = mask->scan;
    int32_t run = mask->subpath_run[subpath];
    scan->parity[subpath] ^= 1;
    scan->inside[run] += scan->parity[subpath] ? 1 : -1;
    set_leaf(scan, run, run_function(&mask->runs[run], scan->inside[run]));
}

}  // namespace

PathScan *path_scan_create(const VectorMask *mask)
{
    PathScan *scan = (PathScan *)module_alloc_zeroed(1, sizeof(PathScan));
    if (!scan)
        return nullptr;
    scan->row = INT64_MIN;
    scan->leaves = 1;
    while (scan->leaves < mask->run_count)
        scan->leaves *= 2;
    scan->active = (int32_t *)module_alloc_zeroed(mask->edge_count + 1, sizeof(int32_t));
    scan->crossings = (PathCrossing *)module_alloc_zeroed(mask->edge_count + 1, sizeof(PathCrossing));
    scan->parity = (uint8_t *)module_alloc_zeroed(mask->subpath_count + 1, 1);
    scan->inside = (int32_t *)module_alloc_zeroed(mask->run_count + 1, sizeof(int32_t));
    scan->fold = (uint8_t *)module_alloc_zeroed(2 * scan->leaves, 1);
    if (!scan->active || !scan->crossings || !scan->parity || !scan->inside || !scan->fold) {
        path_scan_release(scan);
        return nullptr;
    }
    // Leaves past the runs keep the state; the runs start with no subpath inside.
    for (int32_t node = 1; node < 2 * scan->leaves; node++)
        scan->fold[node] = fold_keep;
    for (int32_t run = 0; run < mask->run_count; run++)
        set_leaf(scan, run, run_function(&mask->runs[run], 0));
    scan->outside = (scan->fold[1] >> (mask->starts_full ? 1 : 0)) & 1;
    return scan;
}

void path_scan_release(PathScan *scan)
{
    if (!scan)
        return;
    module_free(scan->active);
    module_free(scan->crossings);
    module_free(scan->parity);
    module_free(scan->inside);
    module_free(scan->fold);
    module_free(scan);
}

namespace {

// Sample row k of pixel row y, in y units.
int64_t sample_y(int64_t y, int32_t k)
{
    return y * vector_mask_y_unit + 16 * k + 8;
}

// Brings the active segments to row y: those that reach below its first
// sample row and start at or above its last. A row above the one drawn last
// starts the list anew.
void advance_to_row(const VectorMask *mask, int32_t y)
{
    PathScan *scan = mask->scan;
    int64_t first = sample_y(y, 0);
    int64_t last = sample_y(y, vector_mask_sample_rows - 1);
    if (y < scan->row) {
        scan->next_edge = 0;
        scan->active_count = 0;
    }
    scan->row = y;
    int32_t kept = 0;
    for (int32_t i = 0; i < scan->active_count; i++)
        if (mask->edges[scan->active[i]].y_bottom > first)
            scan->active[kept++] = scan->active[i];
    scan->active_count = kept;
    for (; scan->next_edge < mask->edge_count && mask->edges[scan->next_edge].y_top <= last;
         scan->next_edge++)
        if (mask->edges[scan->next_edge].y_bottom > first)
            scan->active[scan->active_count++] = scan->next_edge;
}

// The first sample column at or right of where segment e crosses sample row
// yc (y_top <= yc < y_bottom): columns sit at 16 m + 8 in x units.
int64_t crossing_column(const PathEdge *e, int64_t yc)
{
    int64_t dy = (int64_t)e->y_bottom - e->y_top;
    int64_t offset = ceil_div((yc - e->y_top) * ((int64_t)e->x_bottom - e->x_top), dy);
    return ceil_div(e->x_top + offset - 8, 16);
}

bool column_before(const PathCrossing &a, const PathCrossing &b)
{
    return a.column < b.column;
}

// Adds one sample row's run of inside columns [a, b) (relative to the
// window, 0 <= a < b <= 17 count) to the counts, kept as differences from
// the pixel before: 16-bit sums wrap, and the totals come out within 0..255.
void add_span(uint16_t *diff, int32_t count, int64_t a, int64_t b)
{
    const int32_t cols = vector_mask_sample_cols;
    int64_t pa = a / cols, qa = a % cols, pb = b / cols, qb = b % cols;
    int64_t at[4] = {pa, pa + 1, pb, pb + 1};
    int64_t add[4] = {qb - qa, qa - qb, 0, 0};     // within one pixel
    if (pa != pb) {
        add[0] = cols - qa;                         // the first pixel's samples
        add[1] = qa;                                // and whole pixels after it
        add[2] = qb - cols;                         // up to the last pixel's samples
        add[3] = -qb;
    }
    for (int32_t i = 0; i < 4; i++)
        if (at[i] < count)
            diff[at[i]] = (uint16_t)(diff[at[i]] + add[i]);
}

// Sweeps one sample row across the window [lo, hi) of sample columns.
void draw_sample_row(const VectorMask *mask, int64_t yc, int64_t lo, int64_t hi, uint16_t *diff,
                     int32_t count)
{
    PathScan *scan = mask->scan;
    int32_t n = 0;
    for (int32_t i = 0; i < scan->active_count; i++) {
        const PathEdge *e = &mask->edges[scan->active[i]];
        if (e->y_top <= yc && yc < e->y_bottom) {
            scan->crossings[n].column = crossing_column(e, yc);
            scan->crossings[n++].subpath = e->subpath;
        }
    }
    std::sort(scan->crossings, scan->crossings + n, column_before);
    bool inside = scan->outside;
    int64_t start = lo;
    for (int32_t i = 0; i < n;) {
        int64_t column = scan->crossings[i].column;
        for (; i < n && scan->crossings[i].column == column; i++)
            toggle_subpath(mask, scan->crossings[i].subpath);
        bool now = fold_result(mask);
        if (now && !inside)
            start = column;
        if (!now && inside && std::max(start, lo) < std::min(column, hi))
            add_span(diff, count, std::max(start, lo) - lo, std::min(column, hi) - lo);
        inside = now;
    }
    if (inside && std::max(start, lo) < hi)
        add_span(diff, count, std::max(start, lo) - lo, hi - lo);
    // A closed polygon crosses a sample row an even number of times, so every
    // subpath ends the row outside; this only keeps that true whatever came.
    for (int32_t i = 0; i < n; i++)
        if (scan->parity[scan->crossings[i].subpath])
            toggle_subpath(mask, scan->crossings[i].subpath);
}

uint16_t scale_count(uint32_t samples, uint32_t max)
{
    if (max == vector_mask_samples)
        return (uint16_t)samples;
    if (max == 65535)
        return (uint16_t)(samples * 257);
    return (uint16_t)(((uint64_t)samples * max + vector_mask_samples / 2) / vector_mask_samples);
}

}  // namespace

void vector_mask_row(const VectorMask *mask, int32_t y, int32_t x0, int32_t count, uint32_t max,
                     uint16_t *coverage)
{
    if (count <= 0)
        return;
    PathScan *scan = mask->scan;
    bool crossed = scan && mask->edge_count > 0 && y >= mask->top && y < mask->bottom;
    uint16_t fill = scan && scan->outside ? vector_mask_samples : 0;
    for (int32_t x = 0; x < count; x++)
        coverage[x] = crossed ? 0 : fill;
    if (crossed) {
        advance_to_row(mask, y);
        int64_t lo = (int64_t)x0 * vector_mask_sample_cols;
        int64_t hi = lo + (int64_t)count * vector_mask_sample_cols;
        for (int32_t k = 0; k < vector_mask_sample_rows; k++)
            draw_sample_row(mask, sample_y(y, k), lo, hi, coverage, count);
        uint16_t sum = 0;
        for (int32_t x = 0; x < count; x++)
            coverage[x] = sum = (uint16_t)(sum + coverage[x]);
    }
    for (int32_t x = 0; x < count; x++) {
        uint32_t samples = mask->inverted ? vector_mask_samples - coverage[x] : coverage[x];
        coverage[x] = scale_count(samples, max);
    }
}
