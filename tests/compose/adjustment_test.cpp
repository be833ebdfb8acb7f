// The adjustment layer readers as a whole: which keys they take, what they
// answer for damaged data, modes and depths they don't draw and memory that
// can't be had, and agreement of the 8- and 16-bit forms of every kind.
#include <gtest/gtest.h>

#include <string>

#include "compose/adjustment.h"
#include "platform/module_memory.h"
#include "psd/format.h"
#include "tests/compose/adjustment_fixture.h"

using namespace adjust_fixture;

namespace {

// A block of each binary kind with settings that change most pixels.
struct KindCase {
    const char *key;
    Bytes block;
};

std::vector<KindCase> binary_cases()
{
    return {
        {"levl", levels_block({{20, 230, 10, 240, 140}, {0, 200, 30, 255, 80}})},
        {"curv", curves_block({{0, {{0, 0}, {90, 130}, {255, 255}}}, {2, {{30, 0}, {255, 220}}}})},
        {"brit", u16_block({40, 30, 127, 0})},
        {"expA", exposure_block(0.8f, -0.05f, 0.8f)},
        {"hue2", hue_block(false, {0, 25, 0}, {40, 30, 10},
                           {{{315, 345, 15, 45}, 20, 0, -30}})},
        {"blnc", balance_block({{{30, -20, 10}, {-40, 50, 0}, {0, 0, 60}}}, true)},
        {"phfl", photo_filter_block({60000, 30000, 0}, 60, false)},
        {"mixr", mixer_block(false, {{60, 40, 0, 0, 0}, {0, 50, 50, 0, 10}, {100, 0, 0, 0, -5},
                                     {0, 0, 0, 100, 0}})},
        {"post", u16_block({5, 0})},
        {"thrs", u16_block({120, 0})},
        {"selc", selective_block(false, {{0, {-50, 30, 20, 10}}, {7, {20, 0, -20, 0}}})},
    };
}

TEST(Adjustment, KindOfKey)
{
    const std::pair<const char *, AdjustmentKind> keys[] = {
        {"levl", adjust_levels}, {"curv", adjust_curves},
        {"brit", adjust_brightness_contrast}, {"CgEd", adjust_brightness_descriptor},
        {"expA", adjust_exposure}, {"hue2", adjust_hue_saturation},
        {"hue ", adjust_hue_saturation}, {"blnc", adjust_colour_balance},
        {"blwh", adjust_black_white}, {"phfl", adjust_photo_filter},
        {"mixr", adjust_channel_mixer}, {"nvrt", adjust_invert}, {"post", adjust_posterize},
        {"thrs", adjust_threshold}, {"grdm", adjust_gradient_map},
        {"selc", adjust_selective_colour}, {"vibA", adjust_vibrance},
        {"clrL", adjust_colour_lookup},
    };
    for (const auto &k : keys) {
        AdjustmentKind kind = adjust_kind_count;
        EXPECT_TRUE(adjustment_kind_of_key(k.first, &kind)) << k.first;
        EXPECT_EQ(kind, k.second) << k.first;
    }
    AdjustmentKind kind;
    for (const char *other : {"lsct", "SoCo", "luni", "LEVL", "hue\0"})
        EXPECT_FALSE(adjustment_kind_of_key(other, &kind)) << other;
}

// Every cut of a sound block short of what the kind needs is reported as
// truncated, never read past; the whole block reads.
TEST(Adjustment, CutBlocksAreTruncated)
{
    for (const KindCase &c : binary_cases()) {
        int32_t result = -100;
        adjusted(c.key, c.block, mode_rgb, 8, {rgb(10, 20, 30)}, &result);
        EXPECT_EQ(result, adjustment_ok) << c.key;
        // Kinds that stop reading before the block's end take shorter blocks too.
        bool short_ok = false;
        for (size_t cut = 0; cut < c.block.size(); cut++) {
            Bytes head(c.block.begin(), c.block.begin() + cut);
            adjusted(c.key, head, mode_rgb, 8, {rgb(10, 20, 30)}, &result);
            if (result == adjustment_ok) {
                short_ok = true;
            } else {
                EXPECT_FALSE(short_ok) << c.key << " cut at " << cut << " fails after a shorter cut read";
            }
            EXPECT_TRUE(result == adjustment_ok || result == adjustment_truncated)
                << c.key << " cut at " << cut << ": " << result;
            if (cut == 0) {
                EXPECT_EQ(result, adjustment_truncated) << c.key;
            }
        }
    }
}

TEST(Adjustment, UnknownVersionsAndDamagedCounts)
{
    Bytes levels = levels_block({});
    psdb::set_u16(levels, 0, 3);
    Bytes curves = curves_block({{0, {{0, 0}, {255, 255}}}});
    psdb::set_u16(curves, 1, 2);
    // A curve with a count far beyond its bytes, and one with more points
    // than any curve has.
    Bytes long_count = curves_block({{0, {{0, 0}, {255, 255}}}});
    psdb::set_u16(long_count, 7, 60000);
    Bytes many_points = curves_block({{1, std::vector<std::pair<int, int>>(65, {0, 0})}});
    Bytes hue = hue_block(false, {0, 25, 0}, {10, 0, 0}, {});
    psdb::set_u16(hue, 0, 7);
    const struct {
        const char *key;
        Bytes block;
        int32_t result;
    } cases[] = {
        {"levl", levels, adjustment_bad_version},
        {"curv", curves, adjustment_bad_version},
        {"curv", long_count, adjustment_truncated},
        {"curv", many_points, adjustment_bad_data},
        {"hue2", hue, adjustment_bad_version},
        {"expA", exposure_block(0.0f, 0.0f, 0.0f), adjustment_bad_data},
        {"expA", exposure_block(0.0f / 0.0f, 0.0f, 1.0f), adjustment_bad_data},
        {"mixr", u16_block({2, 0}), adjustment_bad_version},
    };
    for (const auto &c : cases) {
        int32_t result = 0;
        std::vector<Pixel> out = adjusted(c.key, c.block, mode_rgb, 8, {rgb(10, 20, 30)}, &result);
        EXPECT_EQ(result, c.result) << c.key;
        EXPECT_EQ(out[0], rgb(10, 20, 30)) << c.key << ": a failed read leaves the row";
    }
}

TEST(Adjustment, ModesAndDepthsNotDrawn)
{
    const struct {
        const char *key;
        Bytes block;
        int32_t mode;
        int32_t depth;
    } cases[] = {
        {"levl", levels_block({}), mode_rgb, 32},
        {"nvrt", {}, mode_bitmap, 8},
        {"nvrt", {}, mode_indexed, 8},
        {"curv", curves_block({}), mode_multichannel, 8},
        {"expA", exposure_block(1.0f, 0.0f, 1.0f), mode_cmyk, 8},
        {"expA", exposure_block(1.0f, 0.0f, 1.0f), mode_lab, 16},
        {"hue2", hue_block(false, {0, 25, 0}, {10, 0, 0}, {}), mode_lab, 8},
        {"blnc", balance_block({}, false), mode_lab, 8},
    };
    for (const auto &c : cases) {
        int32_t result = 0;
        adjusted(c.key, c.block, c.mode, c.depth, {}, &result);
        EXPECT_EQ(result, adjustment_cannot_draw) << c.key << " mode " << c.mode;
    }
}

// Each allocation a read makes may fail; the read says so and holds nothing.
TEST(Adjustment, MemoryThatCantBeHad)
{
    for (const KindCase &c : binary_cases()) {
        for (int depth : {8, 16}) {
            bool failed_once = false;
            for (int64_t k = 1; k < 8; k++) {
                module_memory_fail_at(k);
                int32_t result = 0;
                adjusted(c.key, c.block, mode_rgb, depth, {rgb(1, 2, 3)}, &result);
                int64_t made = module_memory_fail_at(0);
                if (made < k)
                    break;
                EXPECT_EQ(result, adjustment_no_memory) << c.key << " allocation " << k;
                failed_once = true;
            }
            EXPECT_TRUE(failed_once) << c.key;
        }
    }
}

TEST(Adjustment, RowOfAnotherModeOrDepthIsLeft)
{
    Adjustment a;
    ASSERT_EQ(adjustment_read(adjust_invert, nullptr, 0, mode_rgb, 8, &a), adjustment_ok);
    Row gray(mode_gray, 255, {{7, 0, 0, 0}});
    adjustment_apply_row(&a, &gray.row);
    EXPECT_EQ(gray.at(0)[0], 7);
    Row deep(mode_rgb, 65535, {rgb(7, 8, 9)});
    adjustment_apply_row(&a, &deep.row);
    EXPECT_EQ(deep.at(0), rgb(7, 8, 9));
    adjustment_release(&a);
    adjustment_release(&a);
    Adjustment zeroed = {};
    adjustment_apply_row(&zeroed, &deep.row);
    adjustment_release(&zeroed);
}

// The 16-bit form of every kind agrees with the 8-bit one: the same colours
// at both depths come out within a step of each other at 8 bits, in every
// mode the kind draws.
TEST(Adjustment, SixteenBitsAgreeWithEight)
{
    std::vector<Pixel> pixels8;
    for (int v = 0; v < 256; v += 3)
        pixels8.push_back(Pixel{(uint16_t)v, (uint16_t)((v * 7 + 40) % 256),
                                (uint16_t)((v * 13 + 90) % 256), (uint16_t)((255 - v) / 2 + 60)});
    std::vector<Pixel> pixels16;
    for (const Pixel &p : pixels8)
        pixels16.push_back(Pixel{(uint16_t)(p[0] * 257), (uint16_t)(p[1] * 257), (uint16_t)(p[2] * 257),
                                 (uint16_t)(p[3] * 257)});
    std::vector<KindCase> cases = binary_cases();
    cases.push_back({"nvrt", {}});
    for (const KindCase &c : cases) {
        for (int32_t mode : {mode_gray, mode_rgb, mode_cmyk}) {
            int32_t r8 = 0, r16 = 0;
            std::vector<Pixel> out8 = adjusted(c.key, c.block, mode, 8, pixels8, &r8);
            std::vector<Pixel> out16 = adjusted(c.key, c.block, mode, 16, pixels16, &r16);
            ASSERT_EQ(r8, r16) << c.key;
            if (r8 != adjustment_ok)
                continue;
            int worst = 0;
            for (size_t i = 0; i < pixels8.size(); i++)
                for (int k = 0; k < mode_colour_channels(mode); k++) {
                    int v16 = (out16[i][k] + 128) / 257;
                    worst = std::max(worst, std::abs(v16 - out8[i][k]));
                }
            // Threshold and posterize jump at their cuts, where the two
            // depths may fall either side.
            bool steps = std::string(c.key) == "thrs" || std::string(c.key) == "post";
            if (!steps) {
                EXPECT_LE(worst, 1) << c.key << " mode " << mode;
            }
        }
    }
}

// Blocks of arbitrary bytes, and sound blocks with bytes overwritten: any
// answer will do, as long as nothing is read outside the block (the
// sanitizers watch) and a failed read leaves the row.
TEST(Adjustment, ArbitraryBytes)
{
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xff;
    };
    const char *keys[] = {"levl", "curv", "brit", "CgEd", "expA", "hue2", "blnc", "blwh", "phfl",
                          "mixr", "nvrt", "post", "thrs", "grdm", "selc", "vibA", "clrL"};
    std::vector<Pixel> pixels = {rgb(0, 0, 0), rgb(255, 128, 7), Pixel{65535, 300, 40000, 9}};
    for (const char *key : keys)
        for (int round = 0; round < 40; round++) {
            Bytes block(next() + (round % 4) * 64);
            for (uint8_t &b : block)
                b = (uint8_t)next();
            for (int32_t mode : {mode_gray, mode_rgb, mode_cmyk, mode_lab}) {
                int32_t result = 0;
                std::vector<Pixel> out = adjusted(key, block, mode, round % 2 ? 16 : 8, pixels, &result);
                if (result == adjustment_ok)
                    continue;
                for (size_t i = 0; i < pixels.size(); i++)
                    for (int k = 0; k < mode_colour_channels(mode); k++)
                        EXPECT_EQ(out[i][k], pixels[i][k]) << key << " mode " << mode;
            }
        }
    for (const KindCase &c : binary_cases())
        for (size_t at = 0; at < c.block.size(); at++) {
            Bytes damaged = c.block;
            damaged[at] = (uint8_t)(damaged[at] ^ 0xff);
            adjusted(c.key, damaged, mode_rgb, 8, pixels);
        }
}

} // namespace
