#include "compose/path_records.h"

#include <cstring>

#include "compose/vector_mask.h"
#include "platform/module_memory.h"
#include "psd/big_endian.h"

namespace {

uint32_t read_u16(const uint8_t *p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

int32_t read_i32(const uint8_t *p)
{
    return (int32_t)big_endian_u32(p);
}

bool is_length_record(uint32_t selector)
{
    return selector == path_closed_length || selector == path_open_length;
}

bool is_knot_record(uint32_t selector)
{
    return selector == path_closed_knot_linked || selector == path_closed_knot_unlinked
        || selector == path_open_knot_linked || selector == path_open_knot_unlinked;
}

// A point of a knot record: vertical, then horizontal.
PathPoint read_point(const uint8_t *p)
{
    PathPoint point;
    point.y = read_i32(p);
    point.x = read_i32(p + 4);
    return point;
}

PathKnot read_knot(const uint8_t *record)
{
    PathKnot knot;
    knot.before = read_point(record + 2);
    knot.anchor = read_point(record + 10);
    knot.after = read_point(record + 18);
    return knot;
}

// The operation after the knot count. Values past the four known ones
// combine, the common case, and mark the mask damaged.
int32_t read_operation(const uint8_t *record, bool *damaged)
{
    uint32_t op = read_u16(record + 4);
    if (op <= path_intersect)
        return (int32_t)op;
    *damaged = true;
    return path_combine;
}

// The records a block holds, counted before anything is allocated.
struct RecordCounts {
    int64_t knots;
    int64_t subpaths;
};

RecordCounts count_records(const uint8_t *data, uint32_t length)
{
    RecordCounts counts = {0, 0};
    for (uint32_t at = path_header_size; length - at >= path_record_size; at += path_record_size) {
        uint32_t selector = read_u16(data + at);
        counts.knots += is_knot_record(selector);
        counts.subpaths += is_length_record(selector);
    }
    return counts;
}

// The walk of the records, one subpath open at a time. A knot record only
// counts inside a subpath that still expects knots; a length record, or the
// block's end, before all its knots cuts the open subpath there.
struct RecordWalk {
    PathRecords *out;
    int64_t knots_expected;         // of the open subpath
};

void start_subpath(RecordWalk *walk, const uint8_t *record)
{
    PathRecords *out = walk->out;
    if (walk->knots_expected > 0)
        out->damaged = true;
    PathSubpath *subpath = &out->subpaths[out->subpath_count++];
    subpath->first_knot = out->knot_count;
    subpath->knot_count = 0;
    subpath->operation = read_operation(record, &out->damaged);
    walk->knots_expected = read_u16(record + 2);
}

void add_knot(RecordWalk *walk, const uint8_t *record)
{
    PathRecords *out = walk->out;
    if (walk->knots_expected == 0) {
        out->damaged = true;        // a knot outside any subpath's count
        return;
    }
    out->knots[out->knot_count++] = read_knot(record);
    out->subpaths[out->subpath_count - 1].knot_count++;
    walk->knots_expected--;
}

void read_record(RecordWalk *walk, const uint8_t *record)
{
    uint32_t selector = read_u16(record);
    if (is_length_record(selector))
        start_subpath(walk, record);
    else if (is_knot_record(selector))
        add_knot(walk, record);
    else if (selector == path_initial_fill)
        walk->out->starts_full = read_u16(record + 2) == 1;
    else if (selector != path_fill_rule && selector != path_clipboard)
        walk->out->damaged = true;  // a selector that isn't known: skipped
}

}  // namespace

int32_t path_records_read(const uint8_t *data, uint32_t length, PathRecords *out)
{
    memset(out, 0, sizeof *out);
    if (length < path_header_size)
        return vector_mask_truncated;
    if ((uint32_t)read_i32(data) != path_version)
        return vector_mask_bad_version;
    RecordCounts counts = count_records(data, length);
    if (counts.knots > vector_mask_max_edges)
        return vector_mask_too_many;
    out->flags = (uint32_t)read_i32(data + 4);
    out->knots = (PathKnot *)module_alloc_zeroed(counts.knots + 1, sizeof(PathKnot));
    out->subpaths = (PathSubpath *)module_alloc_zeroed(counts.subpaths + 1, sizeof(PathSubpath));
    if (!out->knots || !out->subpaths) {
        path_records_release(out);
        return vector_mask_no_memory;
    }
    RecordWalk walk = {out, 0};
    // Photoshop pads the block to a multiple of 4: bytes after the last
    // whole record are no damage.
    for (uint32_t at = path_header_size; length - at >= path_record_size; at += path_record_size)
        read_record(&walk, data + at);
    if (walk.knots_expected > 0)
        out->damaged = true;
    return out->damaged ? vector_mask_damaged : vector_mask_ok;
}

void path_records_release(PathRecords *records)
{
    module_free(records->knots);
    module_free(records->subpaths);
    memset(records, 0, sizeof *records);
}
