// The channel data locator: checks a channel's recorded length and its
// compression word, guesses the compression when the word is unusable, and
// has the compression's codec find where every row is stored.
#include <cstdlib>
#include <cstring>

#include "channel/codec.h"
#include "platform/module_memory.h"
#include "report/diag.h"

static const char *const compression_names[4] = {
    "raw", "RLE", "ZIP without prediction", "ZIP with prediction",
};

int64_t row_bytes_for(int32_t cols, int32_t depth)
{
    return ((int64_t)cols * depth + 7) / 8;
}

// A layer channel always ends at its recorded end, so that the next one is found.
static void end_at_recorded_length(Stream *stream, const ChannelSpan *span, bool warn)
{
    if (!span->is_layer)
        return;
    int64_t expected = position_after(span->start, span->length);
    int64_t at = stream_tell(stream);
    if (at == expected)
        return;
    if (warn)
        diag_warning("currentpos = %lld, should be %lld !", (long long)at, (long long)expected);
    stream_seek(stream, expected, stream_from_start);
}

static int64_t bytes_to_end(const Stream *stream, int64_t from)
{
    if (stream->size < 0 || stream->size < from)
        return 0;
    return stream->size - from;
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

// Rows of a channel are read through a buffer of twice their length, one
// read call at most (2^31 - 1 bytes): a channel whose rows can't be buffered
// has no usable data. Negative sizes (a damaged mask rectangle) can't be had
// either.
static bool rows_can_be_buffered(const ChannelSpan *span)
{
    int64_t size = 2 * span->row_bytes;
    void *buffer = size > INT32_MAX || span->rows < 0 ? alloc_or_report(UINT64_MAX)
                                                     : alloc_or_report((uint64_t)size);
    module_free(buffer);
    return buffer != nullptr;
}

// Table entries of raw rows: each row_bytes after the one before.
void fill_raw_tables(const ChannelSpan *span, RowPositionTable *tables, int64_t first_row)
{
    if (!tables || span->rows < 0)
        return;
    for (int32_t i = 0; i < span->channels; i++) {
        int64_t *table = tables[i];
        int64_t at = first_row + (int64_t)i * span->rows * span->row_bytes;
        for (int32_t r = 0; r <= span->rows; r++, at += span->row_bytes)
            table[r] = at;
    }
}

int32_t dochannel(Stream *stream, const LayerRecord *layer, int32_t channel,
                  int32_t channel_count, int32_t rows, int32_t cols, int32_t depth,
                  RowPositionTable *tables, const DocumentHeader *header)
{
    ChannelSpan span = {channel_count, rows, 0, stream_tell(stream), 0, layer != nullptr,
                        header->version == 1 ? 2 : 4};
    if (layer) {
        // Only records read in full carry channel lengths.
        if (!layer->channel_lengths || channel < 0 || channel >= layer->channel_count)
            return compression_unusable;
        span.length = layer->channel_lengths[channel];
        if (span.length < 2) {
            diag_printf("## channel too short (%lld bytes)\n", (long long)span.length);
            if (span.length == 1)
                stream_seek(stream, 1, stream_from_current);
            return compression_unusable;
        }
        if (layer->channel_ids[channel] == -2) {
            span.rows = layer->mask.rows;
            cols = layer->mask.cols;
        } else if (layer->channel_ids[channel] == -3 && layer->real_mask.present) {
            // The real user mask, stored with its own rectangle.
            span.rows = layer->real_mask.rows;
            cols = layer->real_mask.cols;
        }
    }
    span.row_bytes = row_bytes_for(cols, depth);
    int32_t compression = read_u16(stream);     // -1 when the file ends inside the word
    const ChannelCodec *codec = codec_for(compression);
    // A word of 2 or more is bad unless its data begin as that compression's do.
    if (compression >= 2 && !(codec && codec->accepts && codec->accepts(stream))) {
        diag_printf("## bad compression type %d\n", (int)compression);
        if (!layer) {
            diag_printf("## skipping channel (%lld bytes)\n",
                        (long long)bytes_to_end(stream, span.start + 2));
            return compression_unusable;
        }
        compression = guess_compression(&span);
        codec = codec_for(compression);
    }
    if (!rows_can_be_buffered(&span)) {
        end_at_recorded_length(stream, &span, false);
        return compression_unusable;
    }
    if (!codec) {
        // The file ended inside the word: nothing to read, rows where raw ones would be.
        fill_raw_tables(&span, tables, span.start + 2);
    } else if (!codec->locate(stream, &span, tables)) {
        end_at_recorded_length(stream, &span, false);
        return compression_unusable;
    }
    end_at_recorded_length(stream, &span, true);
    return compression;
}
