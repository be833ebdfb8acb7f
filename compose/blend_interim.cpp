/*
 * Composites a layer's row over the backdrop in place with the normal formula, whatever mode is
 * passed. The colours are not premultiplied, so each result is divided by the new alpha.
 */
#include "compose/blend_interim.h"

#include <cstring>

BlendMode blend_mode_of_key(const char key[4])
{
    if (memcmp(key, "pass", 4) == 0)
        return blend_pass_through;
    if (memcmp(key, "norm", 4) == 0)
        return blend_normal;
    return blend_unknown;
}

void blend_layer_row(BlendMode, uint32_t opacity, uint32_t fill, ColourRow *backdrop,
                     uint16_t *backdrop_alpha, const ColourRow *source, const uint16_t *source_alpha,
                     int32_t, int32_t)
{
    const uint32_t max = backdrop->max;
    const uint32_t strength = div_max(opacity * fill, 255);     // 0..255
    for (int32_t x = 0; x < backdrop->count; x++) {
        uint32_t as = div_max(source_alpha[x] * strength, 255);
        // Skipping here also keeps ar above 0, which the division below needs.
        if (as == 0)
            continue;
        uint32_t ab = backdrop_alpha[x];
        uint32_t ar = as + div_max(ab * (max - as), max);
        for (int32_t c = 0; c < backdrop->channels; c++) {
            uint32_t cs = source->c[c][x], cb = backdrop->c[c][x];
            // (as Cs + ab (1 - as) Cb) / ar
            uint64_t num = (uint64_t)as * cs * max + (uint64_t)ab * (max - as) * cb;
            // The products take 64 bits because three 16-bit factors overflow 32. At max 255, with
            // as 128 and ab 255, white over black gives 128 * 255 * 255 / (255 * 255) = 128.
            uint64_t den = (uint64_t)ar * max;
            backdrop->c[c][x] = (uint16_t)((num + den / 2) / den);
        }
        backdrop_alpha[x] = (uint16_t)ar;
    }
}
