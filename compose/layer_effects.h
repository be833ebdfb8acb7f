// Layer effects: the shadows, glows, overlays and strokes that a layer's
// style draws from its shape, read once from the layer's blocks and drawn
// one band of rows at a time as passes the compositor blends.
//
// The settings come from 'lmfx' (several effects of one kind stacked),
// else 'lfx2', each a 4-byte object effects version (0), a 4-byte
// descriptor version (16) and a descriptor; a layer with neither may carry
// the older binary 'lrFX' (shadows, glows and a colour fill only).
//
// An effect is drawn from the layer's shape: its alpha after its masks,
// before fill opacity. What Photoshop's merged images show, and so what is
// drawn here (compose/effects/ has the machinery and each effect's drawing):
//   - a shadow or a softer glow is the shape spread by a share of its size,
//     then blurred over the rest of the size by two box blurs of that width
//     (a triangle of half-width size); glows then divide by their range;
//   - spread, chokes, strokes and precise glows measure distance with a
//     5 x 5 chamfer (steps of 1, sqrt 2 and sqrt 5), from the shape's
//     edge as its alpha places it;
//   - shadows move by the distance along the angle, rounded to whole pixels;
//   - a satin is the shape moved that far both ways, each copy blurred as a
//     shadow is and taken through the contour, and the difference of the
//     two (inverted: its complement);
//   - an inner bevel stands the shape up as a height field, the shape
//     blurred by its size as a shadow is, scaled to size x depth pixels; the
//     light falls on it as on a matte surface, and what the slopes gain over
//     a flat one is the highlight, what they lose the shadow (each relative
//     to its most: fully lit or fully dark).
// Passes compose bottom first: drop shadows, outer glows and the outside of
// strokes below the content; pattern, gradient and colour overlays, satins,
// inner glows, inner shadows, the inside of strokes and bevels on it, the
// order of Photoshop's list of effects read upwards. Bevels of other styles
// and techniques are not drawn: they are counted as left out.
#pragma once
#include <cstdint>

#include "compose/blend_modes.h"
#include "compose/fill_layer.h"
#include "compose/pixels.h"
#include "compose/pattern.h"

// What a layer's effects need of the document.
struct EffectGlobals {
    int32_t mode;               // the document's colour mode (psd/format.h)
    int32_t depth;              // 8 or 16
    int32_t channels;           // colour channels, 1 .. 4
    uint32_t max;               // 255 or 65535
    int32_t angle;              // the global light's angle in degrees (resource 1037; 120 without it)
    int32_t altitude;           // its altitude in degrees (resource 1049; 30 without it)
    const PatternSet *patterns; // the document's patterns, for pattern overlays and strokes; may be null
    int32_t canvas_rows, canvas_cols;
};

enum EffectKind : int32_t {
    effect_drop_shadow = 0,     // 'DrSh', 'dropShadowMulti'; lrFX 'dsdw'
    effect_outer_glow,          // 'OrGl'; 'oglw'
    effect_inner_shadow,        // 'IrSh', 'innerShadowMulti'; 'isdw'
    effect_inner_glow,          // 'IrGl'; 'iglw'
    effect_satin,               // 'ChFX'
    effect_colour_overlay,      // 'SoFi', 'solidFillMulti'; 'sofi'
    effect_gradient_overlay,    // 'GrFl', 'gradientFillMulti'
    effect_pattern_overlay,     // 'patternFill'
    effect_stroke,              // 'FrFX', 'frameFXMulti'
    effect_bevel,               // 'ebbl' (an inner, smooth one); 'bevl': not drawn
    effect_kind_count
};

// The side of a bevel's shading a record draws: its lit slopes or its
// shaded ones, each a pass of its own colour and mode.
enum BevelFacet : int32_t { bevel_highlight = 0, bevel_shadow = 1 };

// Where a pass goes: below the content, on it (an interior effect, clipped to
// the content's shape), above it.
enum EffectPlace : int32_t { effect_below, effect_interior, effect_above };

// What an effect is painted with.
enum EffectPaintKind : int32_t { paint_colour = 0, paint_gradient = 1, paint_pattern = 2 };

// Where a stroke lies ('Styl').
enum StrokePosition : int32_t { stroke_outside = 0, stroke_inside = 1, stroke_centre = 2 };

enum { contour_entries = 257 };

// One effect as it is drawn.
struct Effect {
    int32_t kind;               // EffectKind
    BlendMode mode;             // 'Md  ', brought to what the document's mode blends
    uint32_t opacity;           // 0 .. 255 ('Opct')
    int32_t paint;              // EffectPaintKind
    uint16_t colour[4];         // the colour in the document's samples 0 .. max
    FillLayer *fill;            // a gradient or pattern paint, placed over the layer; owned
    // Geometry, in whole pixels.
    int32_t offset_x, offset_y; // shadows: the shape moved this far (down and right positive)
    int32_t spread;             // shadows and glows: pixels the shape is spread (choked) by
    int32_t blur;               // the rest of the size: the width of the box blurs
    int32_t size;               // glows and strokes: the size
    int32_t range;              // glows: 1 .. 100 percent of the blur that saturates
    bool precise;               // glows: "precise" technique, by distance
    bool from_centre;           // inner glows: the glow comes from the centre ('SrcC')
    bool knocks_out;            // drop shadows: the layer knocks out the shadow ('layerConceals')
    bool inverted;              // satins: 'Invr'
    int32_t position;           // strokes: StrokePosition
    bool shaped;                // the contour is not the identity
    uint16_t contour[contour_entries]; // 'TrnS': output at inputs 0, 256, ... 65536
    // Bevels: the side drawn (BevelFacet), how high the shape stands (its
    // size x depth, in pixels; negative when pressed down) and the light,
    // a unit vector: right, up, towards the viewer.
    int32_t facet;
    double height;
    double light[3];
};

// A box of the canvas: rows [top, bottom), columns [left, right).
struct EffectBox {
    int32_t top, left, bottom, right;
};

enum { effects_most = 40 };     // effects drawn for one layer; more are counted as left out

struct LayerEffects {
    int32_t count;
    Effect effects[effects_most];       // in the order Photoshop stacks them, bottom first
    int32_t left_out[effect_kind_count]; // effects enabled but not drawn, by kind
    int32_t mode, channels;
    uint32_t max;
    int32_t canvas_rows, canvas_cols;
    // Rows of content beyond a band that its effects read: above its first
    // row and below its last; and columns, either side.
    int32_t reach_above, reach_below, reach_across;
    // Where the shape has any pixel, when known (layer_effects_bound).
    bool bounded;
    EffectBox extent;
};

enum EffectsResult : int32_t {
    effects_ok = 0,
    effects_none = 1,           // no block, or every effect switched off: nothing to draw
    effects_bad_block = -1,     // the block's versions or descriptor don't read
    effects_no_memory = -2,
};

// Reads a layer's effects: from lmfx when given (not null), else lfx2, else
// lrfx; a block that doesn't read gives way to the next. On effects_ok some
// effect is switched on: count of them are drawn and left_out counts the
// rest, and the record must be released; on every other result there is
// nothing to release. Effects that can't be had (a noise gradient, a
// stroke's shape burst, a pattern the document lacks or one turned) are
// counted in left_out like the bevels that aren't drawn.
int32_t layer_effects_read(const uint8_t *lfx2, uint32_t lfx2_length, const uint8_t *lmfx,
                           uint32_t lmfx_length, const uint8_t *lrfx, uint32_t lrfx_length,
                           const EffectGlobals *globals, LayerEffects *out);
// Lays the gradients and patterns over the layer's box in canvas
// coordinates (bottom and right exclusive), as its gradient and pattern
// overlays and strokes align with it. Call once after reading. The box
// Photoshop aligns them with is the bounds of the shape's pixels that are at
// least half covered (EffectBox below): the corpus's gradient overlays and
// strokes and its pattern overlays on shapes line up with that box, where
// the layer's rectangle misses by a pixel.
void layer_effects_place(LayerEffects *effects, int32_t top, int32_t left, int32_t bottom,
                         int32_t right);

// The bounds of a shape's pixels of alpha at least half of max, gathered
// row by row (any order); found when some pixel was. Where none is, the
// layer's rectangle serves.
void effect_box_start(EffectBox *box);
void effect_box_add_row(EffectBox *box, int32_t y, const uint16_t *alpha, int32_t x0, int32_t count,
                        uint32_t max);
bool effect_box_found(const EffectBox *box);
// The same of every pixel of any alpha: where the shape has pixels at all.
void effect_extent_add_row(EffectBox *extent, int32_t y, const uint16_t *alpha, int32_t x0, int32_t count);

// Where the shape has any pixel at all (an empty box when none): the
// effects draw nothing far from it, and layer_effects_span says where.
void layer_effects_bound(LayerEffects *effects, const EffectBox *extent);
// True when some effect draws far from the shape as well: a contour that
// lifts the shape's absence.
bool layer_effects_draw_anywhere(const LayerEffects *effects);
// Whether the effects can draw anything in the band's rows, and the columns
// [*x0, *x1) they can draw in, within the canvas's cols. Without a bound,
// or with a contour that lifts a shape's absence, everywhere.
bool layer_effects_span(const LayerEffects *effects, int32_t band_top, int32_t band_rows, int32_t cols,
                        int32_t *x0, int32_t *x1);

void layer_effects_release(LayerEffects *effects);

// The rows of the layer's content the band [band_top, band_top + band_rows)
// needs: they hold the band and reach each effect's extent above and below
// it (a shadow cast d rows down reads the d rows above the band). The window
// may run past the canvas; a caller may give fewer rows (see EffectInput),
// and rows it doesn't give are taken as transparent.
void layer_effects_window(const LayerEffects *effects, int32_t band_top, int32_t band_rows,
                          int32_t *window_top, int32_t *window_rows);

// The layer's content over the window, full canvas width (cols), row after
// row: its alpha (its shape, 0 .. max, after its masks and before fill
// opacity) and its colour (0 .. max; not read by the effects drawn now, and
// may be null). window_top and window_rows say which rows are given, and
// may be fewer than layer_effects_window asked for; band_top and band_rows
// the band to draw, which must lie within the rows asked for. fill is the
// layer's fill opacity (0 .. 255): under it, the shape knocks out what the
// layer hides.
struct EffectInput {
    int32_t cols;
    int32_t window_top, window_rows;
    const uint16_t *colour[4];
    const uint16_t *alpha;
    int32_t band_top, band_rows;
    uint32_t fill;
};

// One pass: its colour and its alpha, band_rows x cols each (row r of the
// band at r x cols), in the document's samples 0 .. max.
//   below:    blended onto the backdrop before the content, by mode and opacity;
//   interior: blended onto the content as a layer clipped to it: the
//             content's colour becomes the blend of the two by alpha x
//             opacity, and the content's alpha stays as it is;
//   above:    blended onto the backdrop after the content.
// A pass below that the layer knocks out already holds the knock-out: its
// alpha is such that blended under the content at fill opacity f it shows
// only where the shape leaves room.
struct EffectPass {
    EffectPlace place;
    BlendMode mode;
    uint32_t opacity;           // 0 .. 255
    uint16_t *colour[4];
    uint16_t *alpha;
    int32_t kind;               // EffectKind of the effect it draws
    int32_t x0, x1;             // the columns it may cover; none outside them
};

// The planes passes live in and the working planes of a draw, grown by
// layer_effects_draw within its budget and kept for the next band.
struct EffectScratch {
    uint8_t *bytes;
    int64_t size;
};
void effect_scratch_release(EffectScratch *scratch);

// Draws the effects over one band into passes, in the order they compose,
// and answers how many (at most capacity); effects_no_memory when the
// scratch can't be grown within `budget` bytes, and effects_bad_block for an
// input that doesn't hold the band. The pixels don't depend on where the
// band starts: a band drawn whole or in pieces gives the same.
int32_t layer_effects_draw(const LayerEffects *effects, const EffectInput *input,
                           EffectScratch *scratch, int64_t budget, EffectPass *passes,
                           int32_t capacity);
// The passes a draw gives at most, and the bytes it takes for a band of
// band_rows x cols, with the working planes.
int32_t layer_effects_pass_count(const LayerEffects *effects);
int64_t layer_effects_bytes(const LayerEffects *effects, int32_t band_rows, int32_t cols);

// Blends pixels [x0, x0 + content->count) of band row `row` of an interior
// pass onto the content's colour there, as a layer clipped to the content:
// the colour becomes the pass's blend with it by alpha x opacity, and the
// content's alpha isn't touched. canvas_y: the row's canvas row (dissolve).
void effect_blend_interior(const EffectPass *pass, int32_t cols, int32_t row, int32_t x0,
                           ColourRow *content, int32_t canvas_y);

// What was left out, by kind: how many, and the name of the kind for the
// host's line "(left out: 2 bevels)", singular or plural.
int32_t layer_effects_left_out(const LayerEffects *effects, int32_t kind);
const char *effect_kind_name(int32_t kind, bool plural);
