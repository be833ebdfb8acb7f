// The layer and mask information: one LayerRecord per layer, read with a
// plausibility test on every count and a re-synchronisation at each record's
// declared end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/module_memory.h"
#include "psd/document.h"
#include "psd/stream.h"
#include "psd/tagged_blocks.h"
#include "report/diag.h"

int32_t channel_index(const LayerRecord *layer, int32_t id)
{
    if (!layer->channel_index_store || id < -2 || id >= (int32_t)layer->channel_count)
        return -1;
    return layer->channel_index_store[id + 2];
}

const char *layer_name(const LayerRecord *layer)
{
    return layer->name ? layer->name : "";
}

static void release_record(LayerRecord *layer)
{
    module_free(layer->channel_lengths);
    module_free(layer->channel_ids);
    module_free(layer->channel_index_store);
    module_free(layer->name);
    module_free(layer->blocks);
    module_free(layer->unicode_name);
    memset(layer, 0, sizeof *layer);
}

void release_layers(DocumentHeader *header)
{
    if (header->layers) {
        for (int32_t i = 0; i < header->layer_count; i++)
            release_record(&header->layers[i]);
        module_free(header->layers);
    }
    header->layers = nullptr;
    header->layer_count = 0;
    module_free(header->global_blocks);
    header->global_blocks = nullptr;
    header->global_block_count = 0;
    release_image_resources(&header->resources);
}

const TaggedBlock *find_layer_block_of(const LayerRecord *layer, const char key[4])
{
    for (int32_t k = 0; k < layer->block_count; k++)
        if (tagged_block_is(&layer->blocks[k], key))
            return &layer->blocks[k];
    return nullptr;
}

static int length_field_width(const DocumentHeader *header)
{
    return header->version == 1 ? 4 : 8;
}

// A record with impossible bounds or too many channels: step over its channel
// entries, blend block and extra data without reading them.
static void skip_layer_record(Stream *stream, const DocumentHeader *header, LayerRecord *layer)
{
    diag_printf("### something's not right about that, trying to skip layer.\n");
    int64_t entries = (int64_t)layer->channel_count * (2 + length_field_width(header));
    stream_seek(stream, entries + 12, stream_from_current);
    skip_section(stream);
    layer->state = layer_skipped;
}

static bool alloc_channel_lists(LayerRecord *layer)
{
    uint32_t n = layer->channel_count;
    layer->channel_lengths = (int64_t *)alloc_or_report((uint64_t)n * sizeof(int64_t));
    layer->channel_ids = layer->channel_lengths
        ? (int32_t *)alloc_or_report((uint64_t)n * sizeof(int32_t)) : nullptr;
    layer->channel_index_store = layer->channel_ids
        ? (int32_t *)alloc_or_report((uint64_t)(n + 2) * sizeof(int32_t)) : nullptr;
    if (!layer->channel_index_store)
        return false;
    for (uint32_t k = 0; k < n + 2; k++)
        layer->channel_index_store[k] = -1;
    return true;
}

static void read_channel_entries(Stream *stream, const DocumentHeader *header, LayerRecord *layer)
{
    int32_t count = layer->channel_count;
    for (int32_t j = 0; j < count; j++) {
        int32_t id = read_s16(stream);    // -65537 at the end of the file
        layer->channel_ids[j] = id;
        layer->channel_lengths[j] = read_length(stream, header->version);
        if (id >= -2 && id < count)
            layer->channel_index_store[id + 2] = j;
        else
            diag_warning("unexpected channel id %d", (int)id);
    }
}

// The blend mode block: how the layer is composed over what lies below.
static void read_blend_info(Stream *stream, LayerRecord *layer)
{
    char signature[4];
    stream_read(signature, 1, 4, stream);     // normally "8BIM"
    memset(layer->blend_key, 0, sizeof layer->blend_key);
    stream_read(layer->blend_key, 1, 4, stream);
    layer->opacity = (uint8_t)stream_getc(stream);
    layer->clipping = (uint8_t)stream_getc(stream);
    layer->flags = (uint8_t)stream_getc(stream);
    stream_getc(stream);                      // filler
}

static uint8_t byte_or(int value, uint8_t otherwise)
{
    return value < 0 ? otherwise : (uint8_t)value;
}

// A mask's rectangle, then (for the real user mask) nothing more; the
// default colour and flags come before it for the first mask, after it
// for the real one.
static void read_mask_rect(Stream *stream, MaskInfo *mask)
{
    mask->top = (int32_t)read_u32(stream);
    mask->left = (int32_t)read_u32(stream);
    mask->bottom = (int32_t)read_u32(stream);
    mask->right = (int32_t)read_u32(stream);
    mask->rows = bounds_span(mask->top, mask->bottom);
    mask->cols = bounds_span(mask->left, mask->right);
    mask->present = true;
}

// What follows the first mask's flags within the mask data's `left` bytes:
// its density and feather when the flags say so, then the real user mask
// of a layer that has a vector mask too.
static void read_mask_extras(Stream *stream, LayerRecord *layer, int64_t left)
{
    MaskParameters *p = &layer->mask_parameters;
    if (layer->mask.flags & mask_has_parameters && left >= 1) {
        int kinds = stream_getc(stream);
        left--;
        // Bits 0 and 2: a density byte; bits 1 and 3: a feather as a double.
        for (int bit = 0; bit < 4 && kinds > 0; bit++) {
            if (!(kinds & (1 << bit)))
                continue;
            bool density = bit % 2 == 0;
            if (left < (density ? 1 : 8))
                return;
            if (density) {
                uint8_t value = byte_or(stream_getc(stream), 255);
                (bit == 0 ? p->user_density : p->vector_density) = value;
                left -= 1;
            } else {
                uint64_t bits = read_u64(stream);
                double feather;
                memcpy(&feather, &bits, sizeof feather);
                int32_t fixed = feather > 0 && feather < 30000 ? (int32_t)(feather * 65536) : 0;
                (bit == 1 ? p->user_feather : p->vector_feather) = fixed;
                left -= 8;
            }
        }
    }
    if (left < 18)
        return;
    MaskInfo *real = &layer->real_mask;
    real->flags = byte_or(stream_getc(stream), 0);
    real->default_colour = byte_or(stream_getc(stream), 0);
    read_mask_rect(stream, real);
}

static void read_mask_info(Stream *stream, LayerRecord *layer)
{
    int32_t length = (int32_t)read_u32(stream);
    layer->mask_parameters.user_density = layer->mask_parameters.vector_density = 255;
    if (length == 0)
        return;
    MaskInfo *mask = &layer->mask;
    read_mask_rect(stream, mask);
    mask->default_colour = byte_or(stream_getc(stream), 0);
    mask->flags = byte_or(stream_getc(stream), 0);
    int64_t after_flags = stream_tell(stream);
    read_mask_extras(stream, layer, (int64_t)length - 18);
    // Below 18 this moves back; the seek to the record's end repairs it.
    stream_seek(stream, after_flags, stream_from_start);
    stream_seek(stream, (int64_t)length - 18, stream_from_current);
}

// "Blend if" ranges: 8 bytes for the gray composite, then 8 for each channel.
static void read_blending_ranges(Stream *stream, LayerRecord *layer)
{
    int32_t length = (int32_t)read_u32(stream);
    int64_t start = stream_tell(stream);
    int32_t count = length > 0 ? length / 8 : 0;
    if (count > blend_range_channels)
        count = blend_range_channels;
    for (int32_t c = 0; c < count; c++) {
        BlendRange *range = &layer->blend_ranges[c];
        stream_read(range->source, 1, 4, stream);
        stream_read(range->destination, 1, 4, stream);
    }
    layer->blend_range_count = count;
    stream_seek(stream, start, stream_from_start);
    if (length != 0)
        stream_seek(stream, length, stream_from_current);
}

// Pascal string padded so that length byte, characters and padding take a
// multiple of 4 bytes.
static void read_layer_name(Stream *stream, LayerRecord *layer)
{
    int n = stream_getc(stream);
    if (n < 0)
        return;                         // the end of the file: no name
    uint32_t size = ((uint32_t)n + 1 + 3) & ~3u;
    char *name = (char *)alloc_or_report(size);
    if (!name)
        return;
    memset(name, 0, size);
    if (size > 1)
        stream_read(name, 1, (int32_t)size - 1, stream);
    name[n] = 0;
    layer->name = name;
    if (n == 0)
        return;
    printf("    name: \"%s\"\n", name);
    if (name[0] == '.')
        name[0] = '_';
}

// A layer keeps at most this many of its blocks; a record that claims
// more is damaged, and the first ones serve.
enum { most_layer_blocks = 256 };

// The layer's blocks after its name, up to the record's declared end.
static void read_layer_blocks(Stream *stream, const DocumentHeader *header, LayerRecord *layer,
                              int64_t end)
{
    TaggedBlockWalk walk = {header->version, stream_tell(stream), end, 1, false, 0};
    TaggedBlock found[most_layer_blocks];
    int32_t count = 0;
    while (count < most_layer_blocks && next_tagged_block(stream, &walk, &found[count]))
        count++;
    if (count == 0)
        return;
    layer->blocks = (TaggedBlock *)alloc_or_report((uint64_t)count * sizeof(TaggedBlock));
    if (!layer->blocks)
        return;
    memcpy(layer->blocks, found, (size_t)count * sizeof(TaggedBlock));
    layer->block_count = count;
}

// The section divider: its type, then (from a length of 12) the signature
// and the folder's own blend mode.
static void read_section_divider(Stream *stream, LayerRecord *layer, const TaggedBlock *block)
{
    stream_seek(stream, block->data_at, stream_from_start);
    int32_t type = block->length >= 4 ? (int32_t)read_u32(stream) : section_none;
    layer->section = type >= section_layer && type <= section_folder_end ? type : section_layer;
    if (block->length >= 12) {
        char signature[4];
        stream_read(signature, 1, 4, stream);
        layer->section_has_blend_key = stream_read(layer->section_blend_key, 1, 4, stream) == 4;
    }
}

static int stream_byte_at(Stream *stream, const TaggedBlock *block)
{
    if (block->length < 1)
        return -1;
    stream_seek(stream, block->data_at, stream_from_start);
    return stream_getc(stream);
}

// 'luni': a 4-byte count of UTF-16 units, then the units; kept as UTF-8.
static void read_unicode_name(Stream *stream, LayerRecord *layer, const TaggedBlock *block)
{
    if (block->length < 4)
        return;
    stream_seek(stream, block->data_at, stream_from_start);
    uint32_t units = read_u32(stream);
    if (units > (uint64_t)(block->length - 4) / 2)
        units = (uint32_t)((block->length - 4) / 2);
    if (units > 255)
        units = 255;
    char *name = (char *)alloc_or_report((uint64_t)units * 3 + 1);
    if (!name)
        return;
    size_t used = 0;
    for (uint32_t k = 0; k < units; k++) {
        uint32_t c = (uint32_t)read_u16(stream);
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;         // a surrogate half on its own: the replacement character
        if (c == 0)
            break;
        if (c < 0x80) {
            name[used++] = (char)c;
        } else if (c < 0x800) {
            name[used++] = (char)(0xC0 | c >> 6);
            name[used++] = (char)(0x80 | (c & 0x3F));
        } else {
            name[used++] = (char)(0xE0 | c >> 12);
            name[used++] = (char)(0x80 | ((c >> 6) & 0x3F));
            name[used++] = (char)(0x80 | (c & 0x3F));
        }
    }
    name[used] = 0;
    layer->unicode_name = name;
}

// 'brst': the channels, 4 bytes each, that the layer leaves alone.
static void read_channel_restrictions(Stream *stream, LayerRecord *layer, const TaggedBlock *block)
{
    stream_seek(stream, block->data_at, stream_from_start);
    for (int64_t k = 0; k + 4 <= block->length && k < 4 * 32; k += 4) {
        uint32_t channel = read_u32(stream);
        if (channel < 32)
            layer->channel_restrictions |= 1u << channel;
    }
}

// What the blocks that steer the compositing say; without them, the
// defaults Photoshop assumes.
static void read_compose_settings(Stream *stream, LayerRecord *layer)
{
    layer->section = section_none;
    layer->fill_opacity = 255;
    layer->clip_as_group = true;
    for (int32_t k = 0; k < layer->block_count; k++) {
        const TaggedBlock *block = &layer->blocks[k];
        int byte = 0;
        if (tagged_block_is(block, "lsct"))
            read_section_divider(stream, layer, block);
        else if (tagged_block_is(block, "iOpa") && (byte = stream_byte_at(stream, block)) >= 0)
            layer->fill_opacity = (uint8_t)byte;
        else if (tagged_block_is(block, "clbl") && (byte = stream_byte_at(stream, block)) >= 0)
            layer->clip_as_group = byte != 0;
        else if (tagged_block_is(block, "infx") && (byte = stream_byte_at(stream, block)) >= 0)
            layer->interior_as_group = byte != 0;
        else if (tagged_block_is(block, "knko") && (byte = stream_byte_at(stream, block)) >= 0)
            layer->knockout = (uint8_t)byte;
        else if (tagged_block_is(block, "luni") && !layer->unicode_name)
            read_unicode_name(stream, layer, block);
        else if (tagged_block_is(block, "brst"))
            read_channel_restrictions(stream, layer, block);
    }
}

// Reads one record; false when memory for its lists could not be had.
static bool read_layer_record(Stream *stream, const DocumentHeader *header, int32_t i,
                              LayerRecord *layer)
{
    layer->top = (int32_t)read_u32(stream);
    layer->left = (int32_t)read_u32(stream);
    layer->bottom = (int32_t)read_u32(stream);
    layer->right = (int32_t)read_u32(stream);
    layer->channel_count = (uint16_t)read_u16(stream);
    printf("  layer %d: (%4ld,%4ld,%4ld,%4ld), %d channels (%4ld rows x %4ld cols)\n", (int)i,
           (long)layer->top, (long)layer->left, (long)layer->bottom, (long)layer->right,
           (int)(int16_t)layer->channel_count, (long)bounds_span(layer->top, layer->bottom),
           (long)bounds_span(layer->left, layer->right));
    if (layer->bottom < layer->top || layer->right < layer->left
        || layer->channel_count > max_channels) {
        skip_layer_record(stream, header, layer);
        return true;
    }
    if (!alloc_channel_lists(layer))
        return false;
    read_channel_entries(stream, header, layer);
    read_blend_info(stream, layer);
    int64_t extra_length = (int32_t)read_u32(stream);
    int64_t extra_start = stream_tell(stream);
    read_mask_info(stream, layer);
    read_blending_ranges(stream, layer);
    read_layer_name(stream, layer);
    read_layer_blocks(stream, header, layer, extra_start + extra_length);
    read_compose_settings(stream, layer);
    // Whatever the parts above consumed, the next record starts at the
    // declared end of this one.
    stream_seek(stream, extra_start + extra_length, stream_from_start);
    layer->state = layer_read;
    return true;
}

static void read_layer_records(Stream *stream, DocumentHeader *header, int32_t count)
{
    LayerRecord *layers = (LayerRecord *)alloc_or_report((uint64_t)count * sizeof(LayerRecord));
    if (!layers)
        return;                         // treated as a document without layers
    memset(layers, 0, (size_t)count * sizeof(LayerRecord));
    header->layers = layers;
    header->layer_count = count;
    for (int32_t i = 0; i < count; i++) {
        // Records after the end of the file stay zero and not read.
        if (stream_at_end(stream)) {
            diag_printf("### end of file in the layer records, giving up on the rest.\n");
            return;
        }
        if (!read_layer_record(stream, header, i, &layers[i])) {
            release_layers(header);     // treated as a document without layers
            return;
        }
    }
}

// The layer count, the records and their channel data, as a layer info holds
// them after its length field.
static void read_layer_info(Stream *stream, DocumentHeader *header, int32_t count,
                            int64_t layer_info_length)
{
    if (count < 0) {
        header->merged_alpha = 1;
        count = -count;
    }
    printf("\n%d layers:\n", (int)count);
    if ((6 * (int64_t)header->channels + 18) * count > layer_info_length) {
        diag_printf("### unlikely number of layers, giving up.\n");
        return;
    }
    read_layer_records(stream, header, count);
}

// A layer info that holds no layers: those of a 16- or 32-bit document are
// then in a tagged block after it, whose data are a layer info without its
// length field.
static bool read_layers_of_block(Stream *stream, DocumentHeader *header, int64_t layer_info_end)
{
    int64_t section_end = position_after(header->layer_mask_pos, header->layer_mask_len);
    TaggedBlock block;
    int64_t back = stream_tell(stream);
    if (!find_layer_block(stream, header->version, layer_info_end, section_end, &block)) {
        stream_seek(stream, back, stream_from_start);
        return false;
    }
    stream_seek(stream, block.data_at, stream_from_start);
    int32_t count = read_s16(stream);
    read_layer_info(stream, header, count, block.length);
    return true;
}

// The section's blocks after the layer info, kept for what the layers
// refer to (patterns, for one). Silent: the walk for the layers' block
// reports what is wrong with them. The stream is left where it was.
enum { most_section_blocks = 1024 };

static void keep_section_blocks(Stream *stream, DocumentHeader *header, int64_t layer_info_end)
{
    int64_t back = stream_tell(stream);
    int64_t section_end = position_after(header->layer_mask_pos, header->layer_mask_len);
    TaggedBlockWalk walk = section_block_walk(stream, header->version, layer_info_end, section_end);
    walk.report_overrun = false;
    TaggedBlock block;
    int32_t count = 0;
    while (count < most_section_blocks && next_tagged_block(stream, &walk, &block))
        count++;
    if (count > 0)
        header->global_blocks = (TaggedBlock *)alloc_or_report((uint64_t)count * sizeof(TaggedBlock));
    if (header->global_blocks) {
        walk = section_block_walk(stream, header->version, layer_info_end, section_end);
        walk.report_overrun = false;
        while (header->global_block_count < count
               && next_tagged_block(stream, &walk, &header->global_blocks[header->global_block_count]))
            header->global_block_count++;
    }
    stream_seek(stream, back, stream_from_start);
}

void read_layer_and_mask_info(Stream *stream, DocumentHeader *header)
{
    header->layer_count = 0;
    header->merged_alpha = 0;
    header->layer_mask_len = read_length(stream, header->version);
    header->layer_mask_pos = stream_tell(stream);
    if (header->layer_mask_len == 0)
        return;
    int64_t layer_info_length = read_length(stream, header->version);
    int64_t layer_info_end = position_after(stream_tell(stream), layer_info_length);
    if (layer_info_length == 0) {
        read_layers_of_block(stream, header, layer_info_end);
        keep_section_blocks(stream, header, layer_info_end);
        return;
    }
    int32_t count = read_s16(stream);
    if (count != 0 || !read_layers_of_block(stream, header, layer_info_end))
        read_layer_info(stream, header, count, layer_info_length);
    keep_section_blocks(stream, header, layer_info_end);
}
