// Reading a channel band by band: the positions of one band at a time.
#include "channel/channel_cursor.h"

#include <cstring>

#include "platform/module_memory.h"
#include "report/diag.h"

static void restart(ChannelCursor *c)
{
    c->next_row = 0;
    c->next_count_at = c->data_start;
    c->next_data_at = position_after(c->data_start, (int64_t)c->rows.rows * c->count_width);
    c->previous_count = (int32_t)c->rows.row_bytes;
    c->counts_ended = false;
}

bool cursor_open(ChannelCursor *c, int32_t compression, int64_t word_at, int64_t end,
                 int32_t rows, int64_t row_bytes, int32_t depth, int count_width,
                 int32_t window_rows)
{
    memset(c, 0, sizeof *c);
    c->rows.compression = compression;
    c->rows.rows = rows < 0 ? 0 : rows;
    c->rows.row_bytes = row_bytes;
    c->rows.depth = depth;
    c->rows.alone_in_stream = true;
    c->data_start = word_at + 2;
    c->rows.zip_start = c->data_start;
    c->rows.zip_end = end;
    c->count_width = count_width;
    c->window_rows = window_rows < 1 ? 1 : window_rows;
    c->window = (int64_t *)alloc_or_report(((uint64_t)c->window_rows + 1) * sizeof(int64_t));
    restart(c);
    if (!c->window) {
        c->rows.compression = compression_unusable;
        return false;
    }
    return true;
}

// One row's count, read and repaired as the locator reads it: a count above
// twice the row bytes is the one accepted before it; once the file ends
// inside the counts, every later row has none.
static void step_rle_row(ChannelCursor *c, Stream *stream)
{
    int32_t count = 0;
    if (!c->counts_ended) {
        stream_seek(stream, c->next_count_at, stream_from_start);
        c->counts_ended = stream_at_end(stream) != 0;
    }
    if (!c->counts_ended) {
        count = c->count_width == 2 ? read_u16(stream) : (int32_t)read_u32(stream);
        if ((int64_t)count > 2 * c->rows.row_bytes)
            count = c->previous_count;
        c->previous_count = count;
        c->next_count_at += c->count_width;
    }
    c->next_data_at += count;
    c->next_row++;
}

// The window: positions of rows first .. first + count, the last one the
// end of the band's last row.
static void fill_window(ChannelCursor *c, Stream *stream, int32_t first, int32_t count)
{
    c->rows.table = c->window;
    c->rows.table_first = first;
    if (c->rows.compression == compression_rle) {
        if (first < c->next_row)
            restart(c);
        while (c->next_row < first && !c->counts_ended)
            step_rle_row(c, stream);
        if (c->next_row < first)
            c->next_row = first;    // past the file's end every row has no count
        for (int32_t k = 0; k < count; k++) {
            c->window[k] = c->next_data_at;
            step_rle_row(c, stream);
        }
        c->window[count] = c->next_data_at;
        return;
    }
    // Raw rows follow each other; a ZIP stream needs no positions.
    for (int32_t k = 0; k <= count; k++)
        c->window[k] = position_after(c->data_start, (int64_t)(first + k) * c->rows.row_bytes);
}

void cursor_read(ChannelCursor *c, Stream *stream, int32_t first, int32_t count,
                 uint8_t *destination, uint8_t *scratch, RowTally *tally)
{
    if (count > c->window_rows)
        count = c->window_rows;
    if (count <= 0)
        return;
    // Rows the channel has within the band; the rest are zeros.
    int32_t stored = first < c->rows.rows ? c->rows.rows - first : 0;
    if (stored > count)
        stored = count;
    if (c->window && stored > 0)
        fill_window(c, stream, first, stored);
    produce_channel_rows(stream, &c->rows, first, count, destination, scratch, tally);
}

void cursor_close(ChannelCursor *c)
{
    end_channel_rows(&c->rows);
    module_free(c->window);
    c->window = nullptr;
    c->rows.table = nullptr;
}

bool cursor_open_like(ChannelCursor *c, const ChannelCursor *like)
{
    bool opened = cursor_open(c, like->rows.compression, like->data_start - 2, like->rows.zip_end,
                              like->rows.rows, like->rows.row_bytes, like->rows.depth,
                              like->count_width, like->window_rows);
    c->rows.channel = like->rows.channel;
    return opened;
}
