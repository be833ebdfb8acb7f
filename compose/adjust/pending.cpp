// The kinds that wait for readers of their own data: the descriptor reader
// (black and white, vibrance, colour lookup, modern brightness/contrast)
// and the gradient record (gradient map). Until then they are reported as
// not drawn, and the compositor leaves them out.
#include "compose/adjust/kinds.h"

int32_t read_brightness_descriptor(const uint8_t *, uint32_t, Adjustment *)
{
    return adjustment_cannot_draw;
}

int32_t read_black_white(const uint8_t *, uint32_t, Adjustment *)
{
    return adjustment_cannot_draw;
}

int32_t read_vibrance(const uint8_t *, uint32_t, Adjustment *)
{
    return adjustment_cannot_draw;
}

int32_t read_colour_lookup(const uint8_t *, uint32_t, Adjustment *)
{
    return adjustment_cannot_draw;
}

int32_t read_gradient_map(const uint8_t *, uint32_t, Adjustment *)
{
    return adjustment_cannot_draw;
}

void apply_black_white(const Adjustment *, ColourRow *) {}
void apply_vibrance(const Adjustment *, ColourRow *) {}
void apply_colour_lookup(const Adjustment *, ColourRow *) {}
void apply_gradient_map(const Adjustment *, ColourRow *) {}
