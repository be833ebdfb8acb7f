// Fill layers: the blocks read, their colours brought to the document's
// mode, and the geometry of gradient fills over their box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compose/fill_layer.h"
#include "platform/module_memory.h"
#include "psd/format.h"
#include "tests/support/descriptor_builder.h"

using namespace psdb;

namespace {

// Samples are indexed as colour[channel][pixel], where pixel 0 is the canvas column x0 passed to
// render, not column 0. Four channels are allocated whatever the mode, so channels the fill
// doesn't write stay zero.
struct Rendered {
    std::vector<std::vector<uint16_t>> colour;
    std::vector<uint16_t> alpha;
};

// One canvas row of a fill.
Rendered render(const FillLayer &fill, int32_t y, int32_t x0, int32_t count)
{
    Rendered out;
    out.colour.assign(4, std::vector<uint16_t>((size_t)count, 0));
    out.alpha.assign((size_t)count, 0);
    ColourRow row;
    row.mode = fill.mode;
    row.channels = fill.channels;
    row.max = fill.max;
    row.count = count;
    // The row only borrows these buffers. They have their full size by now and must not be resized
    // before fill_render_row returns.
    for (int c = 0; c < 4; c++)
        row.c[c] = out.colour[(size_t)c].data();
    fill_render_row(&fill, y, x0, count, &row, out.alpha.data());
    return out;
}

// Samples are written on the scale of the depth: up to 255 at 8 bits, up to 65535 at 16. Only as
// many channels are compared as samples lists.
struct ColourCase {
    const char *name;
    DescItem colour;
    int32_t mode, depth;
    std::vector<uint16_t> samples;
};

TEST(FillLayer, SolidColourInEveryMode)
{
    // A hue of 120 degrees at full saturation and half brightness is pure green at 127.5, which
    // rounds to 128.
    DescItem hsb = d_object("Clr ", "HSBC", {d_unit("H   ", "#Ang", 120), d_double("Strt", 100),
                                             d_double("Brgh", 50)});
    // Ink percentages. CMYK samples are stored inverted, 0 being full ink, so cyan 100 becomes 0
    // and black 20 becomes 0.8 * 255 = 204. Going to RGB, each channel is what its own ink and
    // black leave: green 1 * 0.8 * 255 = 204, blue 0.5 * 0.8 * 255 = 102.
    DescItem cmyk = d_object("Clr ", "CMYC", {d_double("Cyn ", 100), d_double("Mgnt", 0),
                                              d_double("Ylw ", 50), d_double("Blck", 20)});
    DescItem lab = d_object("Clr ", "LbCl", {d_double("Lmnc", 100), d_double("A   ", 0),
                                             d_double("B   ", 0)});
    // These components run from 0 to 1, unlike the 0 to 255 of d_rgb, so 0.5 gives 127.5 and then
    // 128.
    DescItem floats = d_object("Clr ", "RGBC", {d_double("redFloat", 1), d_double("greenFloat", 0.5),
                                                d_double("blueFloat", 0)});
    // Gray is given as ink, so it is inverted on reading: 72.048 percent leaves 27.952 percent of
    // 255, which is 71, and 25 percent leaves 191. In Lab, the neutral a and b of 0 sit at 128.
    const ColourCase cases[] = {
        {"rgb", d_rgb("Clr ", 210.3392029, 0, 25.0038914), mode_rgb, 8, {210, 0, 25}},
        {"rgb 16", d_rgb("Clr ", 255, 0, 127.5), mode_rgb, 16, {65535, 0, 32768}},
        {"float rgb", floats, mode_rgb, 8, {255, 128, 0}},
        {"hsb", hsb, mode_rgb, 8, {0, 128, 0}},
        {"gray ink", d_gray("Clr ", 72.04796374), mode_gray, 8, {71}},
        {"gray in duotone", d_gray("Clr ", 100), mode_duotone, 8, {0}},
        {"gray to rgb", d_gray("Clr ", 25), mode_rgb, 8, {191, 191, 191}},
        {"rgb to gray", d_rgb("Clr ", 255, 0, 0), mode_gray, 8, {76}},
        {"cmyk as stored", cmyk, mode_cmyk, 8, {0, 255, 128, 204}},
        {"cmyk to rgb", cmyk, mode_rgb, 8, {0, 204, 102}},
        {"rgb to cmyk", d_rgb("Clr ", 255, 0, 0), mode_cmyk, 8, {255, 0, 0, 255}},
        {"lab white", lab, mode_lab, 8, {255, 128, 128}},
        {"lab to rgb", lab, mode_rgb, 8, {255, 255, 255}},
        {"rgb white to lab", d_rgb("Clr ", 255, 255, 255), mode_lab, 8, {255, 128, 128}},
    };
    for (const ColourCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = fill_block({c.colour});
        FillLayer fill;
        ASSERT_EQ(fill_layer_read("SoCo", block.data(), (uint32_t)block.size(), c.mode, c.depth,
                                  &fill),
                  fill_ok);
        fill_layer_place(&fill, 10, 10, nullptr);
        // Starting at column -2 puts the canvas column 2 at index 4, where the colour is read.
        // Index 0 lies left of the canvas, and its alpha must still be full: a solid fill isn't
        // cut at the canvas edge.
        Rendered r = render(fill, 3, -2, 5);
        for (size_t k = 0; k < c.samples.size(); k++)
            EXPECT_NEAR(r.colour[k][4], c.samples[k], 1) << "channel " << k;
        EXPECT_EQ(r.alpha[0], fill.max);
        fill_layer_release(&fill);
    }
}

TEST(FillLayer, ShapeStrokeContentHoldsAFillBlock)
{
    // Stroke content puts the four-character key of the fill's kind before an ordinary fill block,
    // so the version field starts at byte 4 instead of 0. The kind must come from that inner key,
    // as the outer one is the same for any fill.
    Bytes block = {'S', 'o', 'C', 'o'};
    put_bytes(block, fill_block({d_rgb("Clr ", 1, 2, 3)}));
    FillLayer fill;
    ASSERT_EQ(fill_layer_read("vscg", block.data(), (uint32_t)block.size(), mode_rgb, 8, &fill),
              fill_ok);
    EXPECT_EQ(fill.kind, fill_solid);
    EXPECT_EQ(fill.colour[2], 3);
    fill_layer_release(&fill);
}

TEST(FillLayer, BlocksThatAreNotFillsAreRefused)
{
    Bytes good = fill_block({d_rgb("Clr ", 1, 2, 3)});
    Bytes version = good;
    // The version is the first 32-bit field of the block, and the descriptor follows it at offset
    // 4. Each damaged copy changes one of the two, so that the results tell the checks apart.
    set_u32(version, 0, 17);
    Bytes damaged = good;
    set_u32(damaged, 4, 0x7FFFFFFF);
    // The gradient object is present, but its form is ClNs rather than the CstS of the stop-based
    // gradients below, and it is reported as having no gradient.
    Bytes noise = fill_block({d_object("Grad", "Grdn", {d_enum("GrdF", "GrdF", "ClNs")})});
    Bytes no_id = fill_block({d_object("Ptrn", "Ptrn", {d_text("Nm  ", "Water")})});
    struct Case {
        const char *name, *key;
        Bytes bytes;
        int32_t result;
    } cases[] = {
        {"not a fill", "lsct", good, fill_unknown_key},
        {"version", "SoCo", version, fill_bad_version},
        {"no bytes", "GdFl", Bytes(), fill_bad_version},
        {"short stroke content", "vscg", Bytes(3, 0), fill_bad_version},
        {"damaged descriptor", "SoCo", damaged, fill_bad_descriptor},
        {"noise gradient", "GdFl", noise, fill_no_gradient},
        {"pattern without an ID", "PtFl", no_id, fill_no_pattern},
    };
    // An unreadable version is reported like a wrong one: an empty block has no version field, and
    // three bytes can't even hold the inner key of stroke content.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillLayer fill;
        EXPECT_EQ(fill_layer_read(c.key, c.bytes.data(), (uint32_t)c.bytes.size(), mode_rgb, 8,
                                  &fill),
                  c.result);
        // A refused read leaves no table behind, which is why these fills aren't released.
        EXPECT_EQ(fill.table, nullptr);
    }
}

// The percentage is ink, so 100 is black and 0 is white. Locations run from 0 to 4096, and a
// midpoint of 50 keeps the blend to the next stop even.
DescItem stop(double gray_percent, int32_t location)
{
    return d_object("", "Clrt", {d_gray("Clr ", gray_percent), d_enum("Type", "Clry", "UsrS"),
                                 d_long("Lctn", location), d_long("Mdpn", 50)});
}

// Black at location 0 to white at 4096, smoothness 0, so positions read off.
Bytes gradient_block(const char *style, double angle, std::vector<DescItem> extra = {})
{
    // Extra items are appended after the fixed ones, letting a test add settings such as scale,
    // offset or reversal without restating the gradient.
    std::vector<DescItem> items = {
        d_unit("Angl", "#Ang", angle), d_enum("Type", "GrdT", style),
        d_object("Grad", "Grdn",
                 {d_enum("GrdF", "GrdF", "CstS"), d_double("Intr", 0),
                  d_list("Clrs", {stop(100, 0), stop(0, 4096)})})};
    items.insert(items.end(), extra.begin(), extra.end());
    return fill_block(items);
}

// The returned fill owns its table, and the caller must release it. The read is checked with
// EXPECT because gtest's ASSERT macros need a function returning void.
FillLayer placed(const Bytes &block, const FillBox *box, int32_t canvas = 100)
{
    FillLayer fill;
    EXPECT_EQ(fill_layer_read("GdFl", block.data(), (uint32_t)block.size(), mode_gray, 8, &fill),
              fill_ok);
    fill_layer_place(&fill, canvas, canvas, box);
    return fill;
}

TEST(FillLayer, LinearGradientSpansTheBoxAlongItsAngle)
{
    // The order is top, left, bottom, right. The unequal sides show which one a gradient spans: at
    // 90 degrees row 60 is (110 - 60) / 100 = 0.5 of the way, so 127.5 rounds to 128.
    FillBox box = {10, 20, 110, 60};    // 100 rows, 40 columns
    // 90 degrees: from the bottom edge (black) up to the top (white).
    FillLayer up = placed(gradient_block("Lnr ", 90), &box);
    EXPECT_EQ(render(up, 110, 30, 1).colour[0][0], 0);
    EXPECT_EQ(render(up, 10, 30, 1).colour[0][0], 255);
    EXPECT_EQ(render(up, 60, 30, 1).colour[0][0], 128);
    EXPECT_EQ(render(up, 0, 30, 1).colour[0][0], 255);   // beyond the end
    // The same across any column: the gradient doesn't depend on x.
    Rendered row = render(up, 35, 0, 100);
    EXPECT_EQ(row.colour[0][0], row.colour[0][99]);
    fill_layer_release(&up);
    // 0 degrees: left (black) to right (white), over the box's width.
    FillLayer right = placed(gradient_block("Lnr ", 0), &box);
    EXPECT_EQ(render(right, 50, 20, 1).colour[0][0], 0);
    EXPECT_EQ(render(right, 50, 60, 1).colour[0][0], 255);
    EXPECT_EQ(render(right, 50, 40, 1).colour[0][0], 128);
    fill_layer_release(&right);
    // Reversed, and not aligned: the canvas is the box.
    FillLayer reversed = placed(gradient_block("Lnr ", 0, {d_bool("Rvrs", true),
                                                          d_bool("Algn", false)}),
                                &box);
    // Reversal swaps the ends, and without alignment they lie at columns 0 and 100 of the canvas
    // instead of 20 and 60 of the box.
    EXPECT_EQ(render(reversed, 50, 0, 1).colour[0][0], 255);
    EXPECT_EQ(render(reversed, 50, 100, 1).colour[0][0], 0);
    fill_layer_release(&reversed);
}

TEST(FillLayer, ScaleAndOffsetMoveTheGradientsEnds)
{
    FillBox box = {0, 0, 100, 100};
    // Scaling works about the centre: half of 100 columns is 50, running from 25 to 75.
    FillLayer half = placed(gradient_block("Lnr ", 0, {d_unit("Scl ", "#Prc", 50)}), &box);
    EXPECT_EQ(render(half, 0, 25, 1).colour[0][0], 0);
    EXPECT_EQ(render(half, 0, 75, 1).colour[0][0], 255);
    fill_layer_release(&half);
    // Offsets are percentages of the box, so 10 percent of 100 columns moves the middle from
    // column 50 to 60.
    DescItem offset = d_object("Ofst", "Pnt ", {d_unit("Hrzn", "#Prc", 10), d_unit("Vrtc", "#Prc", 0)});
    FillLayer moved = placed(gradient_block("Lnr ", 0, {offset}), &box);
    EXPECT_EQ(render(moved, 0, 60, 1).colour[0][0], 128);
    fill_layer_release(&moved);
}

TEST(FillLayer, OtherStylesAboutTheCentre)
{
    FillBox box = {0, 0, 100, 100};
    // The radius is half the box, 50 here. A point 25 away in either direction is halfway, and the
    // corner, about 70.7 away, is past the end and keeps the last colour.
    FillLayer radial = placed(gradient_block("Rdl ", 0), &box);
    EXPECT_EQ(render(radial, 50, 50, 1).colour[0][0], 0);
    EXPECT_EQ(render(radial, 50, 75, 1).colour[0][0], 128);
    EXPECT_EQ(render(radial, 25, 50, 1).colour[0][0], 128);
    EXPECT_EQ(render(radial, 0, 0, 1).colour[0][0], 255);
    fill_layer_release(&radial);
    // Only the distance along the angle counts, on either side of the centre, so row 10 reads the
    // same as the centre row would.
    FillLayer reflected = placed(gradient_block("Rflc", 0), &box);
    EXPECT_EQ(render(reflected, 10, 25, 1).colour[0][0], 128);
    EXPECT_EQ(render(reflected, 10, 75, 1).colour[0][0], 128);
    EXPECT_EQ(render(reflected, 10, 50, 1).colour[0][0], 0);
    fill_layer_release(&reflected);
    // The distance is the sum of the horizontal and vertical ones: 25 + 25 = 50 reaches the end,
    // where a radial gradient would be at only about 0.7.
    FillLayer diamond = placed(gradient_block("Dmnd", 0), &box);
    EXPECT_EQ(render(diamond, 25, 75, 1).colour[0][0], 255);
    EXPECT_EQ(render(diamond, 50, 75, 1).colour[0][0], 128);
    fill_layer_release(&diamond);
    // The sweep begins to the right of the centre, and half a turn later, on the left, it is
    // halfway through.
    FillLayer angle = placed(gradient_block("Angl", 0), &box);
    EXPECT_EQ(render(angle, 50, 90, 1).colour[0][0], 0);
    EXPECT_EQ(render(angle, 50, 10, 1).colour[0][0], 128);
    uint16_t quarter = render(angle, 90, 50, 1).colour[0][0];
    uint16_t three_quarters = render(angle, 10, 50, 1).colour[0][0];
    // The quarter points round to 64 and 191 (63.75 and 191.25). Testing their sum checks the
    // symmetry without fixing the direction of the sweep.
    EXPECT_EQ(quarter + three_quarters, 255);
    fill_layer_release(&angle);
}

// Photoshop's 4 x 4 gray 16-bit document of one reflected gradient fill at
// 30 degrees, three stops, smoothness 4096: its stored merged image. The
// gradient's end snaps from (4, 0.85) to the corner (4, 0), so that it
// runs at 45 degrees and each diagonal is one value.
TEST(FillLayer, ReflectedGradientOfASmallCanvasAsPhotoshopDrawsIt)
{
    auto stop_at = [](double ink, int32_t location) {
        return d_object("", "Clrt", {d_gray("Clr ", ink), d_enum("Type", "Clry", "UsrS"),
                                     d_long("Lctn", location), d_long("Mdpn", 50)});
    };
    Bytes block = fill_block(
        {d_bool("Dthr", true), d_unit("Angl", "#Ang", 30), d_enum("Type", "GrdT", "Rflc"),
         d_object("Grad", "Grdn",
                  {d_enum("GrdF", "GrdF", "CstS"), d_double("Intr", 4096),
                   d_list("Clrs", {stop_at(90.64667969942093, 0), stop_at(62.92646825313568, 2048),
                                   stop_at(5.325329303741455, 4096)})})});
    // Position grows by a quarter per diagonal away from the main one. The main diagonal is the
    // first stop, (1 - 0.906467) * 65535 = 6130, and two diagonals off is the middle stop at 2048,
    // (1 - 0.629265) * 65535 = 24296.
    const uint16_t photoshop[4][4] = {{6130, 12852, 24296, 44305},
                                      {12854, 6130, 12854, 24296},
                                      {24296, 12854, 6130, 12854},
                                      {44305, 24296, 12854, 6130}};
    FillLayer fill;
    ASSERT_EQ(fill_layer_read("GdFl", block.data(), (uint32_t)block.size(), mode_gray, 16, &fill),
              fill_ok);
    FillBox canvas = {0, 0, 4, 4};
    fill_layer_place(&fill, 4, 4, &canvas);
    for (int32_t y = 0; y < 4; y++) {
        Rendered r = render(fill, y, 0, 4);
        for (int32_t x = 0; x < 4; x++)
            EXPECT_NEAR(r.colour[0][(size_t)x], photoshop[y][x], 2) << x << ", " << y;
    }
    fill_layer_release(&fill);
}

TEST(FillLayer, BoxEdgesJustShortOfAPixelAreOnIt)
{
    // A shape's bounds read back from its path's fractions: 66 as 65.99999.
    FillBox box = {65.99999070167542, 0, 171.99999690055847, 10};
    FillLayer up = placed(gradient_block("Lnr ", 90), &box, 200);
    EXPECT_EQ(render(up, 172, 5, 1).colour[0][0], 0);
    EXPECT_EQ(render(up, 171, 5, 1).colour[0][0], 2);   // 1/106 of the way
    EXPECT_EQ(render(up, 66, 5, 1).colour[0][0], 255);
    EXPECT_EQ(render(up, 67, 5, 1).colour[0][0], 253);
    fill_layer_release(&up);
}

TEST(FillLayer, LinearMethodOfA32BitDocumentBlendsItsSamplesAsTheyAre)
{
    Bytes block = gradient_block("Lnr ", 0, {d_enum("gradientsInterpolationMethod",
                                                    "gradientInterpolationMethodType", "Lnr ")});
    FillBox box = {0, 0, 10, 100};
    // Samples are 16 bits wide at depth 32 too, so half is 32768 there. The same block is read at
    // both depths, leaving the depth as the only cause of the difference.
    const struct {
        int32_t depth;
        uint16_t middle;
    } cases[] = {{16, 48194}, {32, 32768}};   // sRGB's half of the light; half
    for (const auto &c : cases) {
        FillLayer fill;
        ASSERT_EQ(fill_layer_read("GdFl", block.data(), (uint32_t)block.size(), mode_gray, c.depth,
                                  &fill),
                  fill_ok);
        // The canvas is given as width, then height, while the box starts with its vertical edge:
        // both describe 100 columns by 10 rows.
        fill_layer_place(&fill, 100, 10, &box);
        EXPECT_NEAR(render(fill, 5, 50, 1).colour[0][0], c.middle, 8) << c.depth;
        fill_layer_release(&fill);
    }
}

TEST(FillLayer, EveryCutOfAGradientBlockAndEveryFailedAllocation)
{
    Bytes whole = gradient_block("Lnr ", 30, {d_bool("Dthr", true)});
    for (size_t size = 0; size < whole.size(); size++) {
        // Each cut gets a buffer of exactly its own size, so a read past the end leaves the
        // allocation, where a memory checker can notice it, instead of landing on the remaining
        // bytes of the whole block.
        std::vector<uint8_t> cut_bytes(whole.begin(), whole.begin() + (ptrdiff_t)size);
        FillLayer fill;
        ASSERT_NE(fill_layer_read("GdFl", cut_bytes.data(), (uint32_t)size, mode_rgb, 8, &fill),
                  fill_ok);
    }
    // Zero means that no allocation fails, and it restarts the count. The second call with zero
    // returns how many allocations the read, placement and release in between made.
    module_memory_fail_at(0);
    {
        FillLayer fill = placed(whole, nullptr);
        fill_layer_release(&fill);
    }
    int64_t made = module_memory_fail_at(0);
    // Fails the first allocation, then the second, and so on up to the count. The mode and depth
    // match those in placed, or the count wouldn't fit. As each of these failures must surface
    // from the read, placement can't allocate anything itself.
    for (int64_t k = 1; k <= made; k++) {
        module_memory_fail_at(k);
        FillLayer fill;
        EXPECT_EQ(fill_layer_read("GdFl", whole.data(), (uint32_t)whole.size(), mode_gray, 8, &fill),
                  fill_no_memory);
    }
    // The setting outlives this test, so it is turned off for those that run later in the same
    // process.
    module_memory_fail_at(0);
}

}  // namespace
