// A layer's row onto the backdrop: Photoshop's own small documents, opacity
// and fill, transparent backdrops and sources, dissolve whole and in bands,
// rows longer than a chunk, 16 and 32 bits, rows that don't fit together.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "compose/layer_blend.h"
#include "psd/format.h"

namespace {

// One row of an 8- or 16-bit picture: colour planes and an alpha plane.
struct Row {
    std::vector<uint16_t> c[4];
    std::vector<uint16_t> alpha;
    ColourRow row;

    Row(int32_t channels, uint32_t max, int32_t count) : row{mode_rgb, channels, max, count, {}}
    {
        if (channels == 1)
            row.mode = mode_gray;
        for (int32_t k = 0; k < channels; k++) {
            c[k].assign((size_t)count, 0);
            row.c[k] = c[k].data();
        }
        alpha.assign((size_t)count, 0);
    }
    Row(const Row &other) : alpha(other.alpha), row(other.row)
    {
        for (int32_t k = 0; k < row.channels; k++) {
            c[k] = other.c[k];
            row.c[k] = c[k].data();
        }
    }
    void set(int32_t i, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
    {
        c[0][(size_t)i] = r;
        c[1][(size_t)i] = g;
        c[2][(size_t)i] = b;
        alpha[(size_t)i] = a;
    }
    void fill_all(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
    {
        for (int32_t i = 0; i < row.count; i++)
            set(i, r, g, b, a);
    }
    // Colour k of pixel i over white, as a stored merged image holds it.
    uint32_t matted(int32_t k, int32_t i) const
    {
        uint32_t a = alpha[(size_t)i], m = row.max;
        return (c[k][(size_t)i] * a + m * (m - a) + m / 2) / m;
    }
};

void blend(BlendMode mode, uint32_t opacity, uint32_t fill, Row *backdrop, const Row &source,
           int32_t x = 0, int32_t y = 0)
{
    blend_layer_row(mode, opacity, fill, &backdrop->row, backdrop->alpha.data(), &source.row,
                    source.alpha.data(), x, y);
}

// Documents that Photoshop wrote, with the stored merged pixel as the truth.
TEST(LayerBlend, PhotoshopsSmallDocuments)
{
    {   // blue-red-1x1-lighten.psd: red at opacity 128, blue lighten at 128.
        Row canvas(3, 255, 1), red(3, 255, 1), blue(3, 255, 1);
        red.set(0, 255, 0, 0, 255);
        blue.set(0, 0, 0, 255, 255);
        blend(blend_normal, 128, 255, &canvas, red);
        blend(blend_lighten, 128, 255, &canvas, blue);
        EXPECT_EQ(canvas.alpha[0], 192);
        EXPECT_EQ(canvas.matted(0, 0), 191u);
        EXPECT_EQ(canvas.matted(1, 0), 63u);
        EXPECT_EQ(canvas.matted(2, 0), 191u);
    }
    {   // hard-mix.psd: blue, then green, both hard mix at opacity 128 (merged
        // 63, 127, 191: burn keeps blue's 255 under green's 0, dodge keeps
        // its 0 under green's 255).
        Row canvas(3, 255, 1), blue(3, 255, 1), green(3, 255, 1);
        blue.set(0, 0, 0, 255, 255);
        green.set(0, 0, 255, 0, 255);
        blend(blend_hard_mix, 128, 255, &canvas, blue);
        EXPECT_EQ(canvas.matted(0, 0), 127u);
        EXPECT_EQ(canvas.matted(2, 0), 255u);
        blend(blend_hard_mix, 128, 255, &canvas, green);
        EXPECT_EQ(canvas.alpha[0], 192);
        EXPECT_EQ(canvas.matted(0, 0), 63u);
        EXPECT_EQ(canvas.matted(1, 0), 127u);
        EXPECT_EQ(canvas.matted(2, 0), 191u);
    }
    {   // background-red-opacity-80.psd: red at opacity 204 over nothing.
        Row canvas(3, 255, 1), red(3, 255, 1);
        red.set(0, 255, 0, 0, 255);
        blend(blend_normal, 204, 255, &canvas, red);
        EXPECT_EQ(canvas.alpha[0], 204);
        EXPECT_EQ(canvas.matted(1, 0), 51u);
    }
}

TEST(LayerBlend, OpacityFillAndTheAlphas)
{
    struct Case {
        const char *what;
        BlendMode mode;
        uint32_t opacity, fill;
        uint16_t cb, ab, cs, as;
        uint16_t want_c, want_a;
    } cases[] = {
        {"opaque normal replaces", blend_normal, 255, 255, 200, 255, 100, 255, 100, 255},
        {"opacity mixes", blend_normal, 128, 255, 0, 255, 255, 255, 128, 255},
        {"fill mixes as opacity", blend_normal, 255, 128, 0, 255, 255, 255, 128, 255},
        {"both multiply", blend_normal, 128, 128, 0, 255, 255, 255, 64, 255},
        {"mask alpha mixes", blend_screen, 255, 255, 100, 255, 100, 51, 112, 255},
        {"over nothing: the source", blend_colour_burn, 255, 255, 0, 0, 100, 255, 100, 255},
        {"over nothing, with opacity", blend_multiply, 102, 255, 33, 0, 100, 255, 100, 102},
        {"nothing over: the backdrop", blend_multiply, 255, 255, 200, 180, 100, 0, 200, 180},
        {"nothing on nothing: colour 0", blend_multiply, 255, 255, 200, 0, 100, 0, 0, 0},
        // Both half there: ((1-ab) as Cs + ab as B + (1-as) ab Cb) / ar,
        // B = 78: (1625600 + 1277952 + 3251200) / 48896.
        {"both partial", blend_multiply, 255, 255, 200, 128, 100, 128, 126, 192},
        // Linear dodge under fill 128 adds half the source (255, clipped);
        // under opacity 128 it mixes the clipped sum with the backdrop.
        {"fill inside linear dodge", blend_linear_dodge, 255, 128, 200, 255, 200, 255, 255, 255},
        {"opacity on linear dodge", blend_linear_dodge, 128, 255, 200, 255, 200, 255, 228, 255},
        // Fill is not the alpha of the eight: over nothing the layer shows whole.
        {"fill spares the alpha", blend_difference, 255, 0, 0, 0, 90, 255, 90, 255},
        {"opacity is the alpha", blend_difference, 0, 255, 0, 0, 90, 255, 0, 0},
    };
    for (const Case &c : cases) {
        Row backdrop(1, 255, 1), source(1, 255, 1);
        backdrop.c[0][0] = c.cb;
        backdrop.alpha[0] = c.ab;
        source.c[0][0] = c.cs;
        source.alpha[0] = c.as;
        blend(c.mode, c.opacity, c.fill, &backdrop, source);
        EXPECT_EQ(backdrop.c[0][0], c.want_c) << c.what;
        EXPECT_EQ(backdrop.alpha[0], c.want_a) << c.what;
    }
}

// Every pair of alphas, at 8 bits, as the formula gives it with each
// quotient rounded once: the layer's alpha is a x opacity x fill / 255^2,
// and the result num / den (see layer_blend.cpp). The quotients near each
// multiple of den are where a division by reciprocal would slip. Each pair
// lies on three pixels of their own colours, and from one pair to the next
// the source's alpha changes alone, or (transposed) the backdrop's: a
// reciprocal kept from the pixel before must be the pair's own.
TEST(LayerBlend, EveryPairOfAlphasRoundsAsOneDivision)
{
    const struct {
        int32_t channels;
        uint32_t opacity, fill;
        bool transposed;
    } cases[] = {
        {3, 255, 255, false}, {3, 255, 255, true}, {1, 200, 255, false},
        {4, 255, 77, true},   {3, 130, 201, false},
    };
    const int32_t pairs = 256 * 256, count = 3 * pairs;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, opacity " << c.opacity << ", fill "
                                        << c.fill << (c.transposed ? ", transposed" : ""));
        Row backdrop(c.channels, 255, count), source(c.channels, 255, count);
        for (int32_t i = 0; i < count; i++) {
            int32_t pair = i / 3;
            uint16_t ab = (uint16_t)(pair / 256), as = (uint16_t)(pair % 256);
            if (c.transposed)
                std::swap(ab, as);
            for (int32_t k = 0; k < c.channels; k++) {
                backdrop.c[k][(size_t)i] = (uint16_t)((i * (7 + 6 * k)) % 256);
                source.c[k][(size_t)i] = (uint16_t)((i * (11 + 4 * k) + 50 * k) % 256);
            }
            backdrop.alpha[(size_t)i] = ab;
            source.alpha[(size_t)i] = as;
        }
        Row before = backdrop;
        blend(blend_normal, c.opacity, c.fill, &backdrop, source);
        int wrong = 0;
        for (int32_t i = 0; i < count; i++) {
            uint32_t ab = before.alpha[(size_t)i];
            uint32_t as = (source.alpha[(size_t)i] * c.opacity * c.fill + 65025 / 2) / 65025;
            uint32_t den = 255 * as + 255 * ab - as * ab;
            for (int32_t k = 0; k < c.channels; k++) {
                uint32_t cs = source.c[k][(size_t)i], cb = before.c[k][(size_t)i];
                uint32_t num = (255 - ab) * as * cs + ab * as * cs + (255 - as) * ab * cb;
                uint32_t expected = den == 0 ? 0 : (num + den / 2) / den;
                if (backdrop.c[k][(size_t)i] != expected && ++wrong <= 5)
                    ADD_FAILURE() << "ab " << ab << ", as " << as << ", channel " << k << ": "
                                  << backdrop.c[k][(size_t)i] << ", expected " << expected;
            }
            if (backdrop.alpha[(size_t)i] != (den + 127) / 255 && ++wrong <= 5)
                ADD_FAILURE() << "ab " << ab << ", as " << as << ": alpha " << backdrop.alpha[(size_t)i];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Hard mix posterises under opacity, but under fill it doesn't.
TEST(LayerBlend, HardMixUnderFillIsNotPosterised)
{
    Row backdrop(1, 255, 256), source(1, 255, 256);
    for (int32_t i = 0; i < 256; i++) {
        backdrop.c[0][(size_t)i] = (uint16_t)i;
        backdrop.alpha[(size_t)i] = 255;
        source.c[0][(size_t)i] = (uint16_t)(255 - i / 2);
        source.alpha[(size_t)i] = 255;
    }
    Row full = backdrop, under_fill = backdrop;
    blend(blend_hard_mix, 255, 255, &full, source);
    blend(blend_hard_mix, 255, 128, &under_fill, source);
    int between = 0;
    for (int32_t i = 0; i < 256; i++) {
        EXPECT_TRUE(full.c[0][(size_t)i] == 0 || full.c[0][(size_t)i] == 255);
        between += under_fill.c[0][(size_t)i] > 0 && under_fill.c[0][(size_t)i] < 255;
    }
    EXPECT_GT(between, 32);
}

// Rows are blended a chunk at a time: a long row comes out as its pixels
// blended one by one.
TEST(LayerBlend, ALongRowIsItsPixels)
{
    const int32_t n = 150;
    Row backdrop(3, 65535, n), source(3, 65535, n);
    for (int32_t i = 0; i < n; i++) {
        backdrop.set(i, (uint16_t)(i * 401), (uint16_t)(65535 - i * 97), (uint16_t)(i * 13), (uint16_t)(i * 437));
        source.set(i, (uint16_t)(i * 211), (uint16_t)(i * 331), (uint16_t)(65535 - i * 229), (uint16_t)(65535 - i * 300));
    }
    for (BlendMode mode : {blend_overlay, blend_hue, blend_vivid_light, blend_darker_colour}) {
        Row whole = backdrop;
        blend(mode, 200, 170, &whole, source);
        for (int32_t i = 0; i < n; i++) {
            Row one(3, 65535, 1), from(3, 65535, 1);
            for (int k = 0; k < 3; k++) {
                one.c[k][0] = backdrop.c[k][(size_t)i];
                from.c[k][0] = source.c[k][(size_t)i];
            }
            one.alpha[0] = backdrop.alpha[(size_t)i];
            from.alpha[0] = source.alpha[(size_t)i];
            blend(mode, 200, 170, &one, from);
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(whole.c[k][(size_t)i], one.c[k][0]) << "mode " << mode << " pixel " << i;
            ASSERT_EQ(whole.alpha[(size_t)i], one.alpha[0]);
        }
    }
}

TEST(LayerBlend, SixteenBits)
{
    Row backdrop(3, 65535, 2), source(3, 65535, 2);
    backdrop.set(0, 0, 65535, 0, 65535);
    backdrop.set(1, 0, 0, 0, 0);
    source.set(0, 65535, 0, 40000, 65535);
    source.set(1, 65535, 0, 40000, 32768);
    blend(blend_normal, 128, 255, &backdrop, source);
    EXPECT_EQ(backdrop.c[0][0], 32896);   // 65535 x 128 / 255
    EXPECT_EQ(backdrop.c[1][0], 32639);
    EXPECT_EQ(backdrop.alpha[0], 65535);
    EXPECT_EQ(backdrop.c[2][1], 40000);
    EXPECT_EQ(backdrop.alpha[1], 16448);  // 32768 x 128 / 255
}

// Dissolve: the draw depends on the canvas position only, so a row blended
// whole and in two pieces is the same; about alpha's share is drawn.
TEST(LayerBlend, DissolveIsTheSameWholeAndInBands)
{
    const int32_t n = 4096;
    Row backdrop(3, 255, n), source(3, 255, n);
    backdrop.fill_all(10, 20, 30, 255);
    for (int32_t i = 0; i < n; i++)
        source.set(i, 200, 100, 0, (uint16_t)(i % 3 == 0 ? 255 : 128));
    Row whole = backdrop;
    blend(blend_dissolve, 255, 255, &whole, source, -50, 7);

    Row halves = backdrop;
    const int32_t cut = 1777;
    ColourRow left = halves.row, right = halves.row, src_left = source.row, src_right = source.row;
    left.count = src_left.count = cut;
    right.count = src_right.count = n - cut;
    for (int k = 0; k < 3; k++) {
        right.c[k] += cut;
        src_right.c[k] += cut;
    }
    blend_layer_row(blend_dissolve, 255, 255, &left, halves.alpha.data(), &src_left, source.alpha.data(), -50, 7);
    blend_layer_row(blend_dissolve, 255, 255, &right, halves.alpha.data() + cut, &src_right,
                    source.alpha.data() + cut, -50 + cut, 7);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(whole.c[k], halves.c[k]);
    EXPECT_EQ(whole.alpha, halves.alpha);

    int drawn_full = 0, drawn_half = 0, other_row_differs = 0;
    Row next_row = backdrop;
    blend(blend_dissolve, 255, 255, &next_row, source, -50, 8);
    for (int32_t i = 0; i < n; i++) {
        bool drawn = whole.c[0][(size_t)i] == 200;
        EXPECT_TRUE(drawn || whole.c[0][(size_t)i] == 10);
        (i % 3 == 0 ? drawn_full : drawn_half) += drawn;
        other_row_differs += next_row.c[0][(size_t)i] != whole.c[0][(size_t)i];
    }
    EXPECT_EQ(drawn_full, (n + 2) / 3);
    int halves_count = n - (n + 2) / 3;
    EXPECT_GT(drawn_half, halves_count * 45 / 100);
    EXPECT_LT(drawn_half, halves_count * 55 / 100);
    EXPECT_GT(other_row_differs, n / 4);

    // A drawn pixel is whole, even over nothing; opacity 0 draws none.
    Row empty(3, 255, n), none = empty;
    blend(blend_dissolve, 255, 255, &empty, source, 3, 3);
    for (int32_t i = 0; i < n; i++)
        ASSERT_TRUE(empty.alpha[(size_t)i] == 0 || empty.alpha[(size_t)i] == 255);
    blend(blend_dissolve, 0, 255, &none, source, 3, 3);
    for (int32_t i = 0; i < n; i++)
        ASSERT_EQ(none.alpha[(size_t)i], 0);
}

TEST(LayerBlend, RowsThatDontFitAreLeftAlone)
{
    Row backdrop(3, 255, 4), source(3, 255, 4), gray(1, 255, 4), deep(3, 65535, 4);
    backdrop.fill_all(1, 2, 3, 4);
    source.fill_all(200, 200, 200, 255);
    Row before = backdrop;
    blend(blend_normal, 255, 255, &backdrop, gray);
    blend(blend_normal, 255, 255, &backdrop, deep);
    blend_layer_row(blend_normal, 255, 255, &backdrop.row, nullptr, &source.row, source.alpha.data(), 0, 0);
    blend_layer_row(blend_normal, 255, 255, &backdrop.row, backdrop.alpha.data(), &source.row, nullptr, 0, 0);
    blend_layer_row(blend_normal, 255, 255, nullptr, backdrop.alpha.data(), &source.row, source.alpha.data(), 0, 0);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(backdrop.c[k], before.c[k]);
    EXPECT_EQ(backdrop.alpha, before.alpha);

    // A shorter source: only the pixels both hold. Alpha above max counts as max.
    source.row.count = 2;
    source.alpha[0] = 9999;
    blend(blend_normal, 255, 255, &backdrop, source);
    EXPECT_EQ(backdrop.c[0][0], 200);
    EXPECT_EQ(backdrop.alpha[0], 255);
    EXPECT_EQ(backdrop.c[0][3], 1);
}

// ---- 32 bits ----

struct FloatPixels {
    std::vector<float> c[3];
    std::vector<float> alpha;
    FloatRow row;

    explicit FloatPixels(int32_t count) : row{mode_rgb, 3, count, {}}
    {
        for (int k = 0; k < 3; k++) {
            c[k].assign((size_t)count, 0.0f);
            row.c[k] = c[k].data();
        }
        alpha.assign((size_t)count, 0.0f);
    }
    FloatPixels(const FloatPixels &other) : alpha(other.alpha), row(other.row)
    {
        for (int k = 0; k < 3; k++) {
            c[k] = other.c[k];
            row.c[k] = c[k].data();
        }
    }
};

void blend_float(BlendMode mode, uint32_t opacity, uint32_t fill, FloatPixels *backdrop,
                 const FloatPixels &source, int32_t x = 0, int32_t y = 0)
{
    blend_layer_row_float(mode, opacity, fill, &backdrop->row, backdrop->alpha.data(), &source.row,
                          source.alpha.data(), x, y);
}

TEST(LayerBlendFloat, OpacityFillAndTheAlphas)
{
    FloatPixels backdrop(5), source(5);
    float cb[5] = {0.5f, 2.0f, 0.3f, 0.4f, 0.7f}, ab[5] = {1.0f, 1.0f, 0.0f, 0.5f, 0.0f};
    float cs[5] = {1.0f, 1.0f, 3.0f, 0.2f, 0.9f}, as[5] = {1.0f, 1.0f, 1.0f, 0.0f, NAN};
    for (size_t i = 0; i < 5; i++) {
        for (int k = 0; k < 3; k++) {
            backdrop.c[k][i] = cb[i];
            source.c[k][i] = cs[i];
        }
        backdrop.alpha[i] = ab[i];
        source.alpha[i] = as[i];
    }
    FloatPixels normal = backdrop, dodge = backdrop;
    blend_float(blend_normal, 51, 255, &normal, source);
    EXPECT_FLOAT_EQ(normal.c[0][0], 0.5f + 0.2f * 0.5f);
    EXPECT_FLOAT_EQ(normal.alpha[0], 1.0f);
    EXPECT_FLOAT_EQ(normal.c[0][2], 3.0f);        // over nothing: the source, light above 1 kept
    EXPECT_FLOAT_EQ(normal.alpha[2], 0.2f);
    EXPECT_FLOAT_EQ(normal.c[0][3], 0.4f);        // nothing over: the backdrop
    EXPECT_FLOAT_EQ(normal.alpha[3], 0.5f);
    EXPECT_FLOAT_EQ(normal.c[0][4], 0.0f);        // NaN alpha is none: nothing on nothing
    EXPECT_FLOAT_EQ(normal.alpha[4], 0.0f);
    blend_float(blend_linear_dodge, 255, 51, &dodge, source);   // fill inside: b + 0.2 s
    EXPECT_FLOAT_EQ(dodge.c[1][1], 2.2f);
    EXPECT_FLOAT_EQ(dodge.alpha[2], 1.0f);
}

TEST(LayerBlendFloat, DissolveIsTheSameWholeAndInBands)
{
    const int32_t n = 1000;
    FloatPixels backdrop(n), source(n);
    for (size_t i = 0; i < (size_t)n; i++) {
        for (int k = 0; k < 3; k++) {
            backdrop.c[k][i] = 0.1f;
            source.c[k][i] = 0.9f;
        }
        backdrop.alpha[i] = 1.0f;
        source.alpha[i] = 0.5f;
    }
    FloatPixels whole = backdrop, halves = backdrop;
    blend_float(blend_dissolve, 255, 255, &whole, source, 11, -4);
    FloatRow left = halves.row, right = halves.row, src_left = source.row, src_right = source.row;
    left.count = src_left.count = 400;
    right.count = src_right.count = n - 400;
    for (int k = 0; k < 3; k++) {
        right.c[k] += 400;
        src_right.c[k] += 400;
    }
    blend_layer_row_float(blend_dissolve, 255, 255, &left, halves.alpha.data(), &src_left, source.alpha.data(), 11, -4);
    blend_layer_row_float(blend_dissolve, 255, 255, &right, halves.alpha.data() + 400, &src_right,
                          source.alpha.data() + 400, 411, -4);
    EXPECT_EQ(whole.c[0], halves.c[0]);
    int drawn = 0;
    for (size_t i = 0; i < (size_t)n; i++)
        drawn += whole.c[0][i] == 0.9f;
    EXPECT_GT(drawn, n * 40 / 100);
    EXPECT_LT(drawn, n * 60 / 100);
}

}  // namespace
