// A layer's vector mask, from its tagged block 'vmsk' or 'vsms' (the two
// share one layout): the path read, flattened into line segments, and drawn
// one canvas row at a time as the coverage the compositor multiplies in.
//
// Coverage is sampled as Photoshop draws shape layers: 15 rows of 17 sample
// points inside every pixel, 255 in all, so that the count of samples inside
// the path is the 8-bit coverage itself. The shape layers of the corpus hold
// exactly that count in their transparency channels far more often than an
// exact area would give.
#pragma once
#include <cstdint>

// Results of vector_mask_read. vector_mask_damaged still gives a usable mask:
// what the block held before and around the damage.
enum VectorMaskResult : int32_t {
    vector_mask_ok = 0,
    vector_mask_damaged = 1,        // a subpath cut short, or records skipped
    vector_mask_truncated = -1,     // shorter than its version and flags
    vector_mask_bad_version = -2,   // a version other than 3
    vector_mask_bad_size = -3,      // document rows or columns outside 1 .. 300000
    vector_mask_too_many = -4,      // more than vector_mask_max_edges line segments
    vector_mask_no_memory = -5,
};

// The most line segments a mask is flattened into; a block that needs more
// is refused rather than held. A knot gives at least one segment, a curve at
// most vector_mask_max_pieces.
enum { vector_mask_max_edges = 1 << 18, vector_mask_max_pieces = 1024 };

// The sample grid inside a pixel, and the fixed-point units that put every
// sample on an integer: x in 1/272 of a pixel (16 per sample column, the
// first at 8), y in 1/240 of a pixel (16 per sample row, the first at 8).
enum {
    vector_mask_sample_cols = 17,
    vector_mask_sample_rows = 15,
    vector_mask_samples = vector_mask_sample_cols * vector_mask_sample_rows,
    vector_mask_x_unit = 16 * vector_mask_sample_cols,
    vector_mask_y_unit = 16 * vector_mask_sample_rows,
};

// How a subpath combines with the ones before it, as the 2 bytes after its
// length record's knot count hold it. Files written before Photoshop stored
// an operation have zeros there: exclusion throughout, which is the whole
// path filled by the even-odd rule, as Photoshop filled paths then.
enum PathOperation : int32_t {
    path_exclude = 0,               // exclude overlapping shapes
    path_combine = 1,
    path_subtract = 2,
    path_intersect = 3,
};

// A line segment of the flattened path, from its upper end to its lower end,
// in the units above. Horizontal segments cross no sample row and are dropped.
struct PathEdge {
    int32_t x_top, y_top;
    int32_t x_bottom, y_bottom;
    int32_t subpath;
};

// A run of consecutive subpaths with the same operation: they combine with
// what comes before them as one, so a row is evaluated run by run.
struct PathRun {
    int32_t operation;
    int32_t subpaths;
};

struct PathScan;

struct VectorMask {
    uint32_t flags;                 // as stored: bit 0 inverted, bit 1 not linked, bit 2 disabled
    bool inverted;
    bool not_linked;
    bool disabled;                  // for the caller: a disabled mask is not applied
    bool starts_full;               // initial fill record: the fill starts with all pixels
    // The pixels the path's segments touch; outside them every pixel has the
    // same coverage. Empty (top == bottom) when the path has no segments.
    int32_t top, left, bottom, right;
    int32_t subpath_count;
    int32_t run_count;
    int32_t edge_count;
    PathEdge *edges;                // sorted by y_top
    PathRun *runs;
    int32_t *subpath_run;           // the run each subpath belongs to
    PathScan *scan;                 // the row drawing's state: its active segments
};

// Reads the block (`length` bytes from its version on) of a document of
// doc_rows x doc_cols pixels into `out`. Every count is checked against the
// block: a length record that claims more knots than follow it keeps the
// knots there are, and the result says so. On a negative result `out` holds
// nothing and needs no release.
int32_t vector_mask_read(const uint8_t *data, uint32_t length, int32_t doc_rows, int32_t doc_cols,
                         VectorMask *out);
void vector_mask_release(VectorMask *mask);

// The coverage of canvas row y, columns x0 .. x0 + count - 1, as 0 .. max
// (255 or 65535), the inversion flag applied. Rows are cheapest asked for in
// increasing y; any other order gives the same values.
void vector_mask_row(const VectorMask *mask, int32_t y, int32_t x0, int32_t count, uint32_t max,
                     uint16_t *coverage);
