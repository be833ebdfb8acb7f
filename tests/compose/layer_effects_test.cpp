// Layer effects: their settings read from lfx2, lmfx and lrFX, the
// distances and blurs they are drawn with, and their passes over bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compose/effects/effect_blur.h"
#include "compose/effects/effect_contour.h"
#include "compose/effects/effect_distance.h"
#include "compose/effects/effect_matte.h"
#include "compose/effects/effect_paint.h"
#include "compose/layer_effects.h"
#include "platform/module_memory.h"
#include "psd/format.h"
#include "tests/support/descriptor_builder.h"
#include "tests/support/effects_builder.h"

using namespace psdb;

namespace {

// Settings of an RGB canvas with the global light at 120 degrees, 30 up, which effects that follow
// the global light are expected to use. The zeroing comes first, so a field not named here reads
// as 0. `max` follows the depth: 65535 at 16 bits, 255 at any other, so a 16-bit test needs shapes
// drawn with 65535 as well.
EffectGlobals globals(int32_t rows = 40, int32_t cols = 40, int32_t depth = 8)
{
    EffectGlobals g;
    memset(&g, 0, sizeof g);
    g.mode = mode_rgb;
    g.depth = depth;
    g.channels = 3;
    g.max = depth == 16 ? 65535 : 255;
    g.angle = 120;
    g.altitude = 30;
    g.canvas_rows = rows;
    g.canvas_cols = cols;
    return g;
}

// What one call of the reader gave. The effects are to be released with layer_effects_release when
// `result` is effects_ok; after the other results the tests neither look into `fx` nor release it.
struct Read {
    int32_t result;
    LayerEffects fx;
};

// Runs the reader on up to three blocks. An empty vector goes in as a null pointer with size 0,
// which is how a test says that a layer has no such block, so most tests name only the blocks they
// need.
Read read(const Bytes &lfx2, const Bytes &lmfx = Bytes(), const Bytes &lrfx = Bytes(),
          const EffectGlobals &g = globals())
{
    Read r;
    r.result = layer_effects_read(lfx2.empty() ? nullptr : lfx2.data(), (uint32_t)lfx2.size(),
                                  lmfx.empty() ? nullptr : lmfx.data(), (uint32_t)lmfx.size(),
                                  lrfx.empty() ? nullptr : lrfx.data(), (uint32_t)lrfx.size(), &g,
                                  &r.fx);
    return r;
}

// A shape over a canvas: alpha 0 .. max.
struct Shape {
    // Samples lie row by row, `rows * cols` of them, in 16 bits whatever the document's depth.
    int32_t rows, cols;
    std::vector<uint16_t> alpha;
};

// A rectangle filled with `value` on an otherwise clear canvas. The bottom and right bounds are
// exclusive: square(30, 30, 10, 10, 20, 20) covers rows and columns 10 to 19. The default value is
// full coverage in an 8-bit document; the bounds aren't checked against the canvas.
Shape square(int32_t rows, int32_t cols, int32_t top, int32_t left, int32_t bottom, int32_t right,
             uint16_t value = 255)
{
    Shape s{rows, cols, std::vector<uint16_t>((size_t)rows * cols, 0)};
    for (int32_t y = top; y < bottom; y++)
        for (int32_t x = left; x < right; x++)
            s.alpha[(size_t)y * cols + x] = value;
    return s;
}

// An EffectPass with its planes copied out. The planes an EffectPass points to lie in the scratch,
// which `draw` may release before it returns and a later band may use again, so tests compare
// these copies instead.
struct Pass {
    EffectPlace place;
    BlendMode mode;
    uint32_t opacity;
    int32_t kind;
    std::vector<std::vector<uint16_t>> colour;
    std::vector<uint16_t> alpha;
    // `r` counts from the band's first row, not the canvas's: in a band that starts at row 13,
    // canvas row 15 is `r` 2.
    uint16_t at(int32_t r, int32_t x, int32_t cols) const { return alpha[(size_t)r * cols + x]; }
};

// The passes of band [top, top + rows), from the window the effects ask for,
// cut to the canvas as a compositor would give it.
std::vector<Pass> draw(const LayerEffects &fx, const Shape &s, int32_t top, int32_t rows,
                       uint32_t fill = 255, EffectScratch *kept = nullptr)
{
    // The effects say which rows they need for this band, and that window may start above the
    // canvas or end below it. Cutting it to the canvas keeps the alpha pointer on rows that exist,
    // and leaves it to the drawing code to treat the missing rows as outside the shape.
    int32_t window_top, window_rows;
    layer_effects_window(&fx, top, rows, &window_top, &window_rows);
    int32_t first = window_top < 0 ? 0 : window_top;
    int32_t end = window_top + window_rows > s.rows ? s.rows : window_top + window_rows;
    EffectInput in;
    memset(&in, 0, sizeof in);
    in.cols = s.cols;
    in.window_top = first;
    // A window that misses the canvas altogether would have `end` at or before `first`; it is
    // handed over as no rows instead of a negative number.
    in.window_rows = end > first ? end - first : 0;
    // The pointer goes to the window's first row, not to the canvas's, so it has to move together
    // with `window_top`.
    in.alpha = s.alpha.data() + (size_t)first * s.cols;
    in.band_top = top;
    in.band_rows = rows;
    in.fill = fill;
    EffectScratch own = {nullptr, 0};
    EffectScratch *scratch = kept ? kept : &own;
    // Room for two passes from each effect, since a stroke about the edge gives one below the
    // content and one on it.
    EffectPass passes[2 * effects_most];
    // The budget of 1 GiB is far above what these small canvases need, so it doesn't limit the
    // tests that draw through here. A result of zero or less skips the loop and comes back as an
    // empty vector, which is why callers check the number of passes.
    int32_t n = layer_effects_draw(&fx, &in, scratch, (int64_t)1 << 30, passes, 2 * effects_most);
    std::vector<Pass> out;
    for (int32_t k = 0; k < n; k++) {
        Pass p{passes[k].place, passes[k].mode, passes[k].opacity, passes[k].kind, {}, {}};
        // Colour and alpha planes hold the band's rows only, over the canvas's full width; the
        // copies must use this size and not the window's.
        size_t plane = (size_t)rows * s.cols;
        for (int32_t c = 0; c < fx.channels; c++)
            p.colour.emplace_back(passes[k].colour[c], passes[k].colour[c] + plane);
        p.alpha.assign(passes[k].alpha, passes[k].alpha + plane);
        out.push_back(p);
    }
    // A scratch handed in by the caller stays alive for the next band, and the caller releases it.
    // The local one goes here, after the planes have been copied out of it.
    if (!kept)
        effect_scratch_release(&own);
    return out;
}

// ---------------------------------------------------------------- reading

TEST(EffectsRead, EachKindsSettings)
{
    // An inner shadow that follows the global light and has no angle of its own. At distance 10
    // and 120 degrees it moves by -10 cos 120 = 5 across and 10 sin 120 = 8.66, so 9, down.
    DescItem inner = d_object("IrSh", "IrSh", {d_blend_mode("Nrml"), d_rgb("Clr ", 10, 20, 30),
                                               d_percent("Opct", 50), d_bool("uglg", true),
                                               d_pixels("Dstn", 10), d_pixels("Ckmt", 40),
                                               d_pixels("blur", 10)});
    DescItem precise = glow("IrGl", {d_enum("GlwT", "BETE", "PrBL"), d_enum("glwS", "IGSr", "SrcC"),
                                     d_percent("Inpr", 25)});
    DescItem overlay = d_object("SoFi", "SoFi", {d_blend_mode("Dfrn"), d_percent("Opct", 40),
                                                 d_rgb("Clr ", 1, 2, 3)});
    // The offset expected below is -11 cos 19 = -10.4 across and 11 sin 19 = 3.6 down, rounded to
    // -10 and 4.
    DescItem satin = d_object("ChFX", "ChFX", {d_blend_mode("Mltp"), d_rgb("Clr ", 204, 92, 92), d_percent("Opct", 50),
                                               d_unit("lagl", "#Ang", 19), d_pixels("Dstn", 11),
                                               d_pixels("blur", 14), d_bool("Invr", true)});
    // The items are deliberately not in stacking order: the inner shadow and inner glow come
    // before the overlay, and the satin comes last. The indices below follow the order of the
    // result, from the lowest effect to the topmost.
    Read r = read(effects_block({drop_shadow({d_bool("layerConceals", false)}), glow("OrGl"),
                                 inner, precise, overlay, stroke(5, "CtrF"), satin}));
    ASSERT_EQ(r.result, effects_ok);
    ASSERT_EQ(r.fx.count, 7);
    const Effect *e = r.fx.effects;
    EXPECT_EQ(e[0].kind, effect_drop_shadow);
    EXPECT_EQ(e[0].mode, blend_multiply);
    // Opacity is kept in 0 .. 255, rounded to the nearest: 191 is 75% (191.25). In the same way
    // 40% gives 102 below, and 50%, which is 127.5, rounds up to 128.
    EXPECT_EQ(e[0].opacity, 191u);
    EXPECT_EQ(e[0].offset_x, 0);     // the local angle: straight down
    EXPECT_EQ(e[0].offset_y, 4);
    EXPECT_EQ(e[0].blur, 3);
    EXPECT_FALSE(e[0].knocks_out);
    EXPECT_EQ(e[1].kind, effect_outer_glow);
    EXPECT_EQ(e[1].range, 50);
    EXPECT_FALSE(e[1].precise);
    EXPECT_EQ(e[2].kind, effect_colour_overlay);
    EXPECT_EQ(e[2].mode, blend_difference);
    EXPECT_EQ(e[2].opacity, 102u);
    // A satin's copies move 11 pixels each way along 19 degrees.
    EXPECT_EQ(e[3].kind, effect_satin);
    EXPECT_EQ(e[3].mode, blend_multiply);
    EXPECT_EQ(e[3].opacity, 128u);
    EXPECT_EQ(e[3].offset_x, -10);
    EXPECT_EQ(e[3].offset_y, 4);
    EXPECT_EQ(e[3].blur, 14);
    EXPECT_TRUE(e[3].inverted);
    EXPECT_EQ(e[3].colour[0], 204);
    EXPECT_EQ(e[4].kind, effect_inner_glow);
    EXPECT_TRUE(e[4].precise);
    EXPECT_TRUE(e[4].from_centre);
    EXPECT_EQ(e[4].range, 25);
    EXPECT_EQ(e[5].kind, effect_inner_shadow);
    EXPECT_EQ(e[5].spread, 4);       // 40% of the size chokes, the rest blurs
    EXPECT_EQ(e[5].blur, 6);
    EXPECT_EQ(e[5].offset_x, 5);     // the global light at 120 degrees: 10 px away from it
    EXPECT_EQ(e[5].offset_y, 9);
    EXPECT_EQ(e[5].colour[2], 30);
    EXPECT_EQ(e[6].kind, effect_stroke);
    EXPECT_EQ(e[6].position, stroke_centre);
    EXPECT_EQ(e[6].size, 5);
    EXPECT_EQ(layer_effects_pass_count(&r.fx), 8);   // a centre stroke draws twice
    layer_effects_release(&r.fx);
}

// An offset is -distance x cos(angle) across and distance x sin(angle) down, as rows grow
// downwards. At 132 degrees and distance 5 that is 3.35 and 3.72, so 3 and 4. In floating point
// the cosine of 120 degrees comes out just short of a half, so plain rounding of the product would
// give 2 where 3 is expected. A distance of 40000 is held to 30000.
TEST(EffectsRead, ShadowsLandAwayFromTheLight)
{
    struct Case {
        double angle, distance;
        int32_t x, y;
    } cases[] = {
        {0, 10, -10, 0},     // light from the right
        {90, 7, 0, 7},       // from above
        {120, 5, 3, 4},      // -5 cos 120 is 2.5 in exact terms: away from zero
        {132, 5, 3, 4},
        {-90, 3, 0, -3},
        {180, 40000, 30000, 0},  // beyond Photoshop's farthest
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        Read r = read(effects_block({drop_shadow({d_unit("lagl", "#Ang", c.angle),
                                                  d_pixels("Dstn", c.distance)})}));
        ASSERT_EQ(r.result, effects_ok);
        EXPECT_EQ(r.fx.effects[0].offset_x, c.x);
        EXPECT_EQ(r.fx.effects[0].offset_y, c.y);
        layer_effects_release(&r.fx);
    }
}

// With nothing switched on the result is effects_none, not effects_ok with a count of 0, which is
// what effects that are on but can't be drawn give. A false `enab` or a false `present` is enough
// to turn an effect off, and the master switch overrides a shadow that is itself on. There is
// nothing to release after effects_none.
TEST(EffectsRead, SwitchesTurnThemOff)
{
    struct Case {
        const char *name;
        Bytes block;
    } cases[] = {
        {"master switch", effects_block({d_bool("masterFXSwitch", false), drop_shadow()})},
        {"enab", effects_block({drop_shadow({d_bool("enab", false)})})},
        {"present", effects_block({drop_shadow({d_bool("present", false)})})},
        {"no effect objects", effects_block({d_percent("Scl ", 100)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.block).result, effects_none);
    }
    EXPECT_EQ(read(Bytes()).result, effects_none);
}

// Effects are stored from the lowest up, while a descriptor's list starts with the topmost, so a
// list is read backwards: sizes 8, 16, 27 come out as 27, 16, 8. This block goes in as lmfx with
// no lfx2 beside it, which also shows that lmfx is enough by itself.
TEST(EffectsRead, ListsStackTheirFirstEntryOnTop)
{
    DescItem list = d_list("frameFXMulti", {stroke(8, "OutF", {}, ""), stroke(16, "OutF", {}, ""),
                                            stroke(27, "OutF", {}, "")});
    // The list stands for its kind: the single object beside it is not drawn too.
    Read r = read(Bytes(), effects_block({stroke(3, "InsF"), list}));
    ASSERT_EQ(r.result, effects_ok);
    ASSERT_EQ(r.fx.count, 3);
    EXPECT_EQ(r.fx.effects[0].size, 27);
    EXPECT_EQ(r.fx.effects[2].size, 8);
    layer_effects_release(&r.fx);
    // Kinds stack in Photoshop's order whatever order the descriptor holds them in.
    Read order = read(effects_block({stroke(2, "OutF"), d_object("SoFi", "SoFi", {}),
                                     glow("OrGl"), drop_shadow()}));
    ASSERT_EQ(order.fx.count, 4);
    const int32_t kinds[] = {effect_drop_shadow, effect_outer_glow, effect_colour_overlay,
                             effect_stroke};
    for (int32_t i = 0; i < 4; i++)
        EXPECT_EQ(order.fx.effects[i].kind, kinds[i]);
    layer_effects_release(&order.fx);
}

TEST(EffectsRead, WhatIsNotDrawnIsCounted)
{
    // Each of the four effects is switched on but has something that isn't drawn: a bevel without
    // the settings of a drawn one, a noise gradient, a pattern of which only the name is given,
    // and a stroke with a shape burst gradient. The result still has to be effects_ok, since the
    // counts are held in `fx`.
    DescItem bevel = d_object("ebbl", "ebbl", {d_bool("enab", true)});
    DescItem noise = d_object("GrFl", "GrFl", {d_object("Grad", "Grdn", {d_enum("GrdF", "GrdF", "ClNs")})});
    DescItem pattern = d_object("patternFill", "patternFill",
                                {d_object("Ptrn", "Ptrn", {d_text("Idnt", "abc")})});
    DescItem burst = stroke(3, "OutF", {d_enum("PntT", "FrFl", "GrFl"), d_enum("Type", "GrdT", "ShpB")});
    Read r = read(effects_block({bevel, noise, pattern, burst}));
    // Nothing to draw, but what was left out is known.
    ASSERT_EQ(r.result, effects_ok);
    EXPECT_EQ(r.fx.count, 0);
    EXPECT_EQ(layer_effects_left_out(&r.fx, effect_bevel), 1);
    EXPECT_EQ(layer_effects_left_out(&r.fx, effect_gradient_overlay), 1);
    EXPECT_EQ(layer_effects_left_out(&r.fx, effect_pattern_overlay), 1);
    EXPECT_EQ(layer_effects_left_out(&r.fx, effect_stroke), 1);
    EXPECT_EQ(layer_effects_left_out(&r.fx, effect_drop_shadow), 0);
    // A kind outside the known range counts as 0, so a caller needn't check the number first;
    // effect_kind_name likewise falls back to a general word for 99.
    EXPECT_EQ(layer_effects_left_out(&r.fx, -1), 0);
    layer_effects_release(&r.fx);
    EXPECT_STREQ(effect_kind_name(effect_bevel, true), "bevels");
    EXPECT_STREQ(effect_kind_name(effect_satin, false), "satin");
    EXPECT_STREQ(effect_kind_name(99, true), "effects");
    // Beyond effects_most, effects are counted too.
    std::vector<DescItem> many;
    // Five strokes more than the array holds: the first effects_most are kept and the other 5 go
    // to the count of strokes left out, so kept and left out together still make up the whole
    // list.
    for (int32_t i = 0; i < effects_most + 5; i++)
        many.push_back(stroke(1, "OutF", {}, ""));
    Read full = read(effects_block({d_list("frameFXMulti", many)}));
    EXPECT_EQ(full.fx.count, effects_most);
    EXPECT_EQ(layer_effects_left_out(&full.fx, effect_stroke), 5);
    layer_effects_release(&full.fx);
}

// Bevels of the kind the corpus shows are drawn, as a highlight and a
// shadow; other styles and techniques are counted.
TEST(EffectsRead, BevelsOfTheFittedKindAreDrawn)
{
    // This curve turns the levels upside down, so it can't be taken for the straight contour that
    // changes nothing.
    DescItem gloss = d_contour("TrnS", {{0, 255}, {255, 0}});
    // `height` is the size times the depth, negative when the bevel is pressed down: a size of 10
    // at 50% gives 5, the same as the default. It is compared only where `drawn` is true, so the
    // other rows hold 0.
    struct Case {
        const char *name;
        std::vector<DescItem> extra;
        bool drawn;
        double height;
    } cases[] = {
        {"the default", {}, true, 5},
        {"pressed down", {d_enum("bvlD", "BESs", "Out ")}, true, -5},
        {"half as deep, twice the size", {d_percent("srgR", 50), d_pixels("blur", 10)}, true, 5},
        {"outer bevel", {d_enum("bvlS", "BESl", "OtrB")}, false, 0},
        {"emboss", {d_enum("bvlS", "BESl", "Embs")}, false, 0},
        {"chiselled", {d_enum("bvlT", "bvlT", "PrBL")}, false, 0},
        {"softened", {d_pixels("Sftn", 2)}, false, 0},
        {"a gloss contour", {gloss}, false, 0},
        {"a contour", {d_bool("useShape", true)}, false, 0},
        {"a texture", {d_bool("useTexture", true)}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read(effects_block({bevel(c.extra)}));
        ASSERT_EQ(r.result, effects_ok);
        // A bevel goes one way or the other as a whole: either two effects and nothing left out,
        // or no effects and one left out. It counts as one bevel although it is drawn as two
        // effects.
        EXPECT_EQ(layer_effects_left_out(&r.fx, effect_bevel), c.drawn ? 0 : 1);
        ASSERT_EQ(r.fx.count, c.drawn ? 2 : 0);
        if (!c.drawn)
            continue;
        // The highlight comes first and the shadow lies over it; later tests rely on this order of
        // the two.
        const Effect &lit = r.fx.effects[0], &dark = r.fx.effects[1];
        EXPECT_EQ(lit.facet, bevel_highlight);
        EXPECT_EQ(lit.mode, blend_screen);
        EXPECT_EQ(lit.opacity, 191u);
        EXPECT_EQ(lit.colour[0], 255);
        EXPECT_EQ(dark.facet, bevel_shadow);
        EXPECT_EQ(dark.mode, blend_multiply);
        EXPECT_EQ(dark.colour[0], 0);
        EXPECT_DOUBLE_EQ(lit.height, c.height);
        // The global light at 120 degrees, 30 up: from the upper left.
        EXPECT_LT(lit.light[0], 0);
        // In the light's vector y points up, unlike the rows of the canvas. A direction of 120
        // degrees at 30 up is (cos 120 cos 30, sin 120 cos 30, sin 30), about (-0.43, 0.75, 0.5),
        // so left is negative and above is positive.
        EXPECT_GT(lit.light[1], 0);
        EXPECT_NEAR(lit.light[2], 0.5, 1e-9);
        layer_effects_release(&r.fx);
    }
}

// Three kinds of damage are made from one good block: a wrong number in either of the two words it
// starts with, and an item count far beyond what the bytes can hold. The count must be refused
// from the bytes that are there, before it is used as a size. Seven bytes are too few even for the
// two leading words.
TEST(EffectsRead, DamagedBlocksGiveWayOrAreRefused)
{
    Bytes good = effects_block({drop_shadow()});
    Bytes version = good;
    set_u32(version, 4, 15);
    Bytes object_version = good;
    set_u32(object_version, 0, 1);
    Bytes damaged = good;
    set_u32(damaged, 8 + 4 + 4 + 4, 0x7FFFFFF0);   // the item count
    EXPECT_EQ(read(version).result, effects_bad_block);
    EXPECT_EQ(read(object_version).result, effects_bad_block);
    EXPECT_EQ(read(damaged).result, effects_bad_block);
    EXPECT_EQ(read(Bytes(7, 0)).result, effects_bad_block);
    // A damaged lmfx gives way to lfx2.
    Read fallback = read(good, damaged);
    ASSERT_EQ(fallback.result, effects_ok);
    EXPECT_EQ(fallback.fx.effects[0].kind, effect_drop_shadow);
    layer_effects_release(&fallback.fx);
    // Globals that can't be drawn for.
    EffectGlobals g = globals();
    // The block is good here and the globals are not, yet the answer is the same
    // effects_bad_block; a caller can't tell from it which of the two was refused.
    g.channels = 5;
    EXPECT_EQ(read(good, Bytes(), Bytes(), g).result, effects_bad_block);
    // Every cut of a block: refused or read, never read outside it.
    Bytes rich = effects_block({drop_shadow(), glow("OrGl"), stroke(4, "InsF")});
    for (size_t size = 0; size < rich.size(); size++) {
        // Each cut is a vector of its own instead of a shorter size over the same bytes. A read
        // past the end then leaves the vector, where a memory checker can see it, and doesn't
        // quietly find the rest of the block.
        Bytes cut(rich.begin(), rich.begin() + (long)size);
        Read r = read(cut);
        EXPECT_TRUE(r.result == effects_bad_block || r.result == effects_none || r.result == effects_ok);
        if (r.result == effects_ok)
            layer_effects_release(&r.fx);
    }
}

// The older lrFX form: a count, then records with fixed layouts and no descriptors. The test
// builds each record byte by byte, so the order of the put calls is the layout, and moving one
// shifts all the fields after it.
TEST(EffectsRead, LegacyRecords)
{
    Bytes glow_data;
    put_u32(glow_data, 2);
    put_fixed(glow_data, 5);
    put_fixed(glow_data, 0);
    put_legacy_colour(glow_data, 255, 93, 226);
    put_text(glow_data, "8BIMscrn");
    put_u8(glow_data, 1);
    // 0xBF is 191, opacity 75%; legacy records hold it as a byte, so unlike a descriptor's
    // percentage it needs no rounding.
    put_u8(glow_data, 0xBF);
    Bytes fill_data;
    put_u32(fill_data, 2);
    put_text(fill_data, "8BIMnorm");
    put_legacy_colour(fill_data, 42, 91, 173);
    put_u8(fill_data, 0xFF);
    put_u8(fill_data, 1);
    // Zeroes but for one byte are enough here, because a legacy bevel isn't drawn: the test only
    // expects it to be counted as left out.
    Bytes bevel_data(78, 0);
    bevel_data[55] = 1;
    Bytes common;
    put_u32(common, 0);
    put_u8(common, 1);
    put_u16(common, 0);
    Bytes block;
    put_u16(block, 0);
    // The number of records that follow. It has to be changed along with the put_legacy_record
    // calls below.
    put_u16(block, 5);
    put_legacy_record(block, "cmnS", common);
    put_legacy_record(block, "sofi", fill_data);     // stored before the shadow, stacked above it
    put_legacy_record(block, "dsdw", legacy_shadow(5, 90, 5, true, 0xBF));
    put_legacy_record(block, "oglw", glow_data);
    put_legacy_record(block, "bevl", bevel_data);
    Read r = read(Bytes(), Bytes(), block);
    ASSERT_EQ(r.result, effects_ok);
    ASSERT_EQ(r.fx.count, 3);
    const Effect *e = r.fx.effects;
    EXPECT_EQ(e[0].kind, effect_drop_shadow);
    // The shadow's record gives 90 degrees, which would cast it straight down to (0, 5). It also
    // asks for the global light, so the 120 degrees of the globals win and distance 5 lands at (3,
    // 4).
    EXPECT_EQ(e[0].offset_x, 3);     // the global angle, 120
    EXPECT_EQ(e[0].offset_y, 4);
    EXPECT_EQ(e[0].blur, 5);
    EXPECT_EQ(e[0].opacity, 191u);
    EXPECT_EQ(e[0].mode, blend_multiply);
    EXPECT_EQ(e[0].colour[0], 144);
    EXPECT_EQ(e[1].kind, effect_outer_glow);
    EXPECT_EQ(e[1].mode, blend_screen);
    EXPECT_EQ(e[1].range, 50);
    EXPECT_EQ(e[2].kind, effect_colour_overlay);
    EXPECT_EQ(e[2].colour[2], 173);
    EXPECT_EQ(layer_effects_left_out(&r.fx, effect_bevel), 1);
    layer_effects_release(&r.fx);
    // lfx2 wins where both are there; a cut lrFX reads what is whole.
    Read both = read(effects_block({stroke(2, "OutF")}), Bytes(), block);
    EXPECT_EQ(both.fx.effects[0].kind, effect_stroke);
    layer_effects_release(&both.fx);
    // As with lfx2, each shorter length may give any of the three results, but here a cut can also
    // leave whole records before it, which are then read and must be released.
    for (size_t size = 0; size < block.size(); size++) {
        Bytes cut(block.begin(), block.begin() + (long)size);
        Read c = read(Bytes(), Bytes(), cut);
        EXPECT_TRUE(c.result == effects_bad_block || c.result == effects_none || c.result == effects_ok);
        if (c.result == effects_ok)
            layer_effects_release(&c.fx);
    }
}

// Overwritten bytes anywhere in a block: read or refused, and what reads
// draws without reading or writing outside its planes.
TEST(EffectsRead, OverwrittenBytes)
{
    // The gradient overlay is here so that damage also reaches nested objects, lists and colour
    // stops, not just the flat settings of shadows and glows.
    DescItem grad = d_object("GrFl", "GrFl",
                             {d_blend_mode("Nrml"), d_enum("Type", "GrdT", "Rdl "),
                              d_object("Grad", "Grdn", {d_enum("GrdF", "GrdF", "CstS"), d_double("Intr", 4096),
                                                        d_list("Clrs", {d_object("", "Clrt", {d_rgb("Clr ", 1, 2, 3), d_long("Lctn", 0)}),
                                                                        d_object("", "Clrt", {d_rgb("Clr ", 9, 9, 9), d_long("Lctn", 4096)})})})});
    Bytes block = effects_block({drop_shadow(), glow("OrGl", {d_enum("GlwT", "BETE", "PrBL")}), glow("IrGl"),
                                 grad, stroke(4, "CtrF")});
    Bytes legacy;
    put_u16(legacy, 0);
    put_u16(legacy, 1);
    put_legacy_record(legacy, "dsdw", legacy_shadow(5, 90, 5, false, 0xBF));
    Shape s = square(24, 24, 6, 6, 18, 18);
    // A fixed seed gives the same damage in each run, so the round printed by a failure can be run
    // again. The low bits of such a generator repeat after few steps, which is why the lambda
    // shifts them out.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int32_t round = 0; round < 1500; round++) {
        // One round in three works on the legacy block and the others on the descriptor. A fresh
        // copy is taken each time, so damage doesn't pile up from round to round.
        bool old = round % 3 == 0;
        Bytes b = old ? legacy : block;
        for (int32_t k = 0; k < 3; k++)
            b[next() % b.size()] = (uint8_t)next();
        Read r = old ? read(Bytes(), Bytes(), b, globals(24, 24)) : read(b, Bytes(), Bytes(), globals(24, 24));
        ASSERT_TRUE(r.result == effects_ok || r.result == effects_none || r.result == effects_bad_block)
            << round;
        if (r.result != effects_ok)
            continue;
        // Gives the effects the box of the shape, rows and columns 6 to 17, before anything is
        // drawn, as a gradient is laid out over a box. The bounds have to match the square made
        // above.
        layer_effects_place(&r.fx, 6, 6, 18, 18);
        std::vector<Pass> p = draw(r.fx, s, 8, 5, 100);
        // The count is an upper bound that callers size their arrays by, so damaged settings may
        // lead to fewer passes but not to more.
        EXPECT_LE(p.size(), (size_t)layer_effects_pass_count(&r.fx));
        layer_effects_release(&r.fx);
    }
}

// The undamaged read is done once to learn how many allocations it makes, and then again for each
// of them with that one failing. Each such read must report effects_no_memory. Nothing is released
// after a failure, so whatever had been allocated by then is the reader's own to free.
TEST(EffectsRead, FailedAllocations)
{
    Bytes block = effects_block({drop_shadow(), glow("OrGl"), stroke(3, "OutF")});
    // As used here, module_memory_fail_at(0) turns failing off, starts the count afresh and
    // returns how many allocations were made since the last call. Without this first call the
    // count would include those of earlier tests.
    module_memory_fail_at(0);
    {
        Read whole = read(block);
        ASSERT_EQ(whole.result, effects_ok);
        layer_effects_release(&whole.fx);
    }
    int64_t made = module_memory_fail_at(0);
    // With no allocations counted the loop below would run zero times and the test would pass
    // without having tried anything.
    ASSERT_GT(made, 0);
    for (int64_t k = 1; k <= made; k++) {
        module_memory_fail_at(k);
        Read r = read(block);
        // Failing is turned off before the result is checked, so that it can't leak into the next
        // round or another test.
        module_memory_fail_at(0);
        EXPECT_EQ(r.result, effects_no_memory) << k;
    }
}

// ---------------------------------------------------------------- machinery

// Every pixel's cheapest path of chamfer steps from the seeds, found by
// relaxing until nothing changes: the columns just beyond the plane hold
// `beyond`'s seed, the rows beyond it nothing.
std::vector<int32_t> relaxed_distances(const std::vector<uint16_t> &coverage, int32_t rows, int32_t cols,
                                       uint16_t beyond, int32_t cap)
{
    // A pixel's own start value: 0 when fully covered, half a unit at 32768, nearly a unit when
    // barely covered. Zero coverage isn't a seed one unit out but no seed at all, so it starts at
    // the cap. As values only fall from there, no distance ends above the cap.
    auto seed = [&](uint16_t c) {
        return c == 0 ? cap : std::min(((65535 - c) * distance_unit + 32767) / 65535, cap);
    };
    std::vector<int32_t> d((size_t)rows * cols);
    for (size_t i = 0; i < d.size(); i++)
        d[i] = seed(coverage[i]);
    // Eight of the sixteen directions; the loop over `sign` adds their opposites. Together they
    // are four straight steps, four diagonal ones and eight knight's moves.
    const struct {
        int32_t dy, dx, step;
    } steps[] = {{0, 1, distance_unit},      {1, 0, distance_unit},      {1, 1, distance_diagonal},
                 {1, -1, distance_diagonal}, {1, 2, distance_knight},    {1, -2, distance_knight},
                 {2, 1, distance_knight},    {2, -1, distance_knight}};
    // Steps cost more than nothing and a value is only ever replaced by a smaller one, so this
    // comes to an end. Where it ends doesn't depend on the order of the visits, which makes it a
    // fair check of an algorithm that relies on its order.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t y = 0; y < rows; y++)
            for (int32_t x = 0; x < cols; x++)
                for (const auto &st : steps)
                    for (int32_t sign : {1, -1}) {
                        int32_t ny = y + sign * st.dy, nx = x + sign * st.dx;
                        // Rows and columns beyond the plane differ: a step from a missing row is
                        // skipped, while one from a missing column starts from the seed of
                        // `beyond`. This goes for knight's moves that land two columns out as
                        // well.
                        if (ny < 0 || ny >= rows)
                            continue;
                        int32_t from = nx < 0 || nx >= cols ? seed(beyond) : d[(size_t)ny * cols + nx];
                        int32_t &here = d[(size_t)y * cols + x];
                        if (from + st.step < here) {
                            here = from + st.step;
                            changed = true;
                        }
                    }
    }
    return d;
}

// Planes as narrow as a column and as short as a row, with seeds of every
// coverage and each kind of edge beyond them: the two passes find what
// relaxing finds.
TEST(EffectDistance, TwoPassesFindTheCheapestPathsOnAnyPlane)
{
    uint32_t state = 12345;
    auto next = [&]() { return state = state * 1103515245u + 12345u, state >> 16; };
    // Knight's moves reach two pixels, so planes of one or two rows or columns are where a pass
    // could run over an edge. The second cap is not a whole number of units, so it cuts paths off
    // between two steps.
    for (int32_t cols = 1; cols <= 7; cols++)
        for (int32_t rows = 1; rows <= 6; rows++)
            for (uint16_t beyond : {uint16_t(0), uint16_t(30000), uint16_t(65535)})
                for (int32_t cap : {100 * distance_unit, 2 * distance_unit + 300}) {
                    std::vector<uint16_t> coverage((size_t)rows * cols);
                    // About one pixel in four gets a random coverage and the rest stay empty, so
                    // that paths have some way to go and those from several seeds compete.
                    for (uint16_t &c : coverage)
                        c = next() % 4 == 0 ? (uint16_t)(next() * 2 % 65536) : 0;
                    std::vector<int32_t> d((size_t)rows * cols);
                    chamfer_distances(coverage.data(), rows, cols, beyond, cap, d.data());
                    EXPECT_EQ(d, relaxed_distances(coverage, rows, cols, beyond, cap))
                        << rows << " x " << cols << ", beyond " << beyond << ", cap " << cap;
                }
}

TEST(EffectDistance, ChamferStepsFromAnAlphaPlacedEdge)
{
    // The single seed is in the middle of a 9 x 9 plane, so the corner at (0, 0) is four diagonal
    // steps away and all the paths checked stay inside the plane.
    const int32_t rows = 9, cols = 9;
    std::vector<uint16_t> seed((size_t)rows * cols, 0);
    seed[4 * cols + 4] = 65535;
    std::vector<int32_t> d((size_t)rows * cols);
    chamfer_distances(seed.data(), rows, cols, 0, 100 * distance_unit, d.data());
    auto at = [&](int32_t y, int32_t x) { return d[(size_t)y * cols + x]; };
    EXPECT_EQ(at(4, 4), 0);
    EXPECT_EQ(at(4, 7), 3 * distance_unit);
    EXPECT_EQ(at(5, 5), distance_diagonal);
    EXPECT_EQ(at(5, 6), distance_knight);
    EXPECT_EQ(at(6, 7), distance_knight + distance_diagonal);  // (3, 2): a knight and a diagonal
    EXPECT_EQ(at(0, 0), 4 * distance_diagonal);
    // A pixel half covered starts half a pixel out; one barely covered almost a pixel.
    seed[4 * cols + 4] = 32768;
    chamfer_distances(seed.data(), rows, cols, 0, 100 * distance_unit, d.data());
    EXPECT_EQ(at(4, 4), distance_unit / 2);
    EXPECT_EQ(at(4, 5), distance_unit * 3 / 2);
    // The cap, and what lies beyond the plane's columns.
    chamfer_distances(seed.data(), rows, cols, 0, 2 * distance_unit, d.data());
    EXPECT_EQ(at(0, 0), 2 * distance_unit);
    // With no seed on the plane the distances come from the columns beyond it alone. Column 0 is
    // one step from the edge and column 4 five steps from either side, whichever is counted.
    std::vector<uint16_t> empty((size_t)rows * cols, 0);
    chamfer_distances(empty.data(), rows, cols, 65535, 100 * distance_unit, d.data());
    EXPECT_EQ(at(4, 0), distance_unit);
    EXPECT_EQ(at(4, 4), 5 * distance_unit);
    EXPECT_EQ(coverage_within(0, 3 * distance_unit), 65535);
    // Coverage is full up to one pixel short of the reach and then falls evenly to 0 at the reach.
    // At 2.25 of 3 pixels three quarters are left: 0.75 x 65535 is 49151.
    EXPECT_EQ(coverage_within(2 * distance_unit + distance_unit / 4, 3 * distance_unit), 49151);
    EXPECT_EQ(coverage_within(3 * distance_unit, 3 * distance_unit), 0);
}

TEST(EffectBlur, TwoBoxesMakeATriangle)
{
    // A box of `size` run twice gives each neighbour at distance t the weight (size - t) / size².
    // For size 3 that is 1, 2, 3, 2, 1 over 9, which adds up to 1, so the blur spreads coverage
    // without adding or losing any. Size 1 leaves the row as it was.
    for (int32_t size : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(size);
        const int32_t rows = 1, cols = 21;
        std::vector<uint16_t> row(cols, 0);
        row[10] = 65535;
        std::vector<uint32_t> work(cols + matte_largest_blur), out(cols);
        blur_rows(row.data(), rows, cols, size, 0, work.data(), out.data());
        uint64_t sum = 0;
        for (int32_t x = 0; x < cols; x++) {
            int32_t t = x - 10 < 0 ? 10 - x : x - 10;
            double weight = t < size ? (size - t) / (double)(size * size) : 0;
            // blur_rows gives its results times 256, keeping a fraction for the column pass to
            // round once at the end.
            EXPECT_NEAR(out[x] / 256.0, 65535 * weight, 0.6) << x;
            sum += out[x];
        }
        // The tolerance grows with the size because each pixel the blur touches may add its own
        // rounding error.
        EXPECT_NEAR(sum / 256.0, 65535, size * 0.6);
        // The same weights down a column.
        std::vector<uint32_t> column(cols, 0);
        // A column is fed in the scale blur_rows puts out, coverage times 256. Full coverage is
        // then 16776960, which fits in 32 bits, while the sums over a box have 64. The result
        // comes back as plain 16-bit coverage, hence the division on the other side of the
        // comparison.
        column[10] = 65535 * 256;
        std::vector<uint32_t> boxed((size_t)(cols + size) * 1);
        std::vector<uint64_t> sums(1);
        std::vector<uint16_t> down(cols);
        blur_columns(column.data(), cols, 1, size, 0, 0, cols, boxed.data(), sums.data(), down.data());
        for (int32_t y = 0; y < cols; y++)
            EXPECT_NEAR(down[y], out[y] / 256.0, 1) << y;
    }
    // What lies beyond the row comes in as `outside`.
    std::vector<uint16_t> empty(6, 0);
    std::vector<uint32_t> work(6 + matte_largest_blur), out(6);
    blur_rows(empty.data(), 1, 6, 3, 65535, work.data(), out.data());
    // At column 0 a blur of size 3 reaches columns -2 and -1, with weights 1 and 2 of 9, so a
    // third of `outside` comes in. Column 3 reaches only columns 1 to 5, all inside the row and
    // empty.
    EXPECT_NEAR(out[0] / 256.0, 65535 * 3 / 9.0, 1);
    EXPECT_EQ(out[3], 0u);
}

TEST(EffectContour, CurvesThroughTheirPoints)
{
    // Points are given in levels 0 .. 255 on both axes. A false `smooth` makes a corner, where the
    // curve on one side doesn't shape the other.
    auto point = [](double x, double y, bool smooth) {
        return d_object("", "CrPt", {d_double("Hrzn", x), d_double("Vrtc", y), d_bool("Cnty", smooth)});
    };
    auto contour = [](std::vector<DescItem> points) {
        return descriptor_body("null", {d_object("TrnS", "ShpC", {d_list("Crv ", points)})});
    };
    uint16_t table[contour_entries];
    Bytes linear = contour({point(0, 0, true), point(255, 255, true)});
    Descriptor d;
    ASSERT_EQ(descriptor_read(linear.data(), (uint32_t)linear.size(), &d), descriptor_ok);
    // The result tells whether the contour changes anything. For the straight line it is false,
    // yet the table is filled all the same and maps 30000 to itself, so applying it does no harm.
    EXPECT_FALSE(contour_read(&d, descriptor_object(&d, 0, "TrnS"), table));
    EXPECT_EQ(contour_apply(table, 30000), 30000);
    descriptor_release(&d);
    // Inverted, with a corner in the middle: two straight runs.
    Bytes vee = contour({point(0, 255, true), point(128, 0, false), point(255, 255, true)});
    ASSERT_EQ(descriptor_read(vee.data(), (uint32_t)vee.size(), &d), descriptor_ok);
    EXPECT_TRUE(contour_read(&d, descriptor_object(&d, 0, "TrnS"), table));
    EXPECT_EQ(contour_apply(table, 0), 65535);
    // A level times 257 is its 16-bit value, as 255 x 257 is 65535. So 32896 is level 128, the
    // corner at 0, and 16448 is level 64, halfway down the first straight run and thus about half
    // of 65535.
    EXPECT_NEAR(contour_apply(table, 32896), 0, 300);
    EXPECT_NEAR(contour_apply(table, 16448), 32768, 300);
    EXPECT_NEAR(contour_apply(table, 65535), 65535, 8);
    descriptor_release(&d);
    // Smooth through three points: it passes them and bends between.
    Bytes bend = contour({point(0, 0, true), point(128, 200, true), point(255, 255, true)});
    ASSERT_EQ(descriptor_read(bend.data(), (uint32_t)bend.size(), &d), descriptor_ok);
    EXPECT_TRUE(contour_read(&d, descriptor_object(&d, 0, "TrnS"), table));
    EXPECT_NEAR(table[128], 200 * 257, 200);
    // A straight line from (0, 0) to (128, 200) would be at 100 for level 64. Being above it shows
    // that the curve bends through its points instead of joining them with straight runs.
    EXPECT_GT(table[64], 100 * 257);
    descriptor_release(&d);
}

// ---------------------------------------------------------------- drawing

TEST(EffectsDraw, DropShadowMovedBlurredAndKnockedOut)
{
    // The last row of the square is only half covered, which gives the knock-out below an edge to
    // be tested on.
    Shape s = square(30, 30, 10, 10, 20, 20);
    for (int32_t x = 10; x < 20; x++)
        s.alpha[(size_t)19 * 30 + x] = 128;
    Read r = read(effects_block({drop_shadow({d_pixels("blur", 0), d_bool("layerConceals", false)})}));
    ASSERT_EQ(r.result, effects_ok);
    std::vector<Pass> p = draw(r.fx, s, 0, 30, 0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].place, effect_below);
    EXPECT_EQ(p[0].mode, blend_multiply);
    EXPECT_EQ(p[0].opacity, 191u);
    // Moved 4 rows down, unblurred: covered exactly there, and under the
    // shape too when the layer doesn't knock it out.
    EXPECT_EQ(p[0].at(22, 15, 30), 255);
    // The shadow's row 24 comes from row 20, the first below the shape, and its row 13 from row 9,
    // the last above it; row 22 comes from row 18, which is fully covered.
    EXPECT_EQ(p[0].at(24, 15, 30), 0);
    EXPECT_EQ(p[0].at(13, 15, 30), 0);
    EXPECT_EQ(p[0].at(15, 15, 30), 255);
    EXPECT_EQ(p[0].colour[0][(size_t)22 * 30 + 15], 0);
    layer_effects_release(&r.fx);
    // Knocked out: nothing under the shape; under a half-covered edge all of
    // it at full fill (the content covers the rest), half of it at none.
    Read k = read(effects_block({drop_shadow({d_pixels("blur", 0)})}));
    std::vector<Pass> full = draw(k.fx, s, 0, 30, 255);
    std::vector<Pass> hollow = draw(k.fx, s, 0, 30, 0);
    // Row 15 is fully covered by the layer, so nothing of the shadow is left there even at no
    // fill: the knock-out goes by the layer's shape, not by how opaque its content is drawn.
    EXPECT_EQ(full[0].at(15, 15, 30), 0);
    EXPECT_EQ(hollow[0].at(15, 15, 30), 0);
    EXPECT_EQ(full[0].at(19, 15, 30), 255);
    EXPECT_NEAR(hollow[0].at(19, 15, 30), 127, 1);
    EXPECT_EQ(hollow[0].at(22, 15, 30), 255);
    layer_effects_release(&k.fx);
    // Blurred by size 3: the triangle's weights across the edge, 1 2 3 2 1 over 9.
    Read soft = read(effects_block({drop_shadow({d_pixels("Dstn", 0), d_bool("layerConceals", false)})}));
    std::vector<Pass> b = draw(soft.fx, s, 0, 30);
    const int32_t expected[] = {0, 28, 85, 170, 227, 255};   // 0, 1, 3, 6, 8, 9 ninths
    // Size 3 reaches two pixels each way. Column 7 therefore sees nothing of a shape that starts
    // at column 10, column 8 sees its first pixel with weight 1, and column 12 is the first with
    // all its neighbours inside.
    for (int32_t i = 0; i < 6; i++)
        EXPECT_NEAR(b[0].at(15, 7 + i, 30), expected[i], 1) << i;
    layer_effects_release(&soft.fx);
}

TEST(EffectsDraw, StrokesInsideOutsideAndAboutTheEdge)
{
    Shape s = square(30, 30, 10, 10, 20, 20);
    Read out = read(effects_block({stroke(3, "OutF")}));
    std::vector<Pass> o = draw(out.fx, s, 0, 30);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].place, effect_below);
    // Column 7 is three steps from column 10, the first covered one, and column 6 is four. A
    // stroke is full up to its size and gone one pixel further on.
    EXPECT_EQ(o[0].at(15, 7, 30), 255);     // 3 pixels out
    EXPECT_EQ(o[0].at(15, 6, 30), 0);
    EXPECT_EQ(o[0].at(7, 7, 30), 0);        // the corner rounds: sqrt 18 away
    EXPECT_EQ(o[0].colour[0][(size_t)15 * 30 + 7], 255);
    layer_effects_release(&out.fx);
    Read in = read(effects_block({stroke(2, "InsF")}));
    std::vector<Pass> i = draw(in.fx, s, 0, 30);
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].place, effect_interior);
    EXPECT_EQ(i[0].at(15, 10, 30), 255);
    EXPECT_EQ(i[0].at(15, 11, 30), 255);
    EXPECT_EQ(i[0].at(15, 12, 30), 0);
    layer_effects_release(&in.fx);
    // Size 4 about the edge splits into 2 pixels each way: columns 8 and 9 in the pass below, 10
    // and 11 in the one on the content.
    Read centre = read(effects_block({stroke(4, "CtrF")}));
    std::vector<Pass> c = draw(centre.fx, s, 0, 30);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].place, effect_below);
    EXPECT_EQ(c[1].place, effect_interior);
    EXPECT_EQ(c[0].at(15, 8, 30), 255);
    EXPECT_EQ(c[0].at(15, 7, 30), 0);
    EXPECT_EQ(c[1].at(15, 11, 30), 255);
    EXPECT_EQ(c[1].at(15, 12, 30), 0);
    layer_effects_release(&centre.fx);
    // A half-covered edge pixel lies inside an outside stroke's reach: at
    // full fill the stroke is all there under it.
    Shape soft = square(30, 30, 10, 10, 20, 20);
    for (int32_t y = 10; y < 20; y++)
        soft.alpha[(size_t)y * 30 + 10] = 128;
    Read edge = read(effects_block({stroke(1, "OutF")}));
    std::vector<Pass> e = draw(edge.fx, soft, 0, 30);
    EXPECT_EQ(e[0].at(15, 10, 30), 255);
    // Column 10, half covered, starts half a pixel out and column 9 is one step further. A stroke
    // of 1 pixel fades from full at a distance of 1 to nothing at 2, so half is left at 1.5, and
    // at 2.5 column 8 has none.
    EXPECT_NEAR(e[0].at(15, 9, 30), 128, 1);   // 1.5 pixels from the edge
    EXPECT_EQ(e[0].at(15, 8, 30), 0);
    layer_effects_release(&edge.fx);
}

// The pressed-down bevel must light exactly the slopes that the standing one darkens. So the same
// points are checked for both, with the two passes exchanged.
TEST(EffectsDraw, BevelLightsTheSlopesFacingTheLight)
{
    Shape s = square(40, 40, 10, 10, 30, 30);
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "pressed down" : "standing up");
        Read r = read(effects_block({bevel(down ? std::vector<DescItem>{d_enum("bvlD", "BESs", "Out ")}
                                                : std::vector<DescItem>{})}));
        std::vector<Pass> p = draw(r.fx, s, 0, 40);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].place, effect_interior);
        EXPECT_EQ(p[1].place, effect_interior);
        // The light comes from the upper left: standing up, the top and left
        // slopes catch it and the bottom and right ones lie in shadow;
        // pressed down, the other way round.
        const Pass &upper = p[down ? 1 : 0], &lower = p[down ? 0 : 1];
        for (auto [y, x] : {std::pair{10, 20}, {20, 10}, {11, 20}}) {
            EXPECT_GT(upper.at(y, x, 40), 20) << y << ", " << x;
            EXPECT_EQ(lower.at(y, x, 40), 0) << y << ", " << x;
        }
        // The square ends at row and column 29, so these points are on its lowest row and its
        // rightmost column.
        for (auto [y, x] : {std::pair{29, 20}, {20, 29}}) {
            EXPECT_GT(lower.at(y, x, 40), 20) << y << ", " << x;
            EXPECT_EQ(upper.at(y, x, 40), 0) << y << ", " << x;
        }
        // Beyond the size from the edge the top is flat.
        EXPECT_EQ(upper.at(20, 20, 40), 0);
        EXPECT_EQ(lower.at(20, 20, 40), 0);
        // Slopes facing away from the light darken more than those facing
        // it brighten, as on a matte surface.
        EXPECT_GT(p[1].at(down ? 10 : 29, 20, 40), p[0].at(down ? 29 : 10, 20, 40));
        layer_effects_release(&r.fx);
    }
}

// A satin is the difference of the shape moved by its distance each way,
// each copy through the contour.
TEST(EffectsDraw, SatinIsTheDifferenceOfTheShapeMovedBothWays)
{
    // Every level to white: each copy becomes white, and their difference nothing.
    DescItem white = d_contour("MpgS", {{0, 255}, {255, 255}});
    struct Case {
        const char *name;
        std::vector<DescItem> extra;
        uint16_t near_edges, middle;
    } cases[] = {
        {"plain", {d_bool("Invr", false)}, 255, 0},
        {"inverted", {d_bool("Invr", true)}, 0, 255},
        {"through a contour", {d_bool("Invr", false), white}, 0, 0},
    };
    // A bar, its copies 3 pixels to the left and to the right.
    Shape s = square(40, 40, 15, 5, 25, 35);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DescItem> items = {d_blend_mode("Mltp"), d_unit("lagl", "#Ang", 0), d_pixels("Dstn", 3),
                                       d_pixels("blur", 0)};
        items.insert(items.end(), c.extra.begin(), c.extra.end());
        Read r = read(effects_block({d_object("ChFX", "ChFX", items)}));
        ASSERT_EQ(r.fx.count, 1);
        std::vector<Pass> p = draw(r.fx, s, 0, 40);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].place, effect_interior);
        for (int32_t x : {5, 7, 32, 34})
            EXPECT_EQ(p[0].at(20, x, 40), c.near_edges) << x;
        for (int32_t x : {8, 20, 31})
            EXPECT_EQ(p[0].at(20, x, 40), c.middle) << x;
        layer_effects_release(&r.fx);
    }
}

TEST(EffectsDraw, GlowsAndOverlays)
{
    // Both glows are checked one pixel from the same edge, the outer at column 9 and the inner at
    // column 10. The inner glow is made from what lies outside the shape, so the two expect the
    // same value.
    Shape s = square(30, 30, 10, 10, 20, 20);
    Read r = read(effects_block({glow("OrGl"), glow("IrGl"),
                                 d_object("SoFi", "SoFi", {d_blend_mode("Nrml"), d_rgb("Clr ", 9, 8, 7)})}));
    std::vector<Pass> p = draw(r.fx, s, 0, 30);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].kind, effect_outer_glow);
    EXPECT_EQ(p[0].place, effect_below);
    // Range 50%: twice the blur, saturating at the edge. One pixel out the
    // blur of size 4 holds (1 + 2 + 3) / 16 of the shape.
    EXPECT_NEAR(p[0].at(15, 9, 30), 2 * 255 * 6 / 16, 1);
    // Under the shape the blur holds 13 / 16 at column 11, which doubled goes beyond full and is
    // held to 255.
    EXPECT_EQ(p[0].at(15, 11, 30), 255);
    // The inner glow lies over the overlay.
    EXPECT_EQ(p[1].kind, effect_colour_overlay);
    EXPECT_EQ(p[1].place, effect_interior);
    // The overlay's alpha is full even at the canvas's corner, far from the shape. Interior passes
    // aren't cut to the shape here; that is left to their blending into the content.
    EXPECT_EQ(p[1].at(0, 0, 30), 255);
    EXPECT_EQ(p[1].colour[1][(size_t)15 * 30 + 15], 8);
    EXPECT_EQ(p[2].kind, effect_inner_glow);
    EXPECT_EQ(p[2].place, effect_interior);
    EXPECT_NEAR(p[2].at(15, 10, 30), 2 * 255 * 6 / 16, 1);
    // Column 15 is more than the 3 pixels a blur of size 4 reaches from any edge, so no glow
    // arrives there.
    EXPECT_EQ(p[2].at(15, 15, 30), 0);
    layer_effects_release(&r.fx);
}

TEST(EffectsDraw, InnerShadowFromOutsideTheShapeAndTheCanvas)
{
    // A shape to the canvas's right edge: beyond the canvas is outside it.
    Shape s = square(20, 20, 5, 5, 15, 20);
    // The local angle of 0 puts the light on the right, so the outside moves 3 columns to the
    // left. Column 17 takes its value from column 20, the first beyond the canvas, and column 16
    // from column 19, which is still shape. Following the global light would move it down as well.
    Read r = read(effects_block({d_object("IrSh", "IrSh", {d_blend_mode("Mltp"), d_bool("uglg", false),
                                                           d_unit("lagl", "#Ang", 0),
                                                           d_pixels("Dstn", 3), d_pixels("blur", 0)})}));
    std::vector<Pass> p = draw(r.fx, s, 0, 20);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].place, effect_interior);
    // The outside moved 3 to the left: the last 3 columns are in shadow.
    EXPECT_EQ(p[0].at(10, 19, 20), 255);
    EXPECT_EQ(p[0].at(10, 17, 20), 255);
    EXPECT_EQ(p[0].at(10, 16, 20), 0);
    EXPECT_EQ(p[0].at(10, 6, 20), 0);
    layer_effects_release(&r.fx);
}

TEST(EffectsDraw, InteriorPassesBlendAsClippedToTheContent)
{
    Read r = read(effects_block({d_object("SoFi", "SoFi", {d_blend_mode("Mltp"), d_percent("Opct", 50),
                                                           d_rgb("Clr ", 0, 128, 255)})}));
    Shape s = square(4, 8, 0, 0, 4, 8);
    std::vector<Pass> p = draw(r.fx, s, 0, 4);
    ASSERT_EQ(p.size(), 1u);
    EffectPass pass;
    // `draw` has released its scratch by now, so the pass is put together again from the copied
    // planes, which must stay alive until the blend is done.
    memset(&pass, 0, sizeof pass);
    pass.place = p[0].place;
    pass.mode = p[0].mode;
    pass.opacity = p[0].opacity;
    for (int32_t c = 0; c < 3; c++)
        pass.colour[c] = p[0].colour[(size_t)c].data();
    pass.alpha = p[0].alpha.data();
    std::vector<std::vector<uint16_t>> colour(3, std::vector<uint16_t>(6, 200));
    ColourRow content;
    content.mode = mode_rgb;
    content.channels = 3;
    content.max = 255;
    content.count = 6;
    // The content has three colour channels; the fourth pointer is set to null so that none of
    // them is left uninitialised.
    for (int32_t c = 0; c < 4; c++)
        content.c[c] = c < 3 ? colour[(size_t)c].data() : nullptr;
    effect_blend_interior(&pass, 8, 2, 1, &content, 2);
    // Half of 200 x colour / 255 and half of 200, whatever the content's alpha.
    EXPECT_EQ(colour[0][0], 100);
    // Multiplying 200 by 128 / 255 gives 100, and half of that with half of the untouched 200 is
    // 150. The channel with colour 0 goes to 100 in the same way, and the one with 255 stays at
    // 200.
    EXPECT_NEAR(colour[1][3], (200 + 200 * 128 / 255) / 2, 1);
    EXPECT_EQ(colour[2][5], 200);
    layer_effects_release(&r.fx);
}

TEST(EffectsDraw, SixteenBitDocuments)
{
    // The stroke's settings are the ones an 8-bit document would have; both its colour and its
    // coverage have to come out scaled to 65535. The shape is therefore drawn with 65535 too,
    // since 255 would be almost clear at this depth.
    EffectGlobals g = globals(30, 30, 16);
    Read r = read(effects_block({stroke(2, "OutF")}), Bytes(), Bytes(), g);
    ASSERT_EQ(r.result, effects_ok);
    Shape s = square(30, 30, 10, 10, 20, 20, 65535);
    std::vector<Pass> p = draw(r.fx, s, 0, 30);
    EXPECT_EQ(p[0].at(15, 8, 30), 65535);
    EXPECT_EQ(p[0].colour[0][(size_t)15 * 30 + 8], 65535);
    layer_effects_release(&r.fx);
}

// Every kind of matte, drawn over the whole canvas in one band and in bands
// of several heights, gives the same pixels.
TEST(EffectsDraw, BandsGiveTheSamePixels)
{
    DescItem far_shadow = drop_shadow({d_unit("lagl", "#Ang", 60), d_pixels("Dstn", 9),
                                       d_pixels("Ckmt", 30), d_pixels("blur", 7)});
    // At -80 degrees the light is below, so the shadow moves up: 25 sin(-80) is -24.6, 25 rows. A
    // band then depends on rows far below it, and for the last bands those are beyond the canvas.
    DescItem up_shadow = drop_shadow({d_unit("lagl", "#Ang", -80), d_pixels("Dstn", 25),
                                      d_pixels("blur", 2)});
    struct Case {
        const char *name;
        std::vector<DescItem> items;
    } cases[] = {
        {"shadow spread and blurred", {far_shadow}},
        {"shadow cast upwards past the canvas", {up_shadow}},
        {"softer glows", {glow("OrGl", {d_pixels("Ckmt", 50), d_pixels("blur", 9)}), glow("IrGl")}},
        {"precise glows", {glow("OrGl", {d_enum("GlwT", "BETE", "PrBL"), d_pixels("blur", 6)}),
                           glow("IrGl", {d_enum("GlwT", "BETE", "PrBL"), d_enum("glwS", "IGSr", "SrcC")})}},
        {"inner shadow", {d_object("IrSh", "IrSh", {d_pixels("Dstn", 6), d_pixels("Ckmt", 20),
                                                    d_pixels("blur", 5)})}},
        {"a shadow through an inverted contour: its far side covered",
         {drop_shadow({d_contour("TrnS", {{0, 255}, {255, 0}})})}},
        {"strokes", {d_list("frameFXMulti", {stroke(5, "OutF", {}, ""), stroke(3, "InsF", {}, ""),
                                             stroke(7, "CtrF", {}, "")})}},
        {"satin moved across the bands", {d_object("ChFX", "ChFX", {d_unit("lagl", "#Ang", 70), d_pixels("Dstn", 6),
                                                                    d_pixels("blur", 5), d_bool("Invr", true)})}},
        {"bevels", {bevel()}},
        {"a deep bevel pressed down", {bevel({d_enum("bvlD", "BESs", "Out "), d_percent("srgR", 300),
                                              d_pixels("blur", 9)})}},
    };
    // A disc with a soft edge, and a bar that leaves the canvas at the top.
    Shape s = square(61, 37, 0, 20, 9, 24);
    for (int32_t y = 0; y < s.rows; y++)
        for (int32_t x = 0; x < s.cols; x++) {
            int32_t dy = y - 34, dx = x - 15, r2 = dy * dy + dx * dx;
            if (r2 < 100)
                s.alpha[(size_t)y * s.cols + x] = (uint16_t)(r2 < 81 ? 255 : 100);
        }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read(effects_block(c.items));
        ASSERT_EQ(r.result, effects_ok);
        // Half fill makes the knock-out depend on the coverage of each pixel, so a band that read
        // the shape at the wrong row would differ along the soft edge.
        std::vector<Pass> whole = draw(r.fx, s, 0, s.rows, 128);
        ASSERT_FALSE(whole.empty());
        for (int32_t height : {1, 4, 13, 30}) {
            // One scratch serves all the bands of a height, as in a real run down the canvas.
            // Anything an earlier band left behind that a later one took for its own would show up
            // as a difference from `whole`.
            EffectScratch kept = {nullptr, 0};
            for (int32_t top = 0; top < s.rows; top += height) {
                // The last band is usually shorter: 61 rows in bands of 13 leave 9, and in bands
                // of 4 or 30 they leave a single row.
                int32_t rows = s.rows - top < height ? s.rows - top : height;
                std::vector<Pass> band = draw(r.fx, s, top, rows, 128, &kept);
                // A band has to give all the passes even when nothing of an effect falls in it;
                // otherwise `band[k]` and `whole[k]` would be different effects.
                ASSERT_EQ(band.size(), whole.size());
                for (size_t k = 0; k < band.size(); k++)
                    for (int32_t y = 0; y < rows; y++)
                        for (int32_t x = 0; x < s.cols; x++)
                            ASSERT_EQ(band[k].at(y, x, s.cols), whole[k].at(top + y, x, s.cols))
                                << "pass " << k << " band of " << height << " at " << top + y << ", " << x;
            }
            effect_scratch_release(&kept);
        }
        layer_effects_release(&r.fx);
    }
}

TEST(EffectsDraw, PassesComposeInPhotoshopsOrder)
{
    // On the content, its list of effects read upwards: the overlays, the
    // satin, the inner glow and shadow, the stroke, the bevel.
    {
        Read r = read(effects_block({d_object("IrSh", "IrSh", {}), glow("IrGl"), d_object("ChFX", "ChFX", {}),
                                     d_object("SoFi", "SoFi", {}), stroke(1, "InsF"), bevel()}));
        // Six items give seven effects, as the bevel is read as a highlight and a shadow.
        ASSERT_EQ(r.fx.count, 7);
        const int32_t kinds[] = {effect_colour_overlay, effect_satin, effect_inner_glow, effect_inner_shadow,
                                 effect_stroke, effect_bevel, effect_bevel};
        for (int32_t k = 0; k < 7; k++)
            EXPECT_EQ(r.fx.effects[k].kind, kinds[k]) << k;
        layer_effects_release(&r.fx);
    }
    // The single stroke is superseded by the list of them.
    Read r = read(effects_block({bevel(), stroke(2, "InsF"), d_object("SoFi", "SoFi", {}), glow("OrGl"),
                                 drop_shadow(),
                                 d_list("frameFXMulti", {stroke(1, "InsF", {}, ""), stroke(4, "OutF", {}, "")})}));
    ASSERT_EQ(r.result, effects_ok);
    Shape s = square(20, 20, 5, 5, 15, 15);
    std::vector<Pass> p = draw(r.fx, s, 0, 20);
    // Below: shadow, glow, the outside stroke; on the content: the overlay,
    // the inside stroke, and the bevel's highlight and shadow on top.
    ASSERT_EQ(p.size(), 7u);
    // This isn't the order of the effects themselves. The strokes are stacked above the overlay
    // there, but the outside one is drawn below the content, and passes below come before those on
    // the content. Within each group the stacking order is kept.
    const int32_t kinds[] = {effect_drop_shadow, effect_outer_glow, effect_stroke,
                             effect_colour_overlay, effect_stroke, effect_bevel, effect_bevel};
    const EffectPlace places[] = {effect_below, effect_below, effect_below, effect_interior,
                                  effect_interior, effect_interior, effect_interior};
    for (int32_t k = 0; k < 7; k++) {
        EXPECT_EQ(p[k].kind, kinds[k]) << k;
        EXPECT_EQ(p[k].place, places[k]) << k;
    }
    layer_effects_release(&r.fx);
}

// Draws by hand instead of through `draw`, because the budget and the capacity are what is tested.
// The zeroed input leaves the window and the band starting at row 0, so both are the whole canvas.
TEST(EffectsDraw, BudgetsAndFailedAllocations)
{
    Read r = read(effects_block({drop_shadow(), stroke(3, "OutF")}));
    Shape s = square(30, 30, 10, 10, 20, 20);
    EffectInput in;
    memset(&in, 0, sizeof in);
    in.cols = 30;
    in.window_rows = 30;
    in.alpha = s.alpha.data();
    in.band_rows = 30;
    in.fill = 255;
    EffectScratch scratch = {nullptr, 0};
    EffectPass passes[4];
    // The number of bytes is exact as a limit: one less is refused and the number itself is
    // enough. A caller can therefore use it to choose a band height that fits its budget.
    int64_t bytes = layer_effects_bytes(&r.fx, 30, 30);
    EXPECT_EQ(layer_effects_draw(&r.fx, &in, &scratch, bytes - 1, passes, 4), effects_no_memory);
    EXPECT_EQ(layer_effects_draw(&r.fx, &in, &scratch, bytes, passes, 4), 2);
    // A capacity of one: the first pass only.
    EXPECT_EQ(layer_effects_draw(&r.fx, &in, &scratch, bytes, passes, 1), 1);
    // The scratch is emptied so that the next draw has to allocate again. With its memory still
    // there, the failing allocation set up next might not be reached.
    effect_scratch_release(&scratch);
    module_memory_fail_at(1);
    EXPECT_EQ(layer_effects_draw(&r.fx, &in, &scratch, bytes, passes, 4), effects_no_memory);
    module_memory_fail_at(0);
    // Input that doesn't hold a band.
    in.band_rows = 0;
    EXPECT_EQ(layer_effects_draw(&r.fx, &in, &scratch, bytes, passes, 4), effects_bad_block);
    effect_scratch_release(&scratch);
    layer_effects_release(&r.fx);
}

TEST(EffectsDraw, WindowsReachTheEffectsExtent)
{
    Read r = read(effects_block({drop_shadow({d_unit("lagl", "#Ang", 90), d_pixels("Dstn", 10),
                                              d_pixels("blur", 3)})}));
    int32_t top, rows;
    layer_effects_window(&r.fx, 50, 8, &top, &rows);
    // The shadow of rows 50 .. 57 comes from rows 40 .. 47 and the blur's 2
    // either side; the band itself is read for the knock-out.
    EXPECT_LE(top, 38);
    // The bounds are inequalities because a window may be larger than needed without harm, while a
    // smaller one would lose part of the shadow or of the knock-out.
    EXPECT_GE(top + rows, 58);
    layer_effects_release(&r.fx);
    // An overlay takes nothing from neighbouring rows, so here the window must be the band itself
    // and not a row more.
    Read none = read(effects_block({d_object("SoFi", "SoFi", {})}));
    layer_effects_window(&none.fx, 50, 8, &top, &rows);
    EXPECT_EQ(top, 50);
    EXPECT_EQ(rows, 8);
    layer_effects_release(&none.fx);
}

// ---------------------------------------------------------------- paints

TEST(EffectPaint, PatternsAtScaleAreResampled)
{
    // A 4 x 1 tile with one black pixel in white, at 200%, from column 0.
    FillLayer *fill = (FillLayer *)module_alloc(sizeof(FillLayer));
    ASSERT_NE(fill, nullptr);
    // Fields not set below have to be 0, as the fill is built by hand here and not read from a
    // block. It and its plane come from module_alloc because paint_release at the end is the one
    // release this test makes for them.
    memset(fill, 0, sizeof *fill);
    fill->kind = fill_pattern;
    fill->mode = mode_gray;
    fill->channels = 1;
    fill->max = 255;
    fill->scale = 2;
    fill->align = true;
    fill->pattern.width = 4;
    fill->pattern.height = 1;
    fill->pattern.channels = 1;
    fill->pattern.max = 255;
    fill->pattern.planes[0] = (uint16_t *)module_alloc(4 * sizeof(uint16_t));
    ASSERT_NE(fill->pattern.planes[0], nullptr);
    const uint16_t tile[4] = {0, 255, 255, 255};
    memcpy(fill->pattern.planes[0], tile, sizeof tile);
    Effect e;
    memset(&e, 0, sizeof e);
    e.paint = paint_pattern;
    e.fill = fill;
    // A FillBox is top, left, bottom, right: 4 rows by 8 columns here, on a canvas of 4 by 16.
    FillBox box = {0, 0, 4, 8};
    paint_place(&e, &box, 4, 16);
    // Linked with the layer: it starts one pixel right of the box.
    std::vector<uint16_t> colour(16), opacity(16);
    uint16_t *planes[1] = {colour.data()};
    paint_band(&e, 1, 255, 0, 1, 16, planes, opacity.data());
    // At 200% the tile repeats after 8 columns. Its black pixel falls on column 1 and its next on
    // column 3, so column 2 lies halfway between 0 and 255 and gives 128. Column 0 does too,
    // between the black pixel and the tile's last one, which shows that samples wrap round the
    // tile.
    const uint16_t expected[16] = {128, 0, 128, 255, 255, 255, 255, 255, 128, 0, 128, 255, 255, 255, 255, 255};
    for (int32_t x = 0; x < 16; x++)
        EXPECT_NEAR(colour[(size_t)x], expected[x], 1) << x;
    EXPECT_EQ(opacity[5], 255);
    paint_release(&e);
}

// A gradient about the box's centre is centred on its middle pixel, rounded
// down, and reaches scale times the distance to the box's last pixel, to
// the nearest: as the corpus's radial overlay at 112% on a box of 40 x 19
// pixels at (159, 56), and the same for odd and even boxes.
TEST(EffectPaint, GradientsAboutTheCentreOfTheBox)
{
    // The angle picks the side that counts: 90 takes the height, 0 the width. For 19 rows from the
    // exact middle to the last pixel is 9, and 9 x 1.12 = 10.08 gives 10. For 10 columns at 150%
    // it is 4.5 x 1.5 = 6.75, so 7. The centre is rounded apart from this: (56 + 75) / 2 = 65.5
    // becomes 65.
    const struct {
        FillBox box;
        int32_t style;
        double angle, scale;
        double centre_x, centre_y, radius;
    } cases[] = {
        {{56, 159, 75, 199}, style_radial, 90, 1.12, 179, 65, 10},
        {{0, 0, 11, 11}, style_radial, 90, 1.0, 5, 5, 5},
        {{0, 0, 10, 10}, style_radial, 0, 1.0, 5, 5, 5},
        {{0, 0, 10, 10}, style_reflected, 0, 1.5, 5, 5, 7},
        {{2, 4, 12, 24}, style_diamond, 0, 1.0, 14, 7, 10},
    };
    for (const auto &c : cases) {
        FillLayer *fill = (FillLayer *)module_alloc(sizeof(FillLayer));
        ASSERT_NE(fill, nullptr);
        memset(fill, 0, sizeof *fill);
        fill->kind = fill_gradient;
        fill->style = c.style;
        fill->angle = c.angle;
        fill->scale = c.scale;
        fill->align = true;
        Effect e;
        memset(&e, 0, sizeof e);
        e.paint = paint_gradient;
        e.fill = fill;
        paint_place(&e, &c.box, 100, 300);
        EXPECT_EQ(fill->centre_x, c.centre_x) << c.box.left << " " << c.box.right;
        EXPECT_EQ(fill->centre_y, c.centre_y) << c.box.top << " " << c.box.bottom;
        EXPECT_EQ(fill->radius, c.radius) << c.box.left << " " << c.scale;
        paint_release(&e);
    }
}

// The box collects rows one by one, in any order: row 3 is added after row 7 and still becomes the
// top. The first row starts at column 10, so its 128 lies at column 12 and its 255 at 13, while
// 127 and 60 are less than half of 255 and don't count. Bottom and right are exclusive, hence 8
// and 14.
TEST(EffectBox, HalfCoveredPixelsBoundIt)
{
    EffectBox box;
    effect_box_start(&box);
    EXPECT_FALSE(effect_box_found(&box));
    const uint16_t row[6] = {0, 127, 128, 255, 60, 0};
    effect_box_add_row(&box, 7, row, 10, 6, 255);
    effect_box_add_row(&box, 3, row + 3, 13, 1, 255);
    EXPECT_TRUE(effect_box_found(&box));
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.bottom, 8);
    EXPECT_EQ(box.left, 12);
    EXPECT_EQ(box.right, 14);
}

}  // namespace
