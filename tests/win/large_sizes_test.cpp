// Sizes that only the 32-bit build can get wrong: a PSB length above 4 GiB,
// rows x row bytes above 2^32, a count list and a plane the address space
// can't hold. Each must be taken at its full 64-bit value, and a size that
// doesn't fit must fail as an allocation, never wrap into a small one. The
// documents are made here; reads of a layer answer the real layer chooser,
// which needs a display: without one they skip (run-wine-tests.sh runs them
// a second time with one).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "host/drive.h"
#include "document_read.h"
#include "host_read.h"
#include "module_under_test.h"
#include "output_capture.h"
#include "platform/dialog_watch.h"
#include "resources/chooser_dialog.h"
#include "tests/support/psd_builder.h"

namespace {

using psdb::Bytes;

// Two rows of two bytes, counting up from `first`.
std::vector<Bytes> small_rows(uint8_t first)
{
    return {psdb::ramp(2, first), psdb::ramp(2, (uint8_t)(first + 2))};
}

Bytes small_plane(uint8_t first)
{
    return psdb::joined(small_rows(first));
}

psdb::ChannelSpec raw_channel(int32_t id, uint8_t first)
{
    psdb::ChannelSpec c;
    c.id = id;
    c.data = psdb::channel_raw(small_rows(first));
    return c;
}

// A 2 x 2 RGB layer whose planes are small_plane(0x10), (0x20), (0x30).
psdb::LayerSpec small_layer()
{
    psdb::LayerSpec l;
    l.bottom = 2;
    l.right = 2;
    l.name = "small";
    l.channels = {raw_channel(0, 0x10), raw_channel(1, 0x20), raw_channel(2, 0x30)};
    return l;
}

psdb::DocSpec rgb_document(uint32_t version)
{
    psdb::DocSpec doc;
    doc.version = version;
    doc.rows = 2;
    doc.cols = 2;
    return doc;
}

void expect_small_layer(const Read &read)
{
    ASSERT_EQ(read.start_result, noErr) << read.err;
    ASSERT_EQ(read.planes_delivered.size(), 3u) << read.err;
    EXPECT_EQ(read.planes_delivered[0], small_plane(0x10));
    EXPECT_EQ(read.planes_delivered[1], small_plane(0x20));
    EXPECT_EQ(read.planes_delivered[2], small_plane(0x30));
}

void expect_zero_planes(const Read &read, size_t planes)
{
    ASSERT_EQ(read.start_result, noErr) << read.err;
    ASSERT_EQ(read.planes_delivered.size(), planes) << read.err;
    for (const Bytes &plane : read.planes_delivered)
        EXPECT_EQ(plane, Bytes(plane.size(), 0)) << "data found where none can be";
}

const int64_t four_gib = INT64_C(1) << 32;


// A PSB channel recorded as 4 GiB longer than its 6 bytes: the walk to the
// next layer must go 4 GiB further, past the end of the file, and the
// position check must show the full 64-bit end. Cut to 32 bits, the length
// would be 6 and the next layer's data would be found.
TEST(LargeSizes, PsbChannelLengthAbove4GiBIsWalkedInFull)
{
    NEEDS_CHOOSER();
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    psdb::DocSpec doc = rgb_document(2);
    psdb::LayerSpec first = small_layer();
    first.channels[0].length_given = true;
    first.channels[0].length = four_gib + 6;
    doc.layers = {first, small_layer()};
    psdb::Built built = psdb::build_document(doc);
    int64_t start = (int64_t)built.layers[0].channel_data_pos[0];

    Read read = read_document(module.entry, built.bytes, 2);
    std::string warning = "currentpos = " + std::to_string(start + 6) + ", should be "
        + std::to_string(start + four_gib + 6) + " !";
    EXPECT_NE(read.err.find(warning), std::string::npos) << read.err;
    expect_zero_planes(read, 3);
}

// The layer and mask section of a PSB 4 GiB longer than stored: the merged
// image starts past the end of the file. The same document with the true
// length delivers its merged image, so the zeros come from the length alone.
TEST(LargeSizes, PsbSectionLengthAbove4GiBMovesTheMergedImage)
{
    struct Case {
        int64_t extra;
        bool found;
    } cases[] = {{0, true}, {four_gib, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("section length + " + std::to_string(c.extra));
        LoadedModule module;
        ASSERT_TRUE(module.entry) << module.error;
        psdb::DocSpec doc = rgb_document(2);
        doc.global_tail = Bytes(8, 0);      // a layer info length of 0: no layers
        doc.merged = psdb::merged_raw({small_rows(0x10), small_rows(0x20), small_rows(0x30)});
        psdb::Built built = psdb::build_document(doc);
        psdb::set_length(built.bytes, built.layer_mask_length_pos, 2, 8 + c.extra);

        Read read = read_document(module.entry, built.bytes, 0);
        if (c.found)
            expect_small_layer(read);
        else
            expect_zero_planes(read, 3);
    }
}

// A layer of 65536 rows of 65537 bytes, its compression word bad and its
// recorded length exactly 2 + 65536 x 65537 (2^32 + 65536): the guess must
// be raw. Multiplied in 32 bits the product is 65536 and the guess RLE.
TEST(LargeSizes, RowsTimesRowBytesAbove2To32GuessRaw)
{
    NEEDS_CHOOSER();
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    psdb::DocSpec doc = rgb_document(2);
    psdb::LayerSpec huge;
    huge.bottom = 65536;
    huge.right = 65537;
    huge.name = "huge";
    psdb::ChannelSpec channel;
    channel.data = psdb::channel_raw({Bytes(100, 7)}, 3);
    channel.length_given = true;
    channel.length = 2 + INT64_C(65536) * 65537;
    huge.channels = {channel};
    doc.layers = {huge, small_layer()};

    Read read = read_document(module.entry, psdb::build_document(doc).bytes, 2);
    EXPECT_EQ(read.err.rfind("## bad compression type 3\n## guessing: raw\n", 0), 0u) << read.err;
    expect_zero_planes(read, 3);
}

// A layer of 2^30 + 1 rows of RLE data: a count list of 4 bytes a row
// (2^32 + 4 bytes) can't be had in 32 bits, nor is it needed. The locator
// takes room for the counts the rest of the file holds, reads them as a
// 64-bit module does, says the rest couldn't be read, and still ends at
// the channel's recorded end, so the next layer is found.
TEST(LargeSizes, CountListOfATallLayerTakesWhatTheFileHolds)
{
    NEEDS_CHOOSER();
    for (uint32_t version = 1; version <= 2; version++) {
        SCOPED_TRACE(version == 1 ? "PSD" : "PSB");
        LoadedModule module;
        ASSERT_TRUE(module.entry) << module.error;
        psdb::DocSpec doc = rgb_document(version);
        psdb::LayerSpec tall;
        tall.bottom = (1 << 30) + 1;
        tall.right = 1;
        tall.name = "tall";
        psdb::ChannelSpec channel;
        channel.data = psdb::channel_rle_packed((int)version, {2, 2}, {{0x00, 0x41}, {0x00, 0x42}});
        tall.channels = {channel};
        doc.layers = {tall, small_layer()};

        Read read = read_document(module.entry, psdb::build_document(doc).bytes, 2);
        EXPECT_NE(read.err.find("# couldn't read RLE counts"), std::string::npos) << read.err;
        expect_small_layer(read);
    }
}

// Merged planes of 32-bit samples whose size passes 2 GiB or nearly reaches
// 4 GiB: read start answers out of memory, and the same loaded module then
// reads a small document as if nothing had happened.
TEST(LargeSizes, PlaneBeyondTheAddressSpaceAnswersOutOfMemory)
{
    struct Case {
        uint32_t cols;
        const char *what;
    } cases[] = {{16400, "2^31 + 2 MiB"}, {32767, "2^32 - 256 KiB"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadedModule module;
        ASSERT_TRUE(module.entry) << module.error;
        psdb::DocSpec huge;
        huge.channels = 1;
        huge.mode = 1;
        huge.depth = 32;
        huge.rows = 32767;
        huge.cols = c.cols;
        Read refused = read_document(module.entry, psdb::build_document(huge).bytes, 0);
        EXPECT_EQ(refused.start_result, memFullErr) << refused.err;
        EXPECT_TRUE(refused.planes_delivered.empty());

        psdb::DocSpec doc = rgb_document(1);
        doc.merged = psdb::merged_raw({small_rows(0x10), small_rows(0x20), small_rows(0x30)});
        expect_small_layer(read_document(module.entry, psdb::build_document(doc).bytes, 0));
    }
}

// 40000 rows: beyond what 16-bit coordinates hold, so the 32-bit module
// names each band's rows in theRect32, and a plane of 16 MB comes in bands
// that fit the host's 10 MB budget; the planes put together from the bands
// are the stored ones. A host without 32-bit coordinates is refused.
TEST(LargeSizes, PictureBeyond16BitsComesInBands)
{
    const uint32_t rows = 40000, cols = 400;
    psdb::DocSpec doc = rgb_document(2);
    doc.rows = rows;
    doc.cols = cols;
    std::vector<std::vector<Bytes>> planes(3);
    std::vector<Bytes> expected(3);
    for (uint32_t c = 0; c < 3; c++) {
        for (uint32_t r = 0; r < rows; r++) {
            planes[c].push_back(Bytes(cols, (uint8_t)((r * 7 + c) % 251)));
            expected[c].insert(expected[c].end(), planes[c].back().begin(),
                               planes[c].back().end());
        }
    }
    doc.merged = psdb::merged_rle(2, planes);
    Bytes bytes = psdb::build_document(doc).bytes;
    {
        LoadedModule module;
        ASSERT_TRUE(module.entry) << module.error;
        Read read = read_document(module.entry, bytes, 0, true);
        ASSERT_EQ(read.start_result, noErr) << read.err;
        EXPECT_EQ(read.fault, "");
        EXPECT_GT(read.bands, 3) << "one band a plane";
        ASSERT_EQ(read.planes_delivered.size(), 3u);
        for (size_t c = 0; c < 3; c++)
            EXPECT_TRUE(read.planes_delivered[c] == expected[c]) << "plane " << c;
    }
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    Read refused = read_document(module.entry, bytes, 0);
    EXPECT_EQ(refused.start_result, formatCannotRead);
    EXPECT_NE(refused.err.find("is too large for the host"), std::string::npos) << refused.err;
}

}  // namespace
