// Contours ('TrnS', 'MpgS'): the curve an effect's matte passes through,
// stored as points 0 .. 255 across ('Hrzn') and up ('Vrtc'), smooth through
// its points unless a point says it is a corner ('Cnty' false). The curve is
// drawn as natural cubic splines between corners, as Photoshop's curves
// are, and kept as a table of contour_entries outputs.
#pragma once
#include <cstdint>

#include "psd/descriptor.h"

enum { contour_most_points = 64 };

// Reads the contour object `node` (class 'ShpC') into `table`: the output
// 0 .. 65535 at inputs 0, 256, ..., 65536. False, with the identity in the
// table, when there is none or it is the straight line.
bool contour_read(const Descriptor *d, int32_t node, uint16_t *table);

// The identity: a straight line.
void contour_identity(uint16_t *table);

// A matte value 0 .. 65535 through the table.
uint16_t contour_apply(const uint16_t *table, uint32_t value);
