// ZIP data that claim more than the 32-bit build can hold: a layer channel
// recorded as 2 GiB or more (PSD's 4-byte length, PSB's 8-byte one), and a
// ZIP layer whose plane passes 2 GiB. The stream's bytes that are there still
// inflate, the next channel is where the full 64-bit length puts it, and a
// plane that can't be had answers out of memory; nothing wraps into a small
// size. Reads of a layer answer the real layer chooser, which needs a
// display: without one they skip (run-wine-tests.sh runs the LargeSizes
// suite a second time with one).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "document_read.h"
#include "host_read.h"
#include "module_under_test.h"
#include "output_capture.h"
#include "platform/dialog_watch.h"
#include "resources/chooser_dialog.h"
#include "tests/support/psd_builder.h"

namespace {

using psdb::Bytes;

const int32_t rows = 4, cols = 6;

std::vector<Bytes> zip_rows(uint8_t first)
{
    std::vector<Bytes> out;
    for (int32_t r = 0; r < rows; r++)
        out.push_back(psdb::ramp((size_t)cols, (uint8_t)(first + 9 * r)));
    return out;
}

psdb::ChannelSpec zip_channel(int32_t id, uint8_t first)
{
    psdb::ChannelSpec channel;
    channel.id = id;
    channel.data = psdb::channel_zip(zip_rows(first), 8, true);
    return channel;
}

psdb::LayerSpec zip_layer(const std::string &name)
{
    psdb::LayerSpec layer;
    layer.bottom = rows;
    layer.right = cols;
    layer.name = name;
    layer.channels = {zip_channel(0, 0x10), zip_channel(1, 0x20), zip_channel(2, 0x30)};
    return layer;
}

Read fresh_read(const Bytes &bytes, int row)
{
    LoadedModule module;
    EXPECT_TRUE(module.entry) << module.error;
    if (!module.entry)
        return Read();
    return read_document(module.entry, bytes, row);
}

// Channel 0 of the first layer claims `length` bytes. Its own stream is whole
// and inflates, and everything after it lies where the full claim puts it,
// past the end of the file: the other channels and the second layer come out
// as zeros. A PSD length of 2^31 or more is negative (its 4 bytes are
// signed): the channel is too short, has no data, and the stream stays at
// its start, so the next channel reads channel 0's data.
TEST(LargeSizes, ZipChannelClaimingGibibytesEndsWhereTheClaimDoes)
{
    NEEDS_CHOOSER();
    const Bytes none((size_t)(rows * cols), 0);
    const Bytes red = psdb::joined(zip_rows(0x10)), green = psdb::joined(zip_rows(0x20));
    struct Case {
        uint32_t version;
        int64_t length;
        const char *what;
        std::vector<Bytes> planes;
        const char *message;
    } cases[] = {
        {1, INT64_C(0x7FFFFFFF), "PSD, 2 GiB - 1", {red, none, none}, nullptr},
        {1, (INT64_C(1) << 31) + 2, "PSD, 2 GiB + 2: negative", {none, red, green},
         "## channel too short (-2147483646 bytes)\n"},
        {2, (INT64_C(1) << 31) + 2, "PSB, 2 GiB + 2", {red, none, none}, nullptr},
        {2, (INT64_C(1) << 32) + 40, "PSB, 4 GiB + 40", {red, none, none}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        psdb::DocSpec doc;
        doc.version = c.version;
        doc.rows = rows;
        doc.cols = cols;
        psdb::LayerSpec first = zip_layer("first");
        first.channels[0].length_given = true;
        first.channels[0].length = c.length;
        doc.layers = {first, zip_layer("second")};
        Bytes bytes = psdb::build_document(doc).bytes;

        Read read = fresh_read(bytes, 1);
        ASSERT_EQ(read.start_result, noErr) << read.err;
        ASSERT_EQ(read.planes_delivered.size(), 3u) << read.err;
        for (size_t p = 0; p < 3; p++)
            EXPECT_EQ(read.planes_delivered[p], c.planes[p]) << "plane " << p << "\n" << read.err;
        if (c.message) {
            EXPECT_NE(read.err.find(c.message), std::string::npos) << read.err;
        }
        EXPECT_EQ(read.err.find("ZIP data end"), std::string::npos) << read.err;

        if (c.message)
            continue;       // the second layer is found past a negative claim
        Read second = fresh_read(bytes, 2);
        ASSERT_EQ(second.start_result, noErr) << second.err;
        ASSERT_EQ(second.planes_delivered.size(), 3u) << second.err;
        for (const Bytes &plane : second.planes_delivered)
            EXPECT_EQ(plane, none) << "data found where none can be";
    }
}

// A ZIP layer whose plane would pass 2 GiB (16400 rows of 32767 32-bit
// samples): read start answers out of memory, and the same module then reads
// a small ZIP layer as if nothing had happened.
TEST(LargeSizes, ZipLayerPlaneAbove2GiBAnswersOutOfMemory)
{
    NEEDS_CHOOSER();
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    psdb::DocSpec huge;
    huge.depth = 32;
    huge.mode = 1;
    huge.channels = 1;
    huge.rows = 2;
    huge.cols = 2;
    psdb::LayerSpec big;
    big.bottom = 16400;
    big.right = 32767;
    big.name = "big";
    psdb::ChannelSpec channel;
    channel.id = 0;
    channel.data = psdb::channel_zip({Bytes((size_t)32767 * 4, 0x5A)}, 32, true);
    big.channels = {channel};
    huge.layers = {big};
    Read refused = read_document(module.entry, psdb::build_document(huge).bytes, 1);
    EXPECT_EQ(refused.start_result, memFullErr) << refused.err;
    EXPECT_TRUE(refused.planes_delivered.empty());

    psdb::DocSpec small;
    small.rows = rows;
    small.cols = cols;
    small.layers = {zip_layer("small")};
    Read read = read_document(module.entry, psdb::build_document(small).bytes, 1);
    ASSERT_EQ(read.start_result, noErr) << read.err;
    ASSERT_EQ(read.planes_delivered.size(), 3u);
    EXPECT_EQ(read.planes_delivered[0], psdb::joined(zip_rows(0x10)));
    EXPECT_EQ(read.planes_delivered[2], psdb::joined(zip_rows(0x30)));
}

// The merged image's one stream over 2 GiB of planes (32767 x 16400 x 32
// bits): out of memory, not a wrapped small plane.
TEST(LargeSizes, ZipMergedPlaneAbove2GiBAnswersOutOfMemory)
{
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    psdb::DocSpec huge;
    huge.channels = 1;
    huge.mode = 1;
    huge.depth = 32;
    huge.rows = 32767;
    huge.cols = 16400;
    huge.merged = psdb::merged_zip({{Bytes((size_t)16400 * 4, 1)}}, 32, false);
    Read refused = read_document(module.entry, psdb::build_document(huge).bytes, 0);
    EXPECT_EQ(refused.start_result, memFullErr) << refused.err;
    EXPECT_TRUE(refused.planes_delivered.empty());
}

}  // namespace
