// The effects of an 'lfx2' or 'lmfx' descriptor: each kind as one object
// ('DrSh', 'IrSh', 'OrGl', 'IrGl', 'ChFX', 'SoFi', 'GrFl', 'patternFill',
// 'FrFX', 'ebbl') or as a list of them ('dropShadowMulti',
// 'innerShadowMulti', 'solidFillMulti', 'gradientFillMulti',
// 'frameFXMulti'), whose first entry lies on top; a list, where there is
// one, stands for its kind. 'masterFXSwitch' turns them all off, an
// object's 'enab' (or 'present') that one.
//
// Sizes are the stored pixels: the descriptor's own 'Scl ' is the scale the
// style was last shown at, and Photoshop's merged images don't apply it.
#pragma once
#include <cstdint>

#include "compose/layer_effects.h"
#include "psd/descriptor.h"

// Appends the effects of descriptor `d` to `out` (count 0 before), bottom
// first; effects_none when nothing is switched on.
int32_t effects_from_descriptor(const Descriptor *d, const EffectGlobals *g, LayerEffects *out);

// Shared with the older binary form.
// The blend mode an effect's 'BlnM' value or lrFX key names, as the
// document's mode blends it.
BlendMode effect_mode_in_effect(BlendMode mode, const EffectGlobals *g);
// Where a shadow lands: `distance` pixels along the light's `angle`
// (degrees), away from the light, rounded to whole pixels.
void effect_offset(double angle, double distance, int32_t *x, int32_t *y);
// An effect of `kind` with the defaults every form starts from: normal,
// opaque, full range, the identity contour.
Effect effect_blank(int32_t kind);
// Appends `e` to `out`; false when it is full (the effect is then counted
// as left out).
bool effects_append(LayerEffects *out, const Effect *e);
