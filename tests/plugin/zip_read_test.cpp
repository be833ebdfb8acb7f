// Whole reads of 16- and 32-bit documents whose layers are in an Lr16/Lr32
// block, and of ZIP channel data, in every colour mode: the planes are the
// stored rows, transparency and layer masks are placed as in any layer, and
// a merged stream cut short warns once for the whole read.
#include <cstring>

#include "tests/plugin/module_host.h"

namespace plugin_test {
namespace {

using psdb::ChannelSpec;
using psdb::DocSpec;
using psdb::LayerSpec;

const int32_t rows = 6, cols = 9;

enum class Stored { raw, zip, zip_prediction };

Bytes channel_data(const std::vector<Bytes> &stored, uint32_t depth, Stored how)
{
    if (how == Stored::raw)
        return psdb::channel_raw(stored);
    return psdb::channel_zip(stored, depth, how == Stored::zip_prediction);
}

struct ModeCase {
    const char *what;
    uint32_t mode, colours, depth, version;
    const char *block;          // "" for layers in the layer info itself
    Stored how;
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.what; }

// Channel k of layer `layer` holds picture_rows seeded with 10 * layer + k.
LayerSpec zip_layer(const ModeCase &c, int layer, const std::vector<int32_t> &ids)
{
    LayerSpec spec;
    spec.top = layer;
    spec.left = 2 * layer;
    spec.bottom = layer + rows;
    spec.right = 2 * layer + cols;
    spec.name = "layer " + std::to_string(layer);
    int64_t rb = ((int64_t)cols * c.depth + 7) / 8;
    for (size_t k = 0; k < ids.size(); k++) {
        ChannelSpec channel;
        channel.id = ids[k];
        int32_t channel_rows = rows;
        int64_t channel_rb = rb;
        if (ids[k] == -2) {
            spec.mask.present = true;
            spec.mask.bottom = 2;
            spec.mask.right = 3;
            channel_rows = 2;
            channel_rb = ((int64_t)3 * c.depth + 7) / 8;
        }
        channel.data = channel_data(psdb::grainy_rows(channel_rows, channel_rb, (uint32_t)(10 * layer + (int)k)),
                                    c.depth, c.how);
        spec.channels.push_back(channel);
    }
    return spec;
}

// Ids in file order: transparency, the colour channels, a layer mask.
std::vector<int32_t> layer_ids(const ModeCase &c)
{
    std::vector<int32_t> ids = {-1};
    for (uint32_t k = 0; k < c.colours; k++)
        ids.push_back((int32_t)k);
    ids.push_back(-2);
    return ids;
}

DocSpec zip_document(const ModeCase &c)
{
    DocSpec spec;
    spec.version = c.version;
    spec.mode = c.mode;
    spec.depth = c.depth;
    spec.channels = c.colours;
    spec.rows = rows;
    spec.cols = cols;
    spec.layer_block_key = c.block;
    std::vector<int32_t> ids = layer_ids(c);
    spec.layers = {zip_layer(c, 0, ids), zip_layer(c, 1, ids)};
    int64_t rb = ((int64_t)cols * c.depth + 7) / 8;
    std::vector<std::vector<Bytes>> merged;
    for (uint32_t k = 0; k < c.colours; k++)
        merged.push_back(psdb::grainy_rows(rows, rb, 100 + k));
    spec.merged = c.how == Stored::raw ? psdb::merged_raw(merged)
                                       : psdb::merged_zip(merged, c.depth, c.how == Stored::zip_prediction);
    return spec;
}

class ZipRead : public ModuleTest, public testing::WithParamInterface<ModeCase> {
protected:
    Read read_choosing(Document &doc, int row)
    {
        return plugin_test::read_choosing(module, doc.host, &user, row);
    }
    User user;
};

const ModeCase mode_cases[] = {
    {"gray16_lr16", 1, 1, 16, 1, "Lr16", Stored::zip_prediction},
    {"rgb16_lr16", 3, 3, 16, 1, "Lr16", Stored::zip_prediction},
    {"rgb16_lr16_raw", 3, 3, 16, 1, "Lr16", Stored::raw},
    {"cmyk16_lr16", 4, 4, 16, 1, "Lr16", Stored::zip},
    {"lab16_lr16", 9, 3, 16, 1, "Lr16", Stored::zip_prediction},
    {"multichannel16_lr16", 7, 2, 16, 1, "Lr16", Stored::zip},
    {"gray32_lr32", 1, 1, 32, 1, "Lr32", Stored::zip_prediction},
    {"rgb32_psb_lr32", 3, 3, 32, 2, "Lr32", Stored::zip_prediction},
    {"cmyk32_psb_lr32", 4, 4, 32, 2, "Lr32", Stored::zip},
    {"rgb8_zip", 3, 3, 8, 1, "", Stored::zip},
    {"lab8_psb_zip_prediction", 9, 3, 8, 2, "", Stored::zip_prediction},
    {"rgb16_psb_layer_info", 3, 3, 16, 2, "", Stored::zip_prediction},
};

// The second layer: its planes are the stored rows of its channels, after a
// first layer whose ZIP data the read passes over.
TEST_P(ZipRead, LayerPlanesAreTheStoredRows)
{
    const ModeCase &c = GetParam();
    Document doc(psdb::build_document(zip_document(c)).bytes, "zip.psd");
    Read read = read_choosing(doc, 2);
    ASSERT_EQ(noErr, read.start) << read.err;
    EXPECT_EQ("", read.err);
    EXPECT_NE(std::string::npos, read.out.find("--------- read_start(): Layer[1] 'layer 1'\n"));
    const FormatRecord &record = doc.host.record;
    EXPECT_EQ((int16_t)c.depth, record.depth);
    EXPECT_EQ(rows, record.imageSize.v);
    EXPECT_EQ(cols, record.imageSize.h);
    // Transparency, then the colours: the mask is located but not delivered.
    EXPECT_EQ((int16_t)(c.colours + 1), record.planes);
    // Transparency's plane is the mode's colour channel count: 0 in multichannel.
    EXPECT_EQ(c.mode == 7 ? 0 : (int32_t)c.colours, record.transparencyPlane);
    int64_t rb = ((int64_t)cols * c.depth + 7) / 8;
    ASSERT_EQ((size_t)c.colours + 1, read.planes.size());
    for (uint32_t p = 0; p < c.colours; p++)
        EXPECT_EQ(psdb::joined(psdb::grainy_rows(rows, rb, 10 + p + 1)), read.planes[p]) << "plane " << p;
    // The last plane is transparency's; in multichannel, where channel 0
    // takes transparency's plane 0 after it, the plane no channel gives
    // falls back to index 0, transparency again.
    EXPECT_EQ(psdb::joined(psdb::grainy_rows(rows, rb, 10)), read.planes[c.colours]);
    EXPECT_EQ(0, module.warning_count());
}

TEST_P(ZipRead, MergedPlanesAreTheStoredRows)
{
    const ModeCase &c = GetParam();
    Document doc(psdb::build_document(zip_document(c)).bytes, "zip.psd");
    Read read = read_choosing(doc, 0);
    ASSERT_EQ(noErr, read.start) << read.err;
    EXPECT_EQ("", read.err);
    int64_t rb = ((int64_t)cols * c.depth + 7) / 8;
    ASSERT_EQ((size_t)c.colours, read.planes.size());
    for (uint32_t k = 0; k < c.colours; k++)
        EXPECT_EQ(psdb::joined(psdb::grainy_rows(rows, rb, 100 + k)), read.planes[k]) << "plane " << k;
}

// The chooser lists the block's layers as any layers.
TEST_P(ZipRead, ChooserListsTheLayers)
{
    const ModeCase &c = GetParam();
    Document doc(psdb::build_document(zip_document(c)).bytes, "zip.psd");
    user.action = Action::press_cancel;
    install_user(&user);
    Read read = read_document(module, doc.host);
    EXPECT_EQ(userCanceledErr, read.start);
    std::vector<std::string> rows = {"Merged image", "Layer 1: \"layer 0\" (9 x 6)",
                                     "Layer 2: \"layer 1\" (9 x 6)"};
    // Multichannel and 32-bit CMYK documents are not composed.
    bool composes = c.mode != 7 && !(c.depth == 32 && c.mode == 4);
    if (composes)
        rows.push_back("Composite of the layers");
    EXPECT_EQ(rows, user.rows);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZipRead, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<ModeCase> &info) {
                             return std::string(info.param.what);
                         });

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class ZipCutRead : public ModuleTest {};

// The merged stream cut by the end of the file inside channel 1: channel 0
// whole, channel 1 up to the cut, channel 2 zeros, and one warning.
TEST_F(ZipCutRead, MergedStreamCutWarnsOnceForTheRead)
{
    const uint32_t depth = 16;
    int64_t rb = (int64_t)cols * 2;
    std::vector<std::vector<Bytes>> channels = {psdb::grainy_rows(rows, rb, 1), psdb::grainy_rows(rows, rb, 2),
                                                psdb::grainy_rows(rows, rb, 3)};
    std::vector<Bytes> all_rows;
    for (const auto &channel : channels)
        all_rows.insert(all_rows.end(), channel.begin(), channel.end());
    std::vector<size_t> flushes;
    Bytes stream = psdb::zlib_stream(psdb::predict_rows(all_rows, depth), (size_t)rb, &flushes);
    DocSpec spec;
    spec.depth = depth;
    spec.rows = rows;
    spec.cols = cols;
    Bytes merged;
    psdb::put_u16(merged, 3);
    psdb::put_bytes(merged, stream);
    spec.merged = merged;
    psdb::Built built = psdb::build_document(spec);
    // Rows 0 .. 7 of the stream: channel 0's six and two of channel 1.
    psdb::cut(built.bytes, built.merged_pos + 2 + flushes[rows + 1]);
    Document doc(built.bytes, "cut.psd");
    User user;
    install_user(&user);
    Read read = read_document(module, doc.host);
    ASSERT_EQ(noErr, read.start) << read.err;
    ASSERT_EQ(3u, read.planes.size());
    EXPECT_EQ(psdb::joined(channels[0]), read.planes[0]);
    Bytes kept = psdb::joined(std::vector<Bytes>(channels[1].begin(), channels[1].begin() + 2));
    kept.resize((size_t)(rows * rb), 0);
    EXPECT_EQ(kept, read.planes[1]);
    EXPECT_EQ(Bytes((size_t)(rows * rb), 0), read.planes[2]);
    EXPECT_EQ("#   warning: ZIP data end at channel 1, row 2\n", read.err);
    EXPECT_EQ(1, module.warning_count());
}

// Each layer channel is its own stream: two cut channels, two warnings.
TEST_F(ZipCutRead, EachLayerStreamWarnsOnce)
{
    const ModeCase c = {"rgb8", 3, 3, 8, 1, "", Stored::zip};
    DocSpec spec = zip_document(c);
    spec.layers.resize(1);
    LayerSpec &layer = spec.layers[0];
    for (size_t k : {1, 3}) {
        // Half of the stream, as recorded: the next channel follows.
        Bytes &data = layer.channels[k].data;
        data.resize(2 + (data.size() - 2) / 2);
    }
    Document doc(psdb::build_document(spec).bytes, "cut.psd");
    User user;
    user.action = Action::choose_row;
    user.row = 1;
    install_user(&user);
    Read read = read_document(module, doc.host);
    ASSERT_EQ(noErr, read.start) << read.err;
    EXPECT_EQ(2u, count_of(read.err, "ZIP data end at channel "));
    EXPECT_NE(std::string::npos, read.err.find("ZIP data end at channel 1, row "));
    EXPECT_NE(std::string::npos, read.err.find("ZIP data end at channel 3, row "));
    EXPECT_EQ(std::string::npos, read.err.find("currentpos"));
    // The channel between them is whole.
    EXPECT_EQ(psdb::joined(psdb::grainy_rows(rows, cols, 2)), read.planes[1]);
}

}  // namespace
}  // namespace plugin_test
