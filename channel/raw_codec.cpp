// Raw channel data: rows stored unpacked, row bytes each, back to back.
#include <cstring>

#include "channel/codec.h"
#include "report/diag.h"

// Rows whose read delivers nothing are reported, as a read of every row in
// file order from the current position would find them, and the stream is
// left where that read would leave it. Once one read delivers nothing, every
// later one does too.
static void report_unreadable_rows(Stream *stream, const ChannelSpan *span)
{
    int64_t total = (int64_t)span->channels * span->rows;
    int64_t rb = span->row_bytes;
    if (rb == 0 || total <= 0)
        return;     // nothing to read, nothing can fail
    int64_t at = stream_tell(stream);
    int64_t readable = 0;
    int64_t end = at;
    if (stream->size >= 0) {
        if (at < stream->size) {
            int64_t left = stream->size - at;
            readable = left / rb + (left % rb != 0);
            if (readable > total)
                readable = total;
            end = readable * rb < left ? at + readable * rb : stream->size;
        }
    } else {
        // Without a size, each row start is tried until one delivers nothing.
        while (readable < total && !stream_read_would_fail(stream, end, rb)) {
            readable++;
            end = position_after(end, rb);
        }
    }
    diag_warning_repeated(total - readable, "couldn't read raw row!");
    stream_seek(stream, end, stream_from_start);
}

static bool raw_locate(Stream *stream, const ChannelSpan *span, RowPositionTable *tables)
{
    fill_raw_tables(span, tables, stream_tell(stream));
    report_unreadable_rows(stream, span);
    return true;
}

// One row on its own: its stored bytes, zeros after those actually read, and
// all zeros with a warning when nothing could be read.
static void read_raw_row(Stream *stream, int64_t at, int64_t row_bytes, uint8_t *destination,
                         RowTally *tally)
{
    if (!seek_to_row(stream, at, row_bytes, destination, tally))
        return;
    if (row_bytes <= 0) {
        tally_stored(tally, 1);
        return;
    }
    int32_t got = 0;
    if (stream_read_some(stream, (int32_t)row_bytes, destination, &got) != file_ok) {
        log_warning(tally->log, "error reading row data (raw) @ %lld", (long long)at);
        got = 0;
    }
    memset(destination + got, 0, (size_t)(row_bytes - got));
    if (got > 0)
        tally_stored(tally, 1);
    else
        tally_missing(tally, 1);
}

// Rows after `first` that follow it back to back in the file, up to `count`.
static int32_t contiguous_rows(const ChannelRows *rows, int32_t first, int32_t count)
{
    int32_t n = 1;
    while (n < count && row_position(rows, first + n) - row_position(rows, first + n - 1) == rows->row_bytes)
        n++;
    return n;
}

// As many whole rows as one read carries go straight into the destination;
// the rows it could not complete (the end of the file, a failed call) are
// then read one by one, which delivers and reports each as it finds it.
static void raw_produce(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                        uint8_t *destination, uint8_t *, RowTally *tally)
{
    const int64_t rb = rows->row_bytes;
    const int64_t rows_per_read = rb > 0 && rb < (1 << 30) ? (1 << 30) / rb : 1;
    int32_t r = 0;
    while (rb > 0 && r < count) {
        int32_t n = contiguous_rows(rows, first + r, count - r);
        if (n > rows_per_read)
            n = (int32_t)rows_per_read;
        if (stream_seek(stream, row_position(rows, first + r), stream_from_start) != 0)
            break;
        int32_t got = 0;
        stream_read_some(stream, (int32_t)(n * rb), destination + r * rb, &got);
        int32_t whole = (int32_t)(got / rb);
        tally_stored(tally, whole);
        r += whole;
        if (whole < n)
            break;
    }
    for (; r < count; r++)
        read_raw_row(stream, row_position(rows, first + r), rb, destination + r * rb, tally);
}

static void raw_end(ChannelRows *)
{
}

const ChannelCodec raw_codec = {raw_locate, raw_produce, raw_end, nullptr};
