// Pattern records: indexed from a block's bytes, decoded on demand, tiled.
#include "compose/pattern.h"

#include <zlib.h>

#include <cstring>

#include "channel/channel.h"
#include "compose/det_math.h"
#include "platform/module_memory.h"
#include "psd/format.h"

namespace {

// A bounded reader over the bytes of one record; once short, it stays short
// and every read answers zero.
struct Bytes {
    // The reader borrows these bytes and never frees them; start, end and position are offsets
    // from this pointer, so a nested reader can share it.
    const uint8_t *data;
    uint32_t end;
    // Stays at or below end, which lets the bounds check subtract without wrapping.
    uint32_t at;
    // Sticky, so a caller can make several reads in a row and test once at the end.
    bool short_read;
};

// Hands out the offset of the next size bytes and moves past them. On failure the position doesn't
// move and *start is left unset, so callers must test the result before using it.
bool take(Bytes *b, uint32_t size, uint32_t *start)
{
    // Comparing with what remains, rather than adding size to the position, keeps a huge size from
    // the data from wrapping round and passing.
    if (b->short_read || size > b->end - b->at) {
        b->short_read = true;
        return false;
    }
    *start = b->at;
    b->at += size;
    return true;
}

// Reads a big-endian number of up to 4 bytes. A zero may be a stored zero or a failed read;
// short_read tells them apart.
uint32_t read_be(Bytes *b, uint32_t size)
{
    uint32_t start;
    if (!take(b, size, &start))
        return 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; i++)
        value = value << 8 | b->data[start + i];
    return value;
}

void skip(Bytes *b, uint64_t size)
{
    uint32_t start;
    // A size beyond 32 bits can't fit any record, and casting it down would skip a wrong, small
    // distance instead of failing.
    if (size > 0xFFFFFFFFu)
        b->short_read = true;
    else
        take(b, (uint32_t)size, &start);
}

// The header of a record that starts at its version field: mode, size, name
// (skipped) and ID. False when it doesn't fit the record.
bool read_header(Bytes *b, PatternEntry *entry)
{
    read_be(b, 4);  // version
    entry->mode = (int32_t)read_be(b, 4);
    entry->height = (int32_t)read_be(b, 2);
    entry->width = (int32_t)read_be(b, 2);
    // The name's count is in 2-byte units; doubling in 64 bits keeps a count of 0x80000000 or more
    // from wrapping to a small skip.
    skip(b, (uint64_t)read_be(b, 4) * 2);
    uint32_t id_length = read_be(b, 1);
    uint32_t start;
    if (!take(b, id_length, &start))
        return false;
    // The length comes from one byte, so it is at most 255 and the terminating zero still fits the
    // 256-byte ID.
    memcpy(entry->id, b->data + start, id_length);
    entry->id[id_length] = 0;
    return !b->short_read;
}

// Walks the records; with `entries` null it only counts them.
int32_t index_records(const uint8_t *data, uint32_t length, PatternEntry *entries,
                      int32_t capacity, int32_t *count)
{
    uint32_t at = 0;
    *count = 0;
    // The position stays at or below length, so the subtraction can't wrap. Fewer than 4 bytes
    // left over end the walk without an error.
    while (length - at >= 4 && *count < capacity) {
        uint32_t record = (uint32_t)data[at] << 24 | (uint32_t)data[at + 1] << 16
                        | (uint32_t)data[at + 2] << 8 | data[at + 3];
        if (record > length - at - 4)
            return pattern_truncated;
        PatternEntry entry;
        memset(&entry, 0, sizeof entry);
        entry.at = at + 4;
        entry.length = record;
        // The reader ends where this record ends, so an oversized name or ID fails here instead of
        // running into the next record.
        Bytes b = {data, at + 4 + record, at + 4, false};
        if (!read_header(&b, &entry))
            return pattern_truncated;
        if (entries)
            entries[*count] = entry;
        (*count)++;
        // Records start at multiples of 4 from the block's start: one at 0 with length 53 ends at
        // 57, so the next starts at 60. The sum is 64-bit because rounding up near the top of the
        // 32-bit range would wrap.
        uint64_t next = ((uint64_t)at + 4 + record + 3) & ~(uint64_t)3;
        // The last record's padding may be absent, so running past the end here is a normal
        // finish.
        if (next >= length)
            break;
        at = (uint32_t)next;
    }
    return pattern_ok;
}

}  // namespace

// Works in two passes over the same bytes: the first counts the readable records, the second fills
// an array of exactly that size. The set keeps the data pointer rather than a copy.
int32_t patterns_read(const uint8_t *data, uint32_t length, PatternSet *out)
{
    memset(out, 0, sizeof *out);
    // With length zero the walk ends before it touches the null pointer.
    if (!data)
        length = 0;
    int32_t count = 0;
    int32_t result = index_records(data, length, nullptr, pattern_max_count, &count);
    if (count > 0) {
        out->entries = (PatternEntry *)module_alloc((uint64_t)count * sizeof(PatternEntry));
        if (!out->entries)
            return pattern_no_memory;
        // The capacity is now the count from the first pass, so this walk stops before any record
        // that failed there. The first pass's result is the one returned, so a truncation is still
        // reported.
        index_records(data, length, out->entries, count, &count);
    }
    out->data = data;
    out->length = length;
    out->count = count;
    return result;
}

void patterns_release(PatternSet *set)
{
    // Only the entry array belongs to the set; the block's bytes stay with the caller. Clearing
    // the set afterwards leaves no stale pointer or count behind.
    module_free(set->entries);
    memset(set, 0, sizeof *set);
}

// Searches in file order, so the first of several entries with the same ID wins. The match is
// exact, including case.
int32_t pattern_find(const PatternSet *set, const char *id)
{
    for (int32_t i = 0; i < set->count; i++)
        if (strcmp(set->entries[i].id, id) == 0)
            return i;
    return -1;
}

namespace {

// The colour channels a pattern's mode stores, and whether it comes over to
// the document's mode.
int32_t source_channels(int32_t mode)
{
    // Duotone is stored as one gray plane, and indexed as one plane of palette indices.
    switch (mode) {
    case mode_gray:
    case mode_duotone:
    case mode_indexed:
        return 1;
    case mode_rgb:
    case mode_lab:
        return 3;
    case mode_cmyk:
        return 4;
    default:
        return 0;
    }
}

// Gray and duotone count as the same kind, since both hold a single gray plane; such planes can be
// handed over without conversion.
bool same_kind(int32_t a, int32_t b)
{
    bool gray_a = a == mode_gray || a == mode_duotone;
    bool gray_b = b == mode_gray || b == mode_duotone;
    return a == b || (gray_a && gray_b);
}

// Must agree with the cases convert_planes handles, because pattern_decode relies on this check
// alone before converting. CMYK and Lab targets accept only their own mode.
bool can_convert(int32_t from, int32_t to)
{
    if (same_kind(from, to))
        return true;
    bool to_rgb = to == mode_rgb, to_gray = to == mode_gray || to == mode_duotone;
    bool from_gray = from == mode_gray || from == mode_duotone;
    return (to_rgb && (from_gray || from == mode_indexed))
        || (to_gray && (from == mode_rgb || from == mode_indexed));
}

// One channel slot's data decoded into rows of `width` bytes per sample
// byte: raw, RLE (2-byte counts of every row, then the rows) or ZIP.
bool unpack_rows(const uint8_t *data, uint32_t size, int32_t compression, int32_t rows,
                 int64_t row_bytes, int32_t depth, uint8_t *out)
{
    // The caller has sized the output buffer to exactly this many bytes.
    uint64_t total = (uint64_t)rows * (uint64_t)row_bytes;
    if (compression == compression_raw) {
        uint64_t have = size < total ? size : total;
        memcpy(out, data, (size_t)have);
        return have == total;
    }
    if (compression == compression_rle) {
        // The table of row counts precedes all the packed rows, so the first row's data start
        // right after it.
        uint64_t counts = (uint64_t)rows * 2;
        if (counts > size)
            return false;
        uint64_t at = counts;
        bool whole = true;
        for (int32_t y = 0; y < rows; y++) {
            uint32_t packed = (uint32_t)data[2 * y] << 8 | data[2 * y + 1];
            // The position never passes size, so the remainder can't wrap. A row that claims more
            // than is left stops decoding, and the rows already written stay in the buffer.
            if (packed > size - at)
                return false;
            // A row that decodes badly doesn't stop the others, because its stored count still
            // says where the next one begins.
            whole &= unpack_full_rle_row(out + (uint64_t)y * row_bytes, data + at, row_bytes,
                                         packed);
            at += packed;
        }
        return whole;
    }
    if (compression == compression_zip || compression == compression_zip_prediction) {
        // On entry to uncompress this is the room in the output buffer, on return the number of
        // bytes written; both a zlib error and a short result count as failure.
        uLongf produced = (uLongf)total;
        if (uncompress(out, &produced, data, size) != Z_OK || produced != total)
            return false;
        if (compression == compression_zip)
            return true;
        // Prediction stores each sample as the difference from its left neighbour, so a running
        // sum from left to right restores the row. Each row starts afresh with its first sample
        // stored as is.
        for (int32_t y = 0; y < rows; y++) {
            uint8_t *row = out + (uint64_t)y * row_bytes;
            // 16-bit differences must be added as whole big-endian samples so the carry reaches
            // the high byte: 00 FF followed by 00 02 gives 01 01, where adding byte by byte would
            // give 00 01. Sums wrap at 65536.
            if (depth == 16) {
                for (int64_t x = 2; x + 1 < row_bytes; x += 2) {
                    uint32_t sum = ((uint32_t)row[x] << 8 | row[x + 1])
                                 + ((uint32_t)row[x - 2] << 8 | row[x - 1]);
                    row[x] = (uint8_t)(sum >> 8);
                    row[x + 1] = (uint8_t)sum;
                }
            } else {
                for (int64_t x = 1; x < row_bytes; x++)
                    row[x] = (uint8_t)(row[x] + row[x - 1]);
            }
        }
        return true;
    }
    return false;
}

// Reads one written slot (after its "written" flag) into `plane`, the
// pattern's width x height, at the slot's rectangle.
int32_t read_slot(Bytes *b, int32_t width, int32_t height, uint32_t max, uint16_t *plane)
{
    uint32_t length = read_be(b, 4);
    uint32_t start;
    // This moves the outer reader past the whole slot before its content is looked at, so the next
    // slot is found even when this one is refused.
    if (!take(b, length, &start))
        return pattern_truncated;
    // A second reader limited to this slot keeps its header and data from reaching into the
    // following slot.
    Bytes s = {b->data, start + length, start, false};
    read_be(&s, 4);  // pixel depth, as the 2-byte depth below
    int32_t top = (int32_t)read_be(&s, 4), left = (int32_t)read_be(&s, 4);
    int32_t bottom = (int32_t)read_be(&s, 4), right = (int32_t)read_be(&s, 4);
    int32_t depth = (int32_t)read_be(&s, 2);
    int32_t compression = (int32_t)read_be(&s, 1);
    if (s.short_read)
        return pattern_truncated;
    if (depth != 8 && depth != 16)
        return pattern_unsupported;
    // Every sample written below relies on this check: it keeps the rectangle inside the plane. A
    // stored value above the int32_t range turns negative and is refused here too.
    if (top < 0 || left < 0 || bottom > height || right > width || top >= bottom
        || left >= right)
        return pattern_damaged;
    int32_t rows = bottom - top, cols = right - left;
    int64_t row_bytes = (int64_t)cols * (depth / 8);
    // Zeroed memory matters because the result of unpacking is ignored: bytes that were never
    // decoded are then read as black.
    uint8_t *bytes = (uint8_t *)module_alloc_zeroed((uint64_t)rows, (uint64_t)row_bytes);
    if (!bytes)
        return pattern_no_memory;
    // Data that end early leave the rest of the plane as it is: black.
    unpack_rows(s.data + s.at, s.end - s.at, compression, rows, row_bytes, depth, bytes);
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t *row = bytes + (uint64_t)y * row_bytes;
        uint16_t *to = plane + (uint64_t)(top + y) * width + left;
        for (int32_t x = 0; x < cols; x++) {
            // Samples are brought to the document's range. 8 to 16 bits multiplies by 257, so 255
            // becomes exactly 65535; 16 to 8 bits divides with rounding, so 32768 becomes 128.
            uint32_t v = depth == 8 ? row[x] : ((uint32_t)row[2 * x] << 8 | row[2 * x + 1]);
            if (depth == 8 && max != 255)
                v *= 257;
            else if (depth == 16 && max == 255)
                v = (v * 255 + 32767) / 65535;
            to[x] = (uint16_t)v;
        }
    }
    module_free(bytes);
    return pattern_ok;
}

// The slots of the virtual memory array list: colour channels first, then a
// user mask (not used) and the transparency.
int32_t read_slots(Bytes *b, const PatternEntry *e, uint32_t max, uint16_t *planes[4],
                   uint16_t **alpha, int32_t colour_channels)
{
    // Fills the colour planes and the transparency from the slots it recognises. Planes stored
    // before an error stay with the caller, who must free them.
    read_be(b, 4);  // version
    uint32_t list_length = read_be(b, 4);
    if (b->short_read || list_length > b->end - b->at)
        return pattern_truncated;
    Bytes list = {b->data, b->at + list_length, b->at, false};
    skip(&list, 16);  // rectangle
    uint32_t counted = read_be(&list, 4);
    uint64_t plane_size = (uint64_t)e->width * (uint64_t)e->height;
    // Two limits end the loop: the fixed maximum and the list's own end, so a list that stops
    // before the extra slots is accepted.
    for (uint32_t slot = 0; slot < pattern_max_slots && list.end - list.at >= 4; slot++) {
        // An empty slot consists of this flag alone, but it still uses up a slot number; the
        // position in the list decides what a slot means.
        if (read_be(&list, 4) == 0)
            continue;
        uint16_t **target = nullptr;
        // With 24 counted slots in an RGB pattern, slots 0 to 2 are colour, slot 24 is the user
        // mask and slot 25 the transparency. The rest have no target.
        if (slot < counted && (int32_t)slot < colour_channels)
            target = &planes[slot];
        else if (slot == counted + 1)
            target = alpha;
        // Slots without a target are decoded as well, since read_slot is what moves the reader on;
        // their plane is freed below.
        uint16_t *plane = (uint16_t *)module_alloc_zeroed(plane_size, sizeof(uint16_t));
        if (!plane)
            return pattern_no_memory;
        int32_t result = read_slot(&list, e->width, e->height, max, plane);
        if (target && !*target && result == pattern_ok) {
            *target = plane;
        } else {
            module_free(plane);
            // A damaged or unsupported slot is passed over and leaves its target null;
            // pattern_decode then decides whether the plane was required. Truncation and lack of
            // memory end the list.
            if (result == pattern_no_memory || result == pattern_truncated)
                return result;
        }
    }
    return pattern_ok;
}

uint16_t luminance(uint32_t r, uint32_t g, uint32_t b)
{
    // The weights sum to 1000 and 500 rounds to nearest, so white stays at max and pure red 255
    // gives 76. The largest sum, about 65.5 million, fits 32 bits.
    return (uint16_t)((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// Brings the source planes to the document's mode into `out`.
int32_t convert_planes(int32_t from, int32_t to, const uint8_t *table, uint16_t *source[4],
                       uint64_t size, uint32_t max, Pattern *out)
{
    // A duotone document works with a single gray channel, so it is counted as gray.
    int32_t channels = mode_colour_channels(to == mode_duotone ? mode_gray : to);
    out->channels = channels;
    if (same_kind(from, to)) {
        for (int32_t c = 0; c < channels; c++) {
            // The planes change owner instead of being copied. Clearing the source pointer is
            // essential, as pattern_decode frees whatever is left in that array.
            out->planes[c] = source[c];
            source[c] = nullptr;
        }
        return pattern_ok;
    }
    for (int32_t c = 0; c < channels; c++) {
        out->planes[c] = (uint16_t *)module_alloc_zeroed(size, sizeof(uint16_t));
        // Planes allocated before the failure are already in out, where pattern_decode releases
        // them.
        if (!out->planes[c])
            return pattern_no_memory;
    }
    // For a deeper document read_slot multiplied 8-bit palette indices by 257. Dividing by the
    // same factor recovers them, as in 7 to 1799 and back to 7.
    uint32_t scale = max == 255 ? 1 : 257;
    for (uint64_t i = 0; i < size; i++) {
        uint32_t rgb[3];
        if (from == mode_indexed) {
            uint32_t index = source[0][i] / scale;
            for (int c = 0; c < 3; c++)
                rgb[c] = table[c * 256 + (index & 255)] * scale;
        } else if (from == mode_rgb) {
            for (int c = 0; c < 3; c++)
                rgb[c] = source[c][i];
        } else {
            rgb[0] = rgb[1] = rgb[2] = source[0][i];
        }
        if (channels == 1) {
            out->planes[0][i] = luminance(rgb[0], rgb[1], rgb[2]);
        } else {
            for (int c = 0; c < 3; c++)
                out->planes[c][i] = (uint16_t)rgb[c];
        }
    }
    return pattern_ok;
}

}  // namespace

// Checks the entry, finds its channel data by parsing the header again, reads the slots into
// source planes and converts those. On any failure out is left cleared, with nothing to release.
int32_t pattern_decode(const PatternSet *set, int32_t index, int32_t mode, int32_t depth,
                       Pattern *out)
{
    memset(out, 0, sizeof *out);
    if (index < 0 || index >= set->count)
        return pattern_not_found;
    const PatternEntry *e = &set->entries[index];
    if (e->width <= 0 || e->height <= 0)
        return pattern_damaged;
    // Limits the size before any plane is allocated; the product is formed in 64 bits.
    if ((uint64_t)e->width * (uint64_t)e->height > pattern_max_pixels)
        return pattern_too_large;
    if (!can_convert(e->mode, mode))
        return pattern_unsupported;
    uint32_t max = depth == 8 ? 255 : 65535;
    Bytes b = {set->data, e->at + e->length, e->at, false};
    PatternEntry header;
    // The entry doesn't record where its header ends, so the header is read a second time just to
    // move the reader there.
    read_header(&b, &header);
    uint32_t table_at = b.at;
    if (e->mode == mode_indexed)
        skip(&b, 768);
    if (b.short_read)
        return pattern_truncated;
    uint16_t *source[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t result =
        read_slots(&b, e, max, source, &out->alpha, source_channels(e->mode));
    // Every colour channel must have decoded; a missing transparency plane is accepted and later
    // drawn as opaque.
    for (int32_t c = 0; result == pattern_ok && c < source_channels(e->mode); c++)
        if (!source[c])
            result = pattern_damaged;
    out->width = e->width;
    out->height = e->height;
    out->max = max;
    if (result == pattern_ok)
        result = convert_planes(e->mode, mode, set->data + table_at, source,
                                (uint64_t)e->width * (uint64_t)e->height, max, out);
    // Frees the planes that conversion only read; those it handed over are null by now.
    for (uint16_t *plane : source)
        module_free(plane);
    // Also covers transparency already read and planes a failed conversion had allocated.
    if (result != pattern_ok)
        pattern_release(out);
    return result;
}

void pattern_release(Pattern *pattern)
{
    // The structure owns its planes and its transparency. Clearing it makes pattern_render_row
    // treat it as an empty pattern.
    for (uint16_t *plane : pattern->planes)
        module_free(plane);
    module_free(pattern->alpha);
    memset(pattern, 0, sizeof *pattern);
}

namespace {

// The tile's column or row for canvas position p: p less the origin, over
// the scale, wrapped into 0 .. size - 1.
int32_t tile_index(double p, double origin, double scale, int32_t size)
{
    // Flooring instead of truncating keeps the tiling even left of and above the origin: with
    // scale 1 and size 8, position -1 gives -1 - (-1 * 8) = 7, the tile's last sample.
    double u = det_floor((p - origin) / scale);
    double wrapped = u - det_floor(u / size) * size;
    int32_t i = (int32_t)wrapped;
    // Guards against floating-point rounding that could put the wrapped value just outside the
    // tile.
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

}  // namespace

void pattern_render_row(const Pattern *pattern, const PatternPlacement *placement, int32_t y,
                        int32_t x0, int32_t count, ColourRow *colour, uint16_t *alpha)
{
    // Keeps the division in tile_index away from zero; a negative or NaN scale fails the
    // comparison and also becomes 0.001.
    double scale = placement->scale > 0.001 ? placement->scale : 0.001;
    // A pattern without planes gives transparent black. Returning here also avoids dividing by a
    // tile size of zero. The channel count is read from the caller's row, which must have it set.
    if (!pattern->planes[0]) {
        for (int32_t i = 0; i < count; i++) {
            for (int32_t c = 0; c < colour->channels; c++)
                colour->c[c][i] = 0;
            alpha[i] = 0;
        }
        return;
    }
    // The row is the same for all pixels of the call, so it is worked out once; only the column
    // changes in the loop.
    int32_t row = tile_index(y, placement->origin_y, scale, pattern->height);
    uint64_t row_at = (uint64_t)row * pattern->width;
    for (int32_t i = 0; i < count; i++) {
        int32_t column = tile_index((double)x0 + i, placement->origin_x, scale, pattern->width);
        uint64_t at = row_at + column;
        // If the row has more channels than the pattern, the extra ones repeat plane 0, so a null
        // plane isn't read.
        for (int32_t c = 0; c < colour->channels && c < 4; c++)
            colour->c[c][i] = pattern->planes[c < pattern->channels ? c : 0][at];
        alpha[i] = pattern->alpha ? pattern->alpha[at] : (uint16_t)pattern->max;
    }
}
