// The ZIP channels of a layer inflated side by side: each is a stream of its
// own, so with threads at hand every channel the planes need is inflated at
// read start, each on a thread with a stream of its own over the handle, and
// each plane is then delivered from memory. What a channel's inflating said
// is kept and written when its plane is delivered, as one thread would have
// written it then.
#include <cstring>

#include "channel/codec.h"
#include "platform/module_memory.h"
#include "platform/threads.h"
#include "plugin/plugin.h"
#include "report/diag.h"

struct PrefetchedChannel {
    bool wanted;
    uint8_t *rows;              // the channel's rows, as its codec produced them
    uint8_t *flags;             // per row: 1 from stored data
    DiagLog *log;
    RowTally tally;
    Stream stream;
    ChannelRows channel;
    uint8_t *scratch;
};

struct ChannelPrefetch {
    PrefetchedChannel channels[max_channels];
};

namespace {

enum { prefetch_buffer_size = 256 * 1024 };

void inflate_channel(void *context, int32_t k)
{
    PrefetchedChannel *p = &((ChannelPrefetch *)context)->channels[k];
    if (!p->wanted)
        return;
    produce_channel_rows(&p->stream, &p->channel, 0, p->channel.rows, p->rows, p->scratch, &p->tally);
}

// `whole`: the stored bytes may be read whole and inflated in one call, the
// budget holding them beside the planes.
bool prepare(PrefetchedChannel *p, const ReadContext *ctx, const ChannelRows *rows, bool whole)
{
    p->channel = *rows;
    p->channel.zip = nullptr;
    p->channel.own_zip = nullptr;
    p->channel.threads = 1;
    p->channel.whole_budget = whole ? rows->zip_end - rows->zip_start : 0;
    uint64_t bytes = (uint64_t)rows->rows * (uint64_t)rows->row_bytes;
    p->rows = (uint8_t *)module_alloc(bytes + 1);
    p->flags = (uint8_t *)module_alloc((uint64_t)rows->rows + 1);
    p->log = (DiagLog *)module_alloc(sizeof(DiagLog));
    p->scratch = (uint8_t *)module_alloc(2 * (uint64_t)rows->row_bytes + 1);
    stream_open_positional(&p->stream, ctx->stream.file, prefetch_buffer_size, ctx->stream.size);
    if (!p->rows || !p->flags || !p->log || !p->scratch || p->stream.buffer == p->stream.spare)
        return false;
    p->log->count = 0;
    p->log->overflowed = false;
    p->tally = RowTally{0, 0, p->flags, 0, p->log};
    return true;
}

void release_channel(PrefetchedChannel *p)
{
    end_channel_rows(&p->channel);
    stream_close(&p->stream);
    module_free(p->rows);
    module_free(p->flags);
    module_free(p->log);
    module_free(p->scratch);
    memset(p, 0, sizeof *p);
}

}  // namespace

void release_prefetch(ReadContext *ctx)
{
    if (!ctx->prefetch)
        return;
    for (PrefetchedChannel &p : ctx->prefetch->channels)
        release_channel(&p);
    module_free(ctx->prefetch);
    ctx->prefetch = nullptr;
}

bool prefetch_layer_channels(ReadContext *ctx, int16_t planes)
{
    const LayerRecord *layer = ctx->chosen_layer;
    if (!layer || ctx->threads < 2 || ctx->band_rows < ctx->rows || planes < 2)
        return false;
    // Only ZIP channels, and only when all of them fit half the budget.
    bool wanted[max_channels] = {};
    int32_t count = 0;
    uint64_t bytes = 0, stored = 0;
    for (int32_t p = 0; p < planes && p < max_channels; p++) {
        int32_t k = ctx->plane_map[p];
        if (k < 0 || k >= ctx->channel_count || k >= max_channels || wanted[k])
            continue;
        const ChannelRows *rows = &ctx->channel_rows[k];
        if (rows->compression != compression_zip && rows->compression != compression_zip_prediction)
            return false;
        wanted[k] = true;
        count++;
        bytes += (uint64_t)rows->rows * (uint64_t)rows->row_bytes;
        if (rows->zip_end > rows->zip_start)
            stored += (uint64_t)(rows->zip_end - rows->zip_start);
    }
    int64_t budget = (ctx->host_budget > 0 ? ctx->host_budget : (int64_t)256 << 20) / 2;
    if (count < 2 || bytes > (uint64_t)budget)
        return false;
    ctx->prefetch = (ChannelPrefetch *)module_alloc_zeroed(1, sizeof(ChannelPrefetch));
    if (!ctx->prefetch)
        return false;
    bool ready = true;
    for (int32_t k = 0; k < max_channels && ready; k++)
        if (wanted[k]) {
            ctx->prefetch->channels[k].wanted = true;
            ready = prepare(&ctx->prefetch->channels[k], ctx, &ctx->channel_rows[k],
                            bytes + stored <= (uint64_t)budget);
        }
    if (ready)
        run_in_parallel(ctx->threads, max_channels, inflate_channel, ctx->prefetch);
    for (int32_t k = 0; k < max_channels && ready; k++)
        ready = !wanted[k] || !ctx->prefetch->channels[k].log->overflowed;
    if (!ready)
        release_prefetch(ctx);
    return ready;
}

bool deliver_prefetched(ReadContext *ctx, int32_t channel, int32_t first, int32_t rows,
                        uint8_t *destination, RowTally *tally)
{
    if (!ctx->prefetch || channel < 0 || channel >= max_channels)
        return false;
    PrefetchedChannel *p = &ctx->prefetch->channels[channel];
    if (!p->wanted || first != 0 || rows != p->channel.rows)
        return false;
    memcpy(destination, p->rows, (size_t)((int64_t)rows * p->channel.row_bytes));
    diag_replay(p->log);
    tally->stored += p->tally.stored;
    tally->missing += p->tally.missing;
    if (tally->flags)
        memcpy(tally->flags + tally->flagged, p->flags, (size_t)rows);
    tally->flagged += rows;
    return true;
}
