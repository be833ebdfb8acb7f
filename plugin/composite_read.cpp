// Delivering the composite of the layers: plane by plane, in bands where the
// host takes them, as for the merged image. When every plane of the
// composite fits in half the budget it is composed once, at read start, and
// delivered from memory; otherwise each band of each plane is composed as it
// is delivered.
#include <cstdio>
#include <cstring>

#include "compose/compositor.h"
#include "platform/module_memory.h"
#include "plugin/plugin.h"
#include "report/diag.h"

struct CompositeRead {
    Compositor *compositor;
    int32_t colour_planes;
    int32_t plane_count;        // the colour planes, and the transparency plane when there is one
    uint8_t *whole;             // every plane, composed at read start; null when composed per band
};

// The budget the compositor and its planes work within: what the host
// offered at prepare, or the module's own when it offered none.
static int64_t composite_budget(const ReadContext *ctx)
{
    const int64_t fallback = (int64_t)256 << 20;
    return ctx->host_budget > 0 ? ctx->host_budget : fallback;
}

// Composes every plane at once when they fit: then the transparency plane
// is known to be needed or not.
static void compose_whole(ReadContext *ctx, CompositeRead *cr)
{
    int64_t plane = (int64_t)ctx->rows * ctx->row_bytes;
    int64_t all = plane * cr->plane_count;
    if (all > composite_budget(ctx) / 2)
        return;
    cr->whole = (uint8_t *)alloc_or_report((uint64_t)all);
    if (!cr->whole)
        return;     // composed per band instead, after the message
    uint8_t *planes[max_channels + 1];
    for (int32_t p = 0; p < cr->plane_count; p++)
        planes[p] = cr->whole + plane * p;
    compositor_rows(cr->compositor, &ctx->stream, 0, ctx->rows, planes, cr->plane_count,
                    ctx->row_bytes);
    if (cr->plane_count == cr->colour_planes)
        return;
    // A transparency plane that is opaque everywhere is not delivered: all
    // ones at 8 and 16 bits, 1.0 (3F 80 00 00) in every sample at 32.
    const uint8_t *alpha = planes[cr->colour_planes];
    static const uint8_t one_float[4] = {0x3F, 0x80, 0x00, 0x00};
    bool floats = ctx->document.depth == 32;
    for (int64_t i = 0; i < plane; i++)
        if (alpha[i] != (floats ? one_float[i % 4] : 0xFF))
            return;
    cr->plane_count = cr->colour_planes;
}

static void deliver_composite_band(ReadContext *ctx, FormatRecord *record)
{
    CompositeRead *cr = ctx->composite;
    int32_t rows = name_band(ctx, record);
    int32_t plane = record->loPlane;
    if (cr->whole) {
        const uint8_t *from = cr->whole + ((int64_t)plane * ctx->rows + ctx->band_first) * ctx->row_bytes;
        memcpy(ctx->plane_buffer, from, (size_t)((int64_t)rows * ctx->row_bytes));
    } else {
        uint8_t *planes[max_channels + 1] = {};
        planes[plane] = ctx->plane_buffer;
        compositor_rows(cr->compositor, &ctx->stream, ctx->band_first, rows, planes,
                        cr->plane_count, ctx->row_bytes);
    }
    memset(ctx->band_flags, 1, (size_t)rows);
    ctx->rows_stored += rows;
}

static void deliver_composite_plane(ReadContext *ctx, FormatRecord *record)
{
    printf("getchannel(): [%d] map -> %d\n", (int)record->loPlane, (int)record->loPlane);
    ctx->band_first = 0;
    deliver_composite_band(ctx, record);
}

static int16_t open_compositor(ReadContext *ctx, CompositeRead *cr)
{
    int32_t opened = compositor_open(&ctx->stream, &ctx->document, composite_budget(ctx) / 2,
                                     ctx->threads, &cr->compositor);
    if (opened == compose_no_memory)
        return memFullErr;
    if (opened != compose_ok) {
        diag_printf("### the layers of this document can't be composed, giving up.\n");
        return formatCannotRead;
    }
    const ComposeCounts *counts = compositor_counts(cr->compositor);
    LaminorCompositeSummary *summary = &ctx->composite_summary;
    summary->composed = 1;
    summary->layers = counts->layers;
    summary->adjustments = counts->adjustments;
    summary->effects = counts->effects;
    summary->video_3d = counts->video_3d;
    summary->fills = counts->fills;
    summary->vector_masks = counts->vector_masks;
    summary->unlocated = counts->unlocated;
    summary->unknown_modes = counts->unknown_modes;
    summary->colour_lookups = counts->colour_lookups;
    summary->bevels = counts->bevels;
    summary->satins = counts->satins;
    summary->effect_others = counts->effect_others;
    cr->colour_planes = compositor_colour_planes(cr->compositor);
    cr->plane_count = cr->colour_planes + (compositor_may_be_transparent(cr->compositor) ? 1 : 0);
    return noErr;
}

int16_t start_composite(ReadContext *ctx, FormatRecord *record)
{
    printf("--------- read_start(): Composite of the layers\n");
    const DocumentHeader &d = ctx->document;
    if (!fits_host(ctx, record, d.rows, d.cols))
        return formatCannotRead;
    ctx->composite = (CompositeRead *)module_alloc_zeroed(1, sizeof(CompositeRead));
    if (!ctx->composite)
        return memFullErr;
    CompositeRead *cr = ctx->composite;
    int16_t opened = open_compositor(ctx, cr);
    if (opened != noErr)
        return opened;
    describe_size(ctx, record, d.rows, d.cols);
    ctx->row_bytes = (int32_t)row_bytes_for(ctx->cols, d.depth);
    compose_whole(ctx, cr);
    ctx->channel_count = cr->plane_count;
    record->planes = (int16_t)cr->plane_count;
    if (allocate_plane_buffer(ctx, record, ctx->rows) != noErr)
        return memFullErr;
    ctx->band_flags = (uint8_t *)module_alloc_zeroed((uint64_t)ctx->band_rows + 1, 1);
    if (!ctx->band_flags)
        return memFullErr;
    record->hiPlane = 0;
    record->loPlane = 0;
    record->rowBytes = ctx->row_bytes;
    record->colBytes = (int16_t)(d.depth == 16 || d.depth == 32 ? d.depth / 8 : 1);
    record->imageHRes = ctx->h_res;
    record->imageVRes = ctx->v_res;
    if (cr->plane_count > cr->colour_planes)
        record->transparencyPlane = cr->colour_planes;
    deliver_composite_plane(ctx, record);
    return noErr;
}

int16_t continue_composite(ReadContext *ctx, FormatRecord *record)
{
    return step_bands(ctx, record, deliver_composite_band, deliver_composite_plane);
}

void finish_composite(ReadContext *ctx)
{
    CompositeRead *cr = ctx->composite;
    if (!cr)
        return;
    compositor_close(cr->compositor);
    module_free(cr->whole);
    module_free(cr);
    ctx->composite = nullptr;
}
