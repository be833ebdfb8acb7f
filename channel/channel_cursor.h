// A layer channel read front to back, band after band, without a table of
// every row: the compositor reads many channels side by side, and a table
// per channel would grow with the picture. The cursor keeps where the next
// row lies and builds the positions of one band at a time, as the locator
// would have found them: RLE counts are read and repaired in file order,
// raw rows follow each other, a ZIP stream goes on where it stopped.
#pragma once
#include <cstdint>

#include "channel/channel.h"
#include "psd/stream.h"

struct ChannelCursor {
    ChannelRows rows;           // what the codec reads through; its table is the window
    int64_t *window;            // room for window_rows + 1 positions
    int32_t window_rows;
    int64_t data_start;         // the first byte after the compression word
    int count_width;            // RLE: bytes of a row count, 2 in PSD, 4 in PSB
    int32_t next_row;           // the first row no window has covered yet
    int64_t next_count_at;      // RLE: the file position of that row's count
    int64_t next_data_at;       // RLE: where that row's data begin
    int32_t previous_count;     // RLE: the count accepted for the row before
    bool counts_ended;          // RLE: the file ended inside the counts
};

// Sets the cursor up over a located channel: its compression as the locator
// answered it, the position of its compression word, its rows and row bytes,
// and where a ZIP stream ends. Bands hold at most window_rows rows. False
// when the window can't be had ("can't get memory"); the channel then reads
// as zeros.
bool cursor_open(ChannelCursor *cursor, int32_t compression, int64_t word_at, int64_t end,
                 int32_t rows, int64_t row_bytes, int32_t depth, int count_width,
                 int32_t window_rows);
// Rows first .. first + count - 1 (count at most window_rows) into destination,
// row_bytes each. Bands come in order; a band behind the cursor starts the
// channel again from its first row.
void cursor_read(ChannelCursor *cursor, Stream *stream, int32_t first, int32_t count,
                 uint8_t *destination, uint8_t *scratch, RowTally *tally);
void cursor_close(ChannelCursor *cursor);
// A cursor of its own over the channel another reads, at its first row:
// for a thread that reads the channel side by side with it.
bool cursor_open_like(ChannelCursor *cursor, const ChannelCursor *like);

