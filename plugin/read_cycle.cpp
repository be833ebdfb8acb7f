// The read cycle: read start finds the picture and delivers plane 0, each
// read continue the next plane, read finish releases the read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/plugin.h"
#include "platform/module_memory.h"
#include "psd/stream.h"
#include "report/diag.h"

enum { largest_host_side = 32767 };
// The largest side PSB has: a document that claims more is damaged, and its
// claim, made in a few bytes, would have the read deliver terabytes of zeros.
enum { largest_psb_side = 300000 };

void copy_pascal_name(char *destination, const uint8_t *pascal)
{
    uint8_t length = pascal[0];
    memcpy(destination, pascal + 1, length);
    destination[length] = 0;
}

// The read-ahead buffer comes out of the budget the host gave at prepare.
static int32_t stream_buffer_for(int32_t max_data)
{
    int32_t size = max_data / 8;
    if (size > stream_buffer_size)
        size = stream_buffer_size;
    return size < 4096 ? 4096 : size;
}

static void release_read_buffers(ReadContext *ctx)
{
    release_prefetch(ctx);
    for (ChannelRows &rows : ctx->channel_rows)
        end_channel_rows(&rows);
    memset(ctx->channel_rows, 0, sizeof ctx->channel_rows);
    stream_close(&ctx->stream);
    module_free(ctx->plane_buffer);
    module_free(ctx->rle_scratch);
    if (ctx->row_tables)
        for (int32_t k = 0; k < ctx->channel_count; k++)
            module_free(ctx->row_tables[k]);
    module_free(ctx->row_tables);
    module_free(ctx->row_table_rows);
    module_free(ctx->band_flags);
    ctx->plane_buffer = nullptr;
    ctx->rle_scratch = nullptr;
    ctx->band_flags = nullptr;
    ctx->row_tables = nullptr;
    ctx->row_table_rows = nullptr;
}

bool fits_16_bits(int32_t rows, int32_t cols)
{
    return rows >= 0 && rows <= largest_host_side && cols >= 0 && cols <= largest_host_side;
}

// The host's imageSize is 16-bit: larger pictures can be described only to a
// host that takes 32-bit coordinates, and rows must be whole in one rowBytes.
bool fits_host(const ReadContext *ctx, const FormatRecord *record, int32_t rows, int32_t cols)
{
    if (fits_16_bits(rows, cols))
        return true;
    // PSD's own limit is below 16 bits: only PSB goes beyond.
    bool wide = record->HostSupports32BitCoordinates != 0 && ctx->document.version == 2 && rows >= 0
        && cols >= 0 && rows <= largest_psb_side && cols <= largest_psb_side;
    if (wide)
        return true;
    diag_printf("### picture of %ld rows x %ld cols is too large for the host, giving up.\n",
                (long)rows, (long)cols);
    return false;
}

// Channel data are found by walking every layer before the chosen one, so
// each of them must have been read in full.
static bool layers_locatable(const ReadContext *ctx, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (ctx->document.layers[i].state != layer_read) {
            diag_printf("### can't locate the channel data of layer %d (a layer record up to it "
                        "was skipped or not read), giving up.\n", (int)(n - 1));
            return false;
        }
    return true;
}

static int32_t transparency_plane_for(int16_t mode)
{
    return mode_colour_channels(mode);
}

// Which channel supplies each plane. The layer mask gets no plane; ids no
// plane can hold get none either, but still count in planes.
static int16_t map_layer_planes(ReadContext *ctx, const LayerRecord *layer, int16_t mode)
{
    int16_t planes = (int16_t)layer->channel_count;
    for (int32_t k = 0; k < layer->channel_count; k++) {
        int32_t id = layer->channel_ids[k];
        int32_t plane = id;
        if (id == -2) {
            planes--;
            continue;
        }
        if (id == -1)
            plane = transparency_plane_for(mode);
        if (plane >= 0 && plane < max_channels)
            ctx->plane_map[plane] = k;
    }
    return planes;
}

// The picture's size: in the 16-bit fields where it fits, and in the 32-bit
// ones for a host that takes them.
void describe_size(ReadContext *ctx, FormatRecord *record, int32_t rows, int32_t cols)
{
    ctx->rows = rows;
    ctx->cols = cols;
    if (fits_16_bits(rows, cols)) {
        record->imageSize.h = (int16_t)cols;
        record->imageSize.v = (int16_t)rows;
    }
    if (record->HostSupports32BitCoordinates) {
        record->PluginUsing32BitCoordinates = 1;
        record->imageSize32.v = rows;
        record->imageSize32.h = cols;
    }
}

static int16_t describe_merged(ReadContext *ctx, FormatRecord *record)
{
    stream_seek(&ctx->stream,
                position_after(ctx->document.layer_mask_pos, ctx->document.layer_mask_len), stream_from_start);
    ctx->chosen_layer = nullptr;
    printf("--------- read_start(): Merged data\n");
    if (!fits_host(ctx, record, ctx->document.rows, ctx->document.cols))
        return formatCannotRead;
    describe_size(ctx, record, ctx->document.rows, ctx->document.cols);
    ctx->channel_count = ctx->document.channels;
    record->planes = ctx->document.channels;
    return noErr;
}

static int16_t describe_layer(ReadContext *ctx, FormatRecord *record, int32_t n)
{
    const LayerRecord *layer = &ctx->document.layers[n - 1];
    ctx->chosen_layer = layer;
    printf("--------- read_start(): Layer[%d] '%s'\n", (int)(n - 1), layer_name(layer));
    if (!layers_locatable(ctx, n))
        return formatCannotRead;
    int32_t rows = bounds_span(layer->top, layer->bottom);
    int32_t cols = bounds_span(layer->left, layer->right);
    if (!fits_host(ctx, record, rows, cols))
        return formatCannotRead;
    describe_size(ctx, record, rows, cols);
    ctx->channel_count = layer->channel_count;
    record->planes = map_layer_planes(ctx, layer, ctx->document.mode);
    return noErr;
}

// Rows of channel k as the locator sees them: a layer mask has its own size.
static int32_t located_rows(const ReadContext *ctx, int32_t k, int32_t picture_rows)
{
    const LayerRecord *layer = ctx->chosen_layer;
    if (layer && layer->channel_ids[k] == -2)
        return layer->mask.rows;
    return picture_rows;
}

// A plane goes to the host whole when it fits 16-bit coordinates and the
// host's budget, and its buffer can be had; otherwise in bands of as many
// whole rows as half the budget holds, at least one, halved while a band's
// buffer can't be had. Bands go to hosts that take 32-bit coordinates, the ones that
// name a band's rows in theRect32; any other host gets whole planes as it
// always did.
int16_t allocate_plane_buffer(ReadContext *ctx, const FormatRecord *record, int32_t rows)
{
    uint64_t plane = (uint64_t)rows * (uint64_t)ctx->row_bytes;
    bool within_budget = ctx->host_budget <= 0 || plane <= (uint64_t)ctx->host_budget;
    bool takes_bands = record->HostSupports32BitCoordinates != 0;
    if (!takes_bands || (fits_16_bits(rows, ctx->cols) && within_budget)) {
        ctx->plane_buffer = (uint8_t *)module_alloc_zeroed((uint64_t)rows, (uint64_t)ctx->row_bytes);
        ctx->band_rows = rows;
        if (ctx->plane_buffer || !takes_bands)
            return ctx->plane_buffer ? noErr : memFullErr;
    }
    // Half the budget: the host needs room for what it does with each band.
    int64_t band = ctx->host_budget > 0 && ctx->row_bytes > 0 ? (ctx->host_budget / 2) / ctx->row_bytes : rows;
    if (band > rows)
        band = rows;
    for (band = band < 1 ? 1 : band; !ctx->plane_buffer && band >= 1; band /= 2) {
        ctx->plane_buffer = (uint8_t *)module_alloc_zeroed((uint64_t)band, (uint64_t)ctx->row_bytes);
        ctx->band_rows = (int32_t)band;
    }
    return ctx->plane_buffer ? noErr : memFullErr;
}

static int16_t allocate_read_buffers(ReadContext *ctx, const FormatRecord *record, int32_t rows)
{
    if (allocate_plane_buffer(ctx, record, rows) != noErr)
        return memFullErr;
    ctx->rle_scratch = (uint8_t *)module_alloc_zeroed(2, (uint64_t)ctx->row_bytes);
    ctx->band_flags = (uint8_t *)module_alloc_zeroed((uint64_t)ctx->band_rows + 1, 1);
    if (!ctx->rle_scratch || !ctx->band_flags)
        return memFullErr;
    ctx->row_tables = (RowPositionTable *)module_alloc_zeroed((uint64_t)ctx->channel_count, sizeof(RowPositionTable));
    ctx->row_table_rows = (int32_t *)module_alloc_zeroed((uint64_t)ctx->channel_count, sizeof(int32_t));
    if (!ctx->row_tables || !ctx->row_table_rows)
        return memFullErr;
    for (int32_t k = 0; k < ctx->channel_count; k++) {
        // A damaged mask rectangle can give negative rows: such a channel
        // locates nothing, and its table keeps room for its end entry only.
        int32_t channel_rows = located_rows(ctx, k, rows);
        if (channel_rows < 0)
            channel_rows = 0;
        ctx->row_tables[k] = (int64_t *)module_alloc_zeroed((uint64_t)channel_rows + 1, sizeof(int64_t));
        if (!ctx->row_tables[k])
            return memFullErr;
        ctx->row_table_rows[k] = channel_rows;
    }
    return noErr;
}

static void read_colour_table(ReadContext *ctx, FormatRecord *record)
{
    Stream *stream = &ctx->stream;
    int64_t back = stream_tell(stream);
    stream_seek(stream, ctx->document.color_mode_data_pos, stream_from_start);
    int32_t length = (int32_t)read_u32(stream);
    // A length of 2^31 or more reads as negative: no entries.
    int32_t entries = length < 0 ? 0 : length / 3;
    if (entries > 256)
        entries = 256;
    // One count serves the three tables: after a short read the later ones
    // ask only for what the earlier one got.
    int32_t count = entries;
    uint8_t *tables[3] = {record->redLUT, record->greenLUT, record->blueLUT};
    for (uint8_t *table : tables) {
        int32_t got = 0;
        stream_read_some(stream, count, table, &got);
        count = got;
    }
    record->lutCount = entries;
    stream_seek(stream, back, stream_from_start);
}

static void locate_layer_channels(ReadContext *ctx, int32_t n)
{
    Stream *file = &ctx->stream;
    for (int32_t i = 1; i <= n; i++) {
        const LayerRecord *layer = &ctx->document.layers[i - 1];
        int32_t rows = bounds_span(layer->top, layer->bottom);
        int32_t cols = bounds_span(layer->left, layer->right);
        for (int32_t k = 0; k < layer->channel_count; k++) {
            if (i < n) {
                dochannel(file, layer, k, 1, rows, cols, ctx->document.depth, nullptr, &ctx->document);
                continue;
            }
            ctx->channel_compression[k] = dochannel(file, layer, k, 1, rows, cols,
                                                          ctx->document.depth, &ctx->row_tables[k], &ctx->document);
        }
    }
}

static void locate_merged_channels(ReadContext *ctx)
{
    int32_t compression = dochannel(&ctx->stream, nullptr, 0, ctx->document.channels, ctx->document.rows,
                                    ctx->document.cols, ctx->document.depth, ctx->row_tables, &ctx->document);
    for (int32_t k = 0; k < ctx->document.channels; k++)
        ctx->channel_compression[k] = compression;
}

// How the rows of each located channel come out: its compression, its table
// and its size.
static void describe_channel_rows(ReadContext *ctx, int32_t depth)
{
    const LayerRecord *layer = ctx->chosen_layer;
    for (int32_t k = 0; k < ctx->channel_count && k < max_channels; k++) {
        ChannelRows *rows = &ctx->channel_rows[k];
        memset(rows, 0, sizeof *rows);
        rows->compression = ctx->channel_compression[k];
        rows->channel = k;
        rows->table = ctx->row_tables[k];
        rows->rows = ctx->row_table_rows[k];
        rows->depth = depth;
        rows->row_bytes = ctx->row_bytes;
        rows->channel_of_stream = layer ? 0 : k;
        rows->alone_in_stream = layer || ctx->channel_count == 1;
        rows->threads = ctx->threads;
        // The merged image's one ZIP stream may be inflated whole, with more
        // than one thread to undo its prediction, within half the budget.
        if (!layer && ctx->threads > 1) {
            rows->channels_in_stream = ctx->channel_count;
            rows->whole_budget = (ctx->host_budget > 0 ? ctx->host_budget : (int64_t)256 << 20) / 2;
        }
        rows->zip_start = rows->table[0];
        rows->zip_end = rows->table[rows->rows < 0 ? 0 : rows->rows];
        // The merged image's channels are one stream, read with one inflater.
        if (!layer && k > 0)
            rows->zip = &ctx->channel_rows[0].own_zip;
    }
}

ReadContext *read_context_create(int32_t host_budget, int32_t threads)
{
    ReadContext *ctx = (ReadContext *)module_alloc_zeroed(1, sizeof(ReadContext));
    if (!ctx)
        return nullptr;
    ctx->host_budget = host_budget;
    ctx->threads = threads < 1 ? 1 : threads;
    ctx->band_channel = -1;
    return ctx;
}

void read_context_destroy(ReadContext *ctx)
{
    if (!ctx)
        return;
    read_finish(ctx);
    release_document_facts(ctx);
    release_layers(&ctx->document);
    module_free(ctx);
}

// Parses the document and has the chooser answered: noErr, or the answer
// that ends read start.
static int16_t parse_and_choose(ReadContext *ctx, FormatRecord *record)
{
    if (record->fileSpec)
        copy_pascal_name(ctx->file_name, record->fileSpec->name);
    ctx->h_res = ctx->v_res = 0x00480000;     // 72 pixels per inch
    ctx->warnings_at_start = diag_warning_count();
    stream_open(&ctx->stream, record->dataFork, stream_buffer_for(record->maxData));
    if (!parse_document(&ctx->stream, ctx->file_name, &ctx->document))
        return formatCannotRead;
    note_document_facts(ctx);
    ctx->chosen_entry = entry_merged;
    if (ctx->document.layer_count != 0 && !choose_layer(ctx, record))
        return userCanceledErr;
    return noErr;
}

int32_t parse_only(ReadContext *ctx, FileHandle file, const char *name)
{
    snprintf(ctx->file_name, sizeof ctx->file_name, "%s", name ? name : "");
    stream_open(&ctx->stream, file, stream_buffer_size);
    int parsed = parse_document(&ctx->stream, ctx->file_name, &ctx->document);
    if (parsed)
        note_document_facts(ctx);
    stream_close(&ctx->stream);
    return parsed;
}

// The picture's planes are described; the buffers, the colour table and the
// channels' locations follow, and plane 0 is delivered.
static int16_t start_planes(ReadContext *ctx, FormatRecord *record)
{
    int32_t n = ctx->chosen_entry;
    ctx->row_bytes = (int32_t)row_bytes_for(ctx->cols, record->depth);
    int16_t allocated = allocate_read_buffers(ctx, record, ctx->rows);
    if (allocated != noErr)
        return allocated;
    record->hiPlane = 0;
    record->loPlane = 0;
    record->rowBytes = ctx->row_bytes;
    // The host reads a plane's samples colBytes apart: whole samples at 16 and
    // 32 bits, bytes otherwise (1 bit included).
    record->colBytes = (int16_t)(record->depth == 16 || record->depth == 32 ? record->depth / 8 : 1);
    record->imageHRes = ctx->h_res;
    record->imageVRes = ctx->v_res;
    if (ctx->document.mode == mode_indexed)
        read_colour_table(ctx, record);
    bool transparent = n == entry_merged ? ctx->document.merged_alpha != 0
                                         : channel_index(ctx->chosen_layer, -1) != -1;
    if (transparent && transparency_plane_for(ctx->document.mode) >= 0)
        record->transparencyPlane = transparency_plane_for(ctx->document.mode);
    if (n == entry_merged)
        locate_merged_channels(ctx);
    else
        locate_layer_channels(ctx, n);
    describe_channel_rows(ctx, record->depth);
    if (n != entry_merged)
        prefetch_layer_channels(ctx, record->planes);
    getchannel(ctx, record);
    return noErr;
}

int16_t read_start(ReadContext *ctx, FormatRecord *record)
{
    int16_t chosen = parse_and_choose(ctx, record);
    if (chosen != noErr) {
        stream_close(&ctx->stream);
        return chosen;
    }
    record->imageMode = ctx->document.mode;
    record->depth = ctx->document.depth;
    int32_t n = ctx->chosen_entry;
    if (n == entry_composite)
        return start_composite(ctx, record);
    int16_t described = n == entry_merged ? describe_merged(ctx, record) : describe_layer(ctx, record, n);
    if (described != noErr) {
        ctx->channel_count = 0;
        stream_close(&ctx->stream);
        return described;
    }
    return start_planes(ctx, record);
}

// Delivers the band of the current plane that starts at band_first: as many
// rows as a band holds, or the rest of the plane.
int32_t name_band(ReadContext *ctx, FormatRecord *record)
{
    int32_t left = ctx->rows - ctx->band_first;
    int32_t rows = left < ctx->band_rows ? left : ctx->band_rows;
    if (rows < 0)
        rows = 0;
    int32_t bottom = ctx->band_first + rows;
    if (fits_16_bits(bottom, ctx->cols)) {
        record->theRect.top = (int16_t)ctx->band_first;
        record->theRect.left = 0;
        record->theRect.bottom = (int16_t)bottom;
        record->theRect.right = (int16_t)ctx->cols;
    }
    if (record->PluginUsing32BitCoordinates) {
        record->theRect32.top = ctx->band_first;
        record->theRect32.left = 0;
        record->theRect32.bottom = bottom;
        record->theRect32.right = ctx->cols;
    }
    record->data = ctx->plane_buffer;
    ctx->band_delivered = rows;
    return rows;
}

static void deliver_band(ReadContext *ctx, FormatRecord *record)
{
    int32_t rows = name_band(ctx, record);
    RowTally tally = {0, 0, ctx->band_flags, 0, nullptr};
    if (ctx->band_channel < 0)
        deliver_zero_rows(ctx->row_bytes, rows, ctx->plane_buffer, &tally);
    else if (!deliver_prefetched(ctx, ctx->band_channel, ctx->band_first, rows, ctx->plane_buffer,
                                 &tally))
        produce_channel_rows(&ctx->stream, &ctx->channel_rows[ctx->band_channel], ctx->band_first, rows,
                             ctx->plane_buffer, ctx->rle_scratch, &tally);
    ctx->rows_stored += tally.stored;
    ctx->rows_missing += tally.missing;
}

void getchannel(ReadContext *ctx, FormatRecord *record)
{
    int32_t plane = record->loPlane;
    bool mapped = plane >= 0 && plane < max_channels;
    int32_t channel = ctx->chosen_layer ? ctx->plane_map[mapped ? plane : 0] : plane;
    // A layer whose channels are all masks has no plane to give.
    bool no_planes = ctx->chosen_layer && record->planes <= 0;
    printf("getchannel(): [%d] map -> %d\n", (int)plane, (int)channel);
    ctx->band_channel = no_planes || channel < 0 || channel >= ctx->channel_count ? -1 : channel;
    ctx->band_first = 0;
    deliver_band(ctx, record);
}

int16_t step_bands(ReadContext *ctx, FormatRecord *record, DeliverStep next_band,
                   DeliverStep next_plane)
{
    if (record->data && (int64_t)ctx->band_first + ctx->band_rows < ctx->rows) {
        ctx->band_first += ctx->band_rows;
        next_band(ctx, record);
        return noErr;
    }
    record->loPlane = (int16_t)(record->loPlane + 1);
    record->hiPlane = record->loPlane;
    if (record->loPlane < record->planes)
        next_plane(ctx, record);
    else
        record->data = nullptr;
    return noErr;
}

int16_t read_continue(ReadContext *ctx, FormatRecord *record)
{
    if (ctx->composite)
        return continue_composite(ctx, record);
    return step_bands(ctx, record, deliver_band, getchannel);
}

int16_t read_finish(ReadContext *ctx)
{
    if (!ctx)
        return noErr;
    finish_composite(ctx);
    release_read_buffers(ctx);
    ctx->channel_count = 0;
    return noErr;
}
