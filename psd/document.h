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
    bool present;               // the record stores this mask
    uint8_t default_colour;     // 0 or 255: the mask's value outside its rectangle
    uint8_t flags;              // mask_* below
};

// Bits of a mask's flags.
enum {
    mask_relative = 0x01,       // its position is relative to the layer (obsolete)
    mask_disabled = 0x02,
    mask_inverted = 0x04,       // inverted when blending (obsolete)
    mask_from_vector = 0x08,    // the pixels were rendered from other data: the vector mask
    mask_has_parameters = 0x10, // density and feather follow
};

// The density (0..255) and feather (in 1/65536 pixels) a mask is applied with.
struct MaskParameters {
    uint8_t user_density, vector_density;
    int32_t user_feather, vector_feather;
};

// "Blend if": for the gray composite and each colour channel, the source
// (this layer) and destination (what lies below) ranges: black low, black
// high, white low, white high, 0..255 each.
enum { blend_range_channels = 5 };
struct BlendRange {
    uint8_t source[4];
    uint8_t destination[4];
};

// Bits of a layer record's flags.
enum {
    layer_flag_transparency_protected = 0x01,
    layer_flag_hidden = 0x02,
    layer_flag_pixels_irrelevant = 0x08,  // with 0x10: the pixels don't show its look
    layer_flag_bit4_useful = 0x10,
};

// The section divider of a layer record (its 'lsct' block).
enum {
    section_none = -1,          // no divider block: a plain layer
    section_layer = 0,
    section_open_folder = 1,
    section_closed_folder = 2,
    section_folder_end = 3,     // the hidden record that ends a folder
};

// How much of a layer record the parse could read.
enum LayerState : int32_t {
    layer_not_read = 0,     // the file ended before the record
    layer_read = 1,
    layer_skipped = 2,      // impossible bounds or channel count: bounds and count only
};

struct TaggedBlock;

struct LayerRecord {
    int32_t top, left, bottom, right;
    uint16_t channel_count;
    int64_t *channel_lengths;   // channel_count entries
    int32_t *channel_ids;       // channel_count entries
    int32_t *channel_index_store; // channel_count + 2 entries, for ids -2 ..
    MaskInfo mask;
    char *name;                 // null when the record has no name
    LayerState state;

    // How the layer is composed; as stored, for records read in full.
    char blend_key[4];
    uint8_t opacity;
    uint8_t clipping;           // 1: clipped to the layer below
    uint8_t flags;              // layer_flag_*
    MaskInfo real_mask;         // the user's mask, when a vector mask took the first one
    MaskParameters mask_parameters;
    int32_t blend_range_count;  // of the ranges stored, at most blend_range_channels
    BlendRange blend_ranges[blend_range_channels];

    // The layer's own tagged blocks, after its name.
    TaggedBlock *blocks;
    int32_t block_count;
    // What some of them say.
    int32_t section;            // section_* from 'lsct'
    char section_blend_key[4];  // a folder's own blend mode, where 'lsct' gives one
    bool section_has_blend_key;
    uint8_t fill_opacity;       // 'iOpa'; 255 without it
    bool clip_as_group;         // 'clbl': blend clipped layers as a group (the default)
    bool interior_as_group;     // 'infx': blend interior effects as a group
    uint8_t knockout;           // 'knko'
    uint32_t channel_restrictions; // 'brst': bit c set when channel c is left alone
    char *unicode_name;         // 'luni' as UTF-8; null without it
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

// One block of the image resource section, as the walk found it.
struct ImageResource {
    char signature[4];
    int32_t id;
    char name[256];
    int64_t data_at;            // the file position of its data
    int64_t length;             // of its data, as stored
    bool damaged;               // its data run past the section's end or the file's
};

struct ImageResources {
    ImageResource *list;
    int32_t count;
    int32_t capacity;
};

// Whether the merged image holds the writer's composite, from the Version
// Info resource: the "has real merged data" byte.
enum { merged_unknown = -1, merged_not_real = 0, merged_real = 1 };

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
    ImageResources resources;
    int32_t merged_is_real;     // merged_unknown, merged_not_real or merged_real
    // The tagged blocks of the layer and mask section after the layer info:
    // the patterns of pattern fills among them.
    TaggedBlock *global_blocks;
    int32_t global_block_count;
};

// Reads the header and walks the sections; 1 on success, 0 after a message.
int parse_document(Stream *stream, const char *file_name, DocumentHeader *header);
void skip_section(Stream *stream);
void read_layer_and_mask_info(Stream *stream, DocumentHeader *header);
// Reports the resource blocks; where `found` is given, keeps where each lies.
void walk_image_resources(Stream *stream, ImageResources *found = nullptr);
void release_image_resources(ImageResources *resources);
// The first resource with this id; null when none.
const ImageResource *find_image_resource(const DocumentHeader *header, int32_t id);
// Releases the layer records of the previous parse, its resources and blocks.
void release_layers(DocumentHeader *header);
// A layer's block of this key; null when it has none.
const TaggedBlock *find_layer_block_of(const LayerRecord *layer, const char key[4]);
