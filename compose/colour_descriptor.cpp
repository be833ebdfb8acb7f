// Colour objects to document samples. Every colour is read into its own
// space's components, 0 .. 1, and converted when the document's mode is
// another:
//   gray ink g         RGB 1 - g each; CMYK k = g; Lab L = 100 (1 - g)
//   CMYK inks c m y k  RGB (1 - c)(1 - k) and so on
//   HSB                RGB by the hexcone
//   RGB                gray 0.299 R + 0.587 G + 0.114 B; CMYK k = 1 - max,
//                      c = (1 - R - k) / (1 - k) ...; Lab from sRGB
//   Lab                RGB as sRGB (D50 white adapted to D65 by Bradford);
//                      gray L / 100
// Photoshop converts through the document's profiles; these are close
// enough for a colour that was picked in another mode, which is rare.
#include "compose/colour_descriptor.h"

#include "compose/det_math.h"
#include "psd/format.h"

namespace {

enum ColourSpace { space_rgb, space_gray, space_cmyk, space_lab };

struct Components {
    int32_t space;
    double v[4];    // rgb 0..1; gray ink 0..1; cmyk inks 0..1; L 0..100, a, b
};

double clamp01(double x)
{
    return x > 0 ? (x < 1 ? x : 1) : 0;
}

bool read_rgb(const Descriptor *d, int32_t node, Components *c)
{
    double value;
    c->space = space_rgb;
    if (descriptor_number(d, node, "Rd  ", &value)) {
        c->v[0] = value / 255;
        c->v[1] = descriptor_number_or(d, node, "Grn ", 0) / 255;
        c->v[2] = descriptor_number_or(d, node, "Bl  ", 0) / 255;
        return true;
    }
    if (descriptor_number(d, node, "redFloat", &value)) {
        c->v[0] = value;
        c->v[1] = descriptor_number_or(d, node, "greenFloat", 0);
        c->v[2] = descriptor_number_or(d, node, "blueFloat", 0);
        return true;
    }
    return false;
}

// Hue in degrees, saturation and brightness in percent, by the hexcone.
void hsb_to_rgb(double hue, double saturation, double brightness, double rgb[3])
{
    double h = hue / 60;
    h -= 6 * det_floor(h / 6);
    double s = clamp01(saturation / 100), v = clamp01(brightness / 100);
    int32_t sector = (int32_t)h;
    if (sector > 5)
        sector = 5;
    double f = h - sector;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int i = 0; i < 3; i++)
        rgb[i] = table[sector][i];
}

bool read_components(const Descriptor *d, int32_t node, Components *c)
{
    const DescriptorNode *n = &d->nodes[node];
    for (double &v : c->v)
        v = 0;
    if (descriptor_span_is(d, n->class_id, "RGBC"))
        return read_rgb(d, node, c);
    if (descriptor_span_is(d, n->class_id, "HSBC")) {
        c->space = space_rgb;
        hsb_to_rgb(descriptor_number_or(d, node, "H   ", 0), descriptor_number_or(d, node, "Strt", 0),
                   descriptor_number_or(d, node, "Brgh", 0), c->v);
        return true;
    }
    if (descriptor_span_is(d, n->class_id, "CMYC")) {
        c->space = space_cmyk;
        const char *keys[4] = {"Cyn ", "Mgnt", "Ylw ", "Blck"};
        for (int i = 0; i < 4; i++)
            c->v[i] = clamp01(descriptor_number_or(d, node, keys[i], 0) / 100);
        return true;
    }
    if (descriptor_span_is(d, n->class_id, "Grsc")) {
        c->space = space_gray;
        c->v[0] = clamp01(descriptor_number_or(d, node, "Gry ", 0) / 100);
        return true;
    }
    if (descriptor_span_is(d, n->class_id, "LbCl")) {
        c->space = space_lab;
        c->v[0] = descriptor_number_or(d, node, "Lmnc", 0);
        c->v[1] = descriptor_number_or(d, node, "A   ", 0);
        c->v[2] = descriptor_number_or(d, node, "B   ", 0);
        return true;
    }
    return false;
}

double srgb_encode(double linear)
{
    linear = clamp01(linear);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * det_pow(linear, 1 / 2.4) - 0.055;
}

double srgb_decode(double encoded)
{
    encoded = clamp01(encoded);
    return encoded <= 0.04045 ? encoded / 12.92 : det_pow((encoded + 0.055) / 1.055, 2.4);
}

// CIE Lab (D50) to sRGB: XYZ relative to D50, Bradford-adapted to D65.
void lab_to_rgb(const double lab[3], double rgb[3])
{
    double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
    const double e = 6.0 / 29;
    double f[3] = {fx, fy, fz}, xyz[3];
    const double white[3] = {0.9642, 1.0, 0.8249};
    for (int i = 0; i < 3; i++)
        xyz[i] = white[i] * (f[i] > e ? f[i] * f[i] * f[i] : 3 * e * e * (f[i] - 4.0 / 29));
    const double m[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                            {-0.9787684, 1.9161415, 0.0334540},
                            {0.0719453, -0.2289914, 1.4052427}};
    for (int i = 0; i < 3; i++)
        rgb[i] = srgb_encode(m[i][0] * xyz[0] + m[i][1] * xyz[1] + m[i][2] * xyz[2]);
}

void rgb_to_lab(const double rgb[3], double lab[3])
{
    const double m[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                            {0.2225045, 0.7168786, 0.0606169},
                            {0.0139322, 0.0971045, 0.7141733}};
    const double white[3] = {0.9642, 1.0, 0.8249};
    double linear[3], f[3];
    for (int i = 0; i < 3; i++)
        linear[i] = srgb_decode(rgb[i]);
    const double e = 216.0 / 24389;
    for (int i = 0; i < 3; i++) {
        double t = (m[i][0] * linear[0] + m[i][1] * linear[1] + m[i][2] * linear[2]) / white[i];
        f[i] = t > e ? det_pow(t, 1.0 / 3) : (24389.0 / 27 * t + 16) / 116;
    }
    lab[0] = 116 * f[1] - 16;
    lab[1] = 500 * (f[0] - f[1]);
    lab[2] = 200 * (f[1] - f[2]);
}

void to_rgb(const Components *c, double rgb[3])
{
    switch (c->space) {
    case space_gray:
        rgb[0] = rgb[1] = rgb[2] = 1 - c->v[0];
        return;
    case space_cmyk:
        for (int i = 0; i < 3; i++)
            rgb[i] = (1 - c->v[i]) * (1 - c->v[3]);
        return;
    case space_lab:
        lab_to_rgb(c->v, rgb);
        return;
    default:
        for (int i = 0; i < 3; i++)
            rgb[i] = clamp01(c->v[i]);
        return;
    }
}

// Samples as the document stores them, 0 .. 1, in its channel order.
int32_t to_mode(const Components *c, int32_t mode, double out[4])
{
    double rgb[3];
    if (mode == mode_rgb) {
        to_rgb(c, out);
        return 3;
    }
    if (mode == mode_gray || mode == mode_duotone) {
        if (c->space == space_gray) {
            out[0] = 1 - c->v[0];
        } else if (c->space == space_lab) {
            out[0] = clamp01(c->v[0] / 100);
        } else {
            to_rgb(c, rgb);
            out[0] = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        }
        return 1;
    }
    if (mode == mode_cmyk) {
        double ink[4] = {0, 0, 0, c->v[0]};
        if (c->space == space_cmyk) {
            for (int i = 0; i < 4; i++)
                ink[i] = c->v[i];
        } else if (c->space != space_gray) {
            to_rgb(c, rgb);
            double top = rgb[0] > rgb[1] ? rgb[0] : rgb[1];
            top = top > rgb[2] ? top : rgb[2];
            ink[3] = 1 - top;
            for (int i = 0; i < 3; i++)
                ink[i] = top > 0 ? (top - rgb[i]) / top : 0;
        }
        for (int i = 0; i < 4; i++)
            out[i] = 1 - ink[i];
        return 4;
    }
    if (mode == mode_lab) {
        double lab[3];
        if (c->space == space_lab) {
            for (int i = 0; i < 3; i++)
                lab[i] = c->v[i];
        } else {
            to_rgb(c, rgb);
            rgb_to_lab(rgb, lab);
        }
        // L over 0 .. 100, a and b with 0 at the middle of the range.
        out[0] = lab[0] / 100;
        out[1] = (lab[1] + 128) / 256;
        out[2] = (lab[2] + 128) / 256;
        return 3;
    }
    return 0;
}

}  // namespace

bool colour_read(const Descriptor *d, int32_t node, int32_t mode, uint32_t max,
                 uint16_t colour[4])
{
    for (int i = 0; i < 4; i++)
        colour[i] = 0;
    Components c;
    double out[4] = {0, 0, 0, 0};
    if (node < 0 || node >= d->count || !read_components(d, node, &c))
        return false;
    int32_t channels = to_mode(&c, mode, out);
    for (int32_t i = 0; i < channels; i++)
        colour[i] = (uint16_t)det_clamp_round(clamp01(out[i]) * max, 0, (int32_t)max);
    return channels > 0;
}

double colour_to_linear(double sample, uint32_t max)
{
    return srgb_decode(sample / max);
}

double colour_from_linear(double linear, uint32_t max)
{
    return srgb_encode(linear) * max;
}
