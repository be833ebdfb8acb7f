// Locating a channel's rows and reading them back.
#pragma once
#include <cstdint>

#include "psd/document.h"
#include "psd/format.h"
#include "psd/stream.h"
#include "report/diag.h"


// For one channel: rows + 1 file positions, the last one the channel's end.
// Raw and RLE rows each have their own entry; a ZIP channel is one stream,
// from entry 0 to the end entry.
typedef int64_t *RowPositionTable;

int32_t dochannel(Stream *stream, const LayerRecord *layer, int32_t channel,
                  int32_t channel_count, int32_t rows, int32_t cols, int32_t depth,
                  RowPositionTable *tables, const DocumentHeader *header);

// Rows delivered: from stored data, or as zeros because the data were
// missing, unreadable or unusable. Rows are counted in the order they are
// produced; where `flags` is given, each row's entry is set to 1 (stored) or
// 0 (missing) in that order, from flags[flagged] on.
struct RowTally {
    int64_t stored;
    int64_t missing;
    uint8_t *flags;
    int64_t flagged;
    DiagLog *log;           // where the rows' messages go: null, written at once
};

void tally_stored(RowTally *tally, int64_t rows);
void tally_missing(RowTally *tally, int64_t rows);

struct ZipInflater;

// One located channel, as the read produces its rows.
struct ChannelRows {
    int32_t compression;
    int32_t channel;            // the channel's index, for messages
    const int64_t *table;       // rows table_first .. table_first + rows of the table
    int32_t table_first;        // the row that table[0] stands for
    int32_t rows;               // rows the channel has
    int32_t depth;
    int64_t row_bytes;
    int64_t zip_start, zip_end; // ZIP: where the channel's stream starts and ends
    int32_t channel_of_stream;  // merged ZIP: this channel's place in the one stream
    bool alone_in_stream;       // ZIP: the stream holds this channel and no other
    // ZIP: the slot of the inflater the channel reads with, made on first use:
    // its own, or, for the channels of the merged image's one stream, the
    // first channel's, which goes on from channel to channel. Null: its own.
    ZipInflater **zip;
    ZipInflater *own_zip;
    int32_t threads;            // rows of a band may be decoded on this many threads
    // The merged image's one ZIP stream: its channels, and the most memory
    // that may hold it inflated whole (0: it streams). A channel alone in its
    // stream is inflated in one call when its stored bytes are at most 4 MiB
    // or this budget.
    int32_t channels_in_stream;
    int64_t whole_budget;
};

// Produces rows first .. first + count - 1, in order, into destination.
// Rows beyond the table's rows are zeros.
void produce_channel_rows(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                          uint8_t *destination, uint8_t *scratch, RowTally *tally);
// Zeros for rows that have no data, counted as such.
void deliver_zero_rows(int64_t row_bytes, int32_t count, uint8_t *destination, RowTally *tally);
// Releases what the codec kept for the channel.
void end_channel_rows(ChannelRows *rows);
// The file position of a row's stored data, from the channel's table.
inline int64_t row_position(const ChannelRows *rows, int32_t row)
{
    return rows->table[row - rows->table_first];
}

// One row of channel `channel` of a raw or RLE table, for callers that read
// rows one at a time. True when the row came from stored data.
bool read_channel_row(Stream *stream, const int32_t *compression, const RowPositionTable *tables,
                      int32_t channel, int32_t row, int64_t row_bytes, uint8_t *destination,
                      uint8_t *row_buffer);

int64_t unpack_rle_row(uint8_t *destination, const uint8_t *source, int64_t destination_length,
                       int64_t source_length, DiagLog *log = nullptr);
// True when the source fills the row exactly, as unpack_rle_row would
// without a warning; false otherwise, with the destination written in part.
bool unpack_full_rle_row(uint8_t *destination, const uint8_t *source, int64_t destination_length,
                         int64_t source_length);

// (columns x depth + 7) / 8, in 64-bit arithmetic.
int64_t row_bytes_for(int32_t cols, int32_t depth);
