// The composite read in bands, as a host with 32-bit coordinates and a small
// budget takes it, is the composite read whole: the compositor composes
// band by band whatever the host's bands are, and layers, masks, paths,
// fills and dissolve cross their edges.
#include <gtest/gtest.h>

#include "tests/compose/composite_fixture.h"

namespace compose_test {
namespace {

using plugin_test::Host;
using plugin_test::Module;

// Rows no band size divides evenly, so that every edge lands inside a band.
const int32_t tall_rows = 601, tall_cols = 64;

uint32_t grain(int32_t channel, int32_t y, int32_t x, uint32_t max)
{
    uint32_t h = (uint32_t)(channel + 7) * 2654435761u ^ (uint32_t)y * 40503u ^ (uint32_t)x * 9973u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return max == 255 ? h % 256 : h % 65536;
}

Paint grainy(uint32_t max, int32_t seed)
{
    return [=](int32_t channel, int32_t y, int32_t x) { return grain(channel + 10 * seed, y, x, max); };
}

// Everything that composes over a region of the canvas, each edge at a row
// of its own.
std::vector<LayerSpec> crossing_layers(const Canvas &canvas, bool opaque_background)
{
    const uint32_t max = canvas.max();
    const int version = (int)canvas.version;
    std::vector<LayerSpec> layers;
    Rect background = opaque_background ? Rect{0, 0, tall_rows, tall_cols} : Rect{0, 0, tall_rows, 60};
    layers.push_back(painted(canvas, background, grainy(max, 0), false));

    // A half transparent layer with a mask that reaches past it, and a
    // multiplying layer clipped to it.
    LayerSpec base = painted(canvas, {13, 7, 437, 58}, grainy(max, 1), true);
    add_mask(base, canvas, {20, -5, 301, 70}, 255, 0,
             [=](int32_t y, int32_t x) { return grain(-2, y, x, max); });
    layers.push_back(base);
    LayerSpec clipped = painted(canvas, {0, 0, tall_rows, tall_cols}, grainy(max, 2), false);
    clipped.clipping = 1;
    clipped.blend_key = "mul ";
    clipped.opacity = 200;
    layers.push_back(clipped);

    // A pass-through folder with a mask, holding a screening layer shaped
    // by a path with edges inside pixels, and a folder of its own.
    layers.push_back(folder_end(canvas));
    LayerSpec screen = painted(canvas, {30, 30, 545, 64}, grainy(max, 3), true);
    screen.blend_key = "scrn";
    add_block(screen, psdb::tagged_block(version, "vmsk",
                                         psdb::vector_mask_data(0, tall_rows, tall_cols,
                                                                {{31.7, 33.3, 60.2, 401.7},
                                                                 {40.5, 100.25, 50.5, 200.75, 2}})));
    layers.push_back(screen);
    layers.push_back(folder_end(canvas));
    LayerSpec inner = painted(canvas, {211, 3, 389, 61}, grainy(max, 4), false);
    inner.blending_ranges = psdb::blend_range({30, 90, 200, 240}, {0, 0, 255, 255});
    add_mask(inner, canvas, {250, 0, 350, 64}, 0, 0, [=](int32_t y, int32_t x) { return grain(-3, y, x, max); });
    layers.push_back(inner);
    layers.push_back(folder(canvas, "over", 230));
    LayerSpec outer = folder(canvas, "pass", 180);
    add_mask(outer, canvas, {40, 10, 500, 50}, 0, 0, [=](int32_t y, int32_t x) { return grain(-4, y, x, max); });
    layers.push_back(outer);

    // A gradient fill without pixels, and dissolve, whose pixels depend on
    // their place on the canvas.
    LayerSpec gradient = fill_layer(
        canvas, "GdFl",
        psdb::fill_block({psdb::d_unit("Angl", "#Ang", 30), psdb::d_enum("Type", "GrdT", "Lnr "),
                          psdb::d_object("Grad", "Grdn",
                                         {psdb::d_enum("GrdF", "GrdF", "CstS"), psdb::d_double("Intr", 0),
                                          psdb::d_list("Clrs", {psdb::d_object("", "Clrt",
                                                                               {psdb::d_gray("Clr ", 90),
                                                                                psdb::d_enum("Type", "Clry", "UsrS"),
                                                                                psdb::d_long("Lctn", 0),
                                                                                psdb::d_long("Mdpn", 50)}),
                                                                psdb::d_object("", "Clrt",
                                                                               {psdb::d_gray("Clr ", 5),
                                                                                psdb::d_enum("Type", "Clry", "UsrS"),
                                                                                psdb::d_long("Lctn", 4096),
                                                                                psdb::d_long("Mdpn", 50)})})})}));
    gradient.opacity = 100;
    layers.push_back(gradient);
    LayerSpec dissolve = painted(canvas, {377, 0, 590, 64}, grainy(max, 5), false);
    dissolve.blend_key = "diss";
    dissolve.opacity = 128;
    layers.push_back(dissolve);
    return layers;
}

struct PlanesRead {
    int16_t start = plugin_test::no_answer;
    std::vector<Bytes> planes;
    size_t deliveries = 0;
    std::string err;
};

// A read choosing the composite, with the budget and the host's kind of
// coordinates, keeping every delivery and joining the bands of each plane,
// which must come in row order.
PlanesRead read_composite(const Module &module, const Bytes &bytes, int32_t budget, bool coordinates32)
{
    plugin_test::User user;
    user.action = plugin_test::Action::choose_row;
    user.row = -1;
    plugin_test::install_user(&user);
    plugin_test::Document doc(bytes, "bands.psd");
    FormatRecord &record = doc.host.record;
    record.HostSupports32BitCoordinates = coordinates32 ? 1 : 0;
    record.maxData = budget;
    PlanesRead read;
    int32_t next_row = 0;
    psdb::Captured captured = psdb::capture([&] {
        plugin_test::call(module, formatSelectorReadPrepare, &record);
        read.start = plugin_test::call(module, formatSelectorReadStart, &record);
        for (int n = 0; read.start == noErr && record.data && n < 100000; n++) {
            int32_t top = coordinates32 ? record.theRect32.top : record.theRect.top;
            int32_t bottom = coordinates32 ? record.theRect32.bottom : record.theRect.bottom;
            if (top == 0)
                read.planes.emplace_back();
            else if (top != next_row)
                break;      // out of order: the plane stays short and the test fails
            next_row = bottom;
            const uint8_t *data = (const uint8_t *)record.data;
            read.planes.back().insert(read.planes.back().end(), data,
                                      data + (size_t)(bottom - top) * (size_t)record.rowBytes);
            read.deliveries++;
            plugin_test::call(module, formatSelectorReadContinue, &record);
        }
        plugin_test::call(module, formatSelectorReadFinish, &record);
    });
    read.err = captured.err;
    EXPECT_EQ(user.rows.empty() ? "" : user.rows.back(), composite_row_text);
    return read;
}

class CompositeBands : public plugin_test::ModuleTest {};

TEST_F(CompositeBands, BandsGiveTheWholeComposite)
{
    const struct {
        const char *what;
        uint32_t mode, depth, version;
        bool opaque_background;
    } documents[] = {
        {"RGB 8, transparent", 3, 8, 1, false},
        {"RGB 8, on a background", 3, 8, 1, true},
        {"gray 16 PSB, transparent", 1, 16, 2, false},
        {"CMYK 8, on a background", 4, 8, 1, true},
    };
    const struct {
        const char *what;
        int32_t budget;
        bool coordinates32;
    } hosts[] = {
        {"bands of a few rows, composed a row at a time", 6000, true},
        {"whole planes composed in bands of a few rows", 200000, true},
        {"a host of 16-bit coordinates, composed in bands", 20000, false},
    };
    for (const auto &d : documents) {
        SCOPED_TRACE(d.what);
        Canvas canvas;
        canvas.mode = d.mode;
        canvas.depth = d.depth;
        canvas.version = d.version;
        canvas.rows = tall_rows;
        canvas.cols = tall_cols;
        Bytes bytes = document(canvas, crossing_layers(canvas, d.opaque_background));
        PlanesRead whole = read_composite(module, bytes, 1 << 26, true);
        ASSERT_EQ(whole.start, noErr) << whole.err;
        EXPECT_EQ(whole.err, "");
        size_t planes = canvas.channels() + (d.opaque_background ? 0 : 1);
        ASSERT_EQ(whole.planes.size(), planes);
        EXPECT_EQ(whole.deliveries, planes);
        for (const auto &h : hosts) {
            SCOPED_TRACE(h.what);
            PlanesRead read = read_composite(module, bytes, h.budget, h.coordinates32);
            ASSERT_EQ(read.start, noErr) << read.err;
            ASSERT_EQ(read.planes.size(), planes);
            for (size_t p = 0; p < planes; p++)
                EXPECT_TRUE(read.planes[p] == whole.planes[p]) << "plane " << p;
            if (h.budget < 10000) {
                EXPECT_GT(read.deliveries, 4 * planes);
            }
        }
    }
}

}  // namespace
}  // namespace compose_test
