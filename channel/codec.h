// One compression of channel data: how its rows are located after the
// compression word, and how they are produced, in order, into the caller's
// memory. Each compression lives in its own file and has one entry in the
// table of codec_for().
#pragma once
#include <cstdint>

#include "channel/channel.h"
#include "psd/stream.h"

// What one locate covers: the channels, their size, and where it started.
struct ChannelSpan {
    int32_t channels;
    int32_t rows;
    int64_t row_bytes;
    int64_t start;          // S: the compression word
    int64_t length;         // L: recorded length; 0 for the merged image
    bool is_layer;
    int count_width;        // bytes of an RLE row count: 2 in PSD, 4 in PSB
};

struct ChannelCodec {
    // With the stream after the compression word: writes the tables (when
    // wanted), reports what a read of every row in file order would find, and
    // leaves the stream where that read would. False when working storage
    // can't be had; the channel then has no usable data.
    bool (*locate)(Stream *stream, const ChannelSpan *span, RowPositionTable *tables);
    // Rows first .. first + count - 1 of the channel into destination, one
    // after another at rows->row_bytes each.
    void (*produce)(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                    uint8_t *destination, uint8_t *scratch, RowTally *tally);
    // Releases what produce kept between calls.
    void (*end)(ChannelRows *rows);
    // With the stream after the compression word, without moving it: whether
    // the data begin as this compression's do. Null: any data will do.
    bool (*accepts)(Stream *stream);
};

// The codec of a located compression; null for a channel without usable data.
const ChannelCodec *codec_for(int32_t compression);

extern const ChannelCodec raw_codec;
extern const ChannelCodec rle_codec;
extern const ChannelCodec zip_codec;

// Table entries of raw rows: each row bytes after the one before, from first_row.
void fill_raw_tables(const ChannelSpan *span, RowPositionTable *tables, int64_t first_row);
// Where the read of `length` bytes at `at` leaves the stream, and whether it
// delivers nothing: reads that start at or past the end of the file.
int64_t position_after_read(Stream *stream, int64_t at, int64_t length, bool *fails);

// Shared by the codecs:
// Seeks to a row's stored data; on failure the row is zeros, with the message.
bool seek_to_row(Stream *stream, int64_t position, int64_t row_bytes, uint8_t *destination,
                 RowTally *tally);
