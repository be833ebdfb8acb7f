// Reads one row of a located channel into the caller's destination. Bytes of
// the destination that no byte of this row's stored data produced are zero:
// the plane buffer is shared by all planes, so anything else would show
// another row's pixels.
#include <cstring>

#include "channel/channel.h"
#include "psd/stream.h"
#include "report/diag.h"

static bool read_raw_row(FileHandle file, int64_t at, int64_t row_bytes, uint8_t *destination)
{
    if (row_bytes <= 0)
        return true;
    int32_t count = (int32_t)row_bytes;
    if (file_read(file, &count, destination) != file_ok) {
        diag_warning("error reading row data (raw) @ %lld", (long long)at);
        count = 0;
    }
    memset(destination + count, 0, (size_t)(row_bytes - count));
    return count > 0;
}

static bool read_rle_row(FileHandle file, const int64_t *table, int32_t channel, int32_t row,
                         int64_t row_bytes, uint8_t *destination, uint8_t *row_buffer)
{
    int64_t stored = table[row + 1] - table[row];
    if (stored > 2 * row_bytes || stored < 0) {
        diag_warning("bad RLE count %5ld @ channel %2d, row %5ld", (long)stored, (int)channel,
                     (long)row);
        stored = 2 * row_bytes;
    }
    int32_t got = (int32_t)stored;
    if (stored > 0 && file_read(file, &got, row_buffer) != file_ok) {
        diag_warning("error reading row data (RLE) @ %lld", (long long)table[row]);
        got = 0;
    }
    // Only the bytes really read for this row are unpacked: the buffer's
    // tail holds an earlier row's bytes.
    memset(destination, 0, (size_t)row_bytes);
    unpack_rle_row(destination, row_buffer, row_bytes, stored > 0 ? got : 0);
    return stored > 0 && got > 0;
}

bool read_channel_row(FileHandle file, const int32_t *compression, const RowPositionTable *tables,
                      int32_t channel, int32_t row, int64_t row_bytes, uint8_t *destination,
                      uint8_t *row_buffer)
{
    const int64_t *table = tables[channel];
    if (stream_seek(file, table[row], stream_from_start) != 0) {
        diag_printf("# error seeking to %lld\n", (long long)table[row]);
        memset(destination, 0, (size_t)row_bytes);
        return false;
    }
    switch (compression[channel]) {
    case compression_raw:
        return read_raw_row(file, table[row], row_bytes, destination);
    case compression_rle:
        return read_rle_row(file, table, channel, row, row_bytes, destination, row_buffer);
    default:    // a channel without usable data
        memset(destination, 0, (size_t)row_bytes);
        return false;
    }
}
