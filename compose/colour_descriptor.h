// The colour objects of descriptors ('Clr ' items and the colours of
// gradient stops), brought to the samples of the document's mode.
//
// Classes and their components as Photoshop stores them:
//   'RGBC'  'Rd  ', 'Grn ', 'Bl  ' 0 .. 255 (newer files may hold only
//           'redFloat', 'greenFloat', 'blueFloat', 0 .. 1)
//   'HSBC'  'H   ' angle in degrees, 'Strt', 'Brgh' percent
//   'CMYC'  'Cyn ', 'Mgnt', 'Ylw ', 'Blck' percent of ink
//   'Grsc'  'Gry ' percent of ink: 0 is white
//   'LbCl'  'Lmnc' 0 .. 100, 'A   ', 'B   ' -128 .. 127
// A colour of another space than the document's is brought over by plain
// formulas, not by the document's profiles: see colour_descriptor.cpp.
#pragma once
#include <cstdint>

#include "psd/descriptor.h"

// The colour object `node` as samples 0 .. max of `mode` (mode_rgb,
// mode_gray, mode_duotone as gray, mode_cmyk as stored with 0 meaning full
// ink, mode_lab as stored), in the mode's channel order; channels the mode
// lacks are 0. False, with black in `colour`, for a node that isn't a colour
// object of a known class or a mode without colour.
bool colour_read(const Descriptor *d, int32_t node, int32_t mode, uint32_t max,
                 uint16_t colour[4]);

// Document samples to linear light and back, for gradients blended in
// linear light: the sRGB transfer curve on samples 0 .. max.
double colour_to_linear(double sample, uint32_t max);
double colour_from_linear(double linear, uint32_t max);
