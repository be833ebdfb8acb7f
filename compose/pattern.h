// The patterns of a document, as its global tagged blocks 'Patt', 'Pat2'
// and 'Pat3' hold them, and their tiling over the canvas for pattern fills.
//
// A block is a run of patterns, each padded to 4 bytes:
//   4  length of the rest of the pattern
//   4  version (1)
//   4  image mode (psd/format.h)
//   2+2 height, width
//   Unicode name (4-byte count of UTF-16 units, then the units)
//   Pascal-string ID (a length byte, then ASCII)
//   768 bytes of colour table, for indexed patterns only
//   the virtual memory array list: 4 version (3), 4 length, rectangle
//   (top, left, bottom, right), 4 channel count, then per channel slot
//   4 "written" (0: the slot is empty and nothing more follows), 4 length,
//   4 pixel depth, rectangle, 2 depth, 1 compression (0 raw, 1 RLE with
//   2-byte row counts, 2 ZIP, 3 ZIP with prediction), data. After the
//   counted slots come two more: a user mask and the pattern's transparency.
#pragma once
#include <cstdint>

#include "compose/pixels.h"

enum {
    pattern_max_count = 1024,           // patterns indexed from one block; more are ignored
    pattern_id_capacity = 256,          // a Pascal string and its terminating zero
    pattern_max_pixels = 32 << 20,      // a pattern larger than this isn't decoded
    pattern_max_slots = 64,             // channel slots looked at in one pattern
};

// Where a pattern's record lies in the block's bytes, and what its header says.
struct PatternEntry {
    uint32_t at;            // the version field
    uint32_t length;        // to the record's end
    int32_t mode;
    int32_t width, height;
    char id[pattern_id_capacity];
};

struct PatternSet {
    const uint8_t *data;    // the block's bytes; they must outlive the set
    uint32_t length;
    int32_t count;
    PatternEntry *entries;  // count entries
};

enum PatternResult : int32_t {
    pattern_ok = 0,
    pattern_truncated = -1,     // a record runs past the block (readable ones before it stay)
    pattern_not_found = -2,
    pattern_too_large = -3,     // beyond pattern_max_pixels
    pattern_unsupported = -4,   // a mode or depth that can't be brought to the document's
    pattern_damaged = -5,       // channel data that don't decode
    pattern_no_memory = -6,
};

// Indexes the patterns of one block's data. A record that doesn't fit ends
// the index with pattern_truncated; the records before it are kept and the
// set must be released all the same.
int32_t patterns_read(const uint8_t *data, uint32_t length, PatternSet *out);
void patterns_release(PatternSet *set);
// The entry whose ID is `id`; -1 when none.
int32_t pattern_find(const PatternSet *set, const char *id);

// A decoded pattern in the document's mode and depth: `channels` planes of
// width x height samples 0 .. max, and a transparency plane or null.
struct Pattern {
    int32_t width, height;
    int32_t channels;
    uint32_t max;
    uint16_t *planes[4];
    uint16_t *alpha;
};

// Decodes entry `index` of the set into `out` for a document of `mode` and
// `depth` (8 or 16; 32-bit documents take 16-bit samples). Gray and indexed
// patterns come over to RGB, RGB to gray by luminance; other differences of
// mode answer pattern_unsupported. Channel data that end early leave the
// rest of their plane black (tolerated: the pattern is drawn as far as it goes).
int32_t pattern_decode(const PatternSet *set, int32_t index, int32_t mode, int32_t depth,
                       Pattern *out);
void pattern_release(Pattern *pattern);

// How a pattern is laid over the canvas: the tile whose top-left corner is at
// canvas (origin_x, origin_y) repeats in both directions, drawn at `scale`
// (1 is 100%) by the nearest sample.
struct PatternPlacement {
    double origin_x, origin_y;
    double scale;
};

// Canvas row y, pixels x0 .. x0 + count - 1, of the tiled pattern: colour
// into `colour` (its channels and max taken from the pattern), transparency
// into `alpha` (max where the pattern has none).
void pattern_render_row(const Pattern *pattern, const PatternPlacement *placement, int32_t y,
                        int32_t x0, int32_t count, ColourRow *colour, uint16_t *alpha);
