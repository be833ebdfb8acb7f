// The adjustment kinds whose settings are descriptors (black and white,
// vibrance, colour lookup, modern brightness/contrast) and the gradient map.
#include <gtest/gtest.h>

#include <string>

#include "compose/adjustment.h"
#include "platform/module_memory.h"
#include "psd/format.h"
#include "tests/compose/adjustment_fixture.h"
#include "tests/support/descriptor_builder.h"

using namespace adjust_fixture;
using psdb::DescItem;

namespace {

int32_t luma8(const Pixel &p)
{
    return (int32_t)(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5);
}

// A .cube of size 2 whose outputs are the inputs with red and blue swapped.
const char swap_cube[] =
    "# swap\nTITLE \"swap\"\nLUT_3D_SIZE 2\n"
    "0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";

TEST(AdjustBlackWhite, WeightsAndTint)
{
    // Photoshop's default weights: reds 40, yellows 60, greens 40, cyans 60,
    // blues 20, magentas 80.
    Bytes plain = black_white_block({40, 60, 40, 60, 20, 80}, false, {0, 0, 0});
    std::vector<Pixel> out = adjusted("blwh", plain, mode_rgb, 8,
                                      {rgb(255, 0, 0), rgb(255, 255, 0), rgb(0, 0, 255), rgb(255, 0, 255),
                                       rgb(255, 255, 255), rgb(90, 90, 90), rgb(200, 100, 50)});
    const uint16_t gray[] = {102, 153, 51, 204, 255, 90};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i], rgb(gray[i], gray[i], gray[i])) << "pixel " << i;
    // 50 of white, 50 of yellow at 60 %, 100 of red at 40 %.
    EXPECT_EQ(out[6], rgb(120, 120, 120));
    // A tint: the gray's own luma, in the tint's colour.
    Bytes tinted = black_white_block({40, 60, 40, 60, 20, 80}, true, {225, 211, 179});
    out = adjusted("blwh", tinted, mode_rgb, 8, {rgb(255, 255, 0), rgb(0, 0, 0), rgb(255, 255, 255)});
    EXPECT_NEAR(luma8(out[0]), 153, 1);
    EXPECT_GT(out[0][0], out[0][2]);
    EXPECT_EQ(out[1], rgb(0, 0, 0));
    EXPECT_EQ(out[2], rgb(255, 255, 255));
    // Gray documents are neutral already; CMYK isn't offered.
    out = adjusted("blwh", plain, mode_gray, 8, {Pixel{77, 0, 0, 0}});
    EXPECT_EQ(out[0][0], 77);
    int32_t result = 0;
    adjusted("blwh", plain, mode_cmyk, 8, {}, &result);
    EXPECT_EQ(result, adjustment_cannot_draw);
}

TEST(AdjustVibrance, DullColoursMoreThanVivid)
{
    Bytes none = psdb::fill_block({psdb::d_long("vibrance", 0), psdb::d_long("Strt", 0)});
    std::vector<Pixel> pixels = {rgb(140, 120, 120), rgb(255, 0, 0), rgb(100, 100, 100), rgb(10, 200, 90)};
    EXPECT_EQ(adjusted("vibA", none, mode_rgb, 8, pixels), pixels);
    Bytes vivid = psdb::fill_block({psdb::d_long("vibrance", 100), psdb::d_long("Strt", 0)});
    std::vector<Pixel> out = adjusted("vibA", vivid, mode_rgb, 8, pixels);
    EXPECT_GT(out[0][0] - out[0][1], 20) << "a dull colour gains";
    EXPECT_EQ(out[1], rgb(255, 0, 0)) << "a full colour stays";
    EXPECT_EQ(out[2], rgb(100, 100, 100)) << "gray stays";
    // Its saturation is hue/saturation's.
    Bytes gray = psdb::fill_block({psdb::d_long("vibrance", 0), psdb::d_long("Strt", -100)});
    out = adjusted("vibA", gray, mode_rgb, 8, {rgb(200, 50, 100)});
    EXPECT_EQ(out[0], rgb(125, 125, 125));
}

TEST(AdjustColourLookup, StoredTablesOnly)
{
    // The corpus's layer: an empty descriptor, a table named nowhere.
    Bytes empty;
    for (uint32_t v : {0x0001u, 0x0000u, 0x0010u, 0x0000u, 0x0001u, 0x0000u, 0x0000u, 0x0000u,
                       0x6e75u, 0x6c6cu, 0x0000u, 0x0000u})
        psdb::put_u16(empty, v);
    const struct {
        Bytes block;
        int32_t result;
    } refused[] = {
        {empty, adjustment_cannot_draw},
        {lookup_block("LUT_3D_SIZE 2\n0 0 0\n"), adjustment_bad_data},
        {lookup_block("LUT_3D_SIZE 200\n"), adjustment_cannot_draw},
        {lookup_block("LUT_1D_SIZE 16\n"), adjustment_cannot_draw},
        {lookup_block("LUT_3D_SIZE\n"), adjustment_bad_data},
        {lookup_block(""), adjustment_cannot_draw},
        {psdb::Bytes{0, 1, 0, 0}, adjustment_truncated},
    };
    for (const auto &c : refused) {
        int32_t result = 0;
        adjusted("clrL", c.block, mode_rgb, 8, {rgb(1, 2, 3)}, &result);
        EXPECT_EQ(result, c.result);
    }
    int32_t result = 0;
    std::vector<Pixel> out = adjusted("clrL", lookup_block(swap_cube), mode_rgb, 8,
                                      {rgb(255, 0, 0), rgb(10, 128, 250), rgb(0, 0, 0)}, &result);
    ASSERT_EQ(result, adjustment_ok);
    EXPECT_EQ(out[0], rgb(0, 0, 255));
    EXPECT_EQ(out[1], rgb(250, 128, 10));
    EXPECT_EQ(out[2], rgb(0, 0, 0));
    // The same table as a .3dl: input levels, then nodes blue fastest, 10-bit.
    std::string three = "0 1023\n";
    for (int r = 0; r < 2; r++)
        for (int g = 0; g < 2; g++)
            for (int b = 0; b < 2; b++)
                three += std::to_string(b * 1023) + " " + std::to_string(g * 1023) + " "
                    + std::to_string(r * 1023) + "\n";
    out = adjusted("clrL", lookup_block(three), mode_rgb, 16, {rgb(65535, 0, 0), rgb(0, 0, 0)}, &result);
    ASSERT_EQ(result, adjustment_ok);
    EXPECT_EQ(out[0], rgb(0, 0, 65535));
    adjusted("clrL", lookup_block(swap_cube), mode_cmyk, 8, {}, &result);
    EXPECT_EQ(result, adjustment_cannot_draw);
}

// Texts of a table's words and numbers in any order: whatever the answer,
// the text is never read past its end.
TEST(AdjustColourLookup, ArbitraryText)
{
    const char *words[] = {"LUT_3D_SIZE", " ", "2", "3", "0.5", "1e5", "-", ".", "#", "\n", "\n",
                           "DOMAIN_MIN", "DOMAIN_MAX", "TITLE", "1", "0", "65", "99999999999999999999",
                           "e", "+"};
    uint32_t seed = 99;
    for (int round = 0; round < 300; round++) {
        std::string text;
        int length = round % 60;
        for (int k = 0; k < length; k++) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % (sizeof words / sizeof words[0])];
        }
        adjusted("clrL", lookup_block(text), mode_rgb, 8, {rgb(1, 2, 3), rgb(255, 255, 255)});
    }
}

TEST(AdjustBrightnessDescriptor, ModernAndLegacy)
{
    // The corpus's layer: brightness and contrast 0, mean 127.
    Bytes plain = psdb::fill_block({psdb::d_long("Vrsn", 1), psdb::d_long("Brgh", 0),
                                    psdb::d_long("Cntr", 0), psdb::d_long("means", 127),
                                    psdb::d_bool("Lab ", false), psdb::d_bool("useLegacy", false),
                                    psdb::d_bool("Auto", false)});
    std::vector<Pixel> pixels = {rgb(0, 64, 255), rgb(128, 200, 7)};
    EXPECT_EQ(adjusted("CgEd", plain, mode_rgb, 8, pixels), pixels);
    // Modern brightness holds black and white; legacy shifts them.
    Bytes modern = psdb::fill_block({psdb::d_long("Brgh", 60), psdb::d_long("Cntr", 0),
                                     psdb::d_long("means", 127), psdb::d_bool("useLegacy", false)});
    std::vector<Pixel> out = adjusted("CgEd", modern, mode_rgb, 8, {rgb(0, 128, 255)});
    EXPECT_EQ(out[0][0], 0);
    EXPECT_GT(out[0][1], 150);
    EXPECT_EQ(out[0][2], 255);
    Bytes legacy = psdb::fill_block({psdb::d_long("Brgh", 60), psdb::d_long("Cntr", 0),
                                     psdb::d_long("means", 127), psdb::d_bool("useLegacy", true)});
    EXPECT_EQ(adjusted("CgEd", legacy, mode_rgb, 8, {rgb(0, 128, 255)}),
              adjusted("brit", u16_block({60, 0, 127, 0}), mode_rgb, 8, {rgb(0, 128, 255)}));
    // Modern contrast: an S about the mean.
    Bytes contrast = psdb::fill_block({psdb::d_long("Brgh", 0), psdb::d_long("Cntr", 80),
                                       psdb::d_long("means", 127)});
    out = adjusted("CgEd", contrast, mode_gray, 8, {{64}, {127}, {190}, {0}, {255}});
    EXPECT_LT(out[0][0], 64);
    EXPECT_EQ(out[1][0], 127);
    EXPECT_GT(out[2][0], 190);
    EXPECT_EQ(out[3][0], 0);
    EXPECT_EQ(out[4][0], 255);
}

TEST(AdjustGradientMap, LumaAlongTheGradient)
{
    for (int version : {1, 3}) {
        int32_t result = 0;
        std::vector<Pixel> out = adjusted("grdm", gradient_map_block(version, false, 0), mode_rgb, 8,
                                          {rgb(0, 0, 0), rgb(255, 255, 255), rgb(0, 255, 0)}, &result);
        ASSERT_EQ(result, adjustment_ok) << version;
        EXPECT_EQ(out[0], rgb(255, 0, 0)) << version;
        EXPECT_EQ(out[1], rgb(255, 255, 255)) << version;
        // Green's luma is 150 of 255: that far from red toward white (the
        // gradient here blends without smoothness).
        EXPECT_EQ(out[2][0], 255) << version;
        EXPECT_NEAR(out[2][1], 150, 1) << version;
    }
    std::vector<Pixel> out = adjusted("grdm", gradient_map_block(1, true), mode_rgb, 8, {rgb(0, 0, 0)});
    EXPECT_EQ(out[0], rgb(255, 255, 255)) << "reversed";
    // Gray documents take the stops' luma.
    out = adjusted("grdm", gradient_map_block(1, false), mode_gray, 8, {{0}, {255}});
    EXPECT_EQ(out[0][0], 76);
    EXPECT_EQ(out[1][0], 255);
    // A name longer than the block.
    Bytes long_name = gradient_map_block(1, false);
    psdb::set_u32(long_name, 4, 0x80000001u);
    int32_t result = 0;
    adjusted("grdm", long_name, mode_rgb, 8, {rgb(1, 2, 3)}, &result);
    EXPECT_EQ(result, adjustment_truncated);
    // Every cut short of the smoothness is truncated, never read past; the
    // noise settings after it aren't read.
    Bytes whole = gradient_map_block(3, false);
    for (size_t cut = 0; cut < whole.size(); cut++) {
        adjusted("grdm", Bytes(whole.begin(), whole.begin() + cut), mode_rgb, 8, {rgb(1, 2, 3)}, &result);
        EXPECT_EQ(result, cut < whole.size() - 38 ? adjustment_truncated : adjustment_ok) << "cut at " << cut;
    }
}

// Cut blocks and allocations that fail, for each of these kinds.
TEST(AdjustDescriptorKinds, CutsAndMemory)
{
    const struct {
        const char *key;
        Bytes block;
    } cases[] = {
        {"blwh", black_white_block({40, 60, 40, 60, 20, 80}, true, {225, 211, 179})},
        {"vibA", psdb::fill_block({psdb::d_long("vibrance", 30), psdb::d_long("Strt", 10)})},
        {"clrL", lookup_block(swap_cube)},
        {"CgEd", psdb::fill_block({psdb::d_long("Brgh", 20), psdb::d_long("Cntr", 10)})},
        {"grdm", gradient_map_block(3, false)},
    };
    for (const auto &c : cases) {
        int32_t result = 0;
        adjusted(c.key, c.block, mode_rgb, 8, {rgb(1, 2, 3)}, &result);
        ASSERT_EQ(result, adjustment_ok) << c.key;
        for (size_t cut = 0; cut + 40 < c.block.size(); cut++) {
            adjusted(c.key, Bytes(c.block.begin(), c.block.begin() + cut), mode_rgb, 8, {rgb(1, 2, 3)},
                     &result);
            EXPECT_TRUE(result == adjustment_truncated || result == adjustment_bad_data)
                << c.key << " cut at " << cut << ": " << result;
        }
        for (int64_t k = 1; k < 16; k++) {
            module_memory_fail_at(k);
            adjusted(c.key, c.block, mode_rgb, 16, {rgb(1, 2, 3)}, &result);
            if (module_memory_fail_at(0) < k)
                break;
            EXPECT_EQ(result, adjustment_no_memory) << c.key << " allocation " << k;
        }
    }
}

} // namespace
