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

static void skip_blend_info(Stream *stream)
{
    char block[4];
    stream_read(block, 1, 4, stream);     // signature, normally "8BIM"
    stream_read(block, 1, 4, stream);     // blend mode key
    for (int k = 0; k < 4; k++)         // opacity, clipping, flags, filler
        stream_getc(stream);
}

static void read_mask_info(Stream *stream, LayerRecord *layer)
{
    int32_t length = (int32_t)read_u32(stream);
    if (length == 0)
        return;
    MaskInfo *mask = &layer->mask;
    mask->top = (int32_t)read_u32(stream);
    mask->left = (int32_t)read_u32(stream);
    mask->bottom = (int32_t)read_u32(stream);
    mask->right = (int32_t)read_u32(stream);
    stream_getc(stream);                  // default colour
    stream_getc(stream);                  // flags
    // Below 18 this moves back; the seek to the record's end repairs it.
    stream_seek(stream, (int64_t)length - 18, stream_from_current);
    mask->rows = bounds_span(mask->top, mask->bottom);
    mask->cols = bounds_span(mask->left, mask->right);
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
    skip_blend_info(stream);
    int64_t extra_length = (int32_t)read_u32(stream);
    int64_t extra_start = stream_tell(stream);
    read_mask_info(stream, layer);
    skip_section(stream);                 // blending ranges
    read_layer_name(stream, layer);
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
        return;
    }
    int32_t count = read_s16(stream);
    if (count == 0 && read_layers_of_block(stream, header, layer_info_end))
        return;
    read_layer_info(stream, header, count, layer_info_length);
}
