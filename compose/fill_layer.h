// Fill layers: a layer whose pixels are a solid colour ('SoCo'), a gradient
// ('GdFl') or a pattern ('PtFl'), each a tagged block holding a 4-byte
// version (16) and a descriptor. A shape's stroke content ('vscg') holds the
// same after a 4-byte key of its own. The fill is read once, placed over
// the canvas once, and then drawn a canvas row at a time.
#pragma once
#include <cstdint>

#include "compose/gradient.h"
#include "compose/pattern.h"
#include "compose/pixels.h"

enum FillKind : int32_t {
    fill_solid = 1,
    fill_gradient = 2,
    fill_pattern = 3,
};

// Gradient fill styles ('Type').
enum GradientStyle : int32_t {
    style_linear = 0,       // 'Lnr '
    style_radial = 1,       // 'Rdl '
    style_angle = 2,        // 'Angl'
    style_reflected = 3,    // 'Rflc'
    style_diamond = 4,      // 'Dmnd'
};

enum FillResult : int32_t {
    fill_ok = 0,
    fill_unknown_key = -1,      // not a fill block
    fill_bad_version = -2,
    fill_bad_descriptor = -3,   // the descriptor doesn't read
    fill_no_gradient = -4,      // a gradient fill without stops, or a noise gradient
    fill_no_pattern = -5,       // the pattern isn't among the document's, or won't decode
    fill_no_memory = -6,
};

// A rectangle in canvas coordinates; fractional, so that a shape's own
// bounds can be given.
struct FillBox {
    double top, left, bottom, right;
};

enum { fill_table_steps = 4096 };

struct FillLayer {
    int32_t kind;
    int32_t mode;
    int32_t channels;
    uint32_t max;
    uint16_t colour[4];         // solid colour

    // Gradient fill.
    Gradient gradient;
    int32_t style;
    double angle;               // degrees, counter-clockwise from the right
    double scale;               // 1 is 100%
    bool reverse;
    bool align;                 // with the layer: the box is the layer's. Absent,
                                // a gradient aligns and a pattern doesn't (older
                                // files); newer writers' pattern shapes line up at
                                // the shape's corner, one pixel right: a caller
                                // that knows may set it before placing
    double offset_x, offset_y;  // percent of the box
    bool reach_to_nearest;      // the end point at the nearest pixel, not the one
                                // before it: an effect's gradient about its centre
    uint16_t *table;            // fill_table_steps + 1 entries of channels + 1
                                // samples: the colours and opacity along it

    // Pattern fill.
    char pattern_id[pattern_id_capacity];
    double phase_x, phase_y;    // pixels
    Pattern pattern;            // decoded by fill_layer_attach_pattern

    // Placement (fill_layer_place).
    double centre_x, centre_y;  // the start point; the centre but for linear gradients
    double along_x, along_y;    // the direction to the end point over its length
    double across_x, across_y;  // at right angles, over the same length
    double radius;
    PatternPlacement placement;
};

// Reads a fill block ('SoCo', 'GdFl', 'PtFl', or 'vscg' with one of those
// inside) for a document of `mode` and `depth` (8, 16 or 32; 32-bit documents
// take 16-bit samples). On any result but fill_ok there is nothing to release.
int32_t fill_layer_read(const char key[4], const uint8_t *data, uint32_t length, int32_t mode,
                        int32_t depth, FillLayer *out);
// Decodes the pattern of a pattern fill from the document's patterns.
int32_t fill_layer_attach_pattern(FillLayer *fill, const PatternSet *patterns);
// Lays the fill over the canvas: a gradient spans `layer_box` when it is
// aligned with the layer (Photoshop's box is the shape's bounds for a shape
// layer, else the layer's bounds), otherwise the canvas; a pattern starts at
// the canvas origin, or at the box's corner when aligned, moved by its phase.
void fill_layer_place(FillLayer *fill, int32_t canvas_width, int32_t canvas_height,
                      const FillBox *layer_box);
// Canvas row y, pixels x0 .. x0 + count - 1: colour into `colour` (its
// channels and max as the fill's) and the fill's own opacity into `alpha`.
void fill_render_row(const FillLayer *fill, int32_t y, int32_t x0, int32_t count,
                     ColourRow *colour, uint16_t *alpha);
void fill_layer_release(FillLayer *fill);
