// What an effect is painted with: a colour ('Clr '), a gradient ('Grad'
// with the geometry a gradient fill layer has: 'Type', 'Angl', 'Scl ',
// 'Rvrs', 'Algn', 'Ofst') or a pattern ('Ptrn' with 'Scl ', 'phase',
// 'Algn'). Gradients and patterns are drawn by the fill layers' own code
// (compose/fill_layer.h) over the layer's box.
#pragma once
#include <cstdint>

#include "compose/layer_effects.h"
#include "psd/descriptor.h"

enum PaintResult : int32_t {
    paint_ok = 0,
    paint_unusable = -1,        // a noise gradient, a shape burst, a pattern the document
                                // lacks or one turned
    paint_no_memory = -2,
};

// The colour of effect object `node` into e->colour (black without one).
void paint_read_colour(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e);
// The same of the colour under `key` (a bevel's 'hglC' and 'sdwC').
void paint_read_colour_of(const Descriptor *d, int32_t node, const char *key, const EffectGlobals *g,
                          Effect *e);
// The gradient of effect object `node` into e->fill.
int32_t paint_read_gradient(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e);
// The pattern of effect object `node` into e->fill, decoded from the document's.
int32_t paint_read_pattern(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e);

// Lays a gradient or pattern paint over the layer's box on a canvas: the
// box of a shape layer's path, else the layer's rectangle.
void paint_place(Effect *e, const FillBox *box, int32_t canvas_rows, int32_t canvas_cols);

// The paint over band rows [top, top + rows), full width: colour into
// colour[c] (rows x cols each), and the paint's own opacity (0 .. max) into
// `opacity`, which stays untouched for a colour (opaque).
void paint_band(const Effect *e, int32_t channels, uint32_t max, int32_t top, int32_t rows,
                int32_t cols, uint16_t *const *colour, uint16_t *opacity);
// A glow's gradient runs along the glow itself, from the shape's edge
// (location 0) out to where it fades (location 4096): the colour and
// opacity at matte value v (0 .. 65535).
void paint_along_matte(const Effect *e, int32_t channels, uint16_t v, uint16_t *colour,
                       uint16_t *opacity);

void paint_release(Effect *e);
