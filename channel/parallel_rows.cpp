#include "channel/parallel_rows.h"

#include <cstring>

#include "channel/codec.h"
#include "platform/module_memory.h"
#include "platform/threads.h"
#include "report/diag.h"

namespace {

enum { most_runs = 64, run_buffer_size = 256 * 1024 };

struct RowRun {
    Stream stream;
    ChannelRows rows;
    RowTally tally;
    DiagLog *log;
    uint8_t *scratch;
    uint8_t *destination;
    int32_t first, count;
};

struct Runs {
    const ChannelCodec *codec;
    RowRun *runs;
    int32_t count;
};

void produce_run(void *context, int32_t index)
{
    Runs *all = (Runs *)context;
    RowRun *run = &all->runs[index];
    all->codec->produce(&run->stream, &run->rows, run->first, run->count, run->destination,
                        run->scratch, &run->tally);
}

void release_runs(RowRun *runs, int32_t count)
{
    for (int32_t k = 0; k < count; k++) {
        stream_close(&runs[k].stream);
        module_free(runs[k].log);
        module_free(runs[k].scratch);
    }
    module_free(runs);
}

// A run's own stream, log and scratch; false when any can't be had.
bool prepare_run(RowRun *run, const Stream *stream, const ChannelRows *rows)
{
    stream_open_positional(&run->stream, stream->file, run_buffer_size, stream->size);
    run->log = (DiagLog *)module_alloc(sizeof(DiagLog));
    run->scratch = (uint8_t *)module_alloc(2 * (uint64_t)rows->row_bytes + 1);
    if (!run->log || !run->scratch || run->stream.buffer == run->stream.spare)
        return false;
    run->log->count = 0;
    run->log->overflowed = false;
    run->rows = *rows;
    run->rows.zip = nullptr;
    run->rows.own_zip = nullptr;
    return true;
}

// What a row costs to decode, in bytes: its stored length, as far as the
// table gives a plausible one, and a share of the row it fills. Rows of
// runs cost little and rows of literals much, so that runs of equal rows
// would leave some threads waiting for others.
int64_t row_weight(const ChannelRows *rows, int32_t row)
{
    int64_t fill = rows->row_bytes / 4 + 1;
    int64_t i = (int64_t)row - rows->table_first;
    if (i < 0 || i >= rows->rows)
        return fill;
    int64_t stored = rows->table[i + 1] - rows->table[i];
    int64_t most = 2 * rows->row_bytes + 2;
    return fill + (stored < 0 ? 0 : stored > most ? most : stored);
}

// Rows first .. first + count - 1 cut into `runs` runs of about equal
// weight, each at least one row: run k begins at starts[k].
void split_rows(const ChannelRows *rows, int32_t first, int32_t count, int32_t runs,
                int32_t *starts)
{
    int64_t total = 0;
    for (int32_t r = 0; r < count; r++)
        total += row_weight(rows, first + r);
    int64_t sum = 0;
    int32_t r = 0;
    for (int32_t k = 0; k < runs; k++) {
        // The least start that leaves a row for every run after it.
        int32_t least = k == 0 ? 0 : starts[k - 1] + 1;
        int64_t goal = total / runs * k;
        while (r < count && sum + row_weight(rows, first + r) <= goal) {
            sum += row_weight(rows, first + r);
            r++;
        }
        int32_t at = r < least ? least : r;
        int32_t most = count - (runs - k);
        starts[k] = at > most ? most : at;
    }
}

}  // namespace

bool produce_rows_in_parallel(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                              uint8_t *destination, int32_t threads, RowTally *tally)
{
    const ChannelCodec *codec = codec_for(rows->compression);
    if ((codec != &raw_codec && codec != &rle_codec) || !rows->table || rows->row_bytes <= 0)
        return false;
    int32_t runs = count / fewest_rows_per_thread;
    if (runs > threads)
        runs = threads;
    if (runs > most_runs)
        runs = most_runs;
    if (runs < 2)
        return false;
    RowRun *run = (RowRun *)module_alloc_zeroed((uint64_t)runs, sizeof(RowRun));
    if (!run)
        return false;
    int32_t starts[most_runs];
    split_rows(rows, first, count, runs, starts);
    bool ready = true;
    int32_t at = 0;
    for (int32_t k = 0; k < runs; k++) {
        int32_t n = (k + 1 < runs ? starts[k + 1] : count) - starts[k];
        run[k].first = first + at;
        run[k].count = n;
        run[k].destination = destination + (int64_t)at * rows->row_bytes;
        run[k].tally = RowTally{0, 0, tally->flags ? tally->flags + tally->flagged + at : nullptr, 0,
                                nullptr};
        ready = ready && prepare_run(&run[k], stream, rows);
        run[k].tally.log = run[k].log;
        at += n;
    }
    bool overflowed = false;
    if (ready) {
        Runs all = {codec, run, runs};
        run_in_parallel(runs, runs, produce_run, &all);
        for (int32_t k = 0; k < runs; k++)
            overflowed = overflowed || run[k].log->overflowed;
    }
    bool done = ready && !overflowed;
    if (done) {
        for (int32_t k = 0; k < runs; k++) {
            diag_replay(run[k].log);
            tally->stored += run[k].tally.stored;
            tally->missing += run[k].tally.missing;
        }
        tally->flagged += count;
    }
    release_runs(run, runs);
    return done;
}
