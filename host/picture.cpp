/*
 * Works out how a picture's planes become output samples and reads those planes. lay_out_samples
 * checks mode, depth, size and plane count, then sorts the planes into colour, alpha and extra.
 * Rows come through plane_row, from memory or from the picture's PlaneSource, and plane_sample or
 * plane_bit takes single values out of them.
 */
#include "host/picture.h"

#include <cstdio>

#include "psd/big_endian.h"

static int base_mode(int mode)
{
    // The 16-bit variants of the host's modes (Gray16, RGB48, Lab48, CMYK64,
    // DeepMultichannel, Duotone16) store like their 8-bit modes.
    static const int base_of_deep[6] = {mode_gray, mode_rgb, mode_lab, mode_cmyk,
                                        mode_multichannel, mode_duotone};
    // The table is indexed by the distance from mode_gray16, so its order must follow that of the
    // 16-bit constants.
    return mode >= mode_gray16 && mode <= mode_duotone16 ? base_of_deep[mode - mode_gray16] : mode;
}

static int colour_planes(int mode)
{
    // The -1 for an unknown mode is what makes lay_out_samples refuse the picture.
    switch (mode) {
    case mode_bitmap: case mode_gray: case mode_indexed: case mode_duotone: return 1;
    case mode_rgb: case mode_lab: case mode_hsl: case mode_hsb: return 3;
    case mode_cmyk: return 4;
    case mode_multichannel: return 1;   // the first plane stands for the rest
    default: return -1;
    }
}

const char *mode_name(int mode)
{
    static const char *const names[] = {"bitmap", "grayscale", "indexed colour", "RGB",
                                        "CMYK", "HSL", "HSB", "multichannel", "duotone",
                                        "Lab"};
    int base = base_mode(mode);
    return base >= 0 && base <= 9 ? names[base] : "unknown";
}

std::string lay_out_samples(const Picture &picture, SampleLayout *layout)
{
    char why[160];
    *layout = SampleLayout{base_mode(picture.mode), colour_planes(base_mode(picture.mode)), -1,
                           {}};
    int depth = picture.depth;
    // This check comes first because a count of -1 would pass the plane count test further down.
    if (layout->colour_planes < 0) {
        snprintf(why, sizeof why, "image mode %d is not one laminor can write", picture.mode);
        return why;
    }
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32) {
        snprintf(why, sizeof why, "%d bits per sample is not a depth laminor can write", depth);
        return why;
    }
    if (picture.rows <= 0 || picture.cols <= 0) {
        snprintf(why, sizeof why, "the picture is empty (%d x %d)", picture.cols, picture.rows);
        return why;
    }
    // Bits are rounded up to whole bytes: 10 columns at depth 1 need (10 + 7) / 8 = 2 bytes.
    // Longer rows pass, their tail being padding.
    if (picture.row_bytes < ((size_t)picture.cols * (size_t)depth + 7) / 8) {
        snprintf(why, sizeof why, "rows of %zu bytes are too short for %d columns",
                 picture.row_bytes, picture.cols);
        return why;
    }
    int count = planes_of(picture);
    if (count < layout->colour_planes) {
        snprintf(why, sizeof why, "a %s picture needs %d planes, the module delivered %d",
                 mode_name(picture.mode), layout->colour_planes, count);
        return why;
    }
    // A multichannel picture has no colour planes for a transparency plane
    // to stand behind: every plane is a channel of its own.
    int t = picture.transparency_plane;
    // An index among the colour planes or past the last plane leaves alpha_plane at -1. An RGB
    // picture with 5 planes and transparency plane 3 gets alpha 3 and extra plane 4.
    if (t >= layout->colour_planes && t < count && layout->base_mode != mode_multichannel)
        layout->alpha_plane = t;
    for (int p = layout->colour_planes; p < count; ++p)
        if (p != layout->alpha_plane)
            layout->extra_planes.push_back(p);
    return "";
}

int planes_of(const Picture &picture)
{
    return picture.planes.empty() ? picture.plane_count : (int)picture.planes.size();
}

const uint8_t *plane_row(const Picture &picture, int plane, int y)
{
    // Planes in memory win over the source. Neither plane nor y is checked here, so callers stay
    // within planes_of and rows.
    if (!picture.planes.empty())
        return picture.planes[(size_t)plane] + (size_t)y * picture.row_bytes;
    return picture.source.row ? picture.source.row(picture.source.context, plane, y) : nullptr;
}

uint32_t plane_sample(const uint8_t *row, int depth, int x)
{
    if (depth == 8)
        return row[x];
    if (depth == 16)
        return (uint32_t)row[2 * x] << 8 | row[2 * x + 1];
    return big_endian_u32(row + 4 * (size_t)x);
}

int plane_bit(const uint8_t *row, int x)
{
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
