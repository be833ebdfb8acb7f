// Black and white ('blwh'): a 4-byte version (16) and a descriptor with the
// weights of reds, yellows, greens, cyans, blues and magentas ('Rd  ',
// 'Yllw', 'Grn ', 'Cyn ', 'Bl  ', 'Mgnt'; percent, -200 .. 300), 'useTint'
// and 'tintColor' (an RGB colour, 'Rd  ', 'Grn ', 'Bl  ' 0 .. 255).
//
// A pixel is its smallest sample of white, then the span to its middle
// sample of the secondary colour between its two largest, then the span to
// its largest of the primary colour: its gray is the white, plus each span
// times its colour's weight. With a tint the gray takes the tint's colour:
// black at 0, the tint itself at the tint's luma, white at 1. Photoshop
// offers black and white for RGB only; gray pixels are neutral already and
// stay as they are, and CMYK isn't drawn.
#include "compose/adjust/descriptor_block.h"
#include "compose/adjust/kinds.h"
#include "psd/format.h"

namespace {

// The weight indices: reds 0, yellows 1, greens 2, cyans 3, blues 4, magentas 5.
double gray_of(const BlackWhiteSettings *s, const double rgb[3])
{
    int32_t largest = 0, smallest = 0;
    for (int32_t k = 1; k < 3; k++) {
        largest = rgb[k] > rgb[largest] ? k : largest;
        smallest = rgb[k] < rgb[smallest] ? k : smallest;
    }
    if (largest == smallest)
        return rgb[0];
    int32_t middle = 3 - largest - smallest;
    // The primaries' weights by channel, and the secondaries' by the channel
    // they lack: cyan lacks red, magenta green, yellow blue.
    static const int32_t primary[3] = {0, 2, 4};
    static const int32_t secondary[3] = {3, 5, 1};
    double gray = rgb[smallest];
    gray += (rgb[middle] - rgb[smallest]) * s->weight[secondary[smallest]];
    gray += (rgb[largest] - rgb[middle]) * s->weight[primary[largest]];
    return clamp_unit(gray);
}

void tint(const double tint_rgb[3], double gray, double rgb[3])
{
    double y = luma_of(tint_rgb);
    for (int32_t k = 0; k < 3; k++) {
        if (y <= 0.0 || y >= 1.0)
            rgb[k] = gray;
        else if (gray <= y)
            rgb[k] = tint_rgb[k] * gray / y;
        else
            rgb[k] = tint_rgb[k] + (1.0 - tint_rgb[k]) * (gray - y) / (1.0 - y);
    }
}

void black_white_pixel(const void *settings, double rgb[3])
{
    const BlackWhiteSettings *s = (const BlackWhiteSettings *)settings;
    double gray = gray_of(s, rgb);
    if (s->tint) {
        tint(s->tint_rgb, gray, rgb);
        return;
    }
    rgb[0] = rgb[1] = rgb[2] = gray;
}

} // namespace

int32_t read_black_white(const uint8_t *data, uint32_t length, Adjustment *a)
{
    Descriptor d;
    int32_t result = read_descriptor_block(data, length, &d);
    if (result != adjustment_ok)
        return result;
    BlackWhiteSettings s;
    static const char *const keys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    static const int32_t defaults[6] = {40, 60, 40, 60, 20, 80};
    for (int32_t k = 0; k < 6; k++)
        s.weight[k] = descriptor_int_or(&d, 0, keys[k], defaults[k], -200, 300) / 100.0;
    s.tint = false;
    descriptor_bool(&d, 0, "useTint", &s.tint);
    int32_t colour = descriptor_child(&d, 0, "tintColor");
    static const char *const channels[3] = {"Rd  ", "Grn ", "Bl  "};
    for (int32_t k = 0; k < 3; k++) {
        double v = 0.0;
        if (colour < 0 || !descriptor_number(&d, colour, channels[k], &v))
            s.tint = false;
        s.tint_rgb[k] = clamp_unit(v / 255.0);
    }
    descriptor_release(&d);
    if (a->mode != mode_rgb && a->mode != mode_gray)
        return adjustment_cannot_draw;
    return settings_keep(a, &s, sizeof s);
}

void apply_black_white(const Adjustment *a, ColourRow *row)
{
    if (a->mode == mode_rgb)
        apply_pixels(a, row, black_white_pixel);
}
