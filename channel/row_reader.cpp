// Producing the rows of a located channel through its compression's codec.
// Bytes of the destination that no byte of a row's stored data produced are
// zero: the plane buffer is shared by all planes, so anything else would show
// another row's pixels.
#include <cstring>

#include "channel/codec.h"
#include "channel/parallel_rows.h"
#include "report/diag.h"

const ChannelCodec *codec_for(int32_t compression)
{
    switch (compression) {
    case compression_raw: return &raw_codec;
    case compression_rle: return &rle_codec;
    case compression_zip:
    case compression_zip_prediction: return &zip_codec;
    default: return nullptr;    // a channel without usable data
    }
}

static void flag_rows(RowTally *tally, int64_t rows, uint8_t value)
{
    if (tally->flags && rows > 0)
        memset(tally->flags + tally->flagged, value, (size_t)rows);
    tally->flagged += rows;
}

void tally_stored(RowTally *tally, int64_t rows)
{
    tally->stored += rows;
    flag_rows(tally, rows, 1);
}

void tally_missing(RowTally *tally, int64_t rows)
{
    tally->missing += rows;
    flag_rows(tally, rows, 0);
}

void deliver_zero_rows(int64_t row_bytes, int32_t count, uint8_t *destination, RowTally *tally)
{
    if (count <= 0)
        return;
    memset(destination, 0, (size_t)(row_bytes * count));
    tally_missing(tally, count);
}

bool seek_to_row(Stream *stream, int64_t position, int64_t row_bytes, uint8_t *destination,
                 RowTally *tally)
{
    if (stream_seek(stream, position, stream_from_start) == 0)
        return true;
    log_printf(tally->log, "# error seeking to %lld\n", (long long)position);
    deliver_zero_rows(row_bytes, 1, destination, tally);
    return false;
}

int64_t position_after_read(Stream *stream, int64_t at, int64_t length, bool *fails)
{
    *fails = stream_read_would_fail(stream, at, length);
    if (*fails)
        return at;
    int64_t end = position_after(at, length);
    return stream->size >= 0 && end > stream->size ? stream->size : end;
}

void produce_channel_rows(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                          uint8_t *destination, uint8_t *scratch, RowTally *tally)
{
    // Rows the channel doesn't have (a plane that falls back to a smaller
    // mask channel) are zeros.
    int32_t stored_rows = first >= rows->rows ? 0 : rows->rows - first;
    if (stored_rows > count)
        stored_rows = count;
    const ChannelCodec *codec = codec_for(rows->compression);
    // ZIP needs only the stream's ends; raw and RLE rows need their table.
    if (!codec || (!rows->table && codec != &zip_codec))
        stored_rows = 0;
    bool parallel = stored_rows > 0 && rows->threads > 1
        && produce_rows_in_parallel(stream, rows, first, stored_rows, destination, rows->threads, tally);
    if (stored_rows > 0 && !parallel)
        codec->produce(stream, rows, first, stored_rows, destination, scratch, tally);
    deliver_zero_rows(rows->row_bytes, count - stored_rows,
                      destination + (int64_t)stored_rows * rows->row_bytes, tally);
}

void end_channel_rows(ChannelRows *rows)
{
    if (const ChannelCodec *codec = codec_for(rows->compression))
        codec->end(rows);
}

bool read_channel_row(Stream *stream, const int32_t *compression, const RowPositionTable *tables,
                      int32_t channel, int32_t row, int64_t row_bytes, uint8_t *destination,
                      uint8_t *row_buffer)
{
    ChannelRows rows = {};
    rows.compression = compression[channel];
    rows.channel = channel;
    rows.table = tables[channel];
    rows.rows = row + 1;
    rows.row_bytes = row_bytes;
    RowTally tally = {0, 0, nullptr, 0, nullptr};
    const ChannelCodec *codec = codec_for(rows.compression);
    if (codec && codec != &raw_codec && codec != &rle_codec)
        codec = nullptr;        // one row alone can't come out of a stream of all rows
    if (!codec) {
        // Still the seek, as for any row; then zeros.
        if (seek_to_row(stream, row_position(&rows, row), row_bytes, destination, &tally))
            deliver_zero_rows(row_bytes, 1, destination, &tally);
        return false;
    }
    codec->produce(stream, &rows, row, 1, destination, row_buffer, &tally);
    end_channel_rows(&rows);
    return tally.stored > 0;
}
