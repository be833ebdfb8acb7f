// Composites of damaged documents: builder documents that use everything the
// compositor reads, and a few corpus documents, cut short or with bytes
// overwritten at many places of their layer and mask section, composed
// under the sanitizers. Each read
// must end as a read does, with whole planes or none: the sanitizers catch
// any read outside a buffer or of memory never written.
#include <gtest/gtest.h>

#include "tests/compose/composite_fixture.h"

namespace compose_test {
namespace {

// Packs masks, clipping, nested folders, fills, a vector mask path and two channel codings into
// one document. Layers run bottom first, so a folder_end comes before a folder's contents and its
// folder record after them. The rectangles are fixed numbers chosen for a canvas of about 20 by
// 21, the size both callers set.
Bytes ramp_paint_document(const Canvas &canvas)
{
    const uint32_t max = canvas.max();
    const int version = (int)canvas.version;
    // The offset of 3 keeps the value positive for the transparency channel, -1. Multiplying by
    // max / 255 stretches the ramp to the depth: channel 0 at row 1, column 2 gives 123 + 13 + 14
    // = 150, stored as 150 at 8 bits and as 150 * 257 = 38550 at 16.
    auto paint = [=](int32_t channel, int32_t y, int32_t x) {
        return (uint32_t)((channel + 3) * 41 + y * 13 + x * 7) * (max / 255) % (max + 1);
    };
    std::vector<LayerSpec> layers;
    layers.push_back(painted(canvas, {0, 0, canvas.rows, canvas.cols}, paint, false));

    LayerSpec masked = painted(canvas, {2, 1, 15, 17}, paint, true);
    // The mask starts two columns left of the canvas, so x can be negative. The cast wraps and the
    // modulus, a power of two, brings the value back into range: row 4, column -2 gives -72, which
    // becomes 184 at 8 bits.
    add_mask(masked, canvas, {4, -2, 20, 12}, 255, 0x04, [=](int32_t y, int32_t x) { return (uint32_t)(y * x * 9) % (max + 1); });
    masked.blending_ranges = psdb::blend_range({10, 40, 200, 250}, {0, 20, 230, 255});
    add_block(masked, psdb::byte_block(version, "iOpa", 170));
    layers.push_back(masked);
    LayerSpec clipped = painted(canvas, {0, 0, canvas.rows, canvas.cols}, paint, false);
    clipped.clipping = 1;
    clipped.blend_key = "lddg";
    add_block(clipped, psdb::byte_block(version, "clbl", 0));
    add_block(clipped, psdb::channel_restrictions(version, {1}));
    layers.push_back(clipped);

    // Opens the outer folder. The second folder_end nests another within it, which the "hLit"
    // record closes around the shaped layer; the "pass" record then closes the outer one around
    // two_masks and that inner folder.
    layers.push_back(folder_end(canvas));
    // The vector mask as rendered, and the user's own mask.
    LayerSpec two_masks = painted(canvas, {5, 5, 18, 20}, paint, true);
    add_mask(two_masks, canvas, {6, 4, 16, 14}, 0, 0x08 | 0x10, [=](int32_t y, int32_t) { return y * 20 % (max + 1); });
    two_masks.mask.extras = psdb::mask_densities(200, 150);
    // The densities go in first and the real mask's fields after them. The rectangle given here
    // must be the one channel -3 is written over below, since the channel's rows carry no bounds
    // of their own.
    psdb::put_bytes(two_masks.mask.extras, psdb::real_user_mask(0, 255, 3, 3, 12, 19));
    two_masks.channels.push_back(channel_over(canvas, -3, {3, 3, 12, 19}, [=](int32_t, int32_t x) { return x * 30 % (max + 1); }));
    layers.push_back(two_masks);
    layers.push_back(folder_end(canvas));
    LayerSpec shaped = painted(canvas, {0, 0, canvas.rows, canvas.cols}, paint, false);
    shaped.blend_key = "diss";
    shaped.opacity = 140;
    // Flag 1 inverts the mask and the second path, with operation 2, is subtracted from the first.
    // The first path's fractional edges leave pixels on its border only partly covered.
    add_block(shaped, psdb::tagged_block(version, "vmsk",
                                         psdb::vector_mask_data(1, canvas.rows, canvas.cols,
                                                                {{1.5, 2.5, 14.25, 11.75}, {4, 4, 8, 8, 2}})));
    layers.push_back(shaped);
    layers.push_back(folder(canvas, "hLit", 200));
    LayerSpec outer = folder(canvas, "pass", 150);
    add_mask(outer, canvas, {0, 3, 12, 18}, 0, 0, [=](int32_t y, int32_t x) { return (y + x) * 11 % (max + 1); });
    layers.push_back(outer);

    LayerSpec colour = fill_layer(canvas, "SoCo", psdb::fill_block({psdb::d_rgb("Clr ", 12, 200, 99)}));
    add_mask(colour, canvas, {10, 0, 20, 10}, 0, 0, [=](int32_t, int32_t) { return max; });
    colour.opacity = 90;
    layers.push_back(colour);
    LayerSpec gradient = fill_layer(
        canvas, "GdFl",
        psdb::fill_block({psdb::d_unit("Angl", "#Ang", 45), psdb::d_enum("Type", "GrdT", "Rdl "),
                          psdb::d_object("Grad", "Grdn",
                                         {psdb::d_enum("GrdF", "GrdF", "CstS"), psdb::d_double("Intr", 4096),
                                          psdb::d_list("Clrs", {psdb::d_object("", "Clrt",
                                                                               {psdb::d_rgb("Clr ", 255, 0, 0),
                                                                                psdb::d_enum("Type", "Clry", "UsrS"),
                                                                                psdb::d_long("Lctn", 0),
                                                                                psdb::d_long("Mdpn", 50)}),
                                                                psdb::d_object("", "Clrt",
                                                                               {psdb::d_rgb("Clr ", 0, 0, 255),
                                                                                psdb::d_enum("Type", "Clry", "UsrS"),
                                                                                psdb::d_long("Lctn", 4096),
                                                                                psdb::d_long("Mdpn", 50)})})})}));
    gradient.blend_key = "colr";
    gradient.opacity = 120;
    add_block(gradient, psdb::tagged_block(version, "vsms",
                                           psdb::vector_mask_data(0, canvas.rows, canvas.cols, {{3, 3, 17, 17}}, true)));
    layers.push_back(gradient);
    // Channel data in ZIP with prediction, as 16-bit writers store it.
    const Rect zip_rect = {7, 2, 19, 16};
    LayerSpec zipped = painted(canvas, zip_rect, paint, true);
    // painted has already stored these channels as RLE. Only the data is replaced, so the ids and
    // the layer's bounds stay, and zip_rect has to be the rectangle painted was given.
    for (ChannelSpec &channel : zipped.channels) {
        int32_t id = channel.id;
        channel.data = psdb::channel_zip(
            rows_over(canvas, zip_rect, [&](int32_t y, int32_t x) { return paint(id, y, x); }),
            canvas.depth, true);
    }
    zipped.blend_key = "sLit";
    layers.push_back(zipped);
    return document(canvas, layers);
}

Bytes rgb8_document()
{
    Canvas canvas;
    canvas.rows = 20;
    canvas.cols = 21;
    return ramp_paint_document(canvas);
}

// Version 2 makes the section's length field 8 bytes wide, which layer_section allows for, and 16
// bits sends the layers into an Lr16 block.
Bytes cmyk16_psb_document()
{
    Canvas canvas;
    canvas.mode = 4;
    canvas.depth = 16;
    canvas.version = 2;
    canvas.rows = 20;
    canvas.cols = 21;
    return ramp_paint_document(canvas);
}

// An empty result makes the test skip rather than fail.
Bytes corpus_document(const std::string &name)
{
    std::string text = psdb::read_file(std::string(LAMINOR_CORPUS) + "/compose/" + name);
    return Bytes(text.begin(), text.end());
}

enum class Damage { cut, flipped_byte, zeroed_run, ones_run };

// The damaged copy at one place of the file.
Bytes damaged(const Bytes &whole, Damage kind, size_t at)
{
    Bytes bytes = whole;
    switch (kind) {
    case Damage::cut:
        psdb::cut(bytes, at);
        break;
    case Damage::flipped_byte:
        // The mask has bits set, so the byte is sure to change: 0x00 becomes 0xA5 and 0xFF becomes
        // 0x5A.
        bytes[at] ^= 0xA5;
        break;
    case Damage::zeroed_run:
        for (size_t k = at; k < at + 16 && k < bytes.size(); k++)
            bytes[k] = 0;
        break;
    case Damage::ones_run:
        // Counts and lengths that claim everything.
        for (size_t k = at; k < at + 4 && k < bytes.size(); k++)
            bytes[k] = 0xFF;
        break;
    }
    return bytes;
}

// `places` is how many evenly spaced offsets are damaged, each with a read of its own. `name` ends
// up in the test's name, so it must be unique in its suite and hold only letters, digits and
// underscores.
struct DamageCase {
    const char *name;
    std::function<Bytes()> make;
    Damage kind;
    size_t places;
};

// Stops at the end of the data, so a field that is cut off yields a value from the bytes it has:
// 01 02 read with a width of 4 gives 0x0102.
uint64_t big_endian(const Bytes &bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t k = 0; k < width && at + k < bytes.size(); k++)
        value = value << 8 | bytes[at + k];
    return value;
}

// Where the layer and mask section lies, [first, second): its length field
// and what it counts, which is all the compositor reads.
std::pair<size_t, size_t> layer_section(const Bytes &bytes)
{
    // The version sits at offset 4 and the header takes 26 bytes. With empty colour mode data and
    // empty resources, the two 4-byte length fields put the section at 26 + 4 + 4 = 34. An end
    // past the file is clamped to the file's size.
    size_t width = big_endian(bytes, 4, 2) == 2 ? 8 : 4;
    size_t at = 26;
    at += 4 + (size_t)big_endian(bytes, at, 4);     // the colour mode data
    at += 4 + (size_t)big_endian(bytes, at, 4);     // the image resources
    uint64_t length = big_endian(bytes, at, width);
    size_t end = at + width + (size_t)length;
    return {at, end < bytes.size() ? end : bytes.size()};
}

class DamagedComposite : public plugin_test::ModuleTest,
                         public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedComposite, ComposesWithinItsBuffers)
{
    const DamageCase &c = GetParam();
    Bytes whole = c.make();
    if (whole.empty())
        GTEST_SKIP() << "the corpus is not there";
    std::pair<size_t, size_t> section = layer_section(whole);
    ASSERT_LT(section.first, section.second);
    size_t span = section.second - section.first;
    // `reads` also counts reads that were offered no composite, so those weigh against the final
    // check. With 800 places and no early stop, at least 401 must compose.
    int composed = 0, reads = 0;
    for (size_t i = 0; i < c.places; i++) {
        // Multiplying before dividing spreads the places over the whole section: a span of 8000
        // with 800 places is hit every 10 bytes. As i stays below c.places, `at` stays below
        // section.second, which damaged() relies on.
        size_t at = section.first + span * i / c.places;
        SCOPED_TRACE("at " + std::to_string(at));
        // User and Document are new for each place, so the chooser's rows and the host's record
        // hold nothing from the read before.
        plugin_test::User user;
        plugin_test::Document doc(damaged(whole, c.kind, at), "damaged.psd");
        plugin_test::Read read = plugin_test::read_choosing(module, doc.host, &user, -1);
        reads++;
        if (user.rows.empty() || user.rows.back() != composite_row_text)
            continue;       // no composite on offer: the read was of something else
        // The finish has to succeed even when the start was refused, which is why this comes
        // before the start is looked at.
        EXPECT_EQ(read.finish, noErr);
        // A refused read must have delivered no plane at all; a partial picture counts as a
        // failure.
        if (read.start != noErr) {
            EXPECT_TRUE(read.planes.empty());
            continue;
        }
        composed++;
        EXPECT_EQ(read.planes.size(), (size_t)doc.host.record.planes);
        for (const Bytes &plane : read.planes)
            EXPECT_EQ(plane.size(), (size_t)doc.host.record.imageSize.v * (size_t)doc.host.record.rowBytes);
        if (HasFailure())
            break;      // one place is enough to look at
    }
    // Most damage leaves the layers' records, so most reads compose.
    EXPECT_GT(composed, reads / 2) << composed << " of " << reads << " composed";
}

// Gives each case its own name in the test listing in place of an index.
std::string case_name(const testing::TestParamInfo<DamageCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Builder, DamagedComposite,
    testing::Values(DamageCase{"rgb8_cut", rgb8_document, Damage::cut, 800},
                    DamageCase{"rgb8_byte_flipped", rgb8_document, Damage::flipped_byte, 600},
                    DamageCase{"rgb8_zeroed_runs", rgb8_document, Damage::zeroed_run, 400},
                    DamageCase{"rgb8_runs_of_ones", rgb8_document, Damage::ones_run, 400},
                    DamageCase{"cmyk16_psb_cut", cmyk16_psb_document, Damage::cut, 800},
                    DamageCase{"cmyk16_psb_byte_flipped", cmyk16_psb_document, Damage::flipped_byte, 600},
                    DamageCase{"cmyk16_psb_runs_of_ones", cmyk16_psb_document, Damage::ones_run, 400}),
    case_name);

Bytes clipping_masks() { return corpus_document("mask-groups/clipping_masks.psd"); }
Bytes vector_and_mask() { return corpus_document("fill-vector/vector-and-mask-expected.psd"); }
Bytes groups_16bit() { return corpus_document("mask-groups/Groups_16bit.psb"); }

INSTANTIATE_TEST_SUITE_P(
    Corpus, DamagedComposite,
    testing::Values(DamageCase{"clipping_masks_cut", clipping_masks, Damage::cut, 200},
                    DamageCase{"clipping_masks_flipped", clipping_masks, Damage::flipped_byte, 200},
                    DamageCase{"vector_and_mask_cut", vector_and_mask, Damage::cut, 200},
                    DamageCase{"vector_and_mask_ones", vector_and_mask, Damage::ones_run, 200},
                    DamageCase{"groups_16bit_cut", groups_16bit, Damage::cut, 200},
                    DamageCase{"groups_16bit_zeroed", groups_16bit, Damage::zeroed_run, 200}),
    case_name);

}  // namespace
}  // namespace compose_test
