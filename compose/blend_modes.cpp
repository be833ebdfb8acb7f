// Blend modes in exact integer arithmetic (8- and 16-bit) and in float
// (32-bit). Each rounding is made in one place: div_round for quotients,
// div_max (compose/pixels.h) for products of two samples.
#include "compose/blend_modes.h"

#include "compose/det_math.h"
#include "psd/format.h"

namespace {

const char blend_keys[blend_mode_count][5] = {
    "",     "pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite",
    "scrn", "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit",
    "hMix", "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum ",
};

// n / d to the nearest, halves up; d > 0.
uint64_t div_round(uint64_t n, uint64_t d)
{
    return (n + d / 2) / d;
}

// The same for a signed numerator: halves away from zero.
int64_t div_round_signed(int64_t n, int64_t d)
{
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

uint32_t min_u(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

uint32_t max_u(uint32_t a, uint32_t b)
{
    return a > b ? a : b;
}

uint32_t clamp_to(int64_t v, uint32_t max)
{
    return v <= 0 ? 0 : v >= (int64_t)max ? max : (uint32_t)v;
}

// The middle of the range that the light modes split the source at: 128 of
// 255, 32768 of 65535.
uint32_t half_of(uint32_t max)
{
    return (max + 1) / 2;
}

}  // namespace

BlendMode blend_mode_of_key(const char key[4])
{
    for (int32_t m = blend_pass_through; m < blend_mode_count; m++) {
        const char *k = blend_keys[m];
        if (key[0] == k[0] && key[1] == k[1] && key[2] == k[2] && key[3] == k[3])
            return (BlendMode)m;
    }
    return blend_unknown;
}

const char *blend_mode_key(BlendMode mode)
{
    if (mode <= blend_unknown || mode >= blend_mode_count)
        return nullptr;
    return blend_keys[mode];
}

BlendMode blend_mode_in_effect(BlendMode mode, int32_t colour_mode, bool float_samples)
{
    if (mode <= blend_pass_through || mode >= blend_mode_count)
        return blend_normal;
    if (colour_mode == mode_lab)
        return mode == blend_dissolve ? mode : blend_normal;
    if (!float_samples)
        return mode;
    switch (mode) {
    case blend_normal:
    case blend_dissolve:
    case blend_darken:
    case blend_multiply:
    case blend_lighten:
    case blend_linear_dodge:
    case blend_difference:
    case blend_hue:
    case blend_saturation:
    case blend_colour:
    case blend_luminosity:
    case blend_lighter_colour:
    case blend_darker_colour:
    case blend_subtract:
    case blend_divide:
        return mode;
    default:
        return blend_normal;
    }
}

bool blend_fill_inside(BlendMode mode)
{
    switch (mode) {
    case blend_colour_burn:
    case blend_linear_burn:
    case blend_colour_dodge:
    case blend_linear_dodge:
    case blend_vivid_light:
    case blend_linear_light:
    case blend_hard_mix:
    case blend_difference:
        return true;
    default:
        return false;
    }
}

// ---- Separable modes -----------------------------------------------------

uint32_t sample_normal(uint32_t, uint32_t s, uint32_t)
{
    return s;
}

uint32_t sample_darken(uint32_t b, uint32_t s, uint32_t)
{
    return min_u(b, s);
}

uint32_t sample_multiply(uint32_t b, uint32_t s, uint32_t max)
{
    return div_max(b * s, max);
}

// 1 - (1 - b) / s. A white backdrop stays white even under black; a black
// source burns everything else to black.
uint32_t sample_colour_burn(uint32_t b, uint32_t s, uint32_t max)
{
    if (b >= max)
        return max;
    if (s == 0)
        return 0;
    uint64_t burn = div_round((uint64_t)(max - b) * max, s);
    return burn >= max ? 0 : max - (uint32_t)burn;
}

uint32_t sample_linear_burn(uint32_t b, uint32_t s, uint32_t max)
{
    return b + s > max ? b + s - max : 0;
}

uint32_t sample_lighten(uint32_t b, uint32_t s, uint32_t)
{
    return max_u(b, s);
}

// 1 - (1 - b)(1 - s), rounded on the product of the complements (that form
// matches Photoshop's 8-bit results; b + s - bs rounds differently).
uint32_t sample_screen(uint32_t b, uint32_t s, uint32_t max)
{
    return max - div_max((max - b) * (max - s), max);
}

// b / (1 - s). A black backdrop stays black even under white.
uint32_t sample_colour_dodge(uint32_t b, uint32_t s, uint32_t max)
{
    if (b == 0)
        return 0;
    if (s >= max)
        return max;
    uint64_t q = div_round((uint64_t)b * max, max - s);
    return q >= max ? max : (uint32_t)q;
}

uint32_t sample_linear_dodge(uint32_t b, uint32_t s, uint32_t max)
{
    return min_u(b + s, max);
}

// Hard light with the roles exchanged: the backdrop decides. Its upper
// branch screens with 2b - max (Photoshop's overlay; its hard light differs).
uint32_t sample_overlay(uint32_t b, uint32_t s, uint32_t max)
{
    if (b < half_of(max))
        return sample_multiply(s, 2 * b, max);
    return sample_screen(s, 2 * b - max, max);
}

namespace {

// The soft light curve's lift D(b) in 1/256 of a sample: a cubic up to a
// quarter of the range, the square root above.
uint64_t soft_light_lift(uint32_t b, uint32_t max)
{
    if (4 * (uint64_t)b <= max) {
        int64_t cubic = 16 * (int64_t)b * b - 12 * (int64_t)b * max + 4 * (int64_t)max * max;
        return div_round((uint64_t)b * (uint64_t)cubic * 256, (uint64_t)max * max);
    }
    uint64_t square = (uint64_t)b * max * 65536;   // below 2^53: the root is exact
    uint64_t root = (uint64_t)det_sqrt((double)square);
    while (root * root > square)
        root--;
    while ((root + 1) * (root + 1) <= square)
        root++;
    return root;
}

}  // namespace

// Darker half: b - (1 - 2s) b (1 - b); lighter half: b + (2s - 1)(D(b) - b).
uint32_t sample_soft_light(uint32_t b, uint32_t s, uint32_t max)
{
    if (s < half_of(max)) {
        uint64_t darken = (uint64_t)(max - 2 * s) * b * (max - b);
        return b - (uint32_t)div_round(darken, (uint64_t)max * max);
    }
    uint64_t lift = soft_light_lift(b, max);
    uint64_t base = 256 * (uint64_t)b;
    if (lift <= base)
        return b;
    uint64_t r = b + div_round((uint64_t)(2 * s - max) * (lift - base), (uint64_t)max * 256);
    return r >= max ? max : (uint32_t)r;
}

// Multiply with 2s below the middle, screen with 2(s - half) above it. The
// upper operand is 2s - 256 at 8 bits, not 2s - 255: Photoshop's merged
// images show it (gray-blend-modes.psd).
uint32_t sample_hard_light(uint32_t b, uint32_t s, uint32_t max)
{
    uint32_t half = half_of(max);
    if (s < half)
        return sample_multiply(b, 2 * s, max);
    return sample_screen(b, 2 * (s - half), max);
}

namespace {

// The operands that vivid light, pin light and hard mix hand to their burn
// and dodge halves. Fitted to Photoshop's 8-bit results: the lower half
// burns with 2s, one less from 2s = half on (so 64 gives 127); the upper
// half dodges with 2(s - half), one more from that reaching half (so 192
// gives 129 and 255 gives 255).
uint32_t light_lower_operand(uint32_t s, uint32_t max)
{
    uint32_t t = 2 * s;
    return t >= half_of(max) ? t - 1 : t;
}

uint32_t light_upper_operand(uint32_t s, uint32_t max)
{
    uint32_t half = half_of(max);
    uint32_t t = 2 * (s - half);
    return min_u(t >= half ? t + 1 : t, max);
}

}  // namespace

uint32_t sample_vivid_light(uint32_t b, uint32_t s, uint32_t max)
{
    if (s < half_of(max))
        return sample_colour_burn(b, light_lower_operand(s, max), max);
    return sample_colour_dodge(b, light_upper_operand(s, max), max);
}

// b + 2(s - half): the neutral source is exactly half (128 at 8 bits).
uint32_t sample_linear_light(uint32_t b, uint32_t s, uint32_t max)
{
    return clamp_to((int64_t)b + 2 * (int64_t)s - 2 * (int64_t)half_of(max), max);
}

uint32_t sample_pin_light(uint32_t b, uint32_t s, uint32_t max)
{
    if (s < half_of(max))
        return min_u(b, light_lower_operand(s, max));
    return max_u(b, light_upper_operand(s, max));
}

// Vivid light posterised at the middle. Not b + s >= max: in Photoshop's
// hard-mix.psd green over blue gives blue 255 (b = 255, s = 0) but green 0
// (b = 0, s = 255), as burn and dodge do at those ends.
uint32_t sample_hard_mix(uint32_t b, uint32_t s, uint32_t max)
{
    return sample_vivid_light(b, s, max) >= half_of(max) ? max : 0;
}

uint32_t sample_difference(uint32_t b, uint32_t s, uint32_t)
{
    return b > s ? b - s : s - b;
}

// b + s - 2bs, the product rounded once.
uint32_t sample_exclusion(uint32_t b, uint32_t s, uint32_t max)
{
    return b + s - 2 * sample_multiply(b, s, max);
}

uint32_t sample_subtract(uint32_t b, uint32_t s, uint32_t)
{
    return b > s ? b - s : 0;
}

// b / s; a black source leaves black black and makes anything else white.
uint32_t sample_divide(uint32_t b, uint32_t s, uint32_t max)
{
    if (s == 0)
        return b == 0 ? 0 : max;
    uint64_t q = div_round((uint64_t)b * max, s);
    return q >= max ? max : (uint32_t)q;
}

// Fill opacity f inside the blend. Photoshop's "special eight" modes react to
// fill differently from opacity: the layer's alpha takes opacity only, and
// the blend itself weakens with f. The model used here, for every one of the
// eight but hard mix, is B(b, s_f) with the source drawn toward the value
// that leaves the backdrop alone:
//     s_f = n + (s - n) f,   n = 0 (dodges, difference), 1 (burns),
//                                half (vivid and linear light).
// So linear dodge under fill is b + f s, which clips less than opacity's
// (1 - f) b + f min(1, b + s) would. Hard mix (sample_hard_mix_fill) becomes a
// steep ramp, (b - f (1 - s)) / (1 - f), that turns into the step at f = 1.
uint32_t source_under_fill(BlendMode mode, uint32_t s, uint32_t fill, uint32_t max)
{
    uint32_t neutral;
    switch (mode) {
    case blend_colour_burn:
    case blend_linear_burn:
        neutral = max;
        break;
    case blend_vivid_light:
    case blend_linear_light:
        neutral = half_of(max);
        break;
    case blend_colour_dodge:
    case blend_linear_dodge:
    case blend_difference:
        neutral = 0;
        break;
    default:
        return s;
    }
    fill = min_u(fill, 255);
    int64_t toward = div_round_signed(((int64_t)s - (int64_t)neutral) * fill, 255);
    return clamp_to((int64_t)neutral + toward, max);
}

uint32_t sample_hard_mix_fill(uint32_t b, uint32_t s, uint32_t fill, uint32_t max)
{
    if (fill >= 255)
        return sample_hard_mix(b, s, max);
    int64_t ramp = 255 * (int64_t)b - (int64_t)fill * (int64_t)(max - s);
    if (ramp <= 0)
        return 0;
    uint64_t r = div_round((uint64_t)ramp, 255 - fill);
    return r >= max ? max : (uint32_t)r;
}

// ---- Modes that mix the channels -----------------------------------------
//
// Luminosity is 0.30 R + 0.59 G + 0.11 B. The work is done in hundredths of
// a sample, so that lum is a whole number there and the hue and saturation
// steps lose less than a hundredth before the one rounding at the end.

namespace {

struct Centi {
    int64_t c[3];
};

int64_t weighted_lum(int64_t r, int64_t g, int64_t b)
{
    return 30 * r + 59 * g + 11 * b;   // 100 x the luminosity
}

Centi centi_of(const uint32_t v[3])
{
    return Centi{{100 * (int64_t)v[0], 100 * (int64_t)v[1], 100 * (int64_t)v[2]}};
}

int64_t lum_of(const Centi &c)
{
    return div_round_signed(weighted_lum(c.c[0], c.c[1], c.c[2]), 100);
}

int64_t sat_of(const Centi &c)
{
    int64_t hi = c.c[0], lo = c.c[0];
    for (int k = 1; k < 3; k++) {
        hi = c.c[k] > hi ? c.c[k] : hi;
        lo = c.c[k] < lo ? c.c[k] : lo;
    }
    return hi - lo;
}

// Brings a colour whose lum is `lum` back inside 0 .. top, keeping its lum
// and hue: toward the gray of the same lum.
void clip_colour(Centi *c, int64_t lum, int64_t top)
{
    int64_t lo = c->c[0], hi = c->c[0];
    for (int k = 1; k < 3; k++) {
        lo = c->c[k] < lo ? c->c[k] : lo;
        hi = c->c[k] > hi ? c->c[k] : hi;
    }
    if (lo < 0 && lum > lo)
        for (int k = 0; k < 3; k++)
            c->c[k] = lum + div_round_signed((c->c[k] - lum) * lum, lum - lo);
    if (hi > top && hi > lum)
        for (int k = 0; k < 3; k++)
            c->c[k] = lum + div_round_signed((c->c[k] - lum) * (top - lum), hi - lum);
}

Centi with_lum(Centi c, int64_t lum, int64_t top)
{
    int64_t shift = lum - lum_of(c);
    for (int k = 0; k < 3; k++)
        c.c[k] += shift;
    clip_colour(&c, lum, top);
    return c;
}

Centi with_sat(Centi c, int64_t sat)
{
    int hi = 0, lo = 0;
    for (int k = 1; k < 3; k++) {
        hi = c.c[k] > c.c[hi] ? k : hi;
        lo = c.c[k] < c.c[lo] ? k : lo;
    }
    if (hi == lo) {
        // All three equal: a gray has no hue to saturate.
        c.c[0] = c.c[1] = c.c[2] = 0;
        return c;
    }
    int mid = 3 - hi - lo;
    int64_t range = c.c[hi] - c.c[lo];
    c.c[mid] = div_round_signed((c.c[mid] - c.c[lo]) * sat, range);
    c.c[hi] = sat;
    c.c[lo] = 0;
    return c;
}

void store_centi(const Centi &c, uint32_t max, uint32_t out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = clamp_to(div_round_signed(c.c[k], 100), max);
}

void copy3(const uint32_t from[3], uint32_t out[3])
{
    uint32_t v0 = from[0], v1 = from[1], v2 = from[2];
    out[0] = v0;
    out[1] = v1;
    out[2] = v2;
}

}  // namespace

// The whole pixel with the lower luminosity; the backdrop on a tie.
void pixel_darker_colour(const uint32_t b[3], const uint32_t s[3], uint32_t, uint32_t out[3])
{
    bool source = weighted_lum(s[0], s[1], s[2]) < weighted_lum(b[0], b[1], b[2]);
    copy3(source ? s : b, out);
}

void pixel_lighter_colour(const uint32_t b[3], const uint32_t s[3], uint32_t, uint32_t out[3])
{
    bool source = weighted_lum(s[0], s[1], s[2]) > weighted_lum(b[0], b[1], b[2]);
    copy3(source ? s : b, out);
}

// The source's hue with the backdrop's saturation and luminosity.
void pixel_hue(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3])
{
    Centi cb = centi_of(b), cs = centi_of(s);
    store_centi(with_lum(with_sat(cs, sat_of(cb)), lum_of(cb), 100 * (int64_t)max), max, out);
}

// The source's saturation with the backdrop's hue and luminosity.
void pixel_saturation(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3])
{
    Centi cb = centi_of(b), cs = centi_of(s);
    store_centi(with_lum(with_sat(cb, sat_of(cs)), lum_of(cb), 100 * (int64_t)max), max, out);
}

// The source's hue and saturation with the backdrop's luminosity.
void pixel_colour(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3])
{
    Centi cb = centi_of(b), cs = centi_of(s);
    store_centi(with_lum(cs, lum_of(cb), 100 * (int64_t)max), max, out);
}

// The backdrop's hue and saturation with the source's luminosity.
void pixel_luminosity(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3])
{
    Centi cb = centi_of(b), cs = centi_of(s);
    store_centi(with_lum(cb, lum_of(cs), 100 * (int64_t)max), max, out);
}

// ---- Rows, 8 and 16 bits -------------------------------------------------

namespace {

typedef uint32_t (*SampleBlend)(uint32_t b, uint32_t s, uint32_t max);
typedef void (*PixelBlend)(const uint32_t b[3], const uint32_t s[3], uint32_t max, uint32_t out[3]);

// The three rows a blend reads and writes, checked once.
struct RowSet {
    const uint16_t *b[4];
    const uint16_t *s[4];
    uint16_t *out[4];
    int32_t channels;
    int32_t count;
    uint32_t max;
};

bool row_set_of(const ColourRow *backdrop, const ColourRow *source, const ColourRow *result,
                RowSet *set)
{
    if (!backdrop || !source || !result)
        return false;
    int32_t channels = backdrop->channels;
    if (channels < 1 || channels > 4 || source->channels != channels || result->channels != channels)
        return false;
    if (backdrop->max == 0 || backdrop->max > 65535 || source->max != backdrop->max ||
        result->max != backdrop->max)
        return false;
    int32_t count = backdrop->count;
    count = source->count < count ? source->count : count;
    count = result->count < count ? result->count : count;
    if (count <= 0)
        return false;
    for (int32_t k = 0; k < channels; k++) {
        if (!backdrop->c[k] || !source->c[k] || !result->c[k])
            return false;
        set->b[k] = backdrop->c[k];
        set->s[k] = source->c[k];
        set->out[k] = result->c[k];
    }
    set->channels = channels;
    set->count = count;
    set->max = backdrop->max;
    return true;
}

// A stored sample above max (bad input) is taken as max.
uint32_t sample(const uint16_t *row, int32_t i, uint32_t max)
{
    return min_u(row[i], max);
}

template <SampleBlend blend>
void separable_row(const RowSet &r)
{
    for (int32_t k = 0; k < r.channels; k++)
        for (int32_t i = 0; i < r.count; i++)
            r.out[k][i] = (uint16_t)blend(sample(r.b[k], i, r.max), sample(r.s[k], i, r.max), r.max);
}

// One of the eight fill-inside modes under a fill below 255.
template <SampleBlend blend>
void separable_row_under_fill(const RowSet &r, BlendMode mode, uint32_t fill)
{
    for (int32_t k = 0; k < r.channels; k++)
        for (int32_t i = 0; i < r.count; i++) {
            uint32_t s = source_under_fill(mode, sample(r.s[k], i, r.max), fill, r.max);
            r.out[k][i] = (uint16_t)blend(sample(r.b[k], i, r.max), s, r.max);
        }
}

void hard_mix_row_under_fill(const RowSet &r, uint32_t fill)
{
    for (int32_t k = 0; k < r.channels; k++)
        for (int32_t i = 0; i < r.count; i++)
            r.out[k][i] = (uint16_t)sample_hard_mix_fill(sample(r.b[k], i, r.max),
                                                        sample(r.s[k], i, r.max), fill, r.max);
}

// Hue, saturation, colour, luminosity. The fourth channel of CMYK, and the
// only one of gray, is the backdrop's, or the source's for luminosity.
template <PixelBlend blend, bool gray_from_source>
void mixing_row(const RowSet &r)
{
    if (r.channels < 3) {
        const uint16_t *const *from = gray_from_source ? r.s : r.b;
        for (int32_t k = 0; k < r.channels; k++)
            for (int32_t i = 0; i < r.count; i++)
                r.out[k][i] = (uint16_t)sample(from[k], i, r.max);
        return;
    }
    for (int32_t i = 0; i < r.count; i++) {
        uint32_t b[3], s[3], out[3];
        for (int k = 0; k < 3; k++) {
            b[k] = sample(r.b[k], i, r.max);
            s[k] = sample(r.s[k], i, r.max);
        }
        uint32_t key = r.channels == 4 ? sample(gray_from_source ? r.s[3] : r.b[3], i, r.max) : 0;
        blend(b, s, r.max, out);
        for (int k = 0; k < 3; k++)
            r.out[k][i] = (uint16_t)out[k];
        if (r.channels == 4)
            r.out[3][i] = (uint16_t)key;
    }
}

// A pixel's luminosity for darker and lighter colour, 100 x: gray is itself;
// CMYK's C, M, Y lum scaled by K (stored values: K = max is no black ink).
uint64_t pixel_lum(const uint16_t *const c[4], int32_t channels, uint32_t max, int32_t i)
{
    if (channels < 3)
        return 100 * (uint64_t)sample(c[0], i, max);
    uint64_t lum = (uint64_t)weighted_lum(sample(c[0], i, max), sample(c[1], i, max), sample(c[2], i, max));
    return channels == 4 ? lum * sample(c[3], i, max) : lum;
}

// Darker or lighter colour: the whole pixel of one layer or the other.
template <bool darker>
void pick_row(const RowSet &r)
{
    for (int32_t i = 0; i < r.count; i++) {
        uint64_t lb = pixel_lum(r.b, r.channels, r.max, i), ls = pixel_lum(r.s, r.channels, r.max, i);
        bool source = darker ? ls < lb : ls > lb;
        for (int32_t k = 0; k < r.channels; k++)
            r.out[k][i] = (uint16_t)sample(source ? r.s[k] : r.b[k], i, r.max);
    }
}

void fill_inside_row(const RowSet &r, BlendMode mode, uint32_t fill)
{
    switch (mode) {
    case blend_colour_burn: separable_row_under_fill<sample_colour_burn>(r, mode, fill); return;
    case blend_linear_burn: separable_row_under_fill<sample_linear_burn>(r, mode, fill); return;
    case blend_colour_dodge: separable_row_under_fill<sample_colour_dodge>(r, mode, fill); return;
    case blend_linear_dodge: separable_row_under_fill<sample_linear_dodge>(r, mode, fill); return;
    case blend_vivid_light: separable_row_under_fill<sample_vivid_light>(r, mode, fill); return;
    case blend_linear_light: separable_row_under_fill<sample_linear_light>(r, mode, fill); return;
    case blend_difference: separable_row_under_fill<sample_difference>(r, mode, fill); return;
    default: hard_mix_row_under_fill(r, fill); return;
    }
}

}  // namespace

void blend_row(BlendMode mode, uint32_t fill, const ColourRow *backdrop, const ColourRow *source,
               ColourRow *result)
{
    RowSet r;
    if (!row_set_of(backdrop, source, result, &r))
        return;
    mode = blend_mode_in_effect(mode, backdrop->mode, false);
    if (fill < 255 && blend_fill_inside(mode)) {
        fill_inside_row(r, mode, fill);
        return;
    }
    switch (mode) {
    case blend_darken: separable_row<sample_darken>(r); return;
    case blend_multiply: separable_row<sample_multiply>(r); return;
    case blend_colour_burn: separable_row<sample_colour_burn>(r); return;
    case blend_linear_burn: separable_row<sample_linear_burn>(r); return;
    case blend_darker_colour: pick_row<true>(r); return;
    case blend_lighten: separable_row<sample_lighten>(r); return;
    case blend_screen: separable_row<sample_screen>(r); return;
    case blend_colour_dodge: separable_row<sample_colour_dodge>(r); return;
    case blend_linear_dodge: separable_row<sample_linear_dodge>(r); return;
    case blend_lighter_colour: pick_row<false>(r); return;
    case blend_overlay: separable_row<sample_overlay>(r); return;
    case blend_soft_light: separable_row<sample_soft_light>(r); return;
    case blend_hard_light: separable_row<sample_hard_light>(r); return;
    case blend_vivid_light: separable_row<sample_vivid_light>(r); return;
    case blend_linear_light: separable_row<sample_linear_light>(r); return;
    case blend_pin_light: separable_row<sample_pin_light>(r); return;
    case blend_hard_mix: separable_row<sample_hard_mix>(r); return;
    case blend_difference: separable_row<sample_difference>(r); return;
    case blend_exclusion: separable_row<sample_exclusion>(r); return;
    case blend_subtract: separable_row<sample_subtract>(r); return;
    case blend_divide: separable_row<sample_divide>(r); return;
    case blend_hue: mixing_row<pixel_hue, false>(r); return;
    case blend_saturation: mixing_row<pixel_saturation, false>(r); return;
    case blend_colour: mixing_row<pixel_colour, false>(r); return;
    case blend_luminosity: mixing_row<pixel_luminosity, true>(r); return;
    default: separable_row<sample_normal>(r); return;   // normal, dissolve, pass, unknown
    }
}

// ---- 32 bits -------------------------------------------------------------

float sample_darken_float(float b, float s)
{
    return s < b ? s : b;
}

float sample_multiply_float(float b, float s)
{
    return b * s;
}

float sample_lighten_float(float b, float s)
{
    return s > b ? s : b;
}

// Not clamped: linear light adds up past 1.
float sample_linear_dodge_float(float b, float s)
{
    return b + s;
}

float sample_difference_float(float b, float s)
{
    return b > s ? b - s : s - b;
}

float sample_subtract_float(float b, float s)
{
    return b > s ? b - s : 0.0f;
}

// b / s; a source of 0 or less leaves 0 alone and makes anything else 1.
float sample_divide_float(float b, float s)
{
    if (!(s > 0.0f))
        return b > 0.0f ? 1.0f : 0.0f;
    return b / s;
}

namespace {

float lum_float(const float c[3])
{
    return 0.30f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

float sat_float(const float c[3])
{
    float hi = c[0], lo = c[0];
    for (int k = 1; k < 3; k++) {
        hi = c[k] > hi ? c[k] : hi;
        lo = c[k] < lo ? c[k] : lo;
    }
    return hi - lo;
}

// Lum set to `lum`, then brought back inside 0 .. top toward the gray of that
// lum. top is 1, or the brightest sample of the two pixels where light above
// 1 is in them: a 32-bit document keeps it.
void with_lum_float(const float c[3], float lum, float top, float out[3])
{
    float shift = lum - lum_float(c);
    float v[3] = {c[0] + shift, c[1] + shift, c[2] + shift};
    float lo = v[0], hi = v[0];
    for (int k = 1; k < 3; k++) {
        lo = v[k] < lo ? v[k] : lo;
        hi = v[k] > hi ? v[k] : hi;
    }
    if (lo < 0.0f && lum > lo)
        for (int k = 0; k < 3; k++)
            v[k] = lum + (v[k] - lum) * lum / (lum - lo);
    if (hi > top && hi > lum)
        for (int k = 0; k < 3; k++)
            v[k] = lum + (v[k] - lum) * (top - lum) / (hi - lum);
    for (int k = 0; k < 3; k++)
        out[k] = v[k];
}

float top_of(const float b[3], const float s[3])
{
    float top = 1.0f;
    for (int k = 0; k < 3; k++) {
        top = b[k] > top ? b[k] : top;
        top = s[k] > top ? s[k] : top;
    }
    return top;
}

void with_sat_float(const float c[3], float sat, float out[3])
{
    int hi = 0, lo = 0;
    for (int k = 1; k < 3; k++) {
        hi = c[k] > c[hi] ? k : hi;
        lo = c[k] < c[lo] ? k : lo;
    }
    if (!(c[hi] > c[lo])) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    int mid = 3 - hi - lo;
    float v_mid = (c[mid] - c[lo]) * sat / (c[hi] - c[lo]);
    out[mid] = v_mid;
    out[hi] = sat;
    out[lo] = 0.0f;
}

void copy3_float(const float from[3], float out[3])
{
    float v0 = from[0], v1 = from[1], v2 = from[2];
    out[0] = v0;
    out[1] = v1;
    out[2] = v2;
}

}  // namespace

void pixel_darker_colour_float(const float b[3], const float s[3], float out[3])
{
    copy3_float(lum_float(s) < lum_float(b) ? s : b, out);
}

void pixel_lighter_colour_float(const float b[3], const float s[3], float out[3])
{
    copy3_float(lum_float(s) > lum_float(b) ? s : b, out);
}

void pixel_hue_float(const float b[3], const float s[3], float out[3])
{
    float v[3];
    with_sat_float(s, sat_float(b), v);
    with_lum_float(v, lum_float(b), top_of(b, s), out);
}

void pixel_saturation_float(const float b[3], const float s[3], float out[3])
{
    float v[3];
    with_sat_float(b, sat_float(s), v);
    with_lum_float(v, lum_float(b), top_of(b, s), out);
}

void pixel_colour_float(const float b[3], const float s[3], float out[3])
{
    with_lum_float(s, lum_float(b), top_of(b, s), out);
}

void pixel_luminosity_float(const float b[3], const float s[3], float out[3])
{
    with_lum_float(b, lum_float(s), top_of(b, s), out);
}

namespace {

typedef float (*FloatSampleBlend)(float b, float s);
typedef void (*FloatPixelBlend)(const float b[3], const float s[3], float out[3]);

struct FloatRowSet {
    const float *b[4];
    const float *s[4];
    float *out[4];
    int32_t channels;
    int32_t count;
};

bool float_row_set_of(const FloatRow *backdrop, const FloatRow *source, const FloatRow *result,
                      FloatRowSet *set)
{
    if (!backdrop || !source || !result)
        return false;
    int32_t channels = backdrop->channels;
    if (channels < 1 || channels > 4 || source->channels != channels || result->channels != channels)
        return false;
    int32_t count = backdrop->count;
    count = source->count < count ? source->count : count;
    count = result->count < count ? result->count : count;
    if (count <= 0)
        return false;
    for (int32_t k = 0; k < channels; k++) {
        if (!backdrop->c[k] || !source->c[k] || !result->c[k])
            return false;
        set->b[k] = backdrop->c[k];
        set->s[k] = source->c[k];
        set->out[k] = result->c[k];
    }
    set->channels = channels;
    set->count = count;
    return true;
}

float normal_float(float, float s)
{
    return s;
}

// Linear dodge and difference, the two fill-inside modes offered at 32
// bits, both with a neutral source of 0 (see source_under_fill).
template <FloatSampleBlend blend>
void separable_row_float(const FloatRowSet &r, float fill)
{
    for (int32_t k = 0; k < r.channels; k++)
        for (int32_t i = 0; i < r.count; i++)
            r.out[k][i] = blend(r.b[k][i], r.s[k][i] * fill);
}

template <FloatPixelBlend blend, bool gray_from_source>
void mixing_row_float(const FloatRowSet &r)
{
    if (r.channels < 3) {
        const float *const *from = gray_from_source ? r.s : r.b;
        for (int32_t k = 0; k < r.channels; k++)
            for (int32_t i = 0; i < r.count; i++)
                r.out[k][i] = from[k][i];
        return;
    }
    for (int32_t i = 0; i < r.count; i++) {
        float b[3], s[3], out[3];
        for (int k = 0; k < 3; k++) {
            b[k] = r.b[k][i];
            s[k] = r.s[k][i];
        }
        float key = r.channels == 4 ? (gray_from_source ? r.s[3][i] : r.b[3][i]) : 0.0f;
        blend(b, s, out);
        for (int k = 0; k < 3; k++)
            r.out[k][i] = out[k];
        if (r.channels == 4)
            r.out[3][i] = key;
    }
}

float pixel_lum_float(const float *const *c, int32_t channels, int32_t i)
{
    if (channels < 3)
        return c[0][i];
    float lum = 0.30f * c[0][i] + 0.59f * c[1][i] + 0.11f * c[2][i];
    return channels == 4 ? lum * c[3][i] : lum;
}

template <bool darker>
void pick_row_float(const FloatRowSet &r)
{
    for (int32_t i = 0; i < r.count; i++) {
        float lb = pixel_lum_float(r.b, r.channels, i), ls = pixel_lum_float(r.s, r.channels, i);
        bool source = darker ? ls < lb : ls > lb;
        for (int32_t k = 0; k < r.channels; k++)
            r.out[k][i] = source ? r.s[k][i] : r.b[k][i];
    }
}

}  // namespace

void blend_row_float(BlendMode mode, uint32_t fill, const FloatRow *backdrop, const FloatRow *source,
                     FloatRow *result)
{
    FloatRowSet r;
    if (!float_row_set_of(backdrop, source, result, &r))
        return;
    mode = blend_mode_in_effect(mode, backdrop->mode, true);
    float inside = fill >= 255 ? 1.0f : (float)fill / 255.0f;
    switch (mode) {
    case blend_darken: separable_row_float<sample_darken_float>(r, 1.0f); return;
    case blend_multiply: separable_row_float<sample_multiply_float>(r, 1.0f); return;
    case blend_lighten: separable_row_float<sample_lighten_float>(r, 1.0f); return;
    case blend_linear_dodge: separable_row_float<sample_linear_dodge_float>(r, inside); return;
    case blend_difference: separable_row_float<sample_difference_float>(r, inside); return;
    case blend_subtract: separable_row_float<sample_subtract_float>(r, 1.0f); return;
    case blend_divide: separable_row_float<sample_divide_float>(r, 1.0f); return;
    case blend_darker_colour: pick_row_float<true>(r); return;
    case blend_lighter_colour: pick_row_float<false>(r); return;
    case blend_hue: mixing_row_float<pixel_hue_float, false>(r); return;
    case blend_saturation: mixing_row_float<pixel_saturation_float, false>(r); return;
    case blend_colour: mixing_row_float<pixel_colour_float, false>(r); return;
    case blend_luminosity: mixing_row_float<pixel_luminosity_float, true>(r); return;
    default: separable_row_float<normal_float>(r, 1.0f); return;
    }
}
