// Gradients: where the stops' colours fall, how midpoints and smoothness
// bend the blend between them (checked against Photoshop's own pixels),
// and what is read from a 'Grad' object.
#include <gtest/gtest.h>

#include "compose/gradient.h"
#include "psd/format.h"
#include "tests/support/descriptor_builder.h"

using namespace psdb;

namespace {

Gradient black_to_white(int32_t midpoint, int32_t smoothness)
{
    Gradient g = Gradient();
    g.colour_count = 2;
    g.colours[0] = {0, 50, {0, 0, 0, 0}};
    g.colours[1] = {gradient_length, midpoint, {255, 0, 0, 0}};
    g.smoothness = smoothness;
    return g;
}

uint16_t gray_at(const Gradient &g, int32_t t)
{
    uint16_t colour[4] = {0, 0, 0, 0}, opacity = 0;
    gradient_sample(&g, t, 1, 255, colour, &opacity);
    return colour[0];
}

TEST(Gradient, MidpointAndSmoothnessBendTheBlend)
{
    struct Case {
        int32_t midpoint, smoothness, t;
        uint16_t gray;
    } cases[] = {
        {50, 0, 32768, 128},     // even blend: 127.5 rounds up
        {50, 0, 16384, 64},
        {25, 0, 16384, 128},     // half way at the midpoint
        {25, 0, 8192, 64},
        {25, 0, 40960, 191},     // 0.5 + 0.5 * (0.625 - 0.25) / 0.75 = 0.75
        {50, 4096, 16384, 52},   // w = 0.25 eased by half: 0.203125
        {50, 4096, 32768, 128},  // the middle stays
        {50, 2048, 16384, 58},   // a quarter of the ease: 0.2265625
        {13, 1638, 0, 0},
        {13, 1638, 65536, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.midpoint << " " << c.smoothness << " " << c.t);
        EXPECT_EQ(gray_at(black_to_white(c.midpoint, c.smoothness), c.t), c.gray);
    }
}

// Three stops evenly spaced, 16-bit samples, smoothness 4096.
Gradient three_stops(uint16_t a, uint16_t b, uint16_t c)
{
    Gradient g = Gradient();
    g.colour_count = 3;
    g.colours[0] = {0, 50, {a, 0, 0, 0}};
    g.colours[1] = {2048, 50, {b, 0, 0, 0}};
    g.colours[2] = {4096, 50, {c, 0, 0, 0}};
    g.smoothness = 4096;
    return g;
}

uint16_t sample_16(const Gradient &g, int32_t t)
{
    uint16_t colour[4] = {0, 0, 0, 0}, opacity = 0;
    gradient_sample(&g, t, 1, 65535, colour, &opacity);
    return colour[0];
}

// Photoshop's own pixels, from the stored merged images of its 4 x 4
// reflected gradients (the gray document and the magenta and yellow inks
// of the CMYK one): between stops the curve leans toward the far
// neighbour, and where it would overshoot a stop it stays on it. Within 1
// for Photoshop's dither.
TEST(Gradient, MoreStopsFollowACurveThroughTheirNeighbours)
{
    struct Case {
        const char *name;
        uint16_t stops[3];
        int32_t t;
        uint16_t photoshop;
    } cases[] = {
        {"gray, first stretch", {6130, 24296, 62045}, 16384, 12854},
        {"gray, second stretch", {6130, 24296, 62045}, 49152, 44305},
        {"gray, on the middle stop", {6130, 24296, 62045}, 32768, 24296},
        {"magenta held at the stop", {4070, 2595, 65535}, 16384, 2596},
        {"magenta, second stretch", {4070, 2595, 65535}, 49152, 33973},
        {"yellow, first stretch", {63366, 3467, 11410}, 16384, 32919},
        {"yellow, second stretch", {63366, 3467, 11410}, 49152, 3694},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gradient g = three_stops(c.stops[0], c.stops[1], c.stops[2]);
        EXPECT_NEAR(sample_16(g, c.t), c.photoshop, 1);
    }
}

TEST(Gradient, TheCurveStaysWithinEachStretch)
{
    // A rise, then a small fall: the curve would climb past the middle
    // stop and dip under the last; it is held flat at both instead.
    Gradient g = three_stops(0, 60000, 50000);
    for (int32_t t = 32768; t <= 65536; t += 256) {
        uint16_t v = sample_16(g, t);
        EXPECT_GE(v, 50000) << t;
        EXPECT_LE(v, 60000) << t;
    }
    EXPECT_EQ(sample_16(g, 32768 + 2048), 60000);
    // Half the smoothness mixes in half the linear blend.
    g.smoothness = 2048;
    EXPECT_EQ(sample_16(g, 32768 + 2048), 59688);   // 0.5 * 59375 + 0.5 * 60000
    // The opacity stops take the same curve.
    g.opacity_count = 3;
    g.opacities[0] = {0, 50, 0};
    g.opacities[1] = {2048, 50, 60000};
    g.opacities[2] = {4096, 50, 50000};
    uint16_t colour[4], opacity;
    gradient_sample(&g, 32768 + 2048, 1, 65535, colour, &opacity);
    EXPECT_EQ(opacity, colour[0]);
}

TEST(Gradient, EndsHoldAndStopsAreSorted)
{
    Gradient g = Gradient();
    g.colour_count = 3;
    g.colours[0] = {3072, 50, {200, 0, 0, 0}};
    g.colours[1] = {1024, 50, {100, 0, 0, 0}};
    g.colours[2] = {2048, 50, {0, 0, 0, 0}};
    g.opacity_count = 2;
    g.opacities[0] = {4096, 50, 0};
    g.opacities[1] = {0, 50, 255};
    gradient_sort(&g);
    EXPECT_EQ(g.colours[0].location, 1024);
    EXPECT_EQ(g.colours[2].location, 3072);
    uint16_t colour[4], opacity;
    gradient_sample(&g, 0, 1, 255, colour, &opacity);
    EXPECT_EQ(colour[0], 100);
    EXPECT_EQ(opacity, 255);
    gradient_sample(&g, -5000, 1, 255, colour, &opacity);
    EXPECT_EQ(colour[0], 100);
    gradient_sample(&g, 32768, 1, 255, colour, &opacity);
    EXPECT_EQ(colour[0], 0);
    EXPECT_EQ(opacity, 128);
    gradient_sample(&g, 1 << 20, 1, 255, colour, &opacity);
    EXPECT_EQ(colour[0], 200);
    EXPECT_EQ(opacity, 0);
}

TEST(Gradient, StopsAtOneLocationMakeAStep)
{
    Gradient g = Gradient();
    g.colour_count = 3;
    g.colours[0] = {0, 50, {10, 0, 0, 0}};
    g.colours[1] = {2048, 50, {20, 0, 0, 0}};
    g.colours[2] = {2048, 50, {250, 0, 0, 0}};
    EXPECT_EQ(gray_at(g, 32767), 20);
    EXPECT_EQ(gray_at(g, 32768), 250);
}

TEST(Gradient, LinearMethodBlendsInLinearLight)
{
    Gradient g = black_to_white(50, 0);
    g.method = gradient_linear;
    // Half of the light is sRGB 0.7354.
    EXPECT_EQ(gray_at(g, 32768), 188);
    EXPECT_EQ(gray_at(g, 0), 0);
    EXPECT_EQ(gray_at(g, 65536), 255);
}

TEST(Gradient, NoStopsIsBlackAndOpaque)
{
    Gradient g = Gradient();
    uint16_t colour[4] = {9, 9, 9, 9}, opacity = 0;
    gradient_sample(&g, 100, 3, 65535, colour, &opacity);
    EXPECT_EQ(colour[0], 0);
    EXPECT_EQ(colour[2], 0);
    EXPECT_EQ(opacity, 65535);
}

struct ReadGradient {
    explicit ReadGradient(const Bytes &bytes, int32_t mode = mode_rgb, int32_t depth = 8)
        : bytes(bytes)
    {
        EXPECT_EQ(descriptor_read(this->bytes.data(), (uint32_t)this->bytes.size(), &d),
                  descriptor_ok);
        result = gradient_read(&d, descriptor_object(&d, 0, "Grad"), mode, depth, &g);
    }
    ~ReadGradient() { descriptor_release(&d); }
    Bytes bytes;
    Descriptor d;
    Gradient g;
    int32_t result;
};

TEST(Gradient, ReadFromAGradObject)
{
    Bytes bytes = descriptor_body(
        "null",
        {d_object("Grad", "Grdn",
                  {d_enum("GrdF", "GrdF", "CstS"), d_double("Intr", 1638),
                   d_list("Clrs", {d_colour_stop(d_rgb("Clr ", 255, 0, 0), "UsrS", 4096, 13),
                                   d_colour_stop(DescItem(), "FrgC", 0, 50),
                                   d_colour_stop(DescItem(), "BckC", 2048, 50)}),
                   d_list("Trns", {d_opacity_stop(100, 0), d_opacity_stop(40, 4096)})})});
    ReadGradient read(bytes, mode_rgb, 16);
    ASSERT_EQ(read.result, gradient_ok);
    const Gradient &g = read.g;
    EXPECT_EQ(g.smoothness, 1638);
    ASSERT_EQ(g.colour_count, 3);
    // Sorted: the foreground stop (black without a colour) first.
    EXPECT_EQ(g.colours[0].colour[0], 0);
    EXPECT_EQ(g.colours[1].colour[0], 65535);    // background: white
    EXPECT_EQ(g.colours[2].colour[0], 65535);
    EXPECT_EQ(g.colours[2].colour[1], 0);
    EXPECT_EQ(g.colours[2].midpoint, 13);
    ASSERT_EQ(g.opacity_count, 2);
    EXPECT_EQ(g.opacities[1].opacity, 26214);
}

TEST(Gradient, ReadRefusesNoiseAndEmptyGradients)
{
    ReadGradient noise(descriptor_body(
        "null", {d_object("Grad", "Grdn", {d_enum("GrdF", "GrdF", "ClNs")})}));
    EXPECT_EQ(noise.result, gradient_noise);
    ReadGradient empty(
        descriptor_body("null", {d_object("Grad", "Grdn", {d_list("Clrs", {})})}));
    EXPECT_EQ(empty.result, gradient_missing);
    ReadGradient none(descriptor_body("null", {d_long("Lctn", 1)}));
    EXPECT_EQ(none.result, gradient_missing);
}

TEST(Gradient, ReadKeepsAtMostTheBoundOfStops)
{
    std::vector<DescItem> stops;
    for (int i = 0; i < gradient_max_stops + 10; i++)
        stops.push_back(d_colour_stop(d_gray("Clr ", 50), "UsrS", i * 40, 50));
    ReadGradient read(descriptor_body("null", {d_object("Grad", "Grdn", {d_list("Clrs", stops)})}),
                      mode_gray);
    ASSERT_EQ(read.result, gradient_ok);
    EXPECT_EQ(read.g.colour_count, gradient_max_stops);
    EXPECT_EQ(read.g.colours[0].colour[0], 128);
}

}  // namespace
