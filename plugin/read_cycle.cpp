// The read cycle: read start finds the picture and delivers plane 0, each
// read continue the next plane, read finish releases the read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/plugin.h"
#include "platform/module_memory.h"
#include "psd/stream.h"
#include "report/diag.h"

ReadState read_state;
DocumentHeader document;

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

static void release_read_buffers()
{
    ReadState *rs = &read_state;
    for (ChannelRows &rows : rs->channel_rows)
        end_channel_rows(&rows);
    memset(rs->channel_rows, 0, sizeof rs->channel_rows);
    stream_close(&rs->stream);
    module_free(rs->plane_buffer);
    module_free(rs->rle_scratch);
    if (rs->row_tables)
        for (int32_t k = 0; k < rs->channel_count; k++)
            module_free(rs->row_tables[k]);
    module_free(rs->row_tables);
    module_free(rs->row_table_rows);
    rs->plane_buffer = nullptr;
    rs->rle_scratch = nullptr;
    rs->row_tables = nullptr;
    rs->row_table_rows = nullptr;
}

// The budget the host offered at read prepare, before the module lowered it;
// 0 when no prepare came.
static int32_t host_budget = 0;

void note_host_budget(int32_t max_data)
{
    host_budget = max_data;
}

static bool fits_16_bits(int32_t rows, int32_t cols)
{
    return rows >= 0 && rows <= largest_host_side && cols >= 0 && cols <= largest_host_side;
}

// The host's imageSize is 16-bit: larger pictures can be described only to a
// host that takes 32-bit coordinates, and rows must be whole in one rowBytes.
static bool fits_host(const FormatRecord *record, int32_t rows, int32_t cols)
{
    if (fits_16_bits(rows, cols))
        return true;
    // PSD's own limit is below 16 bits: only PSB goes beyond.
    bool wide = record->HostSupports32BitCoordinates != 0 && document.version == 2 && rows >= 0
        && cols >= 0 && rows <= largest_psb_side && cols <= largest_psb_side;
    if (wide)
        return true;
    diag_printf("### picture of %ld rows x %ld cols is too large for the host, giving up.\n",
                (long)rows, (long)cols);
    return false;
}

// Channel data are found by walking every layer before the chosen one, so
// each of them must have been read in full.
static bool layers_locatable(int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (document.layers[i].state != layer_read) {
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
static int16_t map_layer_planes(const LayerRecord *layer, int16_t mode)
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
        if (plane >= 0 && plane < plane_map_size)
            read_state.plane_map[plane] = k;
    }
    return planes;
}

// The picture's size: in the 16-bit fields where it fits, and in the 32-bit
// ones for a host that takes them.
static void describe_size(FormatRecord *record, int32_t rows, int32_t cols)
{
    read_state.rows = rows;
    read_state.cols = cols;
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

static int16_t describe_merged(FormatRecord *record)
{
    stream_seek(&read_state.stream,
                position_after(document.layer_mask_pos, document.layer_mask_len), stream_from_start);
    read_state.chosen_layer = nullptr;
    printf("--------- read_start(): Merged data\n");
    if (!fits_host(record, document.rows, document.cols))
        return formatCannotRead;
    describe_size(record, document.rows, document.cols);
    read_state.channel_count = document.channels;
    record->planes = document.channels;
    return noErr;
}

static int16_t describe_layer(FormatRecord *record, int32_t n)
{
    const LayerRecord *layer = &document.layers[n - 1];
    read_state.chosen_layer = layer;
    printf("--------- read_start(): Layer[%d] '%s'\n", (int)(n - 1), layer_name(layer));
    if (!layers_locatable(n))
        return formatCannotRead;
    int32_t rows = bounds_span(layer->top, layer->bottom);
    int32_t cols = bounds_span(layer->left, layer->right);
    if (!fits_host(record, rows, cols))
        return formatCannotRead;
    describe_size(record, rows, cols);
    read_state.channel_count = layer->channel_count;
    record->planes = map_layer_planes(layer, document.mode);
    return noErr;
}

// Rows of channel k as the locator sees them: a layer mask has its own size.
static int32_t located_rows(int32_t k, int32_t picture_rows)
{
    const LayerRecord *layer = read_state.chosen_layer;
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
static int16_t allocate_plane_buffer(const FormatRecord *record, int32_t rows)
{
    ReadState *rs = &read_state;
    uint64_t plane = (uint64_t)rows * (uint64_t)rs->row_bytes;
    bool within_budget = host_budget <= 0 || plane <= (uint64_t)host_budget;
    bool takes_bands = record->HostSupports32BitCoordinates != 0;
    if (!takes_bands || (fits_16_bits(rows, rs->cols) && within_budget)) {
        rs->plane_buffer = (uint8_t *)module_alloc_zeroed((uint64_t)rows, (uint64_t)rs->row_bytes);
        rs->band_rows = rows;
        if (rs->plane_buffer || !takes_bands)
            return rs->plane_buffer ? noErr : memFullErr;
    }
    // Half the budget: the host needs room for what it does with each band.
    int64_t band = host_budget > 0 && rs->row_bytes > 0 ? (host_budget / 2) / rs->row_bytes : rows;
    if (band > rows)
        band = rows;
    for (band = band < 1 ? 1 : band; !rs->plane_buffer && band >= 1; band /= 2) {
        rs->plane_buffer = (uint8_t *)module_alloc_zeroed((uint64_t)band, (uint64_t)rs->row_bytes);
        rs->band_rows = (int32_t)band;
    }
    return rs->plane_buffer ? noErr : memFullErr;
}

static int16_t allocate_read_buffers(const FormatRecord *record, int32_t rows)
{
    ReadState *rs = &read_state;
    if (allocate_plane_buffer(record, rows) != noErr)
        return memFullErr;
    rs->rle_scratch = (uint8_t *)module_alloc_zeroed(2, (uint64_t)rs->row_bytes);
    if (!rs->rle_scratch)
        return memFullErr;
    rs->row_tables = (RowPositionTable *)module_alloc_zeroed((uint64_t)rs->channel_count, sizeof(RowPositionTable));
    rs->row_table_rows = (int32_t *)module_alloc_zeroed((uint64_t)rs->channel_count, sizeof(int32_t));
    if (!rs->row_tables || !rs->row_table_rows)
        return memFullErr;
    for (int32_t k = 0; k < rs->channel_count; k++) {
        // A damaged mask rectangle can give negative rows: such a channel
        // locates nothing, and its table keeps room for its end entry only.
        int32_t channel_rows = located_rows(k, rows);
        if (channel_rows < 0)
            channel_rows = 0;
        rs->row_tables[k] = (int64_t *)module_alloc_zeroed((uint64_t)channel_rows + 1, sizeof(int64_t));
        if (!rs->row_tables[k])
            return memFullErr;
        rs->row_table_rows[k] = channel_rows;
    }
    return noErr;
}

static void read_colour_table(FormatRecord *record)
{
    Stream *stream = &read_state.stream;
    int64_t back = stream_tell(stream);
    stream_seek(stream, document.color_mode_data_pos, stream_from_start);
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

static void locate_layer_channels(int32_t n)
{
    Stream *file = &read_state.stream;
    for (int32_t i = 1; i <= n; i++) {
        const LayerRecord *layer = &document.layers[i - 1];
        int32_t rows = bounds_span(layer->top, layer->bottom);
        int32_t cols = bounds_span(layer->left, layer->right);
        for (int32_t k = 0; k < layer->channel_count; k++) {
            if (i < n) {
                dochannel(file, layer, k, 1, rows, cols, document.depth, nullptr, &document);
                continue;
            }
            read_state.channel_compression[k] = dochannel(file, layer, k, 1, rows, cols,
                                                          document.depth, &read_state.row_tables[k], &document);
        }
    }
}

static void locate_merged_channels()
{
    int32_t compression = dochannel(&read_state.stream, nullptr, 0, document.channels, document.rows,
                                    document.cols, document.depth, read_state.row_tables, &document);
    for (int32_t k = 0; k < document.channels; k++)
        read_state.channel_compression[k] = compression;
}

// How the rows of each located channel come out: its compression, its table
// and its size.
static void describe_channel_rows(int32_t depth)
{
    ReadState *rs = &read_state;
    const LayerRecord *layer = rs->chosen_layer;
    for (int32_t k = 0; k < rs->channel_count && k < plane_map_size; k++) {
        ChannelRows *rows = &rs->channel_rows[k];
        memset(rows, 0, sizeof *rows);
        rows->compression = rs->channel_compression[k];
        rows->channel = k;
        rows->table = rs->row_tables[k];
        rows->rows = rs->row_table_rows[k];
        rows->depth = depth;
        rows->row_bytes = rs->row_bytes;
        rows->channel_of_stream = layer ? 0 : k;
        rows->alone_in_stream = layer || rs->channel_count == 1;
    }
}

int16_t read_start(FormatRecord *record)
{
    ReadState *rs = &read_state;
    release_read_buffers();         // a read the host never finished
    rs->file_name[0] = 0;
    if (record->fileSpec)
        copy_pascal_name(rs->file_name, record->fileSpec->name);
    rs->h_res = rs->v_res = 0x00480000;     // 72 pixels per inch
    memset(rs->plane_map, 0, sizeof rs->plane_map);
    rs->channel_count = 0;
    rs->chosen_layer = nullptr;
    rs->rows_stored = rs->rows_missing = 0;
    rs->warnings_at_start = diag_warning_count();

    stream_open(&rs->stream, record->dataFork, stream_buffer_for(record->maxData));
    if (!parse_document(&rs->stream, rs->file_name, &document)) {
        stream_close(&rs->stream);
        return formatCannotRead;
    }
    rs->chosen_entry = 0;
    if (document.layer_count != 0 && !choose_layer(record)) {
        stream_close(&rs->stream);
        return userCanceledErr;
    }
    record->imageMode = document.mode;
    record->depth = document.depth;
    int32_t n = rs->chosen_entry;
    int16_t described = n == 0 ? describe_merged(record) : describe_layer(record, n);
    if (described != noErr) {
        rs->channel_count = 0;
        stream_close(&rs->stream);
        return described;
    }
    rs->row_bytes = (int32_t)row_bytes_for(rs->cols, record->depth);
    int16_t allocated = allocate_read_buffers(record, rs->rows);
    if (allocated != noErr)
        return allocated;

    record->hiPlane = 0;
    record->loPlane = 0;
    record->rowBytes = rs->row_bytes;
    record->colBytes = record->depth == 16 ? 2 : 1;
    record->imageHRes = rs->h_res;
    record->imageVRes = rs->v_res;
    if (document.mode == mode_indexed)
        read_colour_table(record);
    bool transparent = n == 0 ? document.merged_alpha != 0
                              : channel_index(rs->chosen_layer, -1) != -1;
    if (transparent && transparency_plane_for(document.mode) >= 0)
        record->transparencyPlane = transparency_plane_for(document.mode);
    if (n == 0)
        locate_merged_channels();
    else
        locate_layer_channels(n);
    describe_channel_rows(record->depth);
    getchannel(record);
    return noErr;
}

// Delivers the band of the current plane that starts at band_first: as many
// rows as a band holds, or the rest of the plane.
static void deliver_band(FormatRecord *record)
{
    ReadState *rs = &read_state;
    int32_t left = rs->rows - rs->band_first;
    int32_t rows = left < rs->band_rows ? left : rs->band_rows;
    if (rows < 0)
        rows = 0;
    int32_t bottom = rs->band_first + rows;
    if (fits_16_bits(bottom, rs->cols)) {
        record->theRect.top = (int16_t)rs->band_first;
        record->theRect.left = 0;
        record->theRect.bottom = (int16_t)bottom;
        record->theRect.right = (int16_t)rs->cols;
    }
    if (record->PluginUsing32BitCoordinates) {
        record->theRect32.top = rs->band_first;
        record->theRect32.left = 0;
        record->theRect32.bottom = bottom;
        record->theRect32.right = rs->cols;
    }
    record->data = rs->plane_buffer;
    RowTally tally = {0, 0};
    if (rs->band_channel < 0)
        deliver_zero_rows(rs->row_bytes, rows, rs->plane_buffer, &tally);
    else
        produce_channel_rows(&rs->stream, &rs->channel_rows[rs->band_channel], rs->band_first, rows,
                             rs->plane_buffer, rs->rle_scratch, &tally);
    rs->rows_stored += tally.stored;
    rs->rows_missing += tally.missing;
}

void getchannel(FormatRecord *record)
{
    ReadState *rs = &read_state;
    int32_t plane = record->loPlane;
    bool mapped = plane >= 0 && plane < plane_map_size;
    int32_t channel = rs->chosen_layer ? rs->plane_map[mapped ? plane : 0] : plane;
    // A layer whose channels are all masks has no plane to give.
    bool no_planes = rs->chosen_layer && record->planes <= 0;
    printf("getchannel(): [%d] map -> %d\n", (int)plane, (int)channel);
    rs->band_channel = no_planes || channel < 0 || channel >= rs->channel_count ? -1 : channel;
    rs->band_first = 0;
    deliver_band(record);
}

int16_t read_continue(FormatRecord *record)
{
    ReadState *rs = &read_state;
    if (record->data && (int64_t)rs->band_first + rs->band_rows < rs->rows) {
        rs->band_first += rs->band_rows;    // the next band of the same plane
        deliver_band(record);
        return noErr;
    }
    record->loPlane = (int16_t)(record->loPlane + 1);
    record->hiPlane = record->loPlane;
    if (record->loPlane < record->planes)
        getchannel(record);
    else
        record->data = nullptr;
    return noErr;
}

int16_t read_finish(FormatRecord *)
{
    release_read_buffers();
    read_state.channel_count = 0;
    return noErr;
}

void release_read()
{
    read_finish(nullptr);
}
