/*
 * Computes one row of a synthetic picture from its description alone. content_row picks a painter
 * by kind, and the painters draw their randomness by hashing the seed with a channel or shape
 * number and a tag, so a row comes out the same whatever was asked for before it. The one state
 * kept between calls is the photograph's column tables, a per-thread cache that changes speed but
 * not pixels.
 */
#include "bench/picture_content.h"

#include <cmath>

namespace bench {

static uint64_t mix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The tag fills the low 32 bits, the channel starts at bit 32 and the seed at bit 40, so channel
// numbers must stay below 256 to keep clear of the seed.
static uint64_t key(uint32_t seed, int channel, uint64_t what)
{
    return mix(((uint64_t)seed << 40) ^ ((uint64_t)(uint32_t)channel << 32) ^ what);
}

// A phase in [0, 1) for one of the waves of a channel.
static double phase(uint32_t seed, int channel, int wave)
{
    // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2 to the 53rd, so
    // 1.0 is never reached.
    return (double)(key(seed, channel, 0x1000u + (uint64_t)wave) >> 11) / 9007199254740992.0;
}

static double wave(double turns) { return std::sin(6.283185307179586 * turns); }

// Limits are tested before the conversion, since a tone such as 260 would wrap to 4 in a byte.
static uint8_t clamp_tone(double tone)
{
    return tone <= 0.0 ? 0 : tone >= 255.0 ? 255 : (uint8_t)std::lround(tone);
}

// The photograph's tone is separable: column tables times row factors. The
// tables of the last channel asked for are kept, since rows come channel by
// channel.
struct PhotoColumns {
    bool valid = false;
    uint32_t cols = 0, seed = 0;
    int channel = 0;
    std::vector<float> broad, fine, grain;
};

static const PhotoColumns &photo_columns(const Content &content, int channel)
{
    // The returned reference is to this one object, so the next call on the same thread for
    // another channel, width or seed overwrites it.
    static thread_local PhotoColumns kept;
    if (kept.valid && kept.cols == content.cols && kept.seed == content.seed &&
        kept.channel == channel)
        return kept;
    kept.valid = true;
    kept.cols = content.cols;
    kept.seed = content.seed;
    kept.channel = channel;
    kept.broad.resize(content.cols);
    kept.fine.resize(content.cols);
    kept.grain.resize(content.cols);
    for (uint32_t x = 0; x < content.cols; x++) {
        double u = (double)x / content.cols;
        kept.broad[x] = (float)wave(1.3 * u + phase(content.seed, channel, 1));
        kept.fine[x] = (float)wave(3.1 * u + phase(content.seed, channel, 2));
        // Between 0.30 and 1.00, so the grain never vanishes entirely.
        kept.grain[x] = (float)(0.65 + 0.35 * wave(2.0 * u + phase(content.seed, channel, 3)));
    }
    return kept;
}

// Broad light across the frame, clipped where it is strongest; finer
// modelling on top; grain whose strength drifts over the frame, from none to
// a few levels.
static void photo_row(const Content &content, int channel, uint32_t row, uint8_t *out)
{
    const PhotoColumns &columns = photo_columns(content, channel);
    double v = (double)row / content.rows;
    // Broad and fine light together swing 140 levels either way about 128, from -12 to 268, which
    // is what makes the extremes clip.
    float broad = (float)(105.0 * wave(0.9 * v + phase(content.seed, channel, 4) + 0.25));
    float fine = (float)(35.0 * wave(2.2 * v + phase(content.seed, channel, 5)));
    float grain = (float)(1.0 + 2.5 * (0.5 + 0.5 * wave(1.7 * v + phase(content.seed, channel, 6))));
    // Seeding by row keeps rows independent of each other; the low bit is set because an xorshift
    // state of zero would stay zero.
    uint64_t state = key(content.seed, channel, row) | 1;
    for (uint32_t x = 0; x < content.cols; x++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Two uniform draws make a triangular noise in (-1, 1).
        float noise = (float)((state >> 40) & 0xFFFF) / 65536.0f +
                      (float)((state >> 8) & 0xFFFF) / 65536.0f - 1.0f;
        float tone = 128.0f + broad * columns.broad[x] + fine * columns.fine[x] +
                     2.0f * grain * columns.grain[x] * noise;
        out[x] = clamp_tone(tone);
    }
}

static void fill_span(uint8_t *out, uint32_t cols, double from, double to, uint8_t value)
{
    int64_t first = from < 0 ? 0 : (int64_t)from;
    int64_t end = to > cols ? (int64_t)cols : (int64_t)to;
    for (int64_t x = first; x < end; x++)
        out[x] = value;
}

// The offsets 100 here and 200 in shape_value keep a shape's geometry and its colours on separate
// keys. Geometry takes no channel, so shapes line up across channels.
static double unit(uint32_t seed, int shape, int what)
{
    return (double)(key(seed, 100 + shape, (uint64_t)what) >> 11) / 9007199254740992.0;
}

static uint8_t shape_value(uint32_t seed, int shape, int channel)
{
    return (uint8_t)(key(seed, 200 + shape, (uint64_t)channel) & 0xFF);
}

// Bars first, discs over them.
static void flat_row(const Content &content, int channel, uint32_t row, uint8_t *out)
{
    enum { bars = 5, discs = 8 };
    // Rows are tested at their centre.
    double w = content.cols, h = content.rows, y = row + 0.5;
    fill_span(out, content.cols, 0, w, shape_value(content.seed, 0, channel));
    for (int s = 1; s <= bars; s++) {
        double top = unit(content.seed, s, 0) * h, height = (0.05 + 0.3 * unit(content.seed, s, 1)) * h;
        if (y < top || y >= top + height)
            continue;
        double left = unit(content.seed, s, 2) * w, width = (0.1 + 0.6 * unit(content.seed, s, 3)) * w;
        fill_span(out, content.cols, left, left + width, shape_value(content.seed, s, channel));
    }
    for (int s = bars + 1; s <= bars + discs; s++) {
        double cx = unit(content.seed, s, 0) * w, cy = unit(content.seed, s, 1) * h;
        // Scaled by the shorter side, so discs stay round and moderate in a long, narrow picture.
        double r = (0.05 + 0.2 * unit(content.seed, s, 2)) * (w < h ? w : h);
        double dy = y - cy;
        if (dy * dy >= r * r)
            continue;
        // Half the chord at this row: radius 5 at distance 3 gives 4. The test above keeps the
        // root's argument positive.
        double half = std::sqrt(r * r - dy * dy);
        fill_span(out, content.cols, cx - half, cx + half, shape_value(content.seed, s, channel));
    }
}

static void mask_row(const Content &content, uint32_t row, uint8_t *out)
{
    double w = content.cols, h = content.rows, y = row + 0.5;
    double cx = (0.4 + 0.2 * unit(content.seed, 0, 0)) * w, cy = (0.4 + 0.2 * unit(content.seed, 0, 1)) * h;
    double rx = 0.45 * w, ry = 0.4 * h;
    fill_span(out, content.cols, 0, w, 0);
    double dy = (y - cy) / ry;
    // Rows beyond the ellipse stay clear, and the root below never sees a negative number.
    if (dy * dy < 1.0) {
        double half = rx * std::sqrt(1.0 - dy * dy);
        fill_span(out, content.cols, cx - half, cx + half, 255);
    }
}

static void ramp_row(const Content &content, uint8_t *out)
{
    bool rising = content.seed % 2 == 0;
    for (uint32_t x = 0; x < content.cols; x++) {
        // The product is widened because x * 256 overflows 32 bits from column 16777216. With 1024
        // columns each value runs for 4 pixels, ending at 255.
        uint32_t value = (uint32_t)((uint64_t)x * 256 / content.cols);
        out[x] = (uint8_t)(rising ? value : 255 - value);
    }
}

void content_row(const Content &content, int channel, uint32_t row, uint8_t *out)
{
    switch (content.kind) {
    case content_photo:
        photo_row(content, channel, row, out);
        break;
    case content_flat:
        flat_row(content, channel, row, out);
        break;
    case content_mask:
        mask_row(content, row, out);
        break;
    case content_opaque:
        fill_span(out, content.cols, 0, content.cols, 255);
        break;
    case content_ramp:
        ramp_row(content, out);
        break;
    }
}

}  // namespace bench
