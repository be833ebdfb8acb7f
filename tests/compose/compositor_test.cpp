// The composite of documents with known pictures, pixel by pixel: masks,
// clipping runs, folders, blending ranges, fill opacity, every colour mode
// and depth that composes, vector masks drawn from their paths, fill layers,
// the transparency plane, adjustment layers where the tree puts them and
// layer effects around their content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/compose/composite_fixture.h"
#include "tests/support/adjustment_builder.h"
#include "tests/support/effects_builder.h"

namespace compose_test {
namespace {

using psdb::PathRect;
using Colour = std::vector<double>;
using Expected = std::function<Colour(int32_t y, int32_t x)>;

// Bottom and right are exclusive, so {2, 2, 5, 5} holds nine pixels and {3, 3, 3, 3} holds none.
bool inside(Rect r, int32_t y, int32_t x)
{
    return y >= r.top && y < r.bottom && x >= r.left && x < r.right;
}

// Blends channel by channel and takes its length from the backdrop, so the source needs at least
// as many values. At a share of 128 / 255, red 20 over 200 gives 200 - 180 * 0.502 = 109.6.
Colour mix(const Colour &backdrop, const Colour &source, double share)
{
    Colour out;
    for (size_t k = 0; k < backdrop.size(); k++)
        out.push_back(over(backdrop[k], source[k], share));
    return out;
}

// Rounds to the nearest step, as the builder takes whole samples while expected colours are kept
// as doubles. Values must not be negative.
std::vector<uint32_t> samples(const Colour &colour)
{
    std::vector<uint32_t> out;
    for (double v : colour)
        out.push_back((uint32_t)std::lround(v));
    return out;
}

// Every pixel's colour planes against the expected colour, within `tolerance`
// steps; the first few pixels that differ are named.
void expect_picture(const Picture &p, const Expected &expected, double tolerance = 1)
{
    // A failed assertion leaves this function only; the caller goes on to its next check or case.
    // The module's error text is printed with it.
    ASSERT_EQ(p.start, noErr) << p.err;
    int wrong = 0;
    for (int32_t y = 0; y < p.rows; y++) {
        for (int32_t x = 0; x < p.cols; x++) {
            // An empty colour means the pixel is not checked, which tests use where an edge is
            // rounded or nothing shows. Planes beyond the colour's length, such as transparency,
            // are not compared either. The size check keeps at() from reaching for a plane that
            // was not delivered.
            Colour want = expected(y, x);
            ASSERT_LE(want.size(), p.samples.size());
            for (size_t k = 0; k < want.size(); k++) {
                double got = p.at((int32_t)k, y, x);
                if (std::fabs(got - want[k]) <= tolerance)
                    continue;
                // Counting goes on after the sixth report, so the last line still gives the full
                // number of samples that are off. A pixel wrong in three planes counts three
                // times.
                if (++wrong <= 6)
                    ADD_FAILURE() << "(" << y << ", " << x << ") plane " << k << ": " << got
                                  << ", expected " << want[k];
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "samples off";
}

const Canvas rgb;       // 8 x 8 RGB at 8 bits
const Rect whole = {0, 0, 8, 8};

// The value is captured by copy, so the returned function can outlive the call.
std::function<uint32_t(int32_t, int32_t)> constant(uint32_t value)
{
    return [value](int32_t, int32_t) { return value; };
}

// ---------------------------------------------------------------------------
// Layer masks

const Colour backdrop = {200, 100, 50};
// Differs from the backdrop in each channel by at least 70 steps, so a wrong share shows in any
// plane: a full share gives 20, 220, 120 and none gives 200, 100, 50.
const Colour top_colour = {20, 220, 120};
const Rect layer_rect = {1, 1, 7, 7};

// `share` is how much of the layer should show at a pixel, from 0 to 1. It is asked only inside
// layer_rect; outside it the test expects the bare backdrop.
struct MaskCase {
    const char *what;
    Rect mask;
    uint8_t default_colour, flags;
    std::function<uint32_t(int32_t, int32_t)> value;
    Bytes extras;
    std::function<double(int32_t, int32_t)> share;     // within the layer
};

TEST_F(Composite, LayerMaskShapesTheLayer)
{
    // Lies inside layer_rect with a margin on each side, so pixels of the layer fall both within
    // the mask's rectangle and outside it, where only the default colour decides.
    const Rect m = {2, 2, 5, 5};
    auto in_m = [m](int32_t y, int32_t x) { return inside(m, y, x); };
    // Flag 0x02 disables the mask, 0x04 inverts it, and 0x10 goes with densities in the extras. At
    // density 128 a mask value of 0 acts as 255 - 128 = 127, so the hidden part of the layer still
    // shows by 127 / 255: red comes to 200 - 180 * 0.498 = 110.4.
    const MaskCase cases[] = {
        {"its pixels inside, black outside", m, 0, 0, constant(255), {},
         [=](int32_t y, int32_t x) { return in_m(y, x) ? 1.0 : 0.0; }},
        {"white outside", m, 255, 0, constant(0), {},
         [=](int32_t y, int32_t x) { return in_m(y, x) ? 0.0 : 1.0; }},
        {"gray", m, 0, 0, constant(128), {},
         [=](int32_t y, int32_t x) { return in_m(y, x) ? 128 / 255.0 : 0.0; }},
        {"disabled", m, 0, 0x02, constant(255), {}, [](int32_t, int32_t) { return 1.0; }},
        {"inverted", m, 0, 0x04, constant(255), {},
         [=](int32_t y, int32_t x) { return in_m(y, x) ? 0.0 : 1.0; }},
        // Offset from the layer, larger than it and past the canvas.
        {"placed on its own", {-3, 4, 12, 11}, 0, 0,
         [](int32_t, int32_t x) { return x >= 5 ? 255u : 0u; }, {},
         [](int32_t, int32_t x) { return x >= 5 ? 1.0 : 0.0; }},
        // Density 128: what the mask hides, it hides only half of.
        {"at half density", m, 0, 0x10, constant(255), psdb::mask_densities(128, -1),
         [=](int32_t y, int32_t x) { return in_m(y, x) ? 1.0 : 127 / 255.0; }},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.what);
        LayerSpec layer = solid(rgb, layer_rect, samples(top_colour));
        add_mask(layer, rgb, c.mask, c.default_colour, c.flags, c.value);
        // The extras follow the mask's basic fields and are empty except in the density case,
        // whose flag 0x10 says they are there.
        layer.mask.extras = c.extras;
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(backdrop)), layer}));
        expect_picture(p, [&](int32_t y, int32_t x) {
            return mix(backdrop, top_colour, inside(layer_rect, y, x) ? c.share(y, x) : 0.0);
        });
    }
}

// With a vector mask as well, the first mask is the vector mask's rendering
// (flag 8) and the user's own mask is the real one, channel -3: both shape
// the layer, each as its own flags say.
TEST_F(Composite, RenderedVectorMaskAndRealUserMask)
{
    // The two rectangles cross, so each outcome has its own shape: both masks leave the upper left
    // 4 by 4 pixels, the vector mask alone leaves the left half, and the user's mask alone leaves
    // the upper half.
    const Rect left = {0, 0, 8, 4}, upper = {0, 0, 4, 8};
    const struct {
        const char *what;
        uint8_t vector_flags, real_flags;
        std::function<bool(int32_t, int32_t)> shown;
    } cases[] = {
        {"both", 0x08, 0, [=](int32_t y, int32_t x) { return inside(left, y, x) && inside(upper, y, x); }},
        {"the user's mask disabled", 0x08, 0x02, [=](int32_t y, int32_t x) { return inside(left, y, x); }},
        {"the vector mask disabled", 0x08 | 0x02, 0, [=](int32_t y, int32_t x) { return inside(upper, y, x); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LayerSpec layer = solid(rgb, whole, samples(top_colour));
        add_mask(layer, rgb, left, 0, c.vector_flags, constant(255));
        // The arguments are the flags, the default colour and then the rectangle. The default of 0
        // hides everything outside `upper`, and channel -3 below must be written over that same
        // rectangle.
        layer.mask.extras = psdb::real_user_mask(c.real_flags, 0, upper.top, upper.left,
                                                 upper.bottom, upper.right);
        layer.channels.push_back(channel_over(rgb, -3, upper, constant(255)));
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(backdrop)), layer}));
        expect_picture(p, [&](int32_t y, int32_t x) {
            return c.shown(y, x) ? top_colour : backdrop;
        });
    }
}

// ---------------------------------------------------------------------------
// Clipping runs: a base over the left half and the layers clipped to it.

const Colour gray_backdrop = {100, 100, 100};
// The base is pure blue and the clipped layer pure red, so the red and blue planes tell which of
// the two a pixel came from.
const Colour base_colour = {0, 0, 200};
const Colour clipped_colour = {250, 0, 0};
const Rect left_half = {0, 0, 8, 4};

// `set` alters the two layers before they go into the document. The test marks the second as
// clipped afterwards, so a case need not do that itself.
struct ClipCase {
    const char *what;
    std::function<void(LayerSpec &base, LayerSpec &clipped)> set;
    Expected expected;
};

// Works on the 0 to 255 scale: 100 times 200 gives 20000 / 255 = 78.4, and 255 leaves the other
// value unchanged.
Colour multiply(const Colour &a, const Colour &b)
{
    Colour out;
    for (size_t k = 0; k < a.size(); k++)
        out.push_back(a[k] * b[k] / 255);
    return out;
}

TEST_F(Composite, ClippingRuns)
{
    const double half = 128 / 255.0;
    // Captures the colour by value, since the returned function is kept in the table after this
    // call has ended.
    auto left_or_backdrop = [](Colour left) {
        return [left](int32_t y, int32_t x) { return inside(left_half, y, x) ? left : gray_backdrop; };
    };
    // A "clbl" value of 0 on the base switches from blending the run as a group to blending it
    // layer by layer. With the base at 128, the group shows red at 100 + 150 * 0.502 = 175.3;
    // layer by layer, the clipped layer ignores the base's opacity and shows its full 250.
    const ClipCase cases[] = {
        {"as a group, at the base's opacity",
         [](LayerSpec &base, LayerSpec &) { base.opacity = 128; },
         left_or_backdrop(mix(gray_backdrop, clipped_colour, half))},
        {"one by one, within the base's shape",
         [](LayerSpec &base, LayerSpec &) {
             base.opacity = 128;
             add_block(base, psdb::byte_block(1, "clbl", 0));
         },
         left_or_backdrop(clipped_colour)},
        {"as a group, in the base's mode",
         [](LayerSpec &base, LayerSpec &clipped) {
             // The clipped layer is mixed into the base first and the result is then multiplied:
             // red is 250 * 0.502 = 125.5, and 100 * 125.5 / 255 = 49.2 after the backdrop.
             base.blend_key = "mul ";
             clipped.opacity = 128;
         },
         left_or_backdrop(multiply(gray_backdrop, mix(base_colour, clipped_colour, half)))},
        {"one by one, each in its own mode",
         [](LayerSpec &base, LayerSpec &clipped) {
             // With the same settings but no grouping, only the base multiplies. The clipped layer
             // then lies normally over that result, so red ends at 125.5 rather than the group's
             // 49.2.
             base.blend_key = "mul ";
             clipped.opacity = 128;
             add_block(base, psdb::byte_block(1, "clbl", 0));
         },
         left_or_backdrop(mix(multiply(gray_backdrop, base_colour), clipped_colour, half))},
        {"the base's mask",
         [](LayerSpec &base, LayerSpec &) { add_mask(base, rgb, {0, 0, 4, 8}, 0, 0, constant(255)); },
         [](int32_t y, int32_t x) {
             // The clipped layer covers the canvas, so the limit at row 4 can come only from the
             // base's mask.
             return inside(left_half, y, x) && y < 4 ? clipped_colour : gray_backdrop;
         }},
        {"a hidden clipped layer", [](LayerSpec &, LayerSpec &clipped) { clipped.flags = 0x02; },
         left_or_backdrop(base_colour)},
        {"a hidden base hides its run", [](LayerSpec &base, LayerSpec &) { base.flags = 0x02; },
         left_or_backdrop(gray_backdrop)},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.what);
        LayerSpec base = solid(rgb, left_half, samples(base_colour));
        LayerSpec clipped = solid(rgb, whole, samples(clipped_colour));
        // Both layers have to exist by now, as the case changes them through references.
        c.set(base, clipped);
        clipped.clipping = 1;
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(gray_backdrop)), base, clipped}));
        expect_picture(p, c.expected);
    }
}

// The run's alpha is the base's: an opaque layer clipped to a half
// transparent base shows half, in its own colour, without the base's.
TEST_F(Composite, ClippedLayerTakesTheBasesTransparency)
{
    // Red comes to 100 + 150 * 0.502 = 175.3. Blue falls to 49.8, which is the backdrop's share
    // alone; any of the base's own 200 showing through would raise it.
    const Colour expected = mix(gray_backdrop, clipped_colour, 128 / 255.0);
    LayerSpec half_transparent = solid(rgb, left_half, samples(base_colour), 128);
    LayerSpec half_masked = solid(rgb, left_half, samples(base_colour));
    add_mask(half_masked, rgb, left_half, 0, 0, constant(128));
    // Transparency stored as a channel and transparency made by a mask must lead to the same
    // picture.
    for (const LayerSpec &base : {half_transparent, half_masked}) {
        LayerSpec clipped = solid(rgb, whole, samples(clipped_colour));
        clipped.clipping = 1;
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(gray_backdrop)), base, clipped}));
        expect_picture(p, [&](int32_t y, int32_t x) {
            return inside(left_half, y, x) ? expected : gray_backdrop;
        });
    }
}

TEST_F(Composite, ClippingRunOfTwoLayersAndTheLayerAboveIt)
{
    const Colour green = {0, 250, 0}, white = {255, 255, 255};
    LayerSpec base = solid(rgb, left_half, samples(base_colour));
    LayerSpec first = solid(rgb, whole, samples(clipped_colour));
    // Starts at column 2, leaving columns 0 and 1 of the base to the first clipped layer, so both
    // layers of the run can be seen.
    LayerSpec second = solid(rgb, {0, 2, 8, 8}, samples(green));
    first.clipping = second.clipping = 1;
    // Not clipped: the run ends below it.
    LayerSpec above = solid(rgb, {6, 0, 8, 8}, samples(white));
    Picture p = compose(document(rgb, {solid(rgb, whole, samples(gray_backdrop)), base, first, second, above}));
    // The tests go from the top layer down. The white strip reaches across the full width, which
    // it could not do if it still belonged to the run and were held to the left half.
    expect_picture(p, [&](int32_t y, int32_t x) {
        if (y >= 6)
            return white;
        if (!inside(left_half, y, x))
            return gray_backdrop;
        return x >= 2 ? green : clipped_colour;
    });
}

// A folder can be a clipping base too: what is clipped to it shows within
// the folder's composite.
TEST_F(Composite, FolderAsClippingBase)
{
    LayerSpec clipped = solid(rgb, whole, samples(clipped_colour));
    clipped.clipping = 1;
    for (const char *mode : {"pass", "norm"}) {
        SCOPED_TRACE(mode);
        // The clipped layer comes right after the folder's own record, which makes the folder its
        // base and not the layer inside it.
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(gray_backdrop)), folder_end(rgb),
                                           solid(rgb, left_half, samples(base_colour)),
                                           folder(rgb, mode), clipped}));
        expect_picture(p, [&](int32_t y, int32_t x) {
            return inside(left_half, y, x) ? clipped_colour : gray_backdrop;
        });
    }
}

// A layer and its mask that reach past the canvas on every side: each
// pixel comes from its own place in the channel.
TEST_F(Composite, LayerPastTheCanvasEdges)
{
    // Reaches past the canvas by 3 rows above and below, 5 columns on the left and 4 on the right,
    // so reading the channel from its first sample would shift the whole picture.
    const Rect past = {-3, -5, 11, 12};
    auto value = [](int32_t channel, int32_t y, int32_t x) {
        // Adds 3 per row and 7 per column, so a shift by a single pixel changes the sample. On the
        // canvas the largest value is 40 + 100 + 30 + 84 = 254, for channel 2 at row 7, column 7,
        // which still fits 8 bits.
        return (uint32_t)(40 + 50 * channel + 3 * (y + 3) + 7 * (x + 5));
    };
    LayerSpec layer = painted(rgb, past, value, false);
    add_mask(layer, rgb, {-6, 3, 5, 20}, 0, 0, constant(255));
    Picture p = compose(document(rgb, {solid(rgb, whole, samples(backdrop)), layer}));
    // Only rows 0 to 4 and columns 3 to 7 lie within the mask. The tolerance is 0 because an
    // opaque layer in normal mode must hand over its samples unchanged.
    expect_picture(p, [&](int32_t y, int32_t x) {
        if (y >= 5 || x < 3)
            return backdrop;
        return Colour{(double)value(0, y, x), (double)value(1, y, x), (double)value(2, y, x)};
    }, 0);
}

// ---------------------------------------------------------------------------
// Folders. The backdrop, a multiplying layer over the left half, and a
// normal one over the upper half, in folders of every kind.

const Colour folder_backdrop = {100, 150, 200};
// Multiplying roughly halves what lies below: 100, 150, 200 become 50.2, 75.3, 100.4. Where
// nothing lies below, the layer shows its own 128, so the two outcomes are easy to tell apart.
const Colour multiplier = {128, 128, 128};
const Colour light = {200, 200, 200};
const Rect upper_half = {0, 0, 4, 8};

LayerSpec multiplying()
{
    LayerSpec layer = solid(rgb, left_half, samples(multiplier));
    layer.blend_key = "mul ";
    return layer;
}

// Takes the record by value and returns the changed copy, so it can be used directly inside a list
// of layers.
LayerSpec folder_mask(LayerSpec folder_record)
{
    add_mask(folder_record, rgb, upper_half, 0, 0, constant(255));
    return folder_record;
}

TEST_F(Composite, Folders)
{
    const double half = 128 / 255.0;
    // What the multiplying layer gives when it reaches the document's backdrop, as opposed to
    // `multiplier`, which is what it gives when composed alone.
    const Colour multiplied = multiply(folder_backdrop, multiplier);
    auto left_or_backdrop = [](Colour left) {
        return [left](int32_t y, int32_t x) { return inside(left_half, y, x) ? left : folder_backdrop; };
    };
    auto upper_left_or_backdrop = [](Colour upper_left) {
        return [upper_left](int32_t y, int32_t x) {
            return inside(left_half, y, x) && y < 4 ? upper_left : folder_backdrop;
        };
    };
    LayerSpec hidden_layer = multiplying();
    hidden_layer.flags = 0x02;
    LayerSpec light_upper = solid(rgb, upper_half, samples(light));
    LayerSpec multiplier_normal = solid(rgb, left_half, samples(multiplier));
    LayerSpec path_folder = folder(rgb, "pass");
    // The path's numbers run left, top, right, bottom, unlike Rect: {0, 0, 4, 8} stands for
    // columns 0 to 3 over all rows, and the case that uses this folder therefore expects the left
    // half.
    add_block(path_folder, psdb::tagged_block(1, "vmsk", psdb::vector_mask_data(0, 8, 8, {{0, 0, 4, 8}})));
    // A pass-through folder lets its layer multiply the backdrop, so red is 50.2; a normal one
    // composes it over nothing and shows 128. At opacity 128 the folder's result is mixed with the
    // backdrop: 100 - 49.8 * 0.502 = 75 for pass-through and 100 + 28 * 0.502 = 114 for normal.
    const struct {
        const char *what;
        std::vector<LayerSpec> layers;      // above the backdrop
        Expected expected;
    } cases[] = {
        {"pass-through: its layers blend with what lies below",
         {folder_end(rgb), multiplying(), folder(rgb, "pass")}, left_or_backdrop(multiplied)},
        {"normal: composed on its own first",
         {folder_end(rgb), multiplying(), folder(rgb, "norm")}, left_or_backdrop(multiplier)},
        {"normal at half opacity",
         {folder_end(rgb), multiplying(), folder(rgb, "norm", 128)},
         left_or_backdrop(mix(folder_backdrop, multiplier, half))},
        {"pass-through at half opacity",
         {folder_end(rgb), multiplying(), folder(rgb, "pass", 128)},
         left_or_backdrop(mix(folder_backdrop, multiplied, half))},
        {"pass-through with a mask",
         {folder_end(rgb), multiplying(), folder_mask(folder(rgb, "pass"))},
         upper_left_or_backdrop(multiplied)},
        {"normal with a mask",
         {folder_end(rgb), multiplying(), folder_mask(folder(rgb, "norm"))},
         upper_left_or_backdrop(multiplier)},
        {"pass-through with a vector mask",
         {folder_end(rgb), solid(rgb, whole, samples(light)), path_folder},
         left_or_backdrop(light)},
        {"a folder's own mode",
         {folder_end(rgb), multiplier_normal, folder(rgb, "mul ")}, left_or_backdrop(multiplied)},
        {"a closed folder composes as an open one",
         {folder_end(rgb), multiplying(), folder(rgb, "norm", 255, 0, 2)}, left_or_backdrop(multiplier)},
        // The inner pass-through folder's layer multiplies what its normal
        // folder holds, not the backdrop.
        {"pass-through within normal",
         {folder_end(rgb), light_upper, folder_end(rgb), multiplying(), folder(rgb, "pass"),
          folder(rgb, "norm")},
         [&](int32_t y, int32_t x) {
             // In the upper left the multiplying layer meets the light one: 200 * 128 / 255 =
             // 100.4. To the right of it the light layer stands alone.
             if (y < 4)
                 return inside(left_half, y, x) ? multiply(light, multiplier) : light;
             // Below row 4 the normal folder holds nothing under the multiplying layer, so its
             // plain 128 shows on the left and the backdrop on the right.
             return inside(left_half, y, x) ? multiplier : folder_backdrop;
         }},
        {"pass-through within pass-through",
         {folder_end(rgb), folder_end(rgb), multiplying(), folder(rgb, "pass"), folder(rgb, "pass")},
         left_or_backdrop(multiplied)},
        {"a hidden folder", {folder_end(rgb), multiplying(), folder(rgb, "pass", 255, 0x02)},
         left_or_backdrop(folder_backdrop)},
        {"a hidden folder around a visible one",
         {folder_end(rgb), folder_end(rgb), multiplying(), folder(rgb, "norm"),
          folder(rgb, "pass", 255, 0x02)},
         left_or_backdrop(folder_backdrop)},
        {"a hidden layer in a folder", {folder_end(rgb), hidden_layer, folder(rgb, "norm")},
         left_or_backdrop(folder_backdrop)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again with its own opaque backdrop and puts its layers above it.
        std::vector<LayerSpec> layers = {solid(rgb, whole, samples(folder_backdrop))};
        layers.insert(layers.end(), c.layers.begin(), c.layers.end());
        expect_picture(compose(document(rgb, layers)), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Artboards: a folder whose contents show within its rectangle only, over
// its background. The backdrop lies outside it; within it, a layer over the
// whole canvas multiplies what lies below.

const Rect board_rect = {1, 0, 7, 4};

// An artboard's block: its rectangle and background type (1 white, 2
// black, 3 transparent, 4 the colour given).
Bytes artboard_block(const std::string &key, Rect r, int32_t type, bool with_rect = true)
{
    // The colour is written whatever the type is, so the cases for white, black and transparent
    // also show that it is used only when the type asks for it. Without the rectangle the block no
    // longer makes the folder an artboard.
    return psdb::tagged_block(1, key, psdb::artboard_data(r.top, r.left, r.bottom, r.right, type,
                                                          psdb::d_rgb("Clr ", 40, 80, 160), with_rect));
}

LayerSpec artboard(const std::string &blend_key, const Bytes &block)
{
    // The block is added behind the section divider that folder() has already written, so the
    // record is a folder and an artboard at once.
    LayerSpec record = folder(rgb, blend_key);
    add_block(record, block);
    return record;
}

TEST_F(Composite, ArtboardsShowTheirContentsWithinThemOverTheirBackground)
{
    auto board_or_backdrop = [](Colour within) {
        return [within](int32_t y, int32_t x) { return inside(board_rect, y, x) ? within : folder_backdrop; };
    };
    const Colour white = {255, 255, 255}, other = {40, 80, 160};
    // The contents multiply whatever the artboard puts under them: white gives 128, black gives 0,
    // and the colour 40, 80, 160 gives 20.1, 40.2, 80.3. A transparent pass-through board gives
    // 50.2, 75.3, 100.4 from the document's backdrop, while a transparent normal one has nothing
    // below and gives 128.
    const struct {
        const char *what;
        LayerSpec record;
        Expected expected;
    } cases[] = {
        {"transparent: the contents blend with what lies below, within the rectangle",
         artboard("pass", artboard_block("artb", board_rect, 3)),
         board_or_backdrop(multiply(folder_backdrop, multiplier))},
        {"white", artboard("pass", artboard_block("artb", board_rect, 1)),
         board_or_backdrop(multiply(white, multiplier))},
        {"black", artboard("pass", artboard_block("artb", board_rect, 2)), board_or_backdrop({0, 0, 0})},
        {"a colour of its own", artboard("pass", artboard_block("artb", board_rect, 4)),
         board_or_backdrop(multiply(other, multiplier))},
        {"a normal folder, transparent", artboard("norm", artboard_block("artb", board_rect, 3)),
         board_or_backdrop(multiplier)},
        {"a normal folder, white", artboard("norm", artboard_block("artb", board_rect, 1)),
         board_or_backdrop(multiply(white, multiplier))},
        {"the block of other versions", artboard("pass", artboard_block("artd", board_rect, 1)),
         board_or_backdrop(multiply(white, multiplier))},
        {"an empty rectangle shows nothing", artboard("pass", artboard_block("artb", {3, 3, 3, 3}, 1)),
         board_or_backdrop(folder_backdrop)},
        {"a block without its rectangle leaves a plain folder",
         artboard("pass", artboard_block("artb", board_rect, 1, false)),
         [](int32_t, int32_t) { return multiply(folder_backdrop, multiplier); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Covers the whole canvas, so any pixel changed outside board_rect shows that the contents
        // were not held to the rectangle.
        LayerSpec contents = solid(rgb, whole, samples(multiplier));
        contents.blend_key = "mul ";
        expect_picture(compose(document(rgb, {solid(rgb, whole, samples(folder_backdrop)), folder_end(rgb),
                                              contents, c.record})),
                       c.expected);
    }
    // Effects on an artboard lie about its background too, which reaches
    // beyond its one small layer: a stroke outside the whole rectangle.
    LayerSpec stroked = artboard("norm", artboard_block("artb", board_rect, 1));
    // The stroke is one pixel wide and outside. The board spans rows 1 to 6 and columns 0 to 3, so
    // the ring falls on rows 0 and 7 and on column 4; its left side would lie off the canvas.
    add_block(stroked, psdb::tagged_block(1, "lfx2", psdb::effects_block({psdb::stroke(1, "OutF")})));
    // A single pixel at row 3, column 1. A stroke drawn about the contents instead of the board
    // would land next to it, where white is expected.
    LayerSpec dot = solid(rgb, {3, 1, 4, 2}, samples(multiplier));
    Picture p = compose(document(rgb, {solid(rgb, whole, samples(folder_backdrop)), folder_end(rgb), dot, stroked}));
    const Colour red = {255, 0, 0};
    expect_picture(p, [&](int32_t y, int32_t x) {
        if (y == 3 && x == 1)
            return multiplier;
        if (inside(board_rect, y, x))
            return white;
        // The ring's two corners, at column 4 of rows 0 and 7, are left unchecked.
        bool corner = (y == 0 || y == 7) && x == 4;
        if (corner)
            return Colour();
        return (y == 0 || y == 7) && x < 4 ? red : x == 4 ? red : folder_backdrop;
    });
}

// ---------------------------------------------------------------------------
// Blending ranges: the backdrop dark on the left and light on the right,
// the layer dark above and light below.

// The gray range, then one per colour channel.
Bytes ranges(std::initializer_list<Bytes> each)
{
    Bytes out;
    for (const Bytes &range : each)
        psdb::put_bytes(out, range);
    return out;
}

TEST_F(Composite, BlendingRanges)
{
    // All three channels are equal, so the gray value of a pixel is that same number, 30 or 220,
    // however the channels are weighted. The same holds for `grays`, with 60 and 200.
    auto backdrop_at = [](int32_t, int32_t x) { return Colour(3, x < 4 ? 30 : 220); };
    auto grays = [](int32_t, int32_t y, int32_t) { return y < 4 ? 60u : 200u; };
    auto colours = [](int32_t channel, int32_t y, int32_t) {
        // Red is 200 above and 60 below, so only a range on red itself splits the layer between
        // its halves. Blue, which is 60 above and 200 below, would split it the other way round.
        static const uint32_t upper[3] = {200, 60, 60}, lower[3] = {60, 60, 200};
        return y < 4 ? upper[channel] : lower[channel];
    };
    Bytes all = psdb::blend_range_all();
    // Four ranges are written for an RGB layer, gray first; the three for the colours keep every
    // value, so only the gray one decides.
    auto gray_only = [&](const Bytes &gray) { return ranges({gray, all, all, all}); };
    // In each range the first four numbers are for this layer and the last four for what lies
    // below. With a black point of 100, a layer value of 60 is hidden and 200 shown. With an
    // underlying white point of 128, the layer shows over 30 and not over 220. The range on red
    // hides the whole pixel, not just its red sample.
    const struct {
        const char *what;
        Paint paint;
        Bytes ranges;
        std::function<double(int32_t, int32_t)> share;
    } cases[] = {
        {"this layer's black point", grays, gray_only(psdb::blend_range({100, 100, 255, 255}, {0, 0, 255, 255})),
         [](int32_t y, int32_t) { return y < 4 ? 0.0 : 1.0; }},
        {"the underlying layer's white point", grays,
         gray_only(psdb::blend_range({0, 0, 255, 255}, {0, 0, 128, 128})),
         [](int32_t, int32_t x) { return x < 4 ? 1.0 : 0.0; }},
        // 60 lies a tenth of the way from 50 to 150, where it fades out.
        {"a split white point fades", grays, gray_only(psdb::blend_range({0, 0, 50, 150}, {0, 0, 255, 255})),
         [](int32_t y, int32_t) { return y < 4 ? 0.9 : 0.0; }},
        {"a colour channel's own range", colours,
         ranges({all, psdb::blend_range({0, 0, 100, 100}, {0, 0, 255, 255}), all, all}),
         [](int32_t y, int32_t) { return y < 4 ? 0.0 : 1.0; }},
        {"ranges that keep every value", grays, ranges({all, all, all, all}),
         [](int32_t, int32_t) { return 1.0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LayerSpec layer = painted(rgb, whole, c.paint, false);
        layer.blending_ranges = c.ranges;
        LayerSpec back = painted(rgb, whole, [&](int32_t ch, int32_t y, int32_t x) {
            return (uint32_t)backdrop_at(y, x)[(size_t)ch];
        }, false);
        Picture p = compose(document(rgb, {back, layer}));
        // Where the white point is split, the share is (150 - 60) / (150 - 50) = 0.9, so 60 over
        // 30 gives 57 and 60 over 220 gives 76. Two steps of difference are allowed here instead
        // of one.
        expect_picture(p, [&](int32_t y, int32_t x) {
            Colour source;
            for (int32_t k = 0; k < 3; k++)
                source.push_back(c.paint(k, y, x));
            return mix(backdrop_at(y, x), source, c.share(y, x));
        }, 2);
    }
}

// ---------------------------------------------------------------------------
// Fill opacity and the channels a layer leaves alone, one layer over the
// whole canvas.

TEST_F(Composite, FillOpacityAndChannelRestrictions)
{
    // The first two colours differ by 190 in each channel, which makes shares easy to read off.
    // `bright` is high enough that adding it to itself passes 255.
    const Colour low = {10, 20, 30}, high = {200, 210, 220}, bright = {200, 200, 200};
    // Fill and opacity multiply in normal mode: 128 * 128 / 65025 = 0.252, so red is 10 + 190 *
    // 0.252 = 57.9. For the adding mode, opacity acts on the finished sum, 200 + 55 * 0.502 =
    // 227.6, whereas fill leaves it at 255. A restricted channel keeps the backdrop's sample.
    const struct {
        const char *what;
        const char *mode;
        uint8_t opacity;
        int fill;                   // 'iOpa', -1 for none
        std::vector<uint32_t> restricted;
        Colour backdrop, layer, expected;
    } cases[] = {
        {"fill alone", "norm", 255, 128, {}, low, high, mix(low, high, 128 / 255.0)},
        {"fill and opacity", "norm", 128, 128, {}, low, high, mix(low, high, 128 * 128 / 65025.0)},
        // Linear dodge is one of the modes that take fill inside the blend:
        // the source is halved before it is added, and 200 + 100 saturates.
        {"opacity of an adding layer", "lddg", 128, -1, {}, bright, bright,
         mix(bright, {255, 255, 255}, 128 / 255.0)},
        {"fill of an adding layer", "lddg", 255, 128, {}, bright, bright, {255, 255, 255}},
        {"red left alone", "norm", 255, -1, {0}, low, high, {10, 210, 220}},
        {"green and blue left alone", "norm", 255, -1, {1, 2}, low, high, {200, 20, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LayerSpec layer = solid(rgb, whole, samples(c.layer));
        layer.blend_key = c.mode;
        layer.opacity = c.opacity;
        // Zero is a real fill value, so only a negative number leaves the block out.
        if (c.fill >= 0)
            add_block(layer, psdb::byte_block(1, "iOpa", (uint8_t)c.fill));
        if (!c.restricted.empty())
            add_block(layer, psdb::channel_restrictions(1, c.restricted));
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(c.backdrop)), layer}));
        expect_picture(p, [&](int32_t, int32_t) { return c.expected; });
    }
}

// Dissolve draws each pixel whole, or not at all, with its opacity as the
// chance; over a transparent layer's own alpha as well.
TEST_F(Composite, DissolveDrawsWholePixels)
{
    Canvas square = rgb;
    // Gives 1024 pixels, enough for the number drawn to settle near its expected share.
    square.rows = square.cols = 32;
    const Colour colour = {250, 20, 90};
    for (int32_t alpha : {-1, 128}) {
        SCOPED_TRACE(alpha);
        LayerSpec layer = solid(square, {0, 0, 32, 32}, samples(colour), alpha);
        layer.blend_key = "diss";
        // Both rounds come to the same chance of 128 / 255: once through the layer's opacity with
        // no transparency channel, once through an alpha of 128 at full opacity.
        layer.opacity = alpha < 0 ? 128 : 255;
        Picture p = compose(document(square, {solid(square, {0, 0, 32, 32}, samples(backdrop)), layer}));
        // The loop below reads samples directly, and a failed read may have delivered none.
        ASSERT_EQ(p.start, noErr) << p.err;
        int drawn = 0, other = 0;
        for (int32_t y = 0; y < 32; y++) {
            for (int32_t x = 0; x < 32; x++) {
                // The three planes are compared together and exactly. A pixel that is blended, or
                // drawn in some planes only, matches neither colour and counts as `other`.
                std::vector<uint32_t> got = {p.at(0, y, x), p.at(1, y, x), p.at(2, y, x)};
                if (got == samples(colour))
                    drawn++;
                else if (got != samples(backdrop))
                    other++;
            }
        }
        EXPECT_EQ(other, 0);
        // The expected count is 514 in whole numbers, so 414 to 614 pass. For independent draws
        // the standard deviation is about 16, which puts the limit some six deviations away; the
        // exact pattern is left open.
        EXPECT_NEAR(drawn, 1024 * 128 / 255, 100);
    }
}

// ---------------------------------------------------------------------------
// Every mode and depth that composes: a layer with a half transparent
// channel and a mask over part of it, on a background and on nothing.

struct ModeCase {
    // `back` and `top` hold one sample per colour channel, already at the case's depth, so their
    // length must match the channel count of the mode.
    const char *what;
    uint32_t mode, depth;
    std::vector<uint32_t> back, top;
};

// An 8-bit value is widened by 257, which maps 255 to 65535: the gray case's 40 and 220 become
// 10280 and 56540.
const ModeCase mode_cases[] = {
    {"gray 8", 1, 8, {40}, {220}},
    {"rgb 8", 3, 8, {200, 100, 50}, {20, 220, 120}},
    {"cmyk 8", 4, 8, {10, 200, 255, 30}, {250, 40, 0, 128}},
    {"lab 8", 9, 8, {180, 100, 160}, {60, 200, 90}},
    {"gray 16", 1, 16, {10280}, {56540}},
    {"rgb 16", 3, 16, {51400, 25701, 12850}, {5140, 56540, 30841}},
    {"cmyk 16", 4, 16, {2570, 51400, 65535, 7710}, {64250, 10280, 0, 32896}},
    {"lab 16", 9, 16, {46260, 25700, 41120}, {15420, 51400, 23130}},
};

TEST_F(Composite, EveryModeAndDepth)
{
    for (const ModeCase &c : mode_cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas;
        canvas.mode = c.mode;
        canvas.depth = c.depth;
        canvas.rows = canvas.cols = 6;
        const Rect covered = {0, 0, 6, 3};
        // Just above the middle at either depth: 128 of 255, or 32768 of 65535. The share is
        // computed from the same number, so for gray at 8 bits the result is 40 + 180 * 0.502 =
        // 130.4.
        uint32_t alpha = canvas.max() / 2 + 1;
        double share = alpha / (double)canvas.max();
        LayerSpec top = solid(canvas, covered, c.top, (int32_t)alpha);
        // The mask leaves out the first row.
        add_mask(top, canvas, {1, 0, 6, 6}, 0, 0, constant(canvas.max()));
        // The layer ends at column 3 and the mask starts at row 1, so the layer shows only in rows
        // 1 to 5 of columns 0 to 2.
        auto shown = [&](int32_t y, int32_t x) { return inside(covered, y, x) && y >= 1; };
        double tolerance = c.depth == 16 ? 2 : 1;
        Colour back(c.back.begin(), c.back.end()), colour(c.top.begin(), c.top.end());
        {
            SCOPED_TRACE("on a background");
            // An opaque background leaves nothing transparent, so the host gets the colour planes
            // alone and no plane is named as transparency.
            Picture p = compose(document(canvas, {solid(canvas, {0, 0, 6, 6}, c.back), top}));
            EXPECT_EQ(p.depth, (int32_t)c.depth);
            EXPECT_EQ(p.planes, (int32_t)canvas.channels());
            EXPECT_EQ(p.transparency, -1);
            expect_picture(p, [&](int32_t y, int32_t x) {
                return shown(y, x) ? mix(back, colour, share) : back;
            }, tolerance);
        }
        {
            SCOPED_TRACE("on nothing");
            Picture p = compose(document(canvas, {top}));
            // Without a background one more plane is delivered, behind the colour planes. Both
            // checks must stop the test on failure, as the loop below indexes that plane.
            ASSERT_EQ(p.planes, (int32_t)canvas.channels() + 1);
            ASSERT_EQ(p.transparency, (int32_t)canvas.channels());
            // Compared exactly: a single layer over nothing must hand its alpha on unchanged at
            // either depth.
            for (int32_t y = 0; y < 6; y++)
                for (int32_t x = 0; x < 6; x++)
                    EXPECT_EQ(p.at(p.transparency, y, x), shown(y, x) ? alpha : 0) << y << ", " << x;
            // Colour stays straight where anything shows.
            expect_picture(p, [&](int32_t y, int32_t x) { return shown(y, x) ? colour : Colour(); });
        }
    }
}

// ---------------------------------------------------------------------------
// Vector masks drawn from their paths, where no rendering is stored.

TEST_F(Composite, VectorMasksFromPaths)
{
    const Rect square = {2, 2, 6, 6};
    // The flags are 1 for inverted and 4 for disabled. The fifth number of a path is its
    // operation: 1 adds, 2 subtracts and 3 intersects. The subtraction leaves a 6 by 6 square
    // without its middle 2 by 2 pixels; the intersection keeps only those 2 by 2 pixels.
    const struct {
        const char *what;
        const char *key;
        uint32_t flags;
        std::vector<PathRect> path;
        std::function<bool(int32_t, int32_t)> shown;
    } cases[] = {
        {"a rectangle", "vmsk", 0, {{2, 2, 6, 6}}, [=](int32_t y, int32_t x) { return inside(square, y, x); }},
        {"in the older block", "vsms", 0, {{2, 2, 6, 6}}, [=](int32_t y, int32_t x) { return inside(square, y, x); }},
        {"a hole subtracted", "vmsk", 0, {{1, 1, 7, 7, 1}, {3, 3, 5, 5, 2}},
         [](int32_t y, int32_t x) { return inside({1, 1, 7, 7}, y, x) && !inside({3, 3, 5, 5}, y, x); }},
        {"an intersection", "vmsk", 0, {{1, 1, 5, 5, 1}, {3, 3, 7, 7, 3}},
         [](int32_t y, int32_t x) { return inside({3, 3, 5, 5}, y, x); }},
        {"inverted", "vmsk", 1, {{2, 2, 6, 6}}, [=](int32_t y, int32_t x) { return !inside(square, y, x); }},
        {"disabled", "vmsk", 4, {{2, 2, 6, 6}}, [](int32_t, int32_t) { return true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LayerSpec layer = solid(rgb, whole, samples(top_colour));
        // The path is built for a canvas of 8 rows and 8 columns, which must be the document's
        // size for its edges to fall on whole pixels.
        add_block(layer, psdb::tagged_block(1, c.key, psdb::vector_mask_data(c.flags, 8, 8, c.path)));
        Picture p = compose(document(rgb, {solid(rgb, whole, samples(backdrop)), layer}));
        expect_picture(p, [&](int32_t y, int32_t x) { return c.shown(y, x) ? top_colour : backdrop; });
    }
}

// ---------------------------------------------------------------------------
// Fill layers without stored pixels, drawn from their settings.

TEST_F(Composite, SolidColourFills)
{
    const Colour fill = {10, 200, 30};
    // These settings are the layer's only source of colour. Its own bounds are empty, so the fill
    // spreads over the canvas unless a mask or path limits it.
    Bytes soco = psdb::fill_block({psdb::d_rgb("Clr ", 10, 200, 30)});
    LayerSpec masked = fill_layer(rgb, "SoCo", soco);
    add_mask(masked, rgb, upper_half, 0, 0, constant(255));
    LayerSpec faint = fill_layer(rgb, "SoCo", soco);
    faint.opacity = 128;
    LayerSpec shape = fill_layer(rgb, "SoCo", soco);
    // The path takes the place of the bounds that the fill layer lacks: only the 4 by 4 pixels
    // within it are painted.
    add_block(shape, psdb::tagged_block(1, "vmsk", psdb::vector_mask_data(0, 8, 8, {{2, 2, 6, 6}})));
    const struct {
        const char *what;
        LayerSpec layer;
        Expected expected;
    } cases[] = {
        {"over the canvas", fill_layer(rgb, "SoCo", soco), [&](int32_t, int32_t) { return fill; }},
        {"within its mask", masked,
         [&](int32_t y, int32_t) { return y < 4 ? fill : backdrop; }},
        {"at half opacity", faint, [&](int32_t, int32_t) { return mix(backdrop, fill, 128 / 255.0); }},
        {"within its path", shape,
         [&](int32_t y, int32_t x) { return inside({2, 2, 6, 6}, y, x) ? fill : backdrop; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expect_picture(compose(document(rgb, {solid(rgb, whole, samples(backdrop)), c.layer})),
                       c.expected);
    }

    SCOPED_TRACE("gray");
    Canvas gray;
    gray.mode = 1;
    // In gray the setting is an amount of ink, so 25 percent leaves 75 percent of white: 255 *
    // 0.75 = 191.25, checked as 191. The background is black, so a fill that was not drawn would
    // read 0.
    Bytes quarter_ink = psdb::fill_block({psdb::d_gray("Clr ", 25)});
    expect_picture(compose(document(gray, {solid(gray, whole, {0}), fill_layer(gray, "SoCo", quarter_ink)})),
                   [](int32_t, int32_t) { return Colour{191}; });
}

// Locations run from 0 at the start of the gradient to 4096 at its end.
psdb::DescItem colour_stop(double red, double green, double blue, int32_t location)
{
    return psdb::d_object("", "Clrt", {psdb::d_rgb("Clr ", red, green, blue),
                                       psdb::d_enum("Type", "Clry", "UsrS"),
                                       psdb::d_long("Lctn", location), psdb::d_long("Mdpn", 50)});
}

// A linear gradient from red on the left to blue on the right: its ends
// are its end colours and the way between them is even.
TEST_F(Composite, GradientFillReachesItsEndColours)
{
    Canvas wide = rgb;
    // With 40 columns each step is about 6.5 levels, fine enough to check both the ends and the
    // middle.
    wide.cols = 40;
    Bytes gradient = psdb::fill_block(
        {psdb::d_unit("Angl", "#Ang", 0), psdb::d_enum("Type", "GrdT", "Lnr "),
         psdb::d_object("Grad", "Grdn",
                        {psdb::d_enum("GrdF", "GrdF", "CstS"), psdb::d_double("Intr", 0),
                         psdb::d_list("Clrs", {colour_stop(255, 0, 0, 0), colour_stop(0, 0, 255, 4096)})})});
    // The background is pure green, a channel that neither end colour uses, so any green left in
    // the result means that the fill did not cover it.
    Picture p = compose(document(wide, {solid(wide, {0, 0, 8, 40}, {0, 255, 0}), fill_layer(wide, "GdFl", gradient)}));
    ASSERT_EQ(p.start, noErr) << p.err;
    for (int32_t y = 0; y < 8; y++) {
        SCOPED_TRACE(y);
        // The outermost pixels may be up to 10 levels short of the end colours, as they need not
        // lie exactly on the gradient's ends.
        EXPECT_GE(p.at(0, y, 0), 245u);
        EXPECT_LE(p.at(2, y, 0), 10u);
        EXPECT_LE(p.at(0, y, 39), 10u);
        EXPECT_GE(p.at(2, y, 39), 245u);
        for (int32_t x = 0; x < 40; x++) {
            EXPECT_EQ(p.at(1, y, x), 0u) << x;
            // Red falls as fast as blue rises, so their sum stays near 255 along the whole row.
            // Together with the next check, that red never rises, this fixes the direction and the
            // evenness of the blend.
            EXPECT_NEAR(p.at(0, y, x) + p.at(2, y, x), 255.0, 3) << x;
            if (x > 0) {
                EXPECT_LE(p.at(0, y, x), p.at(0, y, x - 1)) << x;
            }
        }
        EXPECT_NEAR(p.at(0, y, 20), 128, 8);
    }
}

// ---------------------------------------------------------------------------
// The transparency plane and straight colour where layers are not opaque.

TEST_F(Composite, TransparencyPlane)
{
    const Colour red = {200, 0, 0}, blue = {0, 0, 200};
    // The share that an alpha of 128 stands for, used below for both layers.
    const double a = 128 / 255.0;
    LayerSpec hidden_background = solid(rgb, whole, samples(backdrop));
    hidden_background.flags = 0x02;
    LayerSpec masked_background = solid(rgb, whole, samples(backdrop));
    // White inside its rectangle through the pixels and white outside it through the default
    // colour, so nothing is hidden.
    add_mask(masked_background, rgb, upper_half, 255, 0, constant(255));
    // `alpha` is null exactly where no transparency plane is expected. Both loops below depend on
    // that pairing.
    const struct {
        const char *what;
        std::vector<LayerSpec> layers;
        bool transparency;
        std::function<double(int32_t, int32_t)> alpha;  // 0..1
        Expected expected;                              // where alpha isn't 0
    } cases[] = {
        {"an opaque background", {solid(rgb, whole, samples(backdrop)), solid(rgb, left_half, samples(red))},
         false, nullptr,
         [&](int32_t y, int32_t x) { return inside(left_half, y, x) ? red : backdrop; }},
        {"a layer that leaves pixels bare", {solid(rgb, left_half, samples(red))}, true,
         [](int32_t y, int32_t x) { return inside(left_half, y, x) ? 1.0 : 0.0; },
         [&](int32_t, int32_t) { return red; }},
        // a + a (1 - a) of alpha, and each colour weighted by what it adds.
        {"two half transparent layers",
         {solid(rgb, whole, samples(red), 128), solid(rgb, left_half, samples(blue), 128)}, true,
         [=](int32_t y, int32_t x) { return inside(left_half, y, x) ? a + a * (1 - a) : a; },
         [=](int32_t y, int32_t x) {
             if (!inside(left_half, y, x))
                 return red;
             // Two layers at 0.502 cover 0.752 together, so the transparency plane reads about
             // 191.7. The lower red keeps 200 * 0.25 / 0.752 = 66.5 and the upper blue 200 * 0.502
             // / 0.752 = 133.5. Dividing by the total makes the colour straight, not
             // premultiplied.
             double total = a + a * (1 - a);
             return Colour{200 * a * (1 - a) / total, 0, 200 * a / total};
         }},
        {"a hidden background", {hidden_background, solid(rgb, left_half, samples(red))}, true,
         [](int32_t y, int32_t x) { return inside(left_half, y, x) ? 1.0 : 0.0; },
         [&](int32_t, int32_t) { return red; }},
        // Its mask is white everywhere, yet a masked background is no
        // longer known to be opaque: the pixels say it is.
        {"a masked background that hides nothing", {masked_background}, false, nullptr,
         [&](int32_t, int32_t) { return backdrop; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Picture p = compose(document(rgb, c.layers));
        ASSERT_EQ(p.start, noErr) << p.err;
        // Has to stop the case on a mismatch, because plane 3 is read next.
        ASSERT_EQ(p.planes, c.transparency ? 4 : 3);
        EXPECT_EQ(p.transparency, c.transparency ? 3 : -1);
        // The flag is part of the loop's condition, so the null `alpha` of an opaque case is never
        // called.
        for (int32_t y = 0; c.transparency && y < 8; y++)
            for (int32_t x = 0; x < 8; x++)
                EXPECT_NEAR(p.at(3, y, x), 255 * c.alpha(y, x), 1) << y << ", " << x;
        expect_picture(p, [&](int32_t y, int32_t x) {
            // Colour is compared where something shows. Fully transparent pixels return an empty
            // colour and are passed over, since their colour has no meaning.
            return !c.alpha || c.alpha(y, x) > 0 ? c.expected(y, x) : Colour();
        });
    }
}

// ---------------------------------------------------------------------------
// Adjustment layers change what lies below them within their folder: all
// of it in a pass-through folder, only the folder's own layers in an
// isolated one, only their base in a clipping run; masks and opacity
// share the change out.

Colour inverted(const Colour &c)
{
    // A second inversion would restore the colour, so an adjustment applied twice would be caught
    // as one that did nothing.
    Colour out;
    for (double v : c)
        out.push_back(255 - v);
    return out;
}

// The block needs no settings, so its data is empty. The record has no pixels either; the layer
// acts only on what lies below it.
LayerSpec invert_layer()
{
    return fill_layer(rgb, "nvrt", Bytes());
}

TEST_F(Composite, AdjustmentLayersInTheTree)
{
    // Inverts to 225, 165, 15, while the backdrop 100, 150, 200 inverts to 155, 105, 55. The four
    // colours are distinct, so each half shows whether it was inverted.
    const Colour left = {30, 90, 240};
    auto left_or = [&](Colour on_left, Colour elsewhere) {
        return [=](int32_t y, int32_t x) { return inside(left_half, y, x) ? on_left : elsewhere; };
    };
    LayerSpec clipped = invert_layer();
    clipped.clipping = 1;
    LayerSpec masked = invert_layer();
    add_mask(masked, rgb, upper_half, 0, 0, constant(255));
    LayerSpec half = invert_layer();
    half.opacity = 128;
    LayerSpec hidden = invert_layer();
    hidden.flags = 0x02;
    // The clipped case works because the left layer lies directly below it and becomes its base;
    // the right half then stays as it was. At opacity 128 the left half's red is 30 + 195 * 0.502
    // = 127.9.
    const struct {
        const char *what;
        std::vector<LayerSpec> layers;      // above the backdrop and the left layer
        Expected expected;
    } cases[] = {
        {"at the top: everything below", {invert_layer()},
         left_or(inverted(left), inverted(folder_backdrop))},
        {"in a pass-through folder: everything below",
         {folder_end(rgb), invert_layer(), folder(rgb, "pass")},
         left_or(inverted(left), inverted(folder_backdrop))},
        // The folder's content is its left layer alone: the right half stays
        // transparent and shows the backdrop unchanged.
        {"in an isolated folder: the folder's layers",
         {folder_end(rgb), solid(rgb, left_half, samples(left)), invert_layer(), folder(rgb, "norm")},
         left_or(inverted(left), folder_backdrop)},
        {"clipped: its base alone", {clipped}, left_or(inverted(left), folder_backdrop)},
        {"through its mask", {masked},
         [&](int32_t y, int32_t x) {
             // The mask covers the upper half, so the inversion crosses both the left layer and
             // the bare backdrop there and neither of them below row 4.
             Colour below = inside(left_half, y, x) ? left : folder_backdrop;
             return y < 4 ? inverted(below) : below;
         }},
        {"at half opacity", {half},
         left_or(mix(left, inverted(left), 128 / 255.0),
                 mix(folder_backdrop, inverted(folder_backdrop), 128 / 255.0))},
        {"hidden", {hidden}, left_or(left, folder_backdrop)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LayerSpec> layers = {solid(rgb, whole, samples(folder_backdrop))};
        // The text of the case decides whether the left layer is placed below. The isolated folder
        // brings its own copy, and a second one underneath would hide whether the adjustment
        // reached past the folder. Renaming that case without the word "isolated" would change its
        // document.
        if (std::string(c.what).find("isolated") == std::string::npos)
            layers.push_back(solid(rgb, left_half, samples(left)));
        layers.insert(layers.end(), c.layers.begin(), c.layers.end());
        Picture p = compose(document(rgb, layers));
        expect_picture(p, c.expected);
        // Nothing may be reported either: each of these adjustments is one the module can draw.
        EXPECT_EQ(p.err, "");
    }
}

// ---------------------------------------------------------------------------
// Layer effects around a square in the middle of a 16 x 16 canvas: what
// each draws where its reach is exact, and fill opacity, which fades the
// content and not its effects.

const Rect square = {5, 5, 11, 11};

// Builds the layer on a 16 by 16 canvas of its own, so the document that takes it must have the
// same settings. A fill of 0 is a real value; -1 leaves the block out.
LayerSpec square_with(const std::vector<psdb::DescItem> &effects, int fill = -1)
{
    Canvas canvas;
    canvas.rows = canvas.cols = 16;
    LayerSpec layer = solid(canvas, square, samples(top_colour), 255);
    add_block(layer, psdb::tagged_block(1, "lfx2", psdb::effects_block(effects)));
    if (fill >= 0)
        add_block(layer, psdb::byte_block(1, "iOpa", (uint8_t)fill));
    return layer;
}

TEST_F(Composite, EffectsAroundTheirContent)
{
    Canvas canvas;
    canvas.rows = canvas.cols = 16;
    const Colour overlay = {250, 10, 10}, red = {255, 0, 0};
    // Fully opaque in normal mode, so it replaces the content's colour outright and the expected
    // result is the overlay's own colour.
    auto overlay_effect = [&] {
        return psdb::effect("SoFi", "SoFi",
                            {psdb::d_bool("enab", true), psdb::d_blend_mode("Nrml"),
                             psdb::d_rgb("Clr ", overlay[0], overlay[1], overlay[2]),
                             psdb::d_percent("Opct", 100)},
                            {});
    };
    auto square_or = [&](Colour in, Colour out) {
        return [=](int32_t y, int32_t x) { return inside(square, y, x) ? in : out; };
    };
    // With fill at 128 and the overlay at 50 percent, the content is mixed first and the overlay
    // after it: red is 200 - 180 * 0.502 = 109.6, then 109.6 + 140.4 * 0.502 = 180.1. At fill 0
    // the overlay still shows in full, so fill must not fade it.
    const struct {
        const char *what;
        LayerSpec layer;
        Expected expected;      // an empty colour where the effect's edge is not exact
    } cases[] = {
        {"colour overlay", square_with({overlay_effect()}), square_or(overlay, backdrop)},
        {"colour overlay over no fill", square_with({overlay_effect()}, 0), square_or(overlay, backdrop)},
        {"no fill and no effects", square_with({}, 0), square_or(backdrop, backdrop)},
        {"half fill under a half-opaque overlay",
         square_with({psdb::effect("SoFi", "SoFi",
                                   {psdb::d_bool("enab", true), psdb::d_blend_mode("Nrml"),
                                    psdb::d_rgb("Clr ", 250, 10, 10), psdb::d_percent("Opct", 50)},
                                   {})},
                     128),
         square_or(mix(mix(backdrop, top_colour, 128 / 255.0), overlay, 128 / 255.0), backdrop)},
        // Light from above, no blur: the square's alpha two rows lower, in
        // black, under the square.
        {"drop shadow",
         square_with({psdb::drop_shadow({psdb::d_percent("Opct", 100), psdb::d_blend_mode("Nrml"),
                                         psdb::d_pixels("Dstn", 2), psdb::d_pixels("blur", 0)})}),
         [&](int32_t y, int32_t x) {
             if (inside(square, y, x))
                 return top_colour;
             // The shadow fills rows 7 to 12, but the square hides all of it except rows 11 and
             // 12.
             return inside({7, 5, 13, 11}, y, x) ? Colour{0, 0, 0} : backdrop;
         }},
        // Two pixels out along the square's sides; the corners are rounded.
        {"outside stroke", square_with({psdb::stroke(2, "OutF")}),
         [&](int32_t y, int32_t x) {
             if (inside(square, y, x))
                 return top_colour;
             // Columns 3, 4, 11 and 12 beside the square and the same rows above and below it. The
             // remaining 2 by 2 blocks at the corners lie within the outer rectangle and are
             // skipped by the empty colour.
             bool beside = (y >= 5 && y < 11 && (x == 3 || x == 4 || x == 11 || x == 12)) ||
                           (x >= 5 && x < 11 && (y == 3 || y == 4 || y == 11 || y == 12));
             if (beside)
                 return red;
             return inside({3, 3, 13, 13}, y, x) ? Colour() : backdrop;
         }},
        {"inside stroke", square_with({psdb::stroke(1, "InsF")}),
         [&](int32_t y, int32_t x) {
             // The stroke takes the outermost pixel of the square on each side, so the content is
             // left with 4 by 4 pixels and nothing changes outside.
             if (inside({6, 6, 10, 10}, y, x))
                 return top_colour;
             return inside(square, y, x) ? red : backdrop;
         }},
        // Inner shadows lie over the overlays: the outside moved 2 rows
        // down darkens the square's top rows through a full overlay.
        {"inner shadow over a colour overlay",
         square_with({overlay_effect(),
                      psdb::effect("IrSh", "IrSh",
                                   {psdb::d_bool("enab", true), psdb::d_blend_mode("Nrml"), psdb::d_rgb("Clr ", 0, 0, 0),
                                    psdb::d_percent("Opct", 100), psdb::d_bool("uglg", false),
                                    psdb::d_unit("lagl", "#Ang", 90), psdb::d_pixels("Dstn", 2),
                                    psdb::d_pixels("Ckmt", 0), psdb::d_pixels("blur", 0)},
                                   {})}),
         [&](int32_t y, int32_t x) {
             if (!inside(square, y, x))
                 return backdrop;
             // Rows 5 and 6 are the square's top two, where the outside arrives after moving down
             // by 2. The rest keeps the overlay, so the order of the two effects is visible.
             return y < 7 ? Colour{0, 0, 0} : overlay;
         }},
        // A bevel of size 1 slopes only at the square's edge; its flat top
        // and the ground about it (no content there) are untouched.
        {"bevel", square_with({psdb::bevel({psdb::d_pixels("blur", 1)})}),
         [&](int32_t y, int32_t x) {
             if (inside({6, 6, 10, 10}, y, x))
                 return top_colour;
             // The one-pixel slope is left unchecked, as its shade depends on the lighting; the
             // flat top and the ground must match.
             return inside(square, y, x) ? Colour() : backdrop;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Picture p = compose(document(canvas, {solid(canvas, {0, 0, 16, 16}, samples(backdrop)), c.layer}));
        expect_picture(p, c.expected);
        EXPECT_EQ(p.err, "");
    }
}

// What the composite says it left out is what Photoshop's picture shows and
// ours doesn't: effects switched on that aren't drawn, and the adjustments,
// fills and vector masks of shown layers that can't be drawn. A block whose
// effects are all off (Photoshop keeps them so) leaves nothing out, in a
// 32-bit document and on an adjustment layer as on a pixel layer; a hidden
// layer, one in a hidden folder and one clipped to a hidden base leave
// nothing out.
TEST_F(Composite, LeftOutCountsWhatPhotoshopShows)
{
    auto with_shadow = [](LayerSpec layer, bool on) {
        // The effect is stored in both states and only its switch differs, so the cases set a
        // present but disabled effect against an enabled one.
        add_block(layer, psdb::tagged_block(1, "lfx2",
                                            psdb::effects_block({psdb::drop_shadow({psdb::d_bool("enab", on)})})));
        return layer;
    };
    auto hidden = [](LayerSpec layer) {
        layer.flags = 0x02;
        return layer;
    };
    // At 32 bits the effects and adjustments used here are expected to be left out, so the same
    // layers that count nothing at 8 bits are counted in this document.
    Canvas deep;
    deep.depth = 32;
    auto square = [](const Canvas &canvas) { return solid(canvas, {2, 2, 6, 6}, {200, 100, 50}, 255); };
    auto invert = [](const Canvas &canvas) { return fill_layer(canvas, "nvrt", Bytes()); };
    auto lookup = [] { return fill_layer(Canvas(), "clrL", psdb::lookup_block("")); };
    // Too short to hold a gradient's settings, which makes this the fill that can't be read.
    auto gradient = [] { return fill_layer(Canvas(), "GdFl", Bytes{0, 0, 0, 16, 1, 2}); };
    auto masked = [&] {
        LayerSpec layer = square(Canvas());
        // A block with the key of a vector mask but no usable path, so the layer has a mask that
        // can't be drawn.
        add_block(layer, psdb::tagged_block(1, "vsms", Bytes{0, 0, 0, 2, 0, 0, 0, 0}));
        return layer;
    };
    // The expected counts, in the order the table lists them. Lookups have a counter of their own
    // and do not add to `adjustments`.
    struct Left {
        int32_t effects, adjustments, colour_lookups, fills, vector_masks;
    };
    auto clipped = [](LayerSpec layer) {
        layer.clipping = 1;
        return layer;
    };
    // The flags go on the folder's record, not on the layer, so a value of 0x02 hides the layer
    // only through its folder.
    auto in_folder = [](LayerSpec layer, uint8_t folder_flags) {
        return std::vector<LayerSpec>{folder_end(Canvas()), layer, folder(Canvas(), "pass", 255, folder_flags)};
    };
    // Being shown is what counts, and it passes down through folders and clipping runs. In the
    // case of a lookup above a run, the lookup itself is not clipped: the hidden base takes only
    // its own run with it, and the lookup is counted.
    const struct {
        const char *what;
        Canvas canvas;
        std::vector<LayerSpec> top;
        Left left;
    } cases[] = {
        {"32 bits, shadow on", deep, {with_shadow(square(deep), true)}, {1, 0, 0, 0, 0}},
        {"32 bits, shadow off", deep, {with_shadow(square(deep), false)}, {0, 0, 0, 0, 0}},
        {"8 bits, shadow on: drawn", Canvas(), {with_shadow(square(Canvas()), true)}, {0, 0, 0, 0, 0}},
        {"adjustment layer, shadow on", Canvas(), {with_shadow(invert(Canvas()), true)}, {1, 0, 0, 0, 0}},
        {"adjustment layer, shadow off", Canvas(), {with_shadow(invert(Canvas()), false)}, {0, 0, 0, 0, 0}},
        {"32 bits, an adjustment", deep, {invert(deep)}, {0, 1, 0, 0, 0}},
        {"32 bits, a hidden adjustment", deep, {hidden(invert(deep))}, {0, 0, 0, 0, 0}},
        {"a lookup without its table", Canvas(), {lookup()}, {0, 0, 1, 0, 0}},
        {"a hidden lookup without its table", Canvas(), {hidden(lookup())}, {0, 0, 0, 0, 0}},
        {"a fill that doesn't read", Canvas(), {gradient()}, {0, 0, 0, 1, 0}},
        {"a hidden fill that doesn't read", Canvas(), {hidden(gradient())}, {0, 0, 0, 0, 0}},
        {"a vector mask that doesn't read", Canvas(), {masked()}, {0, 0, 0, 0, 1}},
        {"a hidden vector mask that doesn't read", Canvas(), {hidden(masked())}, {0, 0, 0, 0, 0}},
        {"a lookup in a shown folder", Canvas(), in_folder(lookup(), 0), {0, 0, 1, 0, 0}},
        {"a lookup in a hidden folder", Canvas(), in_folder(lookup(), 0x02), {0, 0, 0, 0, 0}},
        {"a lookup clipped to a shown base", Canvas(), {square(Canvas()), clipped(lookup())}, {0, 0, 1, 0, 0}},
        {"a lookup clipped to a hidden base", Canvas(), {hidden(square(Canvas())), clipped(lookup())},
         {0, 0, 0, 0, 0}},
        {"a lookup above a run on a hidden base", Canvas(),
         {hidden(square(Canvas())), clipped(square(Canvas())), lookup()}, {0, 0, 1, 0, 0}},
        {"an adjustment's shadow in a hidden folder", Canvas(),
         in_folder(with_shadow(invert(Canvas()), true), 0x02),
         {0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LayerSpec> layers = {solid(c.canvas, {0, 0, 8, 8}, {10, 20, 30})};
        layers.insert(layers.end(), c.top.begin(), c.top.end());
        Picture p = compose(document(c.canvas, layers));
        const LaminorCompositeSummary &s = p.summary;
        // The composite is delivered in all of these cases; leaving something out never turns it
        // into a refusal.
        EXPECT_EQ(s.composed, 1);
        EXPECT_EQ(s.effects, c.left.effects);
        EXPECT_EQ(s.adjustments, c.left.adjustments);
        EXPECT_EQ(s.colour_lookups, c.left.colour_lookups);
        EXPECT_EQ(s.fills, c.left.fills);
        EXPECT_EQ(s.vector_masks, c.left.vector_masks);
        // The remaining counters are added up in one check, since none of the cases should touch
        // them.
        EXPECT_EQ(s.effect_others + s.bevels + s.satins + s.unlocated, 0);
    }
}

// A folder's effects lie about its contents composed alone, as a layer's
// lie about its pixels: two squares in a folder, with the folder's effects.
TEST_F(Composite, EffectsOfFolders)
{
    Canvas canvas;
    canvas.rows = canvas.cols = 16;
    // Columns 7 and 8 lie between the squares. A stroke of one pixel about each fills that gap
    // exactly, column 7 from the left square and column 8 from the right, without overlapping.
    const Rect left = {5, 2, 11, 7}, right = {5, 9, 11, 14};
    const Colour green = {0, 200, 0}, blue = {0, 0, 200}, overlay = {250, 10, 10}, red = {255, 0, 0};
    // The right square's mode can be changed, to see whether it blends with what lies under the
    // folder.
    auto squares = [&](const char *right_mode = "norm") {
        LayerSpec r = solid(canvas, right, samples(blue), 255);
        r.blend_key = right_mode;
        return std::vector<LayerSpec>{solid(canvas, left, samples(green), 255), r};
    };
    // Puts the effects, and a fill opacity if one is given, on the folder's record. The layers
    // inside keep none of their own.
    auto styled = [&](const std::string &mode, const std::vector<psdb::DescItem> &effects, int fill = -1) {
        LayerSpec f = folder(canvas, mode);
        add_block(f, psdb::tagged_block(1, "lfx2", psdb::effects_block(effects)));
        if (fill >= 0)
            add_block(f, psdb::byte_block(1, "iOpa", (uint8_t)fill));
        return f;
    };
    auto overlay_effect = [&] {
        return psdb::effect("SoFi", "SoFi",
                            {psdb::d_bool("enab", true), psdb::d_blend_mode("Nrml"),
                             psdb::d_rgb("Clr ", overlay[0], overlay[1], overlay[2]),
                             psdb::d_percent("Opct", 100)},
                            {});
    };
    auto in_squares = [&](int32_t y, int32_t x) { return inside(left, y, x) || inside(right, y, x); };
    auto shadowed_square = [&] {
        LayerSpec l = solid(canvas, left, samples(green), 255);
        add_block(l, psdb::tagged_block(1, "lfx2",
                                        psdb::effects_block({psdb::drop_shadow(
                                            {psdb::d_percent("Opct", 100), psdb::d_blend_mode("Nrml"),
                                             psdb::d_pixels("Dstn", 2), psdb::d_pixels("blur", 0)})})));
        return l;
    };
    // Out along the squares' sides by 1: their corners are rounded off.
    auto beside = [&](Rect r, int32_t y, int32_t x) {
        // Pixels that touch the rectangle along a side, one step out. The four diagonal neighbours
        // belong to corner() and are skipped by the cases.
        return (y >= r.top && y < r.bottom && (x == r.left - 1 || x == r.right))
            || (x >= r.left && x < r.right && (y == r.top - 1 || y == r.bottom));
    };
    auto corner = [&](Rect r, int32_t y, int32_t x) {
        return (y == r.top - 1 || y == r.bottom) && (x == r.left - 1 || x == r.right);
    };
    // Meaningful only inside one of the squares: anything outside the left one is called blue.
    auto square_colour = [&](int32_t y, int32_t x) { return inside(left, y, x) ? green : blue; };
    const struct {
        const char *what;
        std::vector<LayerSpec> contents;
        LayerSpec folder;
        Expected expected;
    } cases[] = {
        {"colour overlay", squares(), styled("pass", {overlay_effect()}),
         [&](int32_t y, int32_t x) { return in_squares(y, x) ? overlay : backdrop; }},
        // The folder composes alone: its multiplying square meets nothing.
        {"a pass-through folder with effects composes alone", squares("mul "),
         styled("pass", {psdb::stroke(1, "OutF")}),
         [&](int32_t y, int32_t x) {
             // The right square multiplies, yet its blue of 200 is expected unchanged. Had it met
             // the backdrop, blue would be 50 * 200 / 255 = 39.2.
             if (in_squares(y, x))
                 return square_colour(y, x);
             if (corner(left, y, x) || corner(right, y, x))
                 return Colour();
             return beside(left, y, x) || beside(right, y, x) ? red : backdrop;
         }},
        // Light from above, no blur: both squares' shape two rows lower.
        {"drop shadow", squares(),
         styled("norm", {psdb::drop_shadow({psdb::d_percent("Opct", 100), psdb::d_blend_mode("Nrml"),
                                            psdb::d_pixels("Dstn", 2), psdb::d_pixels("blur", 0)})}),
         [&](int32_t y, int32_t x) {
             if (in_squares(y, x))
                 return square_colour(y, x);
             // Looks two rows up: row 12 is in shadow because row 10 is in a square, and row 13 is
             // not.
             return in_squares(y - 2, x) ? Colour{0, 0, 0} : backdrop;
         }},
        // The stroke goes about the contents as composed: the square's own
        // shadow, two rows lower, with it.
        {"a stroke about the contents' own shadow", {shadowed_square()}, styled("pass", {psdb::stroke(1, "OutF")}),
         [&](int32_t y, int32_t x) {
             // The square with its shadow spans rows 5 to 12, so the lower side of the stroke lies
             // at row 13. A stroke about the square alone would run along row 11, where the
             // shadow's black is expected.
             const Rect both = {left.top, left.left, left.bottom + 2, left.right};
             if (inside(left, y, x))
                 return green;
             if (inside(both, y, x))
                 return Colour{0, 0, 0};
             if (corner(both, y, x))
                 return Colour();
             return beside(both, y, x) ? red : backdrop;
         }},
        {"no fill: the effects without the contents", squares(), styled("pass", {psdb::stroke(1, "OutF")}, 0),
         [&](int32_t y, int32_t x) {
             // Inside the squares none of these tests apply, so the backdrop is expected there:
             // fill 0 removes the contents while the stroke keeps their outline.
             if (corner(left, y, x) || corner(right, y, x))
                 return Colour();
             return beside(left, y, x) || beside(right, y, x) ? red : backdrop;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder's end marker goes in before the contents and its record after them, which is
        // what makes them its contents.
        std::vector<LayerSpec> layers = {solid(canvas, {0, 0, 16, 16}, samples(backdrop)), folder_end(canvas)};
        layers.insert(layers.end(), c.contents.begin(), c.contents.end());
        layers.push_back(c.folder);
        Picture p = compose(document(canvas, layers));
        expect_picture(p, c.expected);
        EXPECT_EQ(p.err, "");
    }
}

// A folder with effects inside another: the inner folder's overlay, then
// the outer folder's shadow of it. And a base of a clipping run with
// effects, a layer or a folder.
TEST_F(Composite, EffectsOfNestedFoldersAndOfClippingBases)
{
    Canvas canvas;
    canvas.rows = canvas.cols = 16;
    const Rect square_rect = {5, 5, 11, 11};
    const Colour overlay = {250, 10, 10}, clipped_colour = {10, 10, 250};
    // Takes the record by value, so a shared layer such as `square` below stays without effects
    // when a styled copy is made from it.
    auto with = [&](LayerSpec f, const std::vector<psdb::DescItem> &effects) {
        add_block(f, psdb::tagged_block(1, "lfx2", psdb::effects_block(effects)));
        return f;
    };
    const psdb::DescItem overlay_effect =
        psdb::effect("SoFi", "SoFi",
                     {psdb::d_bool("enab", true), psdb::d_blend_mode("Nrml"),
                      psdb::d_rgb("Clr ", overlay[0], overlay[1], overlay[2]), psdb::d_percent("Opct", 100)},
                     {});
    const psdb::DescItem shadow =
        psdb::drop_shadow({psdb::d_percent("Opct", 100), psdb::d_blend_mode("Nrml"), psdb::d_pixels("Dstn", 2),
                           psdb::d_pixels("blur", 0)});
    const LayerSpec background = solid(canvas, {0, 0, 16, 16}, samples(backdrop));
    {
        SCOPED_TRACE("nested");
        // Two end markers, one layer and two records: the first record closes the inner folder
        // with the overlay, the second the outer one with the shadow.
        Picture p = compose(document(canvas, {background, folder_end(canvas), folder_end(canvas),
                                              solid(canvas, square_rect, samples(top_colour), 255),
                                              with(folder(canvas, "pass"), {overlay_effect}),
                                              with(folder(canvas, "pass"), {shadow})}));
        expect_picture(p, [&](int32_t y, int32_t x) {
            // The shadow is cast by the inner folder's finished picture and lies under it, so the
            // overlay's colour is untouched. Only rows 11 and 12 show black.
            if (inside(square_rect, y, x))
                return overlay;
            return inside(square_rect, y - 2, x) ? Colour{0, 0, 0} : backdrop;
        });
        EXPECT_EQ(p.err, "");
    }
    // What is clipped to the base shows within its content's shape, above
    // its overlay; its shadow stays below, outside the run's shape.
    LayerSpec clipped = solid(canvas, {0, 0, 8, 16}, samples(clipped_colour), 255);
    // Covers rows 0 to 7 over the full width, so it crosses the upper three rows of the square and
    // reaches well past its sides.
    clipped.clipping = 1;
    const LayerSpec square = solid(canvas, square_rect, samples(top_colour), 255);
    // Both bases have the same shape and effects, so one expected picture serves for a layer and
    // for a folder.
    const struct {
        const char *what;
        std::vector<LayerSpec> base;
    } bases[] = {
        {"a layer as the base", {with(square, {overlay_effect, shadow})}},
        {"a folder as the base", {folder_end(canvas), square, with(folder(canvas, "pass"), {overlay_effect, shadow})}},
    };
    for (const auto &b : bases) {
        SCOPED_TRACE(b.what);
        std::vector<LayerSpec> layers = {background};
        layers.insert(layers.end(), b.base.begin(), b.base.end());
        layers.push_back(clipped);
        Picture p = compose(document(canvas, layers));
        expect_picture(p, [&](int32_t y, int32_t x) {
            // Rows 5 to 7 show the clipped layer above the overlay, rows 8 to 10 the overlay
            // itself. Outside the square the clipped layer must leave no trace.
            if (inside(square_rect, y, x))
                return y < 8 ? clipped_colour : overlay;
            return inside(square_rect, y - 2, x) ? Colour{0, 0, 0} : backdrop;
        });
        EXPECT_EQ(p.err, "");
    }
}

// Folders with effects in folders with effects are each composed once for
// every one about them, so only three deep are drawn: four folders with an
// outside stroke each, about a square, draw three rings, the inmost
// folder's left out.
TEST_F(Composite, FoldersWithEffectsNestThreeDeep)
{
    Canvas canvas;
    canvas.rows = canvas.cols = 16;
    const Rect square_rect = {6, 6, 10, 10};
    // Listed from the inmost folder outwards, in the order the records are written below. The
    // first colour is therefore the one expected to be missing.
    const Colour ring_colours[] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}};
    std::vector<LayerSpec> layers = {solid(canvas, {0, 0, 16, 16}, samples(backdrop))};
    // All four folders open before the square, so it lies in the inmost of them; each record
    // written after it then closes the next folder out.
    for (int k = 0; k < 4; k++)
        layers.push_back(folder_end(canvas));
    layers.push_back(solid(canvas, square_rect, samples(top_colour), 255));
    for (const Colour &colour : ring_colours) {
        LayerSpec f = folder(canvas, "pass");
        add_block(f, psdb::tagged_block(1, "lfx2",
                                        psdb::effects_block({psdb::stroke(
                                            1, "OutF", {psdb::d_rgb("Clr ", colour[0], colour[1], colour[2])})})));
        layers.push_back(f);
    }
    Picture p = compose(document(canvas, layers));
    // Along the square's middle row, leftwards from its edge.
    const std::vector<Colour> along = {top_colour, ring_colours[1], ring_colours[2], ring_colours[3], backdrop};
    expect_picture(p, [&](int32_t y, int32_t x) {
        int32_t out = square_rect.left - x;
        // Only row 8, columns 2 to 6, is checked. Testing x first also keeps a negative `out` from
        // being used as an index.
        if (y != 8 || x > square_rect.left || out >= (int32_t)along.size())
            return Colour();
        return along[(size_t)out];
    });
    EXPECT_EQ(p.err, "");
}

// ---------------------------------------------------------------------------
// Type layers: Photoshop CC and later mix their edges in the text gamma

// Version info as Photoshop writes it, naming `reader`.
psdb::ResourceBlock version_info(const std::string &reader)
{
    // The reader's name is the one that varies between the cases; the writer's name stays the
    // same, so any difference in mixing comes from the reader.
    psdb::ResourceBlock block;
    block.id = 1057;
    psdb::put_u32(block.data, 1);
    block.data.push_back(1);
    psdb::put_unicode(block.data, "Adobe Photoshop");
    psdb::put_unicode(block.data, reader);
    psdb::put_u32(block.data, 1);
    return block;
}

// A profile whose tone curve is Adobe RGB's gamma of 563/256.
psdb::ResourceBlock gamma_profile()
{
    psdb::ResourceBlock block;
    block.id = 1039;
    Bytes &p = block.data;
    // A zeroed header of 128 bytes in which only the colour space at 16, the signature at 36 and
    // the size are filled in.
    p.assign(128, 0);
    const char *rgb_space = "RGB ";
    std::copy(rgb_space, rgb_space + 4, p.begin() + 16);
    const char *signature = "acsp";
    std::copy(signature, signature + 4, p.begin() + 36);
    psdb::put_u32(p, 1);
    for (char ch : std::string("gTRC"))
        p.push_back((uint8_t)ch);
    // The tag's data starts after the header, the tag count and the one table entry: 128 + 4 + 12
    // = 144. Its 14 bytes are the type, a reserved word, a count of 1 and a 2-byte gamma. Adding
    // another tag would move this offset.
    psdb::put_u32(p, 144);
    psdb::put_u32(p, 14);
    for (char ch : std::string("curv"))
        p.push_back((uint8_t)ch);
    psdb::put_u32(p, 0);
    psdb::put_u32(p, 1);
    // 0x0233 is 563, read with 8 fraction bits as 563 / 256 = 2.199.
    p.push_back(0x02);
    p.push_back(0x33);
    // Sets only the lowest byte of the big-endian size. That is enough for the 158 bytes here and
    // would no longer be at 256 or more.
    p[3] = (uint8_t)p.size();   // the profile's size, in its header
    return block;
}

TEST_F(Composite, TypeLayersOfPhotoshopCcMixInTheTextGamma)
{
    // Black text at coverage 119 over white: 136 mixed plainly; 170 in
    // sRGB's text gamma (as Photoshop 2023 stored it); 168 in Adobe RGB's.
    const struct {
        const char *name;
        std::string reader;
        bool type_layer;
        const char *mode;
        bool adobe_rgb;
        uint32_t edge;
    } cases[] = {
        {"Photoshop 2023", "Adobe Photoshop 2023", true, "norm", false, 170},
        {"Photoshop CC 2018, Adobe RGB", "Adobe Photoshop CC 2018", true, "norm", true, 168},
        {"Photoshop CS6", "Adobe Photoshop CS6", true, "norm", false, 136},
        {"a pixel layer", "Adobe Photoshop 2023", false, "norm", false, 136},
        {"in another mode", "Adobe Photoshop 2023", true, "dark", false, 136},
        {"no version info", "", true, "norm", false, 136},
    };
    for (const auto &c : cases) {
        LayerSpec text = solid(rgb, layer_rect, {0, 0, 0}, 119);
        text.blend_key = c.mode;
        // The presence of this block is what makes the record a type layer; the pixel layer is the
        // same without it.
        if (c.type_layer)
            add_block(text, psdb::tagged_block(1, "TySh", Bytes(8, 0)));
        std::vector<psdb::ResourceBlock> resources;
        if (!c.reader.empty())
            resources.push_back(version_info(c.reader));
        if (c.adobe_rgb)
            resources.push_back(gamma_profile());
        Picture p = compose(document(rgb, {solid(rgb, whole, {255, 255, 255}), text}, resources));
        ASSERT_EQ(p.planes, 3) << c.name;
        for (int32_t k = 0; k < 3; k++) {
            // Compared without tolerance, since the two gammas differ by only 2 steps, 170 against
            // 168. Row 3, column 3 lies inside the text's rectangle, while row 0, column 0 lies
            // outside it and must stay white.
            EXPECT_EQ(p.at(k, 3, 3), c.edge) << c.name;
            EXPECT_EQ(p.at(k, 0, 0), 255u) << c.name;
        }
    }
}

}  // namespace
}  // namespace compose_test
