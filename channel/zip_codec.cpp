// ZIP channel data: one zlib stream (RFC 1950) per layer channel, holding
// its rows one after another; the merged image's one stream holds all its
// channels in order. With prediction, each row stores differences: of bytes
// at 8 bits, of big-endian samples at 16 bits, and at 32 bits of the bytes of
// a row regrouped as all first bytes, then all second bytes, and so on.
//
// Rows are inflated straight into the caller's memory. A read produces a
// channel's rows in order, so each channel keeps its own inflater, which goes
// on where the last call stopped and starts the stream again only when a call
// asks for rows behind it. Channels read side by side, as the compositor reads
// the layers, each go on from where they were.
#include <zlib.h>

#include <cstring>

#include "channel/codec.h"
#include "platform/module_memory.h"
#include "platform/threads.h"
#include "platform/whole_inflate.h"
#include "report/diag.h"

struct ZipInflater {
    bool active;
    int64_t stream_start;   // the file position of the stream's first byte
    int64_t stream_end;     // and of the first byte after it
    int64_t input_at;       // the next compressed byte
    int64_t produced;       // bytes inflated so far
    bool ended;             // the stream ended or failed: it gives no more
    bool warned;            // its one warning was issued
    z_stream z;
    // The merged image's stream inflated whole, when it could be: every
    // channel's rows, read from here.
    uint8_t *whole;
    bool whole_tried;
};

static voidpf zip_alloc(voidpf, uInt items, uInt size)
{
    return module_alloc((uint64_t)items * size);
}

static void zip_free(voidpf, voidpf block)
{
    module_free(block);
}

static void stop_inflater(ZipInflater *inflater)
{
    if (inflater->active)
        inflateEnd(&inflater->z);
    inflater->active = false;
}

// The slot's record, made on first use without an inflater in it.
static ZipInflater *inflater_record(ZipInflater **slot)
{
    if (!*slot && (*slot = (ZipInflater *)module_alloc(sizeof(ZipInflater))))
        memset(*slot, 0, sizeof **slot);
    return *slot;
}

static ZipInflater **inflater_slot(ChannelRows *rows)
{
    return rows->zip ? rows->zip : &rows->own_zip;
}

// The channel's inflater at the start of its stream; null after "can't get
// memory".
static ZipInflater *start_inflater(ChannelRows *rows, DiagLog *log)
{
    ZipInflater *inflater = inflater_record(inflater_slot(rows));
    if (!inflater) {
        log_text(log, "can't get memory");
        return nullptr;
    }
    stop_inflater(inflater);
    uint8_t *whole = inflater->whole;
    bool whole_tried = inflater->whole_tried;
    memset(inflater, 0, sizeof *inflater);
    inflater->whole = whole;
    inflater->whole_tried = whole_tried;
    inflater->z.zalloc = zip_alloc;
    inflater->z.zfree = zip_free;
    if (inflateInit(&inflater->z) != Z_OK) {
        log_text(log, "can't get memory");
        return nullptr;
    }
    inflater->active = true;
    inflater->stream_start = rows->zip_start;
    inflater->stream_end = rows->zip_end;
    inflater->input_at = rows->zip_start;
    return inflater;
}

// A zlib stream begins with a method of 8 (deflate) and a header whose two
// bytes, read as one big-endian number, are a multiple of 31.
static bool zip_accepts(Stream *stream)
{
    const uint8_t *header = nullptr;
    if (stream_peek(stream, 2, &header) < 2)
        return false;
    return (header[0] & 0x0F) == 8 && (header[0] >> 4) <= 7
        && (((unsigned)header[0] << 8) | header[1]) % 31 == 0;
}

// The stream is not inflated to be checked: a layer channel just ends at its
// recorded end. Every table entry is the stream's start, the end entry its end.
static bool zip_locate(Stream *stream, const ChannelSpan *span, RowPositionTable *tables)
{
    int64_t start = stream_tell(stream);
    int64_t end = span->is_layer ? position_after(span->start, span->length)
                                 : stream->size >= 0 ? stream->size : stream_position_limit;
    if (tables && span->rows >= 0)
        for (int32_t i = 0; i < span->channels; i++) {
            for (int32_t r = 0; r < span->rows; r++)
                tables[i][r] = start;
            tables[i][span->rows] = end;
        }
    if (span->is_layer)
        stream_seek(stream, end, stream_from_start);
    return true;
}

// Inflates up to `count` bytes into `out`; the number inflated. Once the
// stream ends, fails or runs out of data, it stays ended.
static int64_t inflate_into(Stream *stream, ZipInflater *inflater, uint8_t *out, int64_t count)
{
    int64_t done = 0;
    while (done < count && !inflater->ended) {
        const uint8_t *input = nullptr;
        int64_t left = inflater->stream_end - inflater->input_at;
        int32_t want = left < INT32_MAX ? (int32_t)left : INT32_MAX;
        int32_t available = 0;
        if (want > 0 && stream_seek(stream, inflater->input_at, stream_from_start) == 0)
            available = stream_peek(stream, want, &input);
        int64_t room = count - done;
        inflater->z.next_in = (Bytef *)input;
        inflater->z.avail_in = (uInt)available;
        inflater->z.next_out = out + done;
        inflater->z.avail_out = room < (1 << 30) ? (uInt)room : (uInt)(1 << 30);
        uInt out_before = inflater->z.avail_out;
        int status = inflate(&inflater->z, Z_NO_FLUSH);
        int64_t consumed = available - (int64_t)inflater->z.avail_in;
        int64_t got = (int64_t)(out_before - inflater->z.avail_out);
        inflater->input_at += consumed;
        inflater->produced += got;
        done += got;
        // The end of the stream, damage, or no way forward: what decoded stays.
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)
            || (consumed == 0 && got == 0))
            inflater->ended = true;
    }
    return done;
}

// Sums of byte differences; the running value stays in a register rather
// than being read back from the byte just written.
static void undo_byte_deltas(uint8_t *bytes, int64_t count)
{
    uint8_t sum = count > 0 ? bytes[0] : 0;
    for (int64_t i = 1; i < count; i++) {
        sum = (uint8_t)(sum + bytes[i]);
        bytes[i] = sum;
    }
}

// Sums of big-endian 16-bit differences over the decoded bytes of a row; a
// sample cut in half stays as it is.
static void undo_sample_deltas_16(uint8_t *row, int64_t decoded)
{
    if (decoded < 2)
        return;
    uint16_t sum;
    memcpy(&sum, row, 2);
    sum = __builtin_bswap16(sum);
    for (int64_t i = 2; i + 1 < decoded; i += 2) {
        uint16_t sample;
        memcpy(&sample, row + i, 2);
        sum = (uint16_t)(sum + __builtin_bswap16(sample));
        sample = __builtin_bswap16(sum);
        memcpy(row + i, &sample, 2);
    }
}

// A whole 32-bit row: the byte differences run through all first bytes, then
// all second bytes, and so on. Each group's sums are its own running sum
// plus the total of the groups before it, so the four groups are summed side
// by side, once those totals are known, and each sample's bytes are written
// together.
static void undo_whole_row_32(uint8_t *row, int64_t row_bytes, uint8_t *scratch)
{
    int64_t cols = row_bytes / 4;
    memcpy(scratch, row, (size_t)row_bytes);
    const uint8_t *first = scratch, *second = scratch + cols, *third = scratch + 2 * cols,
                  *fourth = scratch + 3 * cols;
    uint8_t total_first = 0, total_second = 0, total_third = 0;
    for (int64_t x = 0; x < cols; x++) {
        total_first = (uint8_t)(total_first + first[x]);
        total_second = (uint8_t)(total_second + second[x]);
        total_third = (uint8_t)(total_third + third[x]);
    }
    uint8_t s0 = 0, s1 = total_first, s2 = (uint8_t)(total_first + total_second),
            s3 = (uint8_t)(total_first + total_second + total_third);
    for (int64_t x = 0; x < cols; x++) {
        s0 = (uint8_t)(s0 + first[x]);
        s1 = (uint8_t)(s1 + second[x]);
        s2 = (uint8_t)(s2 + third[x]);
        s3 = (uint8_t)(s3 + fourth[x]);
        const uint8_t sample[4] = {s0, s1, s2, s3};
        memcpy(row + 4 * x, sample, 4);
    }
}

// Undoes the prediction of one row, over the bytes of it that were inflated.
static void undo_prediction(uint8_t *row, int64_t row_bytes, int64_t decoded, int32_t depth,
                            uint8_t *scratch)
{
    if (depth == 8) {
        undo_byte_deltas(row, decoded);
    } else if (depth == 16) {
        undo_sample_deltas_16(row, decoded);
    } else if (depth == 32 && decoded == row_bytes) {
        undo_whole_row_32(row, row_bytes, scratch);
    } else if (depth == 32) {
        undo_byte_deltas(row, decoded);
        // All first bytes of the row, then all second bytes, ...: put each
        // sample's four bytes back together. Bytes not inflated are zero.
        int64_t cols = row_bytes / 4;
        memcpy(scratch, row, (size_t)row_bytes);
        for (int64_t x = 0; x < cols; x++)
            for (int b = 0; b < 4; b++)
                row[4 * x + b] = scratch[b * cols + x];
    }
}

// Prediction undone over rows [0, rows): `done` bytes of them were inflated.
struct PredictedRows {
    uint8_t *destination;
    int64_t rows, row_bytes, done;
    int32_t depth, runs;
    uint8_t *scratch;           // 2 row bytes for each run
};

static void undo_prediction_run(void *context, int32_t run)
{
    const PredictedRows *p = (const PredictedRows *)context;
    int64_t from = p->rows * run / p->runs, to = p->rows * (run + 1) / p->runs;
    uint8_t *scratch = p->scratch + (int64_t)run * 2 * p->row_bytes;
    for (int64_t r = from; r < to; r++) {
        int64_t decoded = p->done - r * p->row_bytes < p->row_bytes ? p->done - r * p->row_bytes
                                                                    : p->row_bytes;
        undo_prediction(p->destination + r * p->row_bytes, p->row_bytes, decoded, p->depth, scratch);
    }
}

// Rows are independent of each other once inflated: with threads, each takes
// a run of them, with a scratch of its own.
static void undo_prediction_rows(uint8_t *destination, int64_t rows, int64_t row_bytes, int64_t done,
                                 int32_t depth, uint8_t *scratch, int32_t threads)
{
    int32_t runs = threads > 1 && rows >= 64 ? (threads < 64 ? threads : 64) : 1;
    uint8_t *scratches = runs > 1 ? (uint8_t *)module_alloc((uint64_t)runs * 2 * (uint64_t)row_bytes)
                                  : nullptr;
    if (!scratches)
        runs = 1;
    PredictedRows p = {destination, rows, row_bytes, done, depth, runs, runs > 1 ? scratches : scratch};
    run_in_parallel(runs, runs, undo_prediction_run, &p);
    module_free(scratches);
}

// The most stored bytes of a channel inflated in one call unless its budget
// allows more: those beyond the stream's buffer are read into a block of
// their own, taken from the heap for the call.
static const int64_t whole_inflate_most = 4 << 20;

// A channel alone in its stream, asked for whole, in few enough stored bytes:
// inflated in one call by the faster whole-buffer inflater, where the build
// has one. False for anything short of a clean, exact fill, which zlib then
// inflates again as a stream, keeping every byte decoded before the damage.
static bool inflate_channel_at_once(Stream *stream, const ChannelRows *rows, int32_t first,
                                    int32_t count, uint8_t *destination)
{
    const int64_t start = rows->zip_start;
    const int64_t stored = rows->zip_end - start;
    if (!whole_inflate_available() || !rows->alone_in_stream || first != 0
        || count != rows->rows || stored <= 0
        || (stored > whole_inflate_most && stored > rows->whole_budget)
        || (stream->size >= 0 && start + stored > stream->size))
        return false;
    if (stream_seek(stream, start, stream_from_start) != 0)
        return false;
    const uint8_t *input = nullptr;
    uint8_t *block = nullptr;
    if (stream_peek(stream, (int32_t)stored, &input) < stored) {
        block = (uint8_t *)module_alloc((uint64_t)stored);
        int32_t got = 0;
        if (!block || stream_read_some(stream, (int32_t)stored, block, &got) != file_ok
            || got != stored) {
            module_free(block);
            return false;
        }
        input = block;
    }
    bool whole = whole_inflate(input, (size_t)stored, destination, (size_t)(count * rows->row_bytes));
    module_free(block);
    return whole;
}

// The merged image's one stream, inflated whole in one call into a buffer of
// all its channels, when the budget holds both it and its stored bytes: once,
// for the first channel asked for; the others read from it. Null when it
// can't be, and the channels stream as before, which gives the same bytes.
static const uint8_t *whole_merged_image(Stream *stream, ChannelRows *rows)
{
    ZipInflater *inflater = inflater_record(inflater_slot(rows));
    if (!inflater || inflater->whole || inflater->whole_tried)
        return inflater ? inflater->whole : nullptr;
    inflater->whole_tried = true;
    const int64_t start = rows->zip_start;
    const int64_t end = stream->size >= 0 && rows->zip_end > stream->size ? stream->size : rows->zip_end;
    const int64_t stored = end - start;
    const uint64_t size = (uint64_t)rows->channels_in_stream * (uint64_t)rows->rows
                          * (uint64_t)rows->row_bytes;
    if (!whole_inflate_available() || rows->alone_in_stream || rows->channels_in_stream < 1
        || stored <= 0 || stored > INT32_MAX || size == 0
        || size + (uint64_t)stored > (uint64_t)rows->whole_budget
        || stream_seek(stream, start, stream_from_start) != 0)
        return nullptr;
    uint8_t *input = (uint8_t *)module_alloc((uint64_t)stored);
    uint8_t *output = input ? (uint8_t *)module_alloc(size) : nullptr;
    int32_t got = 0;
    bool whole = output && stream_read_some(stream, (int32_t)stored, input, &got) == file_ok
        && got == stored && whole_inflate(input, (size_t)stored, output, (size_t)size);
    module_free(input);
    if (!whole) {
        module_free(output);
        return nullptr;
    }
    inflater->whole = output;
    return output;
}

// Rows first .. first + count - 1 through zlib's streaming inflate, which
// goes on where the last call stopped; the bytes inflated, or -1 when the
// inflater can't be had.
static int64_t inflate_rows_as_stream(Stream *stream, ChannelRows *rows, int32_t first,
                                      int32_t count, uint8_t *destination, uint8_t *scratch,
                                      DiagLog *log)
{
    const int64_t rb = rows->row_bytes;
    const int64_t total = (int64_t)count * rb;
    const int64_t wanted = ((int64_t)rows->channel_of_stream * rows->rows + first) * rb;
    ZipInflater *inflater = *inflater_slot(rows);
    bool ready = inflater && inflater->active && inflater->stream_start == rows->zip_start
        && inflater->produced <= wanted;
    if (!ready && !(inflater = start_inflater(rows, log)))
        return -1;
    // Rows before the first asked for (the channels before this one in the
    // merged image's stream) are inflated and dropped.
    while (inflater->produced < wanted && !inflater->ended) {
        int64_t skip = wanted - inflater->produced;
        inflate_into(stream, inflater, scratch, skip < 2 * rb ? skip : 2 * rb);
    }
    int64_t done = inflater->produced == wanted ? inflate_into(stream, inflater, destination, total) : 0;
    if (done < total && !inflater->warned) {
        log_warning(log, "ZIP data end at channel %d, row %ld", (int)rows->channel,
                    (long)(first + done / rb));
        inflater->warned = true;
    }
    return done;
}

static void zip_produce(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                        uint8_t *destination, uint8_t *scratch, RowTally *tally)
{
    const int64_t rb = rows->row_bytes;
    const int64_t total = (int64_t)count * rb;
    if (rb <= 0) {
        tally_stored(tally, count);     // rows without a byte: nothing to inflate
        return;
    }
    // The merged image's stream holds up to max_channels channels of rows x row bytes;
    // a size claiming more than 2^62 bytes in all has no stream to match.
    if ((uint64_t)rb * (uint64_t)rows->rows > (uint64_t)(stream_position_limit / max_channels)) {
        deliver_zero_rows(rb, count, destination, tally);
        return;
    }
    const uint8_t *whole = rows->whole_budget > 0 ? whole_merged_image(stream, rows) : nullptr;
    int64_t done;
    if (whole) {
        int64_t from = ((int64_t)rows->channel_of_stream * rows->rows + first) * rb;
        memcpy(destination, whole + from, (size_t)total);
        done = total;
    } else if (inflate_channel_at_once(stream, rows, first, count, destination)) {
        done = total;
    } else {
        done = inflate_rows_as_stream(stream, rows, first, count, destination, scratch, tally->log);
    }
    if (done < 0) {
        deliver_zero_rows(rb, count, destination, tally);
        return;
    }
    memset(destination + done, 0, (size_t)(total - done));
    int64_t rows_with_data = done / rb + (done % rb != 0);
    if (rows->compression == compression_zip_prediction)
        undo_prediction_rows(destination, rows_with_data, rb, done, rows->depth, scratch,
                             rows->threads);
    tally_stored(tally, rows_with_data);
    tally_missing(tally, count - rows_with_data);
}

// Only the inflater's owner releases it; channels that borrow one just let go.
static void zip_end(ChannelRows *rows)
{
    rows->zip = nullptr;
    if (!rows->own_zip)
        return;
    stop_inflater(rows->own_zip);
    module_free(rows->own_zip->whole);
    module_free(rows->own_zip);
    rows->own_zip = nullptr;
}

const ChannelCodec zip_codec = {zip_locate, zip_produce, zip_end, zip_accepts};
