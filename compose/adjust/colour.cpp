// Colour arithmetic of the kinds that work on whole pixels: hexcone hue, HSL,
// and the colours that settings hold (colour records, CIE Lab).
#include "compose/adjust/kinds.h"
#include "compose/det_math.h"

// Converts colours between RGB fractions of 0 to 1, hue in degrees with HSL, and the integer
// records that settings store. saturate_hsl takes a pixel through hsl_of, changes its saturation
// and returns through rgb_of_hsl, which relies on rgb_of_hue to place the channels.
// colour_record_rgb picks a conversion by colour space, sharing rgb_of_hue for HSB and using
// lab_rgb for Lab. Nothing is kept between calls.
static double largest_of(const double rgb[3])
{
    double m = rgb[0] > rgb[1] ? rgb[0] : rgb[1];
    return m > rgb[2] ? m : rgb[2];
}

static double smallest_of(const double rgb[3])
{
    double m = rgb[0] < rgb[1] ? rgb[0] : rgb[1];
    return m < rgb[2] ? m : rgb[2];
}

double hue_of(const double rgb[3])
{
    double largest = largest_of(rgb), chroma = largest - smallest_of(rgb);
    // Grays have no hue; returning 0 also avoids dividing by zero.
    if (chroma <= 0.0)
        return 0.0;
    double h;
    if (largest == rgb[0]) {
        h = (rgb[1] - rgb[2]) / chroma;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, then 5.5, which is 330
        // degrees.
        if (h < 0.0)
            h += 6.0;
    } else if (largest == rgb[1]) {
        h = (rgb[2] - rgb[0]) / chroma + 2.0;
    } else {
        h = (rgb[0] - rgb[1]) / chroma + 4.0;
    }
    h *= 60.0;
    // A tiny negative h can round to exactly 6 above, so 360 is folded back to 0.
    return h >= 360.0 ? h - 360.0 : h;
}

void rgb_of_hue(double h, double largest, double smallest, double rgb[3])
{
    // Wraps any hue into one turn: -30 becomes 330, sector 5 with f 0.5.
    h -= 360.0 * det_floor(h / 360.0);
    double sector = h / 60.0;
    int32_t i = (int32_t)sector;
    // Rounding in the wrap can leave exactly 360, which would index past the last row.
    if (i > 5)
        i = 5;
    double f = sector - i, chroma = largest - smallest;
    double rising = smallest + chroma * f, falling = largest - chroma * f;
    const double rows[6][3] = {
        {largest, rising, smallest}, {falling, largest, smallest}, {smallest, largest, rising},
        {smallest, falling, largest}, {rising, smallest, largest}, {largest, smallest, falling},
    };
    for (int32_t k = 0; k < 3; k++)
        rgb[k] = rows[i][k];
}

void hsl_of(const double rgb[3], double *h, double *s, double *l)
{
    double largest = largest_of(rgb), smallest = smallest_of(rgb);
    double chroma = largest - smallest;
    *h = hue_of(rgb);
    *l = (largest + smallest) / 2.0;
    // The widest chroma this lightness allows: 1 at 0.5, 0.5 at 0.75, 0 at black and white.
    double span = 1.0 - (*l > 0.5 ? 2.0 * *l - 1.0 : 1.0 - 2.0 * *l);
    *s = chroma <= 0.0 || span <= 0.0 ? 0.0 : chroma / span;
    if (*s > 1.0)
        *s = 1.0;
}

void rgb_of_hsl(double h, double s, double l, double rgb[3])
{
    double span = 1.0 - (l > 0.5 ? 2.0 * l - 1.0 : 1.0 - 2.0 * l);
    double chroma = span * s;
    rgb_of_hue(h, l + chroma / 2.0, l - chroma / 2.0, rgb);
}

void saturate_hsl(double percent, double rgb[3])
{
    if (percent == 0.0)
        return;
    double h, s, l;
    hsl_of(rgb, &h, &s, &l);
    // A gray's hue is only the placeholder 0, so raising its saturation would turn it red.
    if (s <= 0.0)
        return;
    double share = percent / 100.0;
    // -50 halves the saturation and 50 doubles it, 0.3 to 0.6. Testing for 1 first keeps the
    // divisor above zero.
    s = share < 0.0 ? s * (1.0 + share) : share >= 1.0 ? 1.0 : s / (1.0 - share);
    rgb_of_hsl(h, s > 1.0 ? 1.0 : s, l, rgb);
}

// sRGB's transfer curve, from linear light.
static double srgb_encoded(double v)
{
    v = clamp_unit(v);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * det_pow(v, 1.0 / 2.4) - 0.055;
}

static double lab_f_inverse(double t)
{
    const double delta = 6.0 / 29.0;
    // The cube and the straight line meet at delta with the same value.
    return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
}

void lab_rgb(double l, double a, double b, double rgb[3])
{
    // Lightness 100 with a and b 0 gives fy 1, the D50 white, and so about 1 in each channel.
    double fy = (l + 16.0) / 116.0;
    double x = 0.96422 * lab_f_inverse(fy + a / 500.0);
    double y = lab_f_inverse(fy);
    double z = 0.82521 * lab_f_inverse(fy - b / 200.0);
    // XYZ (D50) to linear sRGB, the white adapted by Bradford.
    rgb[0] = srgb_encoded(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
    rgb[1] = srgb_encoded(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z);
    rgb[2] = srgb_encoded(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
}

bool colour_record_rgb(uint32_t space, const uint32_t v[4], double rgb[3])
{
    switch (space) {
    case 0:     // RGB, 0 .. 65535
        for (int32_t k = 0; k < 3; k++)
            rgb[k] = v[k] / 65535.0;
        return true;
    case 1: {   // HSB, each 0 .. 65535 (hue of a whole turn)
        double value = v[2] / 65535.0;
        // Hue is divided by 65536, so 65535 stays just short of a whole turn.
        rgb_of_hue(v[0] * 360.0 / 65536.0, value, value * (1.0 - v[1] / 65535.0), rgb);
        return true;
    }
    case 2: {   // CMYK, 0 .. 65535 where 0 is full ink
        double black = v[3] / 65535.0;
        // Stored values are the light each ink leaves, so black's share multiplies the others.
        for (int32_t k = 0; k < 3; k++)
            rgb[k] = v[k] / 65535.0 * black;
        return true;
    }
    case 7: {   // Lab: lightness 0 .. 10000, a and b -12800 .. 12700, both hundredths
        // Reinterprets the low 16 bits as signed: 64536 is -1000, an a of -10.
        double a = (int16_t)(uint16_t)v[1], b = (int16_t)(uint16_t)v[2];
        lab_rgb(v[0] / 100.0, a / 100.0, b / 100.0, rgb);
        return true;
    }
    case 8:     // gray, 0 .. 10000 of ink
        rgb[0] = rgb[1] = rgb[2] = 1.0 - clamp_unit(v[0] / 10000.0);
        return true;
    // For an unknown space rgb is not written.
    default:
        return false;
    }
}
