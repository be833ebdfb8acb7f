// The artboard's block to its rectangle and background.
#include "compose/artboard.h"

#include <cstring>

#include "compose/colour_descriptor.h"
#include "compose/det_math.h"
#include "psd/big_endian.h"
#include "psd/descriptor.h"
#include "psd/format.h"

namespace {

enum BackgroundType {
    background_white = 1,
    background_black = 2,
    background_transparent = 3,
    background_other = 4,
};

// A key the descriptor lacks reads as 0, and a value beyond 2^30 either way is held at that bound.
int32_t edge_of(const Descriptor *d, int32_t rect, const char *key)
{
    const int32_t farthest = 1 << 30;
    return det_clamp_round(descriptor_number_or(d, rect, key, 0), -farthest, farthest);
}

// White or black as the mode's samples: no ink, or black ink alone, in
// CMYK (stored with 0 as full ink); a and b at their middle in Lab; one
// channel in grayscale and duotone.
void plain_colour(int32_t mode, uint32_t max, bool white, uint16_t colour[4])
{
    uint16_t top = (uint16_t)max;
    memset(colour, 0, 4 * sizeof colour[0]);
    if (mode == mode_cmyk) {
        colour[0] = colour[1] = colour[2] = top;
        colour[3] = white ? top : 0;
    } else if (mode == mode_lab) {
        colour[0] = white ? top : 0;
        // Rounds up: a max of 255 gives 128 and 65535 gives 32768.
        colour[1] = colour[2] = (uint16_t)((max + 1) / 2);
    } else {
        // Samples past those set here stay at the 0 from memset.
        for (int32_t k = 0; k < (mode == mode_rgb ? 3 : 1); k++)
            colour[k] = white ? top : 0;
    }
}

}  // namespace

int32_t artboard_read(const uint8_t *data, uint32_t length, int32_t mode, uint32_t max, Artboard *out)
{
    // Cleared before any check, so a failed read leaves present and filled false.
    memset(out, 0, sizeof *out);
    // The length test has to come before the read of the four version bytes, which would otherwise
    // run past a short block.
    if (!data || length < 4 || big_endian_u32(data) != 16)
        return artboard_unusable;
    Descriptor d;
    int32_t read = descriptor_read(data + 4, length - 4, &d);
    if (read == descriptor_no_memory)
        return artboard_no_memory;
    if (read != descriptor_ok)
        return artboard_unusable;
    // d has been read successfully from here on, so each return below releases it first.
    int32_t rect = descriptor_object(&d, 0, "artboardRect");
    if (rect < 0) {
        descriptor_release(&d);
        return artboard_unusable;
    }
    out->present = true;
    out->top = edge_of(&d, rect, "Top ");
    out->left = edge_of(&d, rect, "Left");
    out->bottom = edge_of(&d, rect, "Btom");
    out->right = edge_of(&d, rect, "Rght");
    // A missing type counts as white. Type 3, or a number that matches none of the cases, leaves
    // filled false from the memset.
    double type = descriptor_number_or(&d, 0, "artboardBackgroundType", background_white);
    if (type == background_white || type == background_black) {
        out->filled = true;
        plain_colour(mode, max, type == background_white, out->colour);
    } else if (type == background_other) {
        // The result of colour_read alone decides this, and it needs d still unreleased.
        out->filled = colour_read(&d, descriptor_object(&d, 0, "Clr "), mode, max, out->colour);
    }
    descriptor_release(&d);
    return artboard_ok;
}
