// The channel data locator: finds where every row of a channel is stored,
// repairs damaged RLE row counts and reads each row once to report damage.
#include <cstdlib>
#include <cstring>

#include "channel/channel.h"
#include "psd/stream.h"
#include "report/diag.h"

static const char *const compression_names[4] = {
    "raw", "RLE", "ZIP without prediction", "ZIP with prediction",
};

int64_t row_bytes_for(int32_t cols, int32_t depth)
{
    return ((int64_t)cols * depth + 7) / 8;
}

// What one call locates: the channels, their size, and where it started.
struct ChannelSpan {
    int32_t channels;
    int32_t rows;
    int64_t row_bytes;
    int64_t start;          // S: the compression word
    int64_t length;         // L: recorded length; 0 for the merged image
    bool is_layer;
};

static void *alloc_working(const ChannelSpan *span, int64_t entries, int64_t entry_size)
{
    // Negative sizes (a damaged mask rectangle) can't be had either.
    if (entries < 0 || span->rows < 0)
        return alloc_or_report(UINT64_MAX);
    return alloc_or_report((uint64_t)entries * (uint64_t)entry_size);
}

// One read can carry at most 2^31 - 1 bytes; longer rows can't be buffered.
static uint8_t *alloc_row_buffer(const ChannelSpan *span)
{
    int64_t size = 2 * span->row_bytes;
    if (size > INT32_MAX)
        return (uint8_t *)alloc_or_report(UINT64_MAX);
    return (uint8_t *)alloc_working(span, size, 1);
}

static void fill_raw_tables(const ChannelSpan *span, RowPositionTable *tables, int64_t first_row)
{
    for (int32_t i = 0; i < span->channels; i++) {
        int64_t *table = tables[i];
        int64_t at = first_row + (int64_t)i * span->rows * span->row_bytes;
        for (int32_t r = 0; r <= span->rows; r++, at += span->row_bytes)
            table[r] = at;
    }
}

// Reads the RLE row counts of every channel in file order, replacing a count
// above twice the row bytes by the one accepted for the row before. Returns
// how many it read: once the file ends, no later channel reads any, so the
// counts read are the first ones of the list, and all others count 0.
static int64_t read_rle_counts(FileHandle file, const ChannelSpan *span, int width,
                               int32_t *counts, RowPositionTable *tables, int64_t first_row)
{
    int64_t read = 0;
    int64_t at = first_row;
    int64_t limit = 2 * span->row_bytes;
    for (int32_t i = 0; i < span->channels; i++) {
        int32_t previous = (int32_t)span->row_bytes;
        int32_t *channel_counts = counts + (int64_t)i * span->rows;
        int32_t r = 0;
        for (; r < span->rows; r++) {
            if (stream_at_end(file))
                break;
            int32_t count = width == 2 ? read_u16(file) : (int32_t)read_u32(file);
            if ((int64_t)count > limit)
                count = previous;
            previous = count;
            channel_counts[r] = count;
            read++;
            if (tables)
                tables[i][r] = at;
            at += count;
        }
        if (r < span->rows)
            diag_text("# couldn't read RLE counts");
        // Rows the end of the file left without a count get stored length 0.
        if (tables)
            for (int32_t k = r; k <= span->rows; k++)
                tables[i][k] = at;
    }
    return read;
}

static int64_t rle_read_length(const ChannelSpan *span, int32_t count, int32_t row)
{
    int64_t limit = 2 * span->row_bytes;
    if (count < 0 || (int64_t)count > limit) {
        diag_warning("bad RLE count %5ld @ row %5ld", (long)count, (long)row);
        return limit;
    }
    return count;
}

// Reads every row once, in file order, and reports rows that deliver nothing.
// Of RLE data only the rows whose count was read are visited: a count of 0
// reads nothing and can't fail, so the rest (a damaged size may claim
// billions of rows past the end of the file) would do nothing but take time.
static void validate_rows(FileHandle file, const ChannelSpan *span, int32_t compression,
                          const int32_t *counts, int64_t counts_read, uint8_t *row_buffer)
{
    if (compression != compression_raw && compression != compression_rle)
        return;
    int64_t total = compression == compression_rle ? counts_read : (int64_t)span->channels * span->rows;
    bool at_end = false;    // once a read delivers nothing, every later one does too
    for (int64_t k = 0; k < total; k++) {
        int32_t row = (int32_t)(k % span->rows);
        if (compression == compression_raw) {
            if (span->row_bytes == 0)
                return;     // nothing to read, nothing can fail
            if (!at_end && stream_read(row_buffer, 1, (int32_t)span->row_bytes, file) == 0)
                at_end = true;
            if (at_end) {
                diag_warning_repeated(total - k, "couldn't read raw row!");
                return;
            }
            continue;
        }
        int64_t length = rle_read_length(span, counts[k], row);
        if (length == 0)
            continue;
        if (!at_end && stream_read(row_buffer, 1, (int32_t)length, file) == 0)
            at_end = true;
        if (at_end)
            diag_warning("couldn't read RLE row!");
    }
}

// A layer channel always ends at its recorded end, so that the next one is found.
static void end_at_recorded_length(FileHandle file, const ChannelSpan *span, bool warn)
{
    if (!span->is_layer)
        return;
    int64_t expected = position_after(span->start, span->length);
    int64_t at = stream_tell(file);
    if (at == expected)
        return;
    if (warn)
        diag_warning("currentpos = %lld, should be %lld !", (long long)at, (long long)expected);
    stream_seek(file, expected, stream_from_start);
}

static int64_t bytes_to_end(FileHandle file, int64_t from)
{
    int64_t size = 0;
    if (file_size(file, &size) != file_ok || size < from)
        return 0;
    return size - from;
}

// The compression of a layer channel whose word is unusable: raw when its
// length is exactly the rows stored unpacked, RLE otherwise.
static int32_t guess_compression(const ChannelSpan *span)
{
    // rows x row bytes can pass 2^63 (2^31 rows of 2^33 bytes): compared by
    // division instead. The bytes after the word, L - 2, are never negative here.
    int64_t stored = span->length - 2;
    bool raw = span->rows == 0 || span->row_bytes == 0
        ? stored == 0
        : stored % span->row_bytes == 0 && stored / span->row_bytes == span->rows;
    int32_t guess = raw ? 0 : 1;
    diag_printf("## guessing: %s\n", compression_names[guess]);
    return guess;
}

int32_t dochannel(FileHandle file, const LayerRecord *layer, int32_t channel,
                  int32_t channel_count, int32_t rows, int32_t cols, int32_t depth,
                  RowPositionTable *tables, const DocumentHeader *header)
{
    ChannelSpan span = {channel_count, rows, 0, stream_tell(file), 0, layer != nullptr};
    if (layer) {
        // Only records read in full carry channel lengths.
        if (!layer->channel_lengths || channel < 0 || channel >= layer->channel_count)
            return compression_unusable;
        span.length = layer->channel_lengths[channel];
        if (span.length < 2) {
            diag_printf("## channel too short (%lld bytes)\n", (long long)span.length);
            if (span.length == 1)
                stream_seek(file, 1, stream_from_current);
            return compression_unusable;
        }
        if (layer->channel_ids[channel] == -2) {
            span.rows = layer->mask.rows;
            cols = layer->mask.cols;
        }
    }
    span.row_bytes = row_bytes_for(cols, depth);
    int32_t compression = read_u16(file);   // -1 when the file ends inside the word
    if (compression >= 2) {
        diag_printf("## bad compression type %d\n", (int)compression);
        if (!layer) {
            diag_printf("## skipping channel (%lld bytes)\n",
                        (long long)bytes_to_end(file, span.start + 2));
            return compression_unusable;
        }
        compression = guess_compression(&span);
    }
    uint8_t *row_buffer = alloc_row_buffer(&span);
    if (!row_buffer) {
        end_at_recorded_length(file, &span, false);
        return compression_unusable;
    }
    int64_t first_row = span.start + 2;
    int32_t *counts = nullptr;
    int64_t counts_read = 0;
    if (compression == compression_rle) {
        int width = header->version == 1 ? 2 : 4;
        int64_t need = (int64_t)span.channels * span.rows * width;
        if (layer && need > span.length - 2)
            diag_printf("## channel too short for RLE row counts (need %ld bytes, have %lld bytes)\n",
                        (long)need, (long long)(span.length - 2));
        counts = (int32_t *)alloc_working(&span, (int64_t)span.channels * span.rows, sizeof(int32_t));
        if (!counts) {
            free(row_buffer);
            end_at_recorded_length(file, &span, false);
            return compression_unusable;
        }
        counts_read = read_rle_counts(file, &span, width, counts, tables, first_row + need);
    } else if (tables && span.rows >= 0) {
        fill_raw_tables(&span, tables, first_row);
    }
    validate_rows(file, &span, compression, counts, counts_read, row_buffer);
    end_at_recorded_length(file, &span, true);
    free(counts);
    free(row_buffer);
    return compression;
}
