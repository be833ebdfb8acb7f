// The chooser's row for the composite of the layers in the 32-bit module,
// through the real dialog: it comes last where the layers compose, it is the
// preset row where Version Info says the merged image is not real, and
// confirming it delivers the composite, in bands where the picture needs
// 32-bit coordinates. Reads answer the real dialog, which needs a display:
// without one they skip (run-wine-tests.sh runs them a second time with one).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "document_read.h"
#include "expected_record.h"
#include "module_under_test.h"
#include "platform/host_interface.h"
#include "tests/support/psd_builder.h"

namespace {

using psdb::Bytes;

// What a read start reports for each picture.
const char merged_heading[] = "--------- read_start(): Merged data\n";
const char composite_heading[] = "--------- read_start(): Composite of the layers\n";

// Every row of a channel the same value; PSB's counts take 4 bytes.
Bytes flat_channel(uint32_t version, int32_t rows, int32_t cols, uint8_t value)
{
    return psdb::channel_rle((int)version, std::vector<Bytes>((size_t)rows, Bytes((size_t)cols, value)));
}

// An opaque RGB layer of one colour over its rectangle.
psdb::LayerSpec flat_layer(uint32_t version, const std::string &name, int32_t top, int32_t left,
                           int32_t bottom, int32_t right, const uint8_t colour[3])
{
    psdb::LayerSpec l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    l.name = name;
    int32_t rows = bottom - top, cols = right - left;
    psdb::ChannelSpec c;
    c.id = -1;
    c.data = flat_channel(version, rows, cols, 255);
    l.channels.push_back(c);
    for (int32_t k = 0; k < 3; k++) {
        c.id = k;
        c.data = flat_channel(version, rows, cols, colour[k]);
        l.channels.push_back(c);
    }
    return l;
}

const uint8_t background[3] = {10, 20, 30};
const uint8_t top_colour[3] = {200, 100, 50};
const uint8_t merged_colour[3] = {77, 88, 99};

// Version Info (1057): a version, the "has real merged data" byte, the
// writer's and reader's names, the file version.
psdb::ResourceBlock version_info(bool real)
{
    psdb::ResourceBlock block;
    block.id = 1057;
    psdb::put_u32(block.data, 1);
    psdb::put_u8(block.data, real ? 1 : 0);
    for (const char *name : {"Adobe Photoshop", "Adobe Photoshop CS6"}) {
        psdb::put_u32(block.data, (uint32_t)strlen(name));
        for (const char *c = name; *c; c++)
            psdb::put_u16(block.data, (uint8_t)*c);
    }
    psdb::put_u32(block.data, 1);
    return block;
}

// A background and a smaller layer over it, with a merged image of another
// colour, so that each picture can be told from the other.
struct TwoLayers {
    int32_t rows, cols;
    int32_t top, left, bottom, right;   // the upper layer
};

Bytes two_layer_document(const TwoLayers &d, int version_info_real)
{
    psdb::DocSpec doc;
    doc.version = d.rows > 30000 ? 2 : 1;
    doc.rows = (uint32_t)d.rows;
    doc.cols = (uint32_t)d.cols;
    if (version_info_real >= 0)
        doc.resources = {version_info(version_info_real == 1)};
    doc.layers = {flat_layer(doc.version, "Background", 0, 0, d.rows, d.cols, background),
                  flat_layer(doc.version, "Top", d.top, d.left, d.bottom, d.right, top_colour)};
    std::vector<std::vector<Bytes>> merged;
    for (uint8_t v : merged_colour)
        merged.push_back(std::vector<Bytes>((size_t)d.rows, Bytes((size_t)d.cols, v)));
    doc.merged = psdb::merged_rle((int)doc.version, merged);
    return psdb::build_document(doc).bytes;
}

// The planes the composite must be: the upper layer's colour over its
// rectangle, the background's elsewhere, all opaque.
std::vector<Bytes> composite_planes(const TwoLayers &d)
{
    std::vector<Bytes> planes;
    for (int32_t k = 0; k < 3; k++) {
        Bytes plane((size_t)d.rows * d.cols, background[k]);
        for (int32_t y = d.top; y < d.bottom; y++)
            for (int32_t x = d.left; x < d.right; x++)
                plane[(size_t)y * d.cols + x] = top_colour[k];
        planes.push_back(plane);
    }
    return planes;
}

std::vector<Bytes> merged_planes(const TwoLayers &d)
{
    std::vector<Bytes> planes;
    for (uint8_t v : merged_colour)
        planes.push_back(Bytes((size_t)d.rows * d.cols, v));
    return planes;
}

const std::vector<std::string> small_rows = {"Merged image", "Layer 1: \"Background\" (6 x 5)",
                                             "Layer 2: \"Top\" (3 x 2)", composite_row_text};

// The preset row is the merged image unless Version Info says it isn't real;
// Enter (the preset kept) then reads what the preset row stands for, and
// the composite's row read by choice gives the composite however Version
// Info reads.
TEST(CompositeRow, PresetFollowsVersionInfoAndEachRowReadsItsPicture)
{
    NEEDS_CHOOSER();
    const TwoLayers small = {5, 6, 1, 2, 3, 5};
    struct Case {
        const char *what;
        int version_info_real;  // 1, 0, or -1 for no Version Info
        int row;
        int preset;
        bool composite;
    } cases[] = {
        {"real merged image, preset kept", 1, keep_the_preset, 0, false},
        {"no Version Info, preset kept", -1, keep_the_preset, 0, false},
        {"merged image not real, preset kept", 0, keep_the_preset, 3, true},
        {"real merged image, composite chosen", 1, 3, 0, true},
        {"merged image not real, merged image chosen", 0, 0, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadedModule module;
        ASSERT_TRUE(module.entry) << module.error;
        Read read = read_document(module.entry, two_layer_document(small, c.version_info_real), c.row);
        ASSERT_EQ(read.start_result, noErr) << read.err;
        EXPECT_EQ(read.fault, "");
        EXPECT_EQ(read.rows, small_rows);
        EXPECT_EQ(read.preset, c.preset);
        std::string heading = c.composite ? composite_heading : merged_heading;
        EXPECT_NE(read.out.find(heading), std::string::npos) << read.out;
        EXPECT_EQ(read.planes_delivered, c.composite ? composite_planes(small) : merged_planes(small));
        if (c.composite) {
            EXPECT_EQ(read.planes, 3) << "opaque everywhere: no transparency plane";
        }
    }
}

// 40000 rows need 32-bit coordinates, and a plane of 12 MB passes the
// host's 10 MB budget: the composite comes plane by plane in bands of whole
// rows, which put together are the composite. Composed band by band, the
// picture's transparency can't be known before its colour planes go out,
// so a transparency plane follows them, opaque here.
TEST(CompositeRow, PictureBeyond16BitsIsComposedInBands)
{
    NEEDS_CHOOSER();
    const TwoLayers tall = {40000, 300, 100, 10, 39900, 290};
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    Read read = read_document(module.entry, two_layer_document(tall, 0), keep_the_preset, true);
    ASSERT_EQ(read.start_result, noErr) << read.err;
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.preset, 3);
    EXPECT_NE(read.out.find(composite_heading), std::string::npos) << read.out;
    EXPECT_GT(read.bands, 3) << "one band a plane";
    std::vector<Bytes> expected = composite_planes(tall);
    expected.push_back(Bytes(expected[0].size(), 255));
    EXPECT_EQ(read.transparency_plane, 3);
    ASSERT_EQ(read.planes_delivered.size(), expected.size());
    for (size_t k = 0; k < expected.size(); k++)
        EXPECT_TRUE(read.planes_delivered[k] == expected[k]) << "plane " << k;
}

// Corpus documents: one whose merged image is real, one whose merged image
// Version Info says is not. The composite row comes last in both.
TEST(CompositeRow, CorpusDocumentsPresetTheirPicture)
{
    NEEDS_CHOOSER();
    struct Case {
        const char *document;
        bool preset_is_composite;
    } cases[] = {
        {"compose/mask-groups/clipping_masks.psd", false},
        {"compose/blank-merged/shape-layer.psd", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        std::string bytes;
        ASSERT_TRUE(read_whole_file(test_paths.corpus + "/" + c.document, &bytes));
        LoadedModule module;
        ASSERT_TRUE(module.entry) << module.error;
        Read read = read_document(module.entry, Bytes(bytes.begin(), bytes.end()), keep_the_preset);
        ASSERT_EQ(read.start_result, noErr) << read.err;
        ASSERT_GE(read.rows.size(), 2u);
        EXPECT_EQ(read.rows.back(), composite_row_text);
        EXPECT_EQ(read.preset, c.preset_is_composite ? (int)read.rows.size() - 1 : 0);
        std::string heading = c.preset_is_composite ? composite_heading : merged_heading;
        EXPECT_NE(read.out.find(heading), std::string::npos) << read.out;
        EXPECT_FALSE(read.planes_delivered.empty());
    }
}

}  // namespace
