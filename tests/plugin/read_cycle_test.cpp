// The read cycle as a host drives it: how the chosen picture is described in
// the record, which channel each plane comes from, and the pictures and
// layers that are refused.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/plugin/module_host.h"

namespace plugin_test {
namespace {

using psdb::ChannelSpec;
using psdb::DocSpec;
using psdb::LayerSpec;

const int32_t layer_rows = 2, layer_cols = 3;

// What channel k of a test layer holds: bytes counting up from 0x10 (k + 1).
Bytes channel_plane(int k)
{
    return psdb::ramp((size_t)(layer_rows * layer_cols), (uint8_t)(0x10 * (k + 1)));
}

Bytes mask_plane(int32_t rows, int32_t cols)
{
    return psdb::ramp((size_t)(rows * cols), 0xF0);
}

// A 2 x 3 layer with the given channel ids in file order. A layer mask
// (id -2) covers mask_rows x mask_cols pixels.
LayerSpec test_layer(const std::vector<int32_t> &ids, const std::string &name, bool rle = false,
                     int32_t mask_rows = 1, int32_t mask_cols = 2)
{
    LayerSpec layer;
    layer.bottom = layer_rows;
    layer.right = layer_cols;
    layer.name = name;
    for (size_t k = 0; k < ids.size(); k++) {
        Bytes plane = ids[k] == -2 ? mask_plane(mask_rows, mask_cols) : channel_plane((int)k);
        size_t cols = (size_t)(ids[k] == -2 ? mask_cols : layer_cols);
        std::vector<Bytes> rows;
        for (size_t at = 0; at < plane.size(); at += cols)
            rows.push_back(Bytes(plane.begin() + (long)at, plane.begin() + (long)(at + cols)));
        ChannelSpec channel;
        channel.id = ids[k];
        channel.data = rle ? psdb::channel_rle(1, rows) : psdb::channel_raw(rows);
        layer.channels.push_back(channel);
        if (ids[k] == -2) {
            layer.mask.present = true;
            layer.mask.bottom = mask_rows;
            layer.mask.right = mask_cols;
        }
    }
    return layer;
}

DocSpec layered_document(uint32_t mode, uint32_t channels, const std::vector<LayerSpec> &layers)
{
    DocSpec spec;
    spec.mode = mode;
    spec.channels = channels;
    spec.layers = layers;
    return spec;
}

std::string getchannel_line(int plane, int channel)
{
    return "getchannel(): [" + std::to_string(plane) + "] map -> " + std::to_string(channel) + "\n";
}

class ReadCycle : public ModuleTest {
protected:
    // Reads the document with the user choosing `row` (0: the merged image).
    Read read_choosing(Document &doc, int row)
    {
        return plugin_test::read_choosing(module, doc.host, &user, row);
    }
    User user;
};

TEST_F(ReadCycle, LayerPlanesComeFromTheirChannels)
{
    const struct {
        const char *what;
        uint32_t mode, channels;
        std::vector<int32_t> ids;
        bool rle;
        int16_t planes;
        std::vector<int> map;       // plane -> channel index
        int32_t transparency;
        int32_t mask_rows = 1, mask_cols = 2;
    } cases[] = {
        {"RGB with transparency first", 3, 3, {-1, 0, 1, 2}, false, 4, {1, 2, 3, 0}, 3},
        {"and a layer mask after", 3, 3, {-1, 0, 1, 2, -2}, true, 4, {1, 2, 3, 0}, 3},
        {"a layer mask larger than the layer", 3, 3, {-1, 0, 1, 2, -2}, false, 4, {1, 2, 3, 0}, 3, 5, 4},
        {"a layer mask first", 3, 3, {-2, -1, 0, 1, 2}, false, 4, {2, 3, 4, 1}, 3},
        {"gray with transparency", 1, 1, {-1, 0}, false, 2, {1, 0}, 1},
        {"CMYK with transparency last", 4, 4, {0, 1, 2, 3, -1}, true, 5, {0, 1, 2, 3, 4}, 4},
        {"RGB without transparency", 3, 3, {2, 1, 0}, false, 3, {2, 1, 0}, host_transparency},
        // Two channels for one plane: the later supplies it; plane 3 has none.
        {"an id twice", 3, 3, {0, 1, 2, 1}, false, 4, {0, 3, 2, 0}, host_transparency},
        // Ids no plane can hold get none, but count; their plane falls back to index 0.
        {"id 64", 3, 3, {0, 1, 2, 64}, false, 4, {0, 1, 2, 0}, host_transparency},
        {"id 70", 3, 3, {0, 1, 2, 70}, false, 4, {0, 1, 2, 0}, host_transparency},
        {"id -3", 3, 3, {0, 1, 2, -3}, false, 4, {0, 1, 2, 0}, host_transparency},
        // A mode past the table: transparency gets no plane and no index.
        {"mode 20", 20, 1, {-1, 0}, false, 2, {1, 0}, host_transparency},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Document doc(psdb::build_document(layered_document(c.mode, c.channels,
                                                           {test_layer(c.ids, "lay", c.rle, c.mask_rows, c.mask_cols)}))
                         .bytes,
                     "layer.psd");
        Read read = read_choosing(doc, 1);
        const FormatRecord &record = doc.host.record;
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_NE(read.out.find("--------- read_start(): Layer[0] 'lay'\n"), std::string::npos);
        EXPECT_EQ(record.imageMode, (int16_t)c.mode);
        EXPECT_EQ(record.depth, 8);
        EXPECT_EQ(record.imageSize.v, layer_rows);
        EXPECT_EQ(record.imageSize.h, layer_cols);
        EXPECT_EQ(record.rowBytes, layer_cols);
        EXPECT_EQ(record.colBytes, 1);
        EXPECT_EQ(record.imageHRes, 0x00480000);
        EXPECT_EQ(record.imageVRes, 0x00480000);
        EXPECT_EQ(record.theRect.top, 0);
        EXPECT_EQ(record.theRect.left, 0);
        EXPECT_EQ(record.theRect.bottom, layer_rows);
        EXPECT_EQ(record.theRect.right, layer_cols);
        EXPECT_EQ(record.planes, c.planes);
        EXPECT_EQ(record.transparencyPlane, c.transparency);
        std::vector<std::string> expected_lines;
        ASSERT_EQ(read.planes.size(), c.map.size());
        for (size_t p = 0; p < c.map.size(); p++) {
            EXPECT_EQ(read.planes[p], channel_plane(c.map[p])) << "plane " << p;
            expected_lines.push_back(getchannel_line((int)p, c.map[p]));
        }
        EXPECT_EQ(lines_starting(read.out, "getchannel"), expected_lines);
        // After the last plane the host may ask once more: still nothing.
        EXPECT_EQ(read.extra_continue, noErr);
        EXPECT_TRUE(read.data_null_after);
        EXPECT_EQ(read.finish, noErr);
    }
}

// Every read maps its planes afresh: a plane this layer does not set comes
// from channel index 0, whatever the read before it mapped there.
TEST_F(ReadCycle, PlaneMapStartsAfreshForEachRead)
{
    Document first(psdb::build_document(layered_document(3, 3, {test_layer({0, 1, 2, 3}, "a")})).bytes,
                   "a.psd");
    Read before = read_choosing(first, 1);
    ASSERT_EQ(before.planes.size(), 4u);
    EXPECT_EQ(before.planes[3], channel_plane(3));
    Document second(psdb::build_document(layered_document(3, 3, {test_layer({0, 1, 2, 70}, "b")})).bytes,
                    "b.psd");
    Read after = read_choosing(second, 1);
    ASSERT_EQ(after.planes.size(), 4u);
    EXPECT_EQ(after.planes[3], channel_plane(0));
    EXPECT_EQ(lines_starting(after.out, "getchannel(): [3]"),
              std::vector<std::string>{getchannel_line(3, 0)});
}

// A plane no channel supplies comes from channel index 0; when that is a
// layer mask with fewer rows than the layer, the rows it lacks are zeros.
TEST_F(ReadCycle, UnmappedPlaneFallsBackToAMaskChannel)
{
    Document doc(psdb::build_document(layered_document(3, 3, {test_layer({-2, 0, 1, 2, 70}, "m")})).bytes,
                 "mask.psd");
    Read read = read_choosing(doc, 1);
    ASSERT_EQ(read.start, noErr) << read.err;
    EXPECT_EQ(doc.host.record.planes, 4);
    ASSERT_EQ(read.planes.size(), 4u);
    for (int p = 0; p < 3; p++)
        EXPECT_EQ(read.planes[(size_t)p], channel_plane(p + 1)) << "plane " << p;
    const Bytes &from_mask = read.planes[3];
    EXPECT_EQ(from_mask[0], 0xF0);
    EXPECT_EQ(from_mask[1], 0xF1);
    EXPECT_EQ(Bytes(from_mask.begin() + layer_cols, from_mask.end()), Bytes((size_t)layer_cols, 0))
        << "the mask has no second row";
    EXPECT_EQ(lines_starting(read.out, "getchannel(): [3]"),
              std::vector<std::string>{getchannel_line(3, 0)});
}

// A layer whose planes come to 0 still delivers plane 0: zeros, nothing read.
TEST_F(ReadCycle, LayerWithoutPlanesDeliversZeros)
{
    const struct {
        const char *what;
        std::vector<int32_t> ids;
    } cases[] = {
        {"only a layer mask", {-2}},
        {"no channels", {}},
        {"two layer masks", {-2, -2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Document doc(psdb::build_document(layered_document(3, 3, {test_layer(c.ids, "empty")})).bytes,
                     "empty.psd");
        Read read = read_choosing(doc, 1);
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_EQ(doc.host.record.planes, 0);
        ASSERT_EQ(read.planes.size(), 1u);
        EXPECT_EQ(read.planes[0], Bytes((size_t)(layer_rows * layer_cols), 0));
        EXPECT_EQ(lines_starting(read.out, "getchannel"),
                  std::vector<std::string>{getchannel_line(0, 0)});
        EXPECT_EQ(read.finish, noErr);
    }
}

TEST_F(ReadCycle, MergedTransparencyFollowsTheStoredLayerCount)
{
    const struct {
        const char *what;
        uint32_t mode, channels;
        bool stored_negative;
        int32_t transparency;
    } cases[] = {
        {"RGB, count stored negative", 3, 4, true, 3},
        {"RGB, count stored positive", 3, 4, false, host_transparency},
        {"gray, count stored negative", 1, 2, true, 1},
        {"CMYK, count stored negative", 4, 5, true, 4},
        {"mode 20, count stored negative", 20, 2, true, host_transparency},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DocSpec spec = layered_document(c.mode, c.channels, {test_layer({0}, "one")});
        if (c.stored_negative) {
            spec.layer_count_given = true;
            spec.layer_count = -1;
        }
        Document doc(psdb::build_document(spec).bytes, "merged.psd");
        Read read = read_choosing(doc, 0);
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_NE(read.out.find("--------- read_start(): Merged data\n"), std::string::npos);
        EXPECT_EQ(doc.host.record.planes, (int16_t)c.channels);
        EXPECT_EQ(read.planes.size(), c.channels);
        EXPECT_EQ(doc.host.record.transparencyPlane, c.transparency);
    }
}

// The colour mode data of an indexed document: three runs of equal length,
// red, green, blue, of at most 256 entries each.
TEST_F(ReadCycle, IndexedColourTable)
{
    const struct {
        uint32_t stored_length;
        size_t data_size;           // bytes of colour data in the file
        bool file_ends_there;       // the file ends after those bytes
        int32_t entries;
    } cases[] = {
        {768, 768, false, 256},
        {300, 300, false, 100},
        {1000, 1000, false, 256},
        {2, 2, false, 0},
        {0x80000000u, 0, false, 0},     // 2^31 and more: no entries
        {0xFFFFFFFFu, 0, false, 0},
        {768, 300, true, 256},          // what was read is kept, the rest is the host's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored_length << ", " << c.data_size);
        DocSpec spec;
        spec.mode = 2;
        spec.channels = 1;
        spec.rows = spec.cols = 2;
        for (size_t i = 0; i < c.data_size; i++)
            spec.color_mode_data.push_back((uint8_t)(i * 7 + 3));
        spec.merged = psdb::merged_raw({{{1, 2}, {3, 4}}});
        psdb::Built built = psdb::build_document(spec);
        psdb::set_u32(built.bytes, built.color_mode_pos, c.stored_length);
        if (c.file_ends_there)
            psdb::cut(built.bytes, built.color_mode_pos + 4 + c.data_size);
        Document doc(built.bytes, "indexed.psd");
        Read read = read_choosing(doc, 0);
        const FormatRecord &record = doc.host.record;
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_EQ(record.imageMode, 2);
        EXPECT_EQ(record.lutCount, c.entries);
        const uint8_t *tables[3] = {record.redLUT, record.greenLUT, record.blueLUT};
        for (int32_t t = 0; t < 3; t++) {
            for (int32_t i = 0; i < 256; i++) {
                size_t at = (size_t)(t * c.entries + i);
                bool read_in = i < c.entries && at < c.data_size;
                ASSERT_EQ(tables[t][i], read_in ? (uint8_t)(at * 7 + 3) : host_lut_byte)
                    << "table " << t << ", entry " << i;
            }
        }
        ASSERT_EQ(read.planes.size(), 1u);
        // A damaged length misplaces the parse; a sound one must find the image data.
        if (c.stored_length == c.data_size && !c.file_ends_there) {
            EXPECT_EQ(read.planes[0], (Bytes{1, 2, 3, 4}))
                << "the table read leaves the image data's place";
        }
    }
}

TEST_F(ReadCycle, RowAndColumnBytesFollowTheDepth)
{
    const struct {
        uint32_t depth, mode;
        int32_t row_bytes;
        int16_t col_bytes;
    } cases[] = {
        {1, 0, 13, 1},
        {8, 1, 100, 1},
        {16, 1, 200, 2},
        {32, 1, 400, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        DocSpec spec;
        spec.mode = c.mode;
        spec.channels = 1;
        spec.depth = c.depth;
        spec.rows = 2;
        spec.cols = 100;
        Bytes first = psdb::ramp((size_t)c.row_bytes, 1), second = psdb::ramp((size_t)c.row_bytes, 77);
        spec.merged = psdb::merged_raw({{first, second}});
        Document doc(psdb::build_document(spec).bytes, "deep.psd");
        Read read = read_choosing(doc, 0);
        const FormatRecord &record = doc.host.record;
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_EQ(user.shown, 0) << "a document without layers shows no dialog";
        EXPECT_NE(read.out.find("--------- read_start(): Merged data\n"), std::string::npos);
        EXPECT_EQ(record.depth, (int16_t)c.depth);
        EXPECT_EQ(record.rowBytes, c.row_bytes);
        EXPECT_EQ(record.colBytes, c.col_bytes);
        EXPECT_EQ(record.planes, 1);
        Bytes plane = first;
        plane.insert(plane.end(), second.begin(), second.end());
        ASSERT_EQ(read.planes.size(), 1u);
        EXPECT_EQ(read.planes[0], plane);
    }
}

// The host's imageSize is 16-bit: larger pictures are refused before any
// buffer is taken.
TEST_F(ReadCycle, PictureTooLargeForTheHost)
{
    auto merged = [](uint32_t rows, uint32_t cols) {
        DocSpec spec;
        spec.version = 2;
        spec.mode = 1;
        spec.channels = 1;
        spec.rows = rows;
        spec.cols = cols;
        return psdb::build_document(spec).bytes;
    };
    auto layer = [](int32_t top, int32_t bottom, int32_t right) {
        LayerSpec l;
        l.top = top, l.bottom = bottom, l.right = right;
        return psdb::build_document(layered_document(1, 1, {l})).bytes;
    };
    const struct {
        const char *what;
        Bytes bytes;
        int row;
        const char *message;        // null: the picture is read
    } cases[] = {
        {"merged, 32768 rows", merged(32768, 1), 0,
         "### picture of 32768 rows x 1 cols is too large for the host, giving up.\n"},
        {"merged, 32768 cols", merged(1, 32768), 0,
         "### picture of 1 rows x 32768 cols is too large for the host, giving up.\n"},
        {"merged, 32767 rows", merged(32767, 1), 0, nullptr},
        {"layer, 32768 cols", layer(0, 1, 32768), 1,
         "### picture of 1 rows x 32768 cols is too large for the host, giving up.\n"},
        {"layer, rows past 2^31", layer(-2000000000, 2000000000, 1), 1,
         "### picture of -294967296 rows x 1 cols is too large for the host, giving up.\n"},
        {"layer, 32767 cols", layer(0, 1, 32767), 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Document doc(c.bytes, "large.psb");
        Read read = read_choosing(doc, c.row);
        EXPECT_EQ(read.finish, noErr);
        if (!c.message) {
            EXPECT_EQ(read.start, noErr) << read.err;
            EXPECT_EQ(read.err.find("too large"), std::string::npos);
            EXPECT_EQ(read.planes.size(), 1u);
            continue;
        }
        EXPECT_EQ(read.start, formatCannotRead);
        EXPECT_NE(read.err.find(c.message), std::string::npos) << read.err;
        EXPECT_EQ(doc.host.record.data, nullptr);
        EXPECT_EQ(read.out.find("getchannel"), std::string::npos);
    }
}

// A layer at or after one whose record was skipped cannot be located: the
// walk to its data would have to cross the skipped layer's.
TEST_F(ReadCycle, LayerAtOrAfterASkippedRecordIsRefused)
{
    LayerSpec skipped = test_layer({0}, "skipped");
    skipped.top = 5;            // bottom above top: the parse skips the record
    skipped.bottom = 1;
    DocSpec spec = layered_document(1, 1, {test_layer({0}, "one"), skipped, test_layer({0}, "three")});
    Bytes bytes = psdb::build_document(spec).bytes;
    const struct {
        int row;
        const char *lines;          // null: the layer is read
    } cases[] = {
        {1, nullptr},
        {2, "--------- read_start(): Layer[1] ''\n"
            "### can't locate the channel data of layer 1 (a layer record up to it was skipped "
            "or not read), giving up.\n"},
        {3, "--------- read_start(): Layer[2] 'three'\n"
            "### can't locate the channel data of layer 2 (a layer record up to it was skipped "
            "or not read), giving up.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        User chooser;
        chooser.action = Action::choose_row;
        chooser.row = c.row;
        install_user(&chooser);
        Document doc(bytes, "skipped.psd");
        const FormatRecord &record = doc.host.record;
        int16_t start = no_answer, finish = no_answer;
        Bytes plane;
        std::string both = psdb::capture_combined([&] {
            start = call(module, formatSelectorReadStart, &doc.host.record);
            if (record.data)
                plane.assign((uint8_t *)record.data, (uint8_t *)record.data + layer_rows * layer_cols);
            finish = call(module, formatSelectorReadFinish, &doc.host.record);
        });
        // A skipped record keeps its bounds: it is listed, without a name.
        EXPECT_EQ(chooser.rows, (std::vector<std::string>{
                                    "Merged image",
                                    "Layer 1: \"one\" (3 x 2)",
                                    "Layer 2: \"\" (3 x -4)",
                                    "Layer 3: \"three\" (3 x 2)",
                                    "Composite of the layers",
                                }));
        EXPECT_EQ(finish, noErr);
        if (!c.lines) {
            EXPECT_EQ(start, noErr) << both;
            EXPECT_EQ(record.planes, 1);
            EXPECT_EQ(plane, channel_plane(0));
            continue;
        }
        EXPECT_EQ(start, formatCannotRead);
        EXPECT_NE(both.find(c.lines), std::string::npos) << both;
        EXPECT_EQ(both.find("getchannel"), std::string::npos);
    }
}

// Out of memory needs an allocator that refuses: under the address
// sanitizer a size limit, otherwise a limit on the address space. Each case
// runs in a process of its own that is started with the limit.
class ReadCycleDeathTest : public ReadCycle {};

void read_without_memory(const Module &module, const Bytes &bytes, int row)
{
#ifndef __SANITIZE_ADDRESS__
    struct rlimit limit = {1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    User chooser;
    chooser.action = row == 0 ? Action::press_ok : Action::choose_row;
    chooser.row = row;
    install_user(&chooser);
    Document doc(bytes, "huge.psd");
    Read read = read_document(module, doc.host);
    bool refused = read.start == memFullErr && read.finish == noErr
        && doc.host.record.data == nullptr && read.err.find("can't get memory") == std::string::npos;
    // The module reads the next document as if nothing had happened.
    Document next(psdb::build_document(layered_document(3, 3, {})).bytes, "next.psd");
    Read after = read_document(module, next.host);
    fprintf(stderr, "read start %d, finish %d, next read %d, planes %zu\nstderr: %s\n", read.start,
            read.finish, after.start, after.planes.size(), read.err.c_str());
    fflush(stderr);
    _exit(refused && after.start == noErr && after.planes.size() == 3 ? 0 : 1);
}

TEST_F(ReadCycleDeathTest, BufferThatCannotBeHadGivesOutOfMemory)
{
    LayerSpec masked = test_layer({0, -2}, "masked");
    masked.mask.bottom = 0x7fffffff;    // a row table of 16 GiB for the mask channel
    DocSpec huge_plane;
    huge_plane.version = 2;
    huge_plane.mode = 1;
    huge_plane.channels = 1;
    huge_plane.rows = huge_plane.cols = 30000;
    huge_plane.depth = 32;              // a plane of 3.6 GB
    const struct {
        const char *what;
        Bytes bytes;
        int row;
    } cases[] = {
        {"a mask of 2^31 - 1 rows", psdb::build_document(layered_document(1, 1, {masked})).bytes, 1},
        {"a plane of 3.6 GB", psdb::build_document(huge_plane).bytes, 0},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *outer = getenv("ASAN_OPTIONS");
    std::string saved = outer ? outer : "";
    std::string limited = saved + (saved.empty() ? "" : ":")
        + "allocator_may_return_null=1:max_allocation_size_mb=1024";
    setenv("ASAN_OPTIONS", limited.c_str(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(read_without_memory(module, c.bytes, c.row), testing::ExitedWithCode(0), "");
    }
    if (outer)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

}  // namespace
}  // namespace plugin_test
