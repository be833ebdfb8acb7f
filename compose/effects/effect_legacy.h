// The older binary form of layer effects, 'lrFX', which serves when a layer
// has no 'lfx2': a 2-byte version and a 2-byte count, then that many
// records of '8BIM', a 4-byte key, a 4-byte length and the data:
//   'cmnS'  common state: version, visible
//   'dsdw'  drop shadow, 'isdw' inner shadow: version 4, blur 4 (pixels),
//           intensity 4 (spread or choke, percent), angle 4 (degrees),
//           distance 4 (pixels), colour 10, blend mode '8BIM' and key 8,
//           enabled 1, use the global angle 1, opacity 1 (0 .. 255)
//   'oglw'  outer glow, 'iglw' inner glow: version 4, blur 4, intensity 4,
//           colour 10, blend mode 8, enabled 1, opacity 1 (and, for an inner
//           glow of version 2, whether it comes from the centre)
//   'bevl'  bevel: not drawn; counted when enabled (the byte at 55)
//   'sofi'  colour fill: version 4, blend mode 8, colour 10, opacity 1,
//           enabled 1
// The 4-byte numbers are 16.16 fixed point. A colour is a 2-byte colour
// space (0 RGB, 8 gray) and four 16-bit components. Glows here have no
// range (they take the default, 50%) and blur softly.
#pragma once
#include <cstdint>

#include "compose/layer_effects.h"

// Appends the effects of an lrFX block to `out`, bottom first; effects_none
// when none is enabled, effects_bad_block when the header doesn't read.
int32_t effects_from_legacy(const uint8_t *data, uint32_t length, const EffectGlobals *g,
                            LayerEffects *out);
