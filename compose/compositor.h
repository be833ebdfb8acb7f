// The compositor: the picture composed from the layers, band after band of
// rows, within a memory budget whatever the picture's size. It walks the
// layer tree once per band: each layer's rows are read through a cursor per
// channel, shaped by its masks and blending ranges, and blended onto what
// lies below it; folders and clipping runs compose on a level of their own.
#pragma once
#include <cstdint>

#include "psd/document.h"
#include "psd/stream.h"

// What the composite had to leave out, by kind.
struct ComposeCounts {
    int32_t layers;             // layers composed
    int32_t adjustments;        // adjustment layers not drawn
    int32_t colour_lookups;     // colour lookups without their table
    int32_t effects;            // layers whose effects were not drawn at all
    int32_t bevels;             // bevels and embosses, not drawn
    int32_t satins;             // satins that couldn't be drawn
    int32_t effect_others;      // other effects that could not be drawn
    int32_t video_3d;           // 3D and video layers
    int32_t fills;              // fill layers without stored pixels, not drawn
    int32_t vector_masks;       // vector masks without a stored rendering, not applied
    int32_t unlocated;          // layers whose data could not be found
    int32_t unknown_modes;      // layers of a blend mode not known, composed as normal
};

enum ComposeResult {
    compose_ok = 0,
    compose_no_memory = -1,
    compose_not_composable = -2,
};

struct Compositor;

// Sets the compositor up over a parsed document, with the stream at the
// start of the first layer's channel data: every layer's channels are
// located as a read of the last layer locates them, reporting what it finds.
// `budget` bounds the compositor's working memory; the whole picture is
// composed on up to `threads` threads, each with its share of it.
int32_t compositor_open(Stream *stream, const DocumentHeader *document, int64_t budget,
                        int32_t threads, Compositor **out);
// Rows first .. first + count - 1 of the composite, into planes[p] for each
// colour plane p and, when plane_count says so, the transparency plane after
// them: row_bytes apart, samples at the document's depth as the document
// stores them. Colour is straight (not matted), as a layer's is.
void compositor_rows(Compositor *compositor, Stream *stream, int32_t first, int32_t count,
                     uint8_t *const *planes, int32_t plane_count, int64_t row_bytes);
// False when an opaque background layer covers the canvas, so that no pixel
// of the composite can be transparent.
bool compositor_may_be_transparent(const Compositor *compositor);
int32_t compositor_colour_planes(const Compositor *compositor);
const ComposeCounts *compositor_counts(const Compositor *compositor);
void compositor_close(Compositor *compositor);
