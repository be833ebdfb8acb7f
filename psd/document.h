// What the parser knows of a document: the header, the section positions and
// the layer records.
#pragma once
#include <cstdint>

#include "psd/format.h"
#include "psd/stream.h"

enum { layer_name_capacity = 256 };

struct MaskInfo {
    int32_t top, left, bottom, right;
    int32_t rows, cols;
};

// How much of a layer record the parse could read.
enum LayerState : int32_t {
    layer_not_read = 0,     // the file ended before the record
    layer_read = 1,
    layer_skipped = 2,      // impossible bounds or channel count: bounds and count only
};

struct LayerRecord {
    int32_t top, left, bottom, right;
    uint16_t channel_count;
    int64_t *channel_lengths;   // channel_count entries
    int32_t *channel_ids;       // channel_count entries
    int32_t *channel_index_store; // channel_count + 2 entries, for ids -2 ..
    MaskInfo mask;
    char *name;                 // null when the record has no name
    LayerState state;
};

// high - low for bounds such as bottom - top, wrapping as 32-bit arithmetic
// does, so that damaged bounds give the same numbers on every platform.
inline int32_t bounds_span(int32_t low, int32_t high)
{
    return (int32_t)((uint32_t)high - (uint32_t)low);
}

// Entry index of a channel id, -1 when none; ids outside -2 .. channel_count - 1 have none.
int32_t channel_index(const LayerRecord *layer, int32_t id);
const char *layer_name(const LayerRecord *layer);

struct DocumentHeader {
    char signature[4];
    int16_t version;
    int16_t channels;
    int32_t rows;
    int32_t cols;
    int16_t depth;
    int16_t mode;
    int64_t color_mode_data_pos;
    int32_t layer_count;
    int32_t merged_alpha;
    LayerRecord *layers;
    int64_t layer_mask_pos;
    int64_t layer_mask_len;
};

// Reads the header and walks the sections; 1 on success, 0 after a message.
int parse_document(Stream *stream, const char *file_name, DocumentHeader *header);
void skip_section(Stream *stream);
void read_layer_and_mask_info(Stream *stream, DocumentHeader *header);
void walk_image_resources(Stream *stream);
// Releases the layer records of the previous parse.
void release_layers(DocumentHeader *header);
