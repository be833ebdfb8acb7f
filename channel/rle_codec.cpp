// RLE channel data: a table of row byte counts (2 bytes each in PSD, 4 in
// PSB) for every row of every channel located, then the rows, each packed
// with PackBits.
#include <cstring>

#include "channel/codec.h"
#include "platform/module_memory.h"
#include "report/diag.h"

// Reads the RLE row counts of every channel in file order, replacing a count
// above twice the row bytes by the one accepted for the row before. Returns
// how many it read: once the file ends, or `capacity` counts are read, no
// later channel reads any, so the counts read are the first ones of the
// list, and all others count 0.
static int64_t read_rle_counts(Stream *stream, const ChannelSpan *span, int32_t *counts,
                               int64_t capacity, RowPositionTable *tables, int64_t first_row)
{
    int64_t read = 0;
    int64_t at = first_row;
    int64_t limit = 2 * span->row_bytes;
    for (int32_t i = 0; i < span->channels; i++) {
        int32_t previous = (int32_t)span->row_bytes;
        int32_t *channel_counts = counts + (int64_t)i * span->rows;
        int32_t r = 0;
        for (; r < span->rows; r++) {
            if (stream_at_end(stream) || read >= capacity)
                break;
            int32_t count = span->count_width == 2 ? read_u16(stream) : (int32_t)read_u32(stream);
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

// The bytes a row's read takes: its count, or twice the row bytes for a
// count that can't be right.
static int64_t rle_read_length(const ChannelSpan *span, int32_t count, int32_t row)
{
    int64_t limit = 2 * span->row_bytes;
    if (count < 0 || (int64_t)count > limit) {
        diag_warning("bad RLE count %5ld @ row %5ld", (long)count, (long)row);
        return limit;
    }
    return count;
}

// What a read of every row in file order, from the current position, would
// report, and where it would leave the stream. Only the rows whose count was
// read are visited: a count of 0 reads nothing and can't fail, so the rest (a
// damaged size may claim billions of rows past the end of the file) would do
// nothing but take time.
static void report_unreadable_rows(Stream *stream, const ChannelSpan *span, const int32_t *counts,
                                   int64_t counts_read)
{
    int64_t at = stream_tell(stream);
    for (int64_t k = 0; k < counts_read; k++) {
        int64_t length = rle_read_length(span, counts[k], (int32_t)(k % span->rows));
        if (length == 0)
            continue;
        bool fails = false;
        at = position_after_read(stream, at, length, &fails);
        if (fails)
            diag_warning("couldn't read RLE row!");
    }
    stream_seek(stream, at, stream_from_start);
}

static bool rle_locate(Stream *stream, const ChannelSpan *span, RowPositionTable *tables)
{
    int64_t first_row = stream_tell(stream);
    int64_t need = (int64_t)span->channels * span->rows * span->count_width;
    if (span->is_layer && need > span->length - 2)
        diag_printf("## channel too short for RLE row counts (need %lld bytes, have %lld bytes)\n",
                    (long long)need, (long long)(span->length - 2));
    int64_t entries = (int64_t)span->channels * span->rows;
    // Counts are read until the file ends: room for no more than the rest of
    // the file holds, so that a damaged size claiming a billion rows takes
    // what its few bytes need, the same in a 32-bit module as in a 64-bit one.
    if (stream->size >= 0 && entries > 0) {
        int64_t fit = (stream->size - first_row) / span->count_width + 1;
        if (entries > fit)
            entries = fit < 1 ? 1 : fit;
    }
    int32_t *counts = entries < 0 ? (int32_t *)alloc_or_report(UINT64_MAX)
                                  : (int32_t *)alloc_or_report((uint64_t)entries * sizeof(int32_t));
    if (!counts)
        return false;
    int64_t counts_read = read_rle_counts(stream, span, counts, entries, tables, first_row + need);
    report_unreadable_rows(stream, span, counts, counts_read);
    module_free(counts);
    return true;
}

// The packed bytes of one row: in place in the stream's buffer when they fit
// there, otherwise read into the scratch. 0 when nothing could be read.
static int64_t packed_row(Stream *stream, int64_t stored, uint8_t *scratch, const uint8_t **bytes)
{
    int32_t got = stream_peek(stream, (int32_t)stored, bytes);
    if (got == stored || (got > 0 && stream->size >= 0 && stream->position + got >= stream->size)) {
        stream_seek(stream, got, stream_from_current);     // inside the buffer: free
        return got;
    }
    *bytes = scratch;
    got = 0;
    if (stream_read_some(stream, (int32_t)stored, scratch, &got) != file_ok)
        return 0;
    return got;
}

static void read_rle_row(Stream *stream, const ChannelRows *rows, int32_t row,
                         uint8_t *destination, uint8_t *scratch, RowTally *tally)
{
    int64_t row_bytes = rows->row_bytes;
    int64_t at = row_position(rows, row);
    if (!seek_to_row(stream, at, row_bytes, destination, tally))
        return;
    int64_t stored = row_position(rows, row + 1) - at;
    if (stored > 2 * row_bytes || stored < 0) {
        log_warning(tally->log, "bad RLE count %5ld @ channel %2d, row %5ld", (long)stored,
                     (int)rows->channel, (long)row);
        stored = 2 * row_bytes;
    }
    const uint8_t *packed = scratch;
    int64_t got = stored > 0 ? packed_row(stream, stored, scratch, &packed) : 0;
    if (stored > 0 && got == 0)
        log_warning(tally->log, "error reading row data (RLE) @ %lld", (long long)at);
    // Only the bytes really read for this row are unpacked, and what they
    // don't produce is zero: the destination holds an earlier plane's row.
    if (!unpack_full_rle_row(destination, packed, row_bytes, got)) {
        memset(destination, 0, (size_t)row_bytes);
        int64_t produced = unpack_rle_row(destination, packed, row_bytes, got, tally->log);
        memset(destination + produced, 0, (size_t)(row_bytes - produced));
    }
    if (got > 0)
        tally_stored(tally, 1);
    else
        tally_missing(tally, 1);
}

static void rle_produce(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                        uint8_t *destination, uint8_t *scratch, RowTally *tally)
{
    for (int32_t r = 0; r < count; r++)
        read_rle_row(stream, rows, first + r, destination + r * rows->row_bytes, scratch, tally);
}

static void rle_end(ChannelRows *)
{
}

const ChannelCodec rle_codec = {rle_locate, rle_produce, rle_end, nullptr};
