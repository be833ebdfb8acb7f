// Each adjustment kind on known values. Where the corpus holds a document
// of the kind, the values are pixels of its image layer and of its merged
// image, with the document's own settings.
#include <gtest/gtest.h>

#include <cmath>

#include "compose/adjustment.h"
#include "psd/format.h"
#include "tests/compose/adjustment_fixture.h"

using namespace adjust_fixture;

namespace {

struct Known {
    Pixel in;
    Pixel out;
};

void expect_known(const char *key, const Bytes &block, int32_t mode, int32_t depth,
                  const std::vector<Known> &known)
{
    std::vector<Pixel> in;
    for (const Known &k : known)
        in.push_back(k.in);
    int32_t result = -100;
    std::vector<Pixel> out = adjusted(key, block, mode, depth, in, &result);
    ASSERT_EQ(result, adjustment_ok) << key;
    for (size_t i = 0; i < known.size(); i++)
        for (int k = 0; k < mode_colour_channels(mode); k++)
            EXPECT_EQ(out[i][k], known[i].out[k]) << key << " pixel " << i << " channel " << k;
}

// curves_rgb.psd, its "Curves 2" and "Curves 4" layers.
TEST(AdjustCurves, CorpusDocument)
{
    Bytes curves2 = curves_block({{0, {{26, 3}, {55, 84}, {171, 170}, {255, 255}}},
                                  {3, {{0, 0}, {167, 110}, {255, 166}}}});
    expect_known("curv", curves2, mode_rgb, 8,
                 {{rgb(27, 255, 6), rgb(6, 255, 3)}, {rgb(120, 95, 138), rgb(156, 143, 139)},
                  {rgb(104, 115, 132), rgb(149, 154, 136)}, {rgb(81, 66, 84), rgb(129, 107, 86)}});
    // A composite of two points and a red curve that doubles back.
    Bytes curves4 = curves_block({{0, {{0, 0}, {200, 255}}},
                                  {1, {{49, 60}, {94, 218}, {102, 0}, {185, 229}, {195, 36}}},
                                  {2, {{0, 0}, {255, 213}}},
                                  {3, {{0, 0}, {80, 117}, {190, 153}, {255, 255}}}});
    expect_known("curv", curves4, mode_rgb, 8,
                 {{rgb(27, 255, 6), rgb(76, 255, 14)}, {rgb(105, 64, 53), rgb(0, 68, 112)},
                  {rgb(140, 155, 180), rgb(0, 164, 185)}, {rgb(101, 78, 79), rgb(33, 83, 148)},
                  {rgb(85, 76, 74), rgb(255, 80, 143)}});
}

TEST(AdjustCurves, PointsEndsAndForms)
{
    // Through its points, flat beyond the ends, straight between two.
    Bytes two = curves_block({{0, {{50, 20}, {200, 230}}}});
    expect_known("curv", two, mode_gray, 8,
                 {{{0}, {20}}, {{50}, {20}}, {{125}, {125}}, {{200}, {230}}, {{255}, {230}}});
    Bytes three = curves_block({{0, {{0, 0}, {128, 192}, {255, 255}}}});
    expect_known("curv", three, mode_gray, 16, {{{0}, {0}}, {{128 * 257}, {192 * 257}}, {{65535}, {65535}}});
    // Points out of order are dropped; one point left leaves the channel.
    Bytes backwards = curves_block({{1, {{200, 0}, {100, 255}}}});
    expect_known("curv", backwards, mode_rgb, 8, {{rgb(10, 100, 200), rgb(10, 100, 200)}});
    // A drawn map: 256 bytes of output, here the inverse.
    Bytes map;
    psdb::put_u8(map, 1);
    psdb::put_u16(map, 1);
    psdb::put_u32(map, 1);
    for (int v = 0; v < 256; v++)
        psdb::put_u8(map, (uint32_t)(255 - v));
    expect_known("curv", map, mode_rgb, 8, {{rgb(0, 100, 255), rgb(255, 155, 0)}});
    // CMYK: the stored samples of all four channels, the composite curve on each.
    expect_known("curv", two, mode_cmyk, 8, {{Pixel{0, 125, 200, 255}, Pixel{20, 125, 230, 230}}});
}

// The 'Crv ' extension names its channels and replaces the legacy curves.
TEST(AdjustCurves, ExtensionReplacesLegacyCurves)
{
    Bytes b = curves_block({{1, {{0, 0}, {255, 255}}}});
    psdb::set_u16(b, 1, 4);
    psdb::put_text(b, "Crv ");
    psdb::put_u16(b, 4);
    psdb::put_u32(b, 1);
    psdb::put_u16(b, 2);
    psdb::put_u16(b, 2);
    for (int v : {255, 0, 0, 255}) // (output, input) pairs: an inverted green
        psdb::put_u16(b, (uint32_t)v);
    expect_known("curv", b, mode_rgb, 8, {{rgb(10, 60, 200), rgb(10, 195, 200)}});
}

TEST(AdjustLevels, KnownValues)
{
    // Input floor and ceiling stretch; output floor and ceiling compress;
    // gamma bends the middle.
    Bytes stretch = levels_block({{50, 200, 0, 255, 100}});
    expect_known("levl", stretch, mode_gray, 8,
                 {{{0}, {0}}, {{50}, {0}}, {{125}, {128}}, {{200}, {255}}, {{250}, {255}}});
    Bytes squeeze = levels_block({{0, 255, 100, 200, 100}});
    expect_known("levl", squeeze, mode_gray, 8, {{{0}, {100}}, {{255}, {200}}, {{51}, {120}}});
    Bytes gamma = levels_block({{0, 255, 0, 255, 200}});
    // 255 (64 / 255) ^ (1 / 2) = 127.75
    expect_known("levl", gamma, mode_gray, 8, {{{64}, {128}}, {{0}, {0}}, {{255}, {255}}});
    // The channel's record goes first, then the composite's.
    Bytes both = levels_block({{0, 255, 0, 128, 100}, {0, 128, 0, 255, 100}});
    expect_known("levl", both, mode_rgb, 8, {{rgb(64, 64, 64), rgb(64, 32, 32)}});
    // A gray document is drawn with the composite record alone.
    expect_known("levl", both, mode_gray, 8, {{{64}, {32}}});
}

// posterize_16bits_grayscale.psd: 11, 9 and 2 levels, bins and levels on
// Photoshop's 0 .. 32768 scale.
TEST(AdjustPosterize, CorpusDocument)
{
    expect_known("post", u16_block({11, 0}), mode_gray, 16,
                 {{{5954}, {0}}, {{5960}, {6552}}, {{11908}, {6552}}, {{11916}, {13106}},
                  {{35741}, {32768}}, {{41715}, {45873}}, {{65535}, {65535}}});
    expect_known("post", u16_block({9, 0}), mode_gray, 16,
                 {{{7272}, {0}}, {{7292}, {8192}}, {{43693}, {49151}}});
    expect_known("post", u16_block({2, 0}), mode_gray, 16, {{{32760}, {0}}, {{32771}, {65535}}});
    expect_known("post", u16_block({4, 0}), mode_rgb, 8, {{rgb(63, 64, 255), rgb(0, 85, 255)}});
}

// threshold_grayscale.psd, "Threshold 2": at or above 172 is white.
TEST(AdjustThreshold, GrayLumaAndInks)
{
    expect_known("thrs", u16_block({172, 0}), mode_gray, 8, {{{171}, {0}}, {{172}, {255}}});
    expect_known("thrs", u16_block({172, 0}), mode_gray, 16, {{{171 * 257}, {0}}, {{172 * 257}, {65535}}});
    // Luma 0.299 R + 0.587 G + 0.114 B: pure green is 150.
    expect_known("thrs", u16_block({150, 0}), mode_rgb, 8,
                 {{rgb(0, 255, 0), rgb(255, 255, 255)}, {rgb(0, 254, 0), rgb(0, 0, 0)}});
    // CMYK: the light the inks leave, and all four inks off or full.
    expect_known("thrs", u16_block({128, 0}), mode_cmyk, 8,
                 {{Pixel{255, 255, 255, 200}, Pixel{255, 255, 255, 255}},
                  {Pixel{255, 255, 255, 100}, Pixel{0, 0, 0, 0}}});
    expect_known("thrs", u16_block({128, 0}), mode_lab, 8, {{Pixel{200, 90, 170, 0}, Pixel{255, 128, 128, 0}}});
}

TEST(AdjustInvert, EveryModeAndDepth)
{
    expect_known("nvrt", {}, mode_rgb, 8, {{rgb(0, 100, 255), rgb(255, 155, 0)}});
    expect_known("nvrt", {}, mode_cmyk, 16, {{Pixel{0, 1, 65534, 65535}, Pixel{65535, 65534, 1, 0}}});
    expect_known("nvrt", {}, mode_gray, 8, {{{30}, {225}}});
}

TEST(AdjustBrightnessContrast, LegacyCurves)
{
    // Brightness shifts every level; contrast turns them about the middle.
    expect_known("brit", u16_block({20, 0, 127, 0}), mode_gray, 8,
                 {{{0}, {20}}, {{100}, {120}}, {{240}, {255}}});
    expect_known("brit", u16_block({0, 50, 127, 0}), mode_gray, 8,
                 {{{128}, {129}}, {{100}, {73}}, {{191}, {255}}});
    expect_known("brit", u16_block({0, -100, 127, 0}), mode_rgb, 8, {{rgb(0, 90, 255), rgb(128, 128, 128)}});
    // In Lab only the lightness moves.
    expect_known("brit", u16_block({20, 0, 127, 0}), mode_lab, 8, {{Pixel{100, 50, 200, 0}, Pixel{120, 50, 200, 0}}});
}

TEST(AdjustExposure, LinearLight)
{
    // Plain settings leave every level; one stop doubles the light.
    std::vector<Known> plain;
    for (uint16_t v : {0, 1, 50, 128, 254, 255})
        plain.push_back({{v}, {v}});
    expect_known("expA", exposure_block(0.0f, 0.0f, 1.0f), mode_gray, 8, plain);
    // 255 (2 (100 / 255) ^ 2.2) ^ (1 / 2.2) = 137.5; 186 doubled is past white.
    expect_known("expA", exposure_block(1.0f, 0.0f, 1.0f), mode_rgb, 8,
                 {{rgb(100, 186, 0), rgb(137, 255, 0)}});
    // A negative offset takes the darkest levels to black.
    expect_known("expA", exposure_block(0.0f, -0.1f, 1.0f), mode_gray, 8, {{{60}, {0}}});
}

// huesaturation_lightness_rgb.psd: lightness of the master and of ranges.
TEST(AdjustHueSaturation, CorpusLightness)
{
    // "Hue/Saturation 1": master +17, reds -11, yellows and magentas +100.
    Bytes layer1 = hue_block(false, {0, 25, 0}, {0, 0, 17},
                             {{{303, 4, 82, 175}, 0, 0, -11}, {{12, 45, 75, 105}, 0, 0, 100},
                              {{75, 105, 135, 165}, 0, 0, 0}, {{135, 165, 195, 225}, 0, 0, 0},
                              {{195, 225, 255, 285}, 0, 0, 0}, {{243, 310, 39, 104}, 0, 0, 100}});
    expect_known("hue2", layer1, mode_rgb, 8,
                 {{rgb(255, 6, 29), rgb(255, 236, 238)}, {rgb(98, 113, 153), rgb(124, 137, 170)},
                  {rgb(131, 146, 175), rgb(152, 164, 188)}, {rgb(25, 0, 3), rgb(64, 62, 62)},
                  {rgb(66, 66, 66), rgb(98, 98, 98)}});
    // "Hue/Saturation 4": master +76, ranges darker.
    Bytes layer4 = hue_block(false, {-10, 25, 0}, {0, 0, 76},
                             {{{111, 191, 279, 8}, 0, 0, -100}, {{15, 45, 75, 105}, 0, 0, -84},
                              {{75, 105, 135, 165}, 0, 0, 0}, {{135, 165, 195, 225}, 0, 0, -39},
                              {{246, 277, 324, 336}, 0, 0, 0}, {{214, 245, 275, 305}, 0, 0, -34}});
    expect_known("hue2", layer4, mode_rgb, 8,
                 {{rgb(255, 7, 30), rgb(246, 195, 199)}, {rgb(98, 59, 49), rgb(217, 207, 205)},
                  {rgb(191, 166, 160), rgb(239, 233, 232)}, {rgb(82, 73, 71), rgb(213, 211, 210)},
                  {rgb(53, 53, 53), rgb(206, 206, 206)}});
}

TEST(AdjustHueSaturation, HueSaturationColorize)
{
    // A turn of 120 degrees keeps the largest and smallest samples.
    expect_known("hue2", hue_block(false, {0, 25, 0}, {120, 0, 0}, {}), mode_rgb, 8,
                 {{rgb(200, 50, 50), rgb(50, 200, 50)}, {rgb(90, 90, 90), rgb(90, 90, 90)}});
    // Saturation -100 leaves the HSL lightness; +100 saturates fully.
    expect_known("hue2", hue_block(false, {0, 25, 0}, {0, -100, 0}, {}), mode_rgb, 8,
                 {{rgb(200, 50, 100), rgb(125, 125, 125)}});
    expect_known("hue2", hue_block(false, {0, 25, 0}, {0, 100, 0}, {}), mode_rgb, 8,
                 {{rgb(150, 100, 100), rgb(250, 0, 0)}});
    // Colorize: its hue and saturation at the pixel's lightness.
    expect_known("hue2", hue_block(true, {240, 100, 0}, {0, 0, 0}, {}), mode_rgb, 8,
                 {{rgb(128, 128, 128), rgb(1, 1, 255)}, {rgb(0, 0, 0), rgb(0, 0, 0)}});
    // Gray documents see only the lightness; CMYK keeps its black.
    expect_known("hue2", hue_block(false, {0, 25, 0}, {90, 50, -50}, {}), mode_gray, 8, {{{200}, {100}}});
    expect_known("hue2", hue_block(false, {0, 25, 0}, {120, 0, 0}, {}), mode_cmyk, 8,
                 {{Pixel{200, 50, 50, 77}, Pixel{50, 200, 50, 77}}});
}

TEST(AdjustChannelMixer, LightAndInk)
{
    // Red from blue, green half and half plus 10 %, blue from red.
    Bytes swap = mixer_block(false, {{0, 0, 100, 0, 0}, {50, 50, 0, 0, 10}, {100, 0, 0, 0, 0}});
    expect_known("mixr", swap, mode_rgb, 8, {{rgb(10, 100, 200), rgb(200, 81, 10)}});
    // Monochrome: every channel the first mix.
    Bytes mono = mixer_block(true, {{40, 40, 20, 0, 0}});
    expect_known("mixr", mono, mode_rgb, 8, {{rgb(100, 200, 50), rgb(130, 130, 130)}});
    // Gray: its one weight and the constant.
    expect_known("mixr", mixer_block(false, {{50, 0, 0, 0, 20}}), mode_gray, 8, {{{100}, {101}}});
    // CMYK mixes ink: stored 255 is no ink, so cyan from half the black ink.
    Bytes ink = mixer_block(false, {{0, 0, 0, 50, 0}, {0, 100, 0, 0, 0}, {0, 0, 100, 0, 0},
                                    {0, 0, 0, 100, 0}});
    expect_known("mixr", ink, mode_cmyk, 8, {{Pixel{255, 10, 20, 55}, Pixel{155, 10, 20, 55}}});
}

// Settings that change nothing leave every pixel, in every mode drawn.
TEST(AdjustPlainSettings, LeavePixels)
{
    const struct {
        const char *key;
        Bytes block;
    } cases[] = {
        {"levl", levels_block({})},
        {"curv", curves_block({{0, {{0, 0}, {255, 255}}}})},
        {"brit", u16_block({0, 0, 127, 0})},
        {"hue2", hue_block(false, {0, 25, 0}, {0, 0, 0}, {})},
        {"blnc", balance_block({}, true)},
        {"phfl", photo_filter_block({60000, 30000, 0}, 0, false)},
        {"mixr", mixer_block(false, {{100, 0, 0, 0, 0}, {0, 100, 0, 0, 0}, {0, 0, 100, 0, 0},
                                     {0, 0, 0, 100, 0}})},
        {"selc", selective_block(false, {})},
    };
    std::vector<Pixel> pixels;
    for (int v = 0; v < 256; v += 17)
        pixels.push_back(Pixel{(uint16_t)v, (uint16_t)(255 - v), (uint16_t)((v * 5) % 256), (uint16_t)(v / 2)});
    for (const auto &c : cases)
        for (int32_t mode : {mode_rgb, mode_cmyk}) {
            int32_t result = 0;
            std::vector<Pixel> out = adjusted(c.key, c.block, mode, 8, pixels, &result);
            ASSERT_EQ(result, adjustment_ok) << c.key;
            for (size_t i = 0; i < pixels.size(); i++)
                for (int k = 0; k < mode_colour_channels(mode); k++)
                    EXPECT_EQ(out[i][k], pixels[i][k]) << c.key << " mode " << mode << " pixel " << i;
        }
}

TEST(AdjustColourBalance, ShiftsAndLuminosity)
{
    // Midtones toward red raise red the most at the middle, and hold the ends.
    Bytes red = balance_block({{{0, 0, 0}, {100, 0, 0}, {0, 0, 0}}}, false);
    std::vector<Pixel> out = adjusted("blnc", red, mode_rgb, 8,
                                      {rgb(128, 128, 128), rgb(0, 0, 0), rgb(255, 255, 255), rgb(40, 40, 40)});
    EXPECT_EQ(out[0], rgb(204, 128, 128));
    EXPECT_EQ(out[1], rgb(0, 0, 0));
    EXPECT_EQ(out[2], rgb(255, 255, 255));
    EXPECT_GT(out[3][0], 40);
    // Preserving luminosity keeps the luma.
    Bytes kept = balance_block({{{0, 0, 0}, {100, 0, 0}, {0, 0, 0}}}, true);
    out = adjusted("blnc", kept, mode_rgb, 8, {rgb(128, 128, 128)});
    double luma = 0.299 * out[0][0] + 0.587 * out[0][1] + 0.114 * out[0][2];
    EXPECT_NEAR(luma, 128.0, 1.0);
    EXPECT_GT(out[0][0], out[0][1]);
}

TEST(AdjustPhotoFilter, ColourDensityLuminosity)
{
    // A pure red filter at full density keeps only red.
    expect_known("phfl", photo_filter_block({65535, 0, 0}, 100, false), mode_rgb, 8,
                 {{rgb(200, 100, 50), rgb(200, 0, 0)}});
    expect_known("phfl", photo_filter_block({65535, 0, 0}, 50, false), mode_rgb, 8,
                 {{rgb(200, 100, 50), rgb(200, 50, 25)}});
    // With luminosity preserved a neutral keeps its luma.
    std::vector<Pixel> out = adjusted("phfl", photo_filter_block({60000, 35000, 0}, 40, true),
                                      mode_rgb, 8, {rgb(120, 120, 120)});
    EXPECT_NEAR(0.299 * out[0][0] + 0.587 * out[0][1] + 0.114 * out[0][2], 120.0, 1.0);
    EXPECT_GT(out[0][0], out[0][2]);
    // Lab colour records: Photoshop's own warming filter, Lab (67.06, 32, 120).
    Bytes warming;
    for (uint32_t v : {2u, 7u, 6706u, 3200u, 12000u, 0u})
        psdb::put_u16(warming, v);
    psdb::put_u32(warming, 100);
    psdb::put_u8(warming, 0);
    out = adjusted("phfl", warming, mode_rgb, 8, {rgb(255, 255, 255)});
    EXPECT_NEAR(out[0][0], 236, 4);
    EXPECT_NEAR(out[0][1], 138, 4);
    EXPECT_LE(out[0][2], 8);
}

TEST(AdjustSelectiveColour, ColoursAndMethods)
{
    // Reds lose cyan, absolutely: pure red has none to lose, a dull red
    // lightens its red; greens and neutrals aren't reds.
    Bytes reds = selective_block(true, {{0, {-100, 0, 0, 0}}});
    std::vector<Pixel> out = adjusted("selc", reds, mode_rgb, 8,
                                      {rgb(255, 0, 0), rgb(150, 50, 50), rgb(50, 150, 50), rgb(90, 90, 90)});
    EXPECT_EQ(out[0], rgb(255, 0, 0));
    EXPECT_GT(out[1][0], 150);
    EXPECT_EQ(out[2], rgb(50, 150, 50)) << "greens are no reds";
    EXPECT_EQ(out[3], rgb(90, 90, 90)) << "neutrals are no reds";
    // Relative changes are in proportion to the ink there: white has none.
    Bytes whites = selective_block(false, {{6, {0, 0, 0, 100}}});
    out = adjusted("selc", whites, mode_rgb, 8, {rgb(255, 255, 255), rgb(220, 220, 220)});
    EXPECT_EQ(out[0], rgb(255, 255, 255));
    EXPECT_LT(out[1][0], 220);
    // CMYK changes its own inks, black too.
    Bytes blacks = selective_block(true, {{8, {0, 0, 0, 50}}});
    out = adjusted("selc", blacks, mode_cmyk, 8, {Pixel{255, 255, 255, 0}});
    EXPECT_EQ(out[0], (Pixel{255, 255, 255, 0})) << "full black stays full";
    out = adjusted("selc", blacks, mode_cmyk, 8, {Pixel{100, 100, 100, 100}});
    EXPECT_LT(out[0][3], 100);
    EXPECT_EQ(out[0][0], 100);
}

} // namespace
