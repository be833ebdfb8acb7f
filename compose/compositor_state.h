// The compositor's own state, shared by its stages: the layers' sources, the
// levels composites are built on, and the band being composed.
#pragma once
#include <cstdint>

#include "channel/channel_cursor.h"
#include "compose/artboard.h"
#include "compose/layer_blend.h"
#include "compose/compositor.h"
#include "compose/layer_tree.h"
#include "compose/adjustment.h"
#include "compose/fill_layer.h"
#include "compose/layer_effects.h"
#include "compose/pixels.h"
#include "compose/text_blend.h"
#include "compose/vector_mask.h"
#include "psd/document.h"

enum { no_cursor = -1 };

// The cursors a layer's shape is read through apart from its band's, for
// its effects, which read rows beyond the band.
struct ShapeCursors {
    int32_t alpha;
    int32_t user_mask;
    int32_t vector_mask;
};

// A layer's shape over the rows its effects need, read ahead as the bands
// go down the picture: rows [top, top + count) of the canvas, contiguous.
struct ShapeWindow {
    uint16_t *rows;
    int32_t capacity;           // rows it has room for
    int32_t top, count;
};

// A mask of a layer, as one of its channels holds it.
struct LayerMask {
    int32_t cursor;             // no_cursor: none, or not applied
    int32_t top, left, bottom, right;
    uint8_t default_colour;     // outside its rectangle
    bool inverted;
    uint8_t density;            // 255: as stored; less lightens it towards white
};

// What the compositor reads of one layer record.
struct LayerSource {
    int32_t colour[4];          // cursors of the colour channels; no_cursor when absent
    int32_t alpha;              // the transparency channel's cursor
    LayerMask user_mask;
    LayerMask vector_mask;      // the vector mask as the writer rendered it
    VectorMask *path_mask;      // the vector mask drawn from its path, where no rendering is stored
    FillLayer *fill;            // a fill drawn from its settings, where no pixels are stored
    Adjustment *adjustment;     // an adjustment layer's change to what lies below it
    LayerEffects *effects;      // its effects, where they are drawn
    ShapeCursors *shape;        // what its effects read its shape through
    int32_t top, left, bottom, right;   // where its pixels lie: its bounds, or a drawn fill's canvas
    bool located;               // its channels were found
    bool shown;                 // Photoshop shows it: not hidden, nor in a hidden folder or run
    bool drawn;                 // its pixels are composed; false: left out and counted
    bool text_gamma;            // a type layer mixed in the text gamma (text_blend.h)
    int32_t styled_folder;      // a folder with effects: its node, whose composite is its shape; 0 otherwise
    Artboard board;             // a folder that is an artboard: its rectangle and background
    BlendMode mode;
    int64_t row_bytes;          // of its colour channels
};

// One band of a composite under construction, straight colour and alpha:
// samples of the compositor's working type (see work_samples.h).
struct Level {
    void *colour[4];
    void *alpha;
    void *shape;                // a clipping base's alpha, that shapes what is clipped to it
};

// Levels: the document, and for every folder nesting one for the folder and
// one for a clipping run inside it, and one spare.
enum { most_levels = 2 * most_folder_depth + 4 };

struct Compositor {
    const DocumentHeader *document;
    int32_t channels;           // colour channels
    int32_t rows, cols;
    int32_t depth;
    uint32_t max;               // 255 or 65535; 32-bit documents work in floats, 0 to 1
    int32_t sample_bytes;       // of a working sample: 2, or 4 for floats
    LayerTree tree;
    LayerSource *sources;       // one per layer record
    ChannelCursor *cursors;
    int32_t cursor_count;
    int32_t band_rows;          // rows composed at once
    Level levels[most_levels];
    void *source_colour[4];     // a layer's rows of the band, over the whole width
    void *source_alpha;
    void *mask_band;            // a mask over the band
    uint16_t *coverage_row;     // one row of drawn coverage or fill, 16-bit, over the whole width
    uint16_t *fill_row[5];      // a fill's colour and opacity rows, 16-bit, for float documents
    uint8_t *raw;               // rows of one channel as stored
    int64_t raw_bytes;
    uint8_t *scratch;           // the codecs' scratch: twice the longest row
    ComposeCounts counts;
    bool opaque_background;
    TextSpace *text_space;      // where the writer mixes type layers; null: plainly
    // The band being composed.
    int32_t band_first;
    int32_t band_count;
    Stream *stream;
    // Composing on several threads: each composes rows of its own with a
    // compositor of its own, made like this one, whose messages are kept.
    int32_t threads;
    int64_t budget;             // the working memory the threads share
    // Effects: each layer's shape window, made on first use, and the planes
    // the passes are drawn in; a thread's compositor has its own.
    ShapeWindow *windows;
    EffectScratch effect_scratch;
    int32_t window_most;        // the rows a shape window holds at most
    DiagLog *log;               // null: messages are written at once
    Stream own_stream;          // a thread's compositor: its stream over the handle
    // Bands asked for one at a time: the threads' compositors, made at the
    // first such request and kept until this one closes.
    struct BandPool *band_pool;
    // The node whose contents are composed: 0, the document; a folder's, for
    // the compositor that composes that folder alone as its effects' shape.
    int32_t root;
    // Those compositors, one per folder record with effects, made on first use.
    Compositor **folder_shapes;
    int64_t folder_shape_bytes; // what their band buffers take, together
};

// The rows of the band that a span of canvas rows covers: [*from, *to).
void band_rows_of(const Compositor *c, int32_t top, int32_t bottom, int32_t *from, int32_t *to);
// The canvas columns [*x0, *x1) that a span of columns covers.
void canvas_columns(const Compositor *c, int32_t left, int32_t right, int32_t *x0, int32_t *x1);
// A layer's colour and alpha for the band into source_colour and
// source_alpha, masks applied: alpha 0 outside the layer. False when the
// layer has nothing in the band. S is the working sample: uint16_t or float.
template <class S> bool read_layer_source(Compositor *c, int32_t record);
// An adjustment layer's source for the band: the level below it, changed,
// into source_colour, and its masks into source_alpha. False where the
// adjustment can't be drawn on these samples.
template <class S> bool read_adjustment_source(Compositor *c, int32_t record, const Level *below);
// Rows [first, first + count) of a layer's shape (its alpha after its masks)
// into out, through its shape's own cursors; count at most band_rows. False
// when it has none there.
bool read_layer_shape(Compositor *c, int32_t record, int32_t first, int32_t count, uint16_t *out);
// The same for a folder with effects: its contents composed alone, through a
// compositor of its own, and its masks applied.
bool read_folder_shape(Compositor *c, int32_t record, int32_t first, int32_t count, uint16_t *out);
// A folder's own mask over the band, applied to a level's alpha.
template <class S> void apply_folder_mask(Compositor *c, int32_t record, Level *level);

// A plane of one band in the working type, zeroed; null after "can't get
// memory", and the composite then goes without what needed it.
void *band_plane(Compositor *c);

// The walk over the layer tree for the band set in the compositor, onto
// level 0; then its planes written as the document stores samples.
void compose_band(Compositor *c);
void write_band(Compositor *c, uint8_t *const *planes, int32_t plane_count, int64_t row_bytes,
                int32_t out_row);
