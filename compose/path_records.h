// The path records of a vector mask block: after the 4-byte version and the
// 4-byte flags, records of 26 bytes to the block's end, each a 2-byte
// selector and 24 bytes.
#pragma once
#include <cstdint>

enum PathSelector : uint32_t {
    path_closed_length = 0,         // 2 bytes: knots that follow; 2 bytes: operation
    path_closed_knot_linked = 1,
    path_closed_knot_unlinked = 2,
    path_open_length = 3,
    path_open_knot_linked = 4,
    path_open_knot_unlinked = 5,
    path_fill_rule = 6,             // 24 zero bytes
    path_clipboard = 7,             // a rectangle and a resolution
    path_initial_fill = 8,          // 2 bytes: 1 when the fill starts with all pixels
};

enum { path_record_size = 26, path_header_size = 8, path_version = 3 };

// A point as stored: signed fixed point with 24 fraction bits, a fraction of
// the document's width (x) and height (y). The file holds y first.
struct PathPoint {
    int32_t x, y;
};

// A knot: the control point before the anchor, the anchor, the control point after it.
struct PathKnot {
    PathPoint before, anchor, after;
};

struct PathSubpath {
    int32_t first_knot;
    int32_t knot_count;
    int32_t operation;              // PathOperation (compose/vector_mask.h)
};

struct PathRecords {
    uint32_t flags;
    bool starts_full;
    bool damaged;                   // a subpath cut short, or records skipped
    PathKnot *knots;
    int32_t knot_count;
    PathSubpath *subpaths;
    int32_t subpath_count;
};

// Reads the records of a block; results as vector_mask_read's
// (vector_mask_ok, vector_mask_damaged or an error). On an error `out` holds
// nothing.
int32_t path_records_read(const uint8_t *data, uint32_t length, PathRecords *out);
void path_records_release(PathRecords *records);
