// The channel data locator: short channels, the compression guess, RLE count
// repair, the row tables of layer channels and of the merged image, counts
// cut by the end of the file, and the walk from channel to channel.
#include <string>

#include "platform/module_memory.h"
#include "tests/channel/locator_fixture.h"

using psdb::Bytes;
using psdb::DocSpec;

namespace {

std::string repeat(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

std::vector<int64_t> raw_entries(int64_t first, int64_t row_bytes, int rows)
{
    std::vector<int64_t> entries;
    for (int r = 0; r <= rows; r++)
        entries.push_back(first + r * row_bytes);
    return entries;
}

DocSpec doc_with(const psdb::LayerSpec &layer, uint32_t version = 1)
{
    DocSpec spec;
    spec.version = version;
    spec.layers = {layer};
    return spec;
}

TEST_F(LocatorTest, ZeroRowsOfLengthTwo)
{
    open(doc_with(layer_with(0, 4, {{0, {0, 0}}})));
    int64_t start = tell();
    ASSERT_EQ(channel_start(0, 0), start);
    std::vector<int64_t> table(1, 0);
    EXPECT_EQ(0, locate(0, 0, table.data()));
    EXPECT_EQ(start + 2, table[0]);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(start + 2, tell());
}

// Recorded lengths below 2: the message, one byte skipped for a length of 1,
// and the next channel is still found.
struct ShortCase {
    int64_t length;
    Bytes data;
    int64_t moved;
};

void PrintTo(const ShortCase &c, std::ostream *os) { *os << "length " << c.length; }

class ShortChannel : public LocatorTest, public testing::WithParamInterface<ShortCase> {};

TEST_P(ShortChannel, ReportedAndPassed)
{
    const ShortCase &c = GetParam();
    psdb::LayerSpec layer = layer_with(2, 3, {{0, c.data}, {1, psdb::channel_raw({{1, 2, 3}, {4, 5, 6}})}});
    layer.channels[0].length_given = true;
    layer.channels[0].length = c.length;
    open(doc_with(layer));
    int64_t start = tell();
    std::vector<int64_t> table(3, 0);
    EXPECT_EQ(-1, locate(0, 0, table.data()));
    EXPECT_EQ("## channel too short (" + std::to_string(c.length) + " bytes)\n", output.err);
    EXPECT_EQ(start + c.moved, tell());

    EXPECT_EQ(0, locate(0, 1, table.data()));
    EXPECT_EQ(raw_entries(start + c.moved + 2, 3, 2), table);
    EXPECT_EQ("", output.err);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortChannel,
                         testing::Values(ShortCase{1, {0}, 1}, ShortCase{0, {}, 0},
                                         ShortCase{-5, {}, 0}));

// A bad compression word: raw when the rest is exactly rows x row bytes,
// RLE otherwise.
TEST_F(LocatorTest, GuessRawFromLength42)
{
    Bytes data = psdb::channel_raw(std::vector<Bytes>(10, Bytes{1, 2, 3, 4}), 3);
    ASSERT_EQ(42u, data.size());
    open(doc_with(layer_with(10, 4, {{0, data}})));
    int64_t start = tell();
    std::vector<int64_t> table(11, 0);
    EXPECT_EQ(0, locate(0, 0, table.data()));
    EXPECT_EQ("## bad compression type 3\n## guessing: raw\n", output.err);
    EXPECT_EQ(raw_entries(start + 2, 4, 10), table);
    EXPECT_EQ(start + 42, tell());
}

TEST_F(LocatorTest, GuessRleFromLength30)
{
    std::vector<int64_t> counts = {2, 2, 2, 2, 0, 0, 0, 0, 0, 0};
    std::vector<Bytes> packed = {{0xFD, 0x11}, {0xFD, 0x22}, {0xFD, 0x33}, {0xFD, 0x44}};
    Bytes data = psdb::channel_rle_packed(1, counts, packed, 3);
    ASSERT_EQ(30u, data.size());
    open(doc_with(layer_with(10, 4, {{0, data}})));
    int64_t start = tell();
    std::vector<int64_t> table(11, 0);
    EXPECT_EQ(1, locate(0, 0, table.data()));
    EXPECT_EQ("## bad compression type 3\n## guessing: RLE\n", output.err);
    int64_t d = start + 22;
    EXPECT_EQ((std::vector<int64_t>{d, d + 2, d + 4, d + 6, d + 8, d + 8, d + 8, d + 8, d + 8,
                                    d + 8, d + 8}),
              table);
    EXPECT_EQ(start + 30, tell());
}

TEST_F(LocatorTest, EveryWordFromTwoUpIsBad)
{
    for (uint32_t word : {2u, 3u, 4u, 0x8000u, 0xFFFFu}) {
        Bytes data = psdb::channel_raw({{7, 7}}, word);
        open(doc_with(layer_with(1, 2, {{0, data}})));
        std::vector<int64_t> table(2, 0);
        EXPECT_EQ(0, locate(0, 0, table.data())) << word;
        EXPECT_EQ("## bad compression type " + std::to_string(word) + "\n## guessing: raw\n",
                  output.err);
    }
}

// The merged image has no recorded length: the skip message counts from
// after the word to the end of the file.
class MergedBadWord : public LocatorTest, public testing::WithParamInterface<size_t> {};

TEST_P(MergedBadWord, SkippedWithTheBytesToTheEnd)
{
    DocSpec spec;
    spec.merged = Bytes{0, 2};
    spec.merged.resize(2 + GetParam(), 0x5A);
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(-1, locate_merged(&tables));
    EXPECT_EQ("## bad compression type 2\n## skipping channel (" + std::to_string(GetParam()) +
                  " bytes)\n",
              output.err);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MergedBadWord, testing::Values(37, 0));

// No merged image data at all: the word reads as -1, the rows are placed as
// raw rows, none is read, and the channels have no usable data.
TEST_F(LocatorTest, MergedDataMissing)
{
    DocSpec spec;
    spec.channels = 2;
    spec.rows = 2;
    spec.cols = 3;
    spec.merged_omitted = true;
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(-1, locate_merged(&tables));
    EXPECT_EQ("", output.err);
    int64_t p = (int64_t)built.merged_pos + 2;
    EXPECT_EQ(raw_entries(p, 3, 2), tables[0]);
    EXPECT_EQ(raw_entries(p + 6, 3, 2), tables[1]);
}

// Counts above twice the row bytes take the count of the row before; row 0
// takes row bytes. No message for the repair.
struct RepairCase {
    std::vector<int64_t> counts;
    int64_t data_bytes;
    std::vector<int64_t> offsets;   // entries relative to the first row
};

void PrintTo(const RepairCase &c, std::ostream *os)
{
    for (int64_t count : c.counts)
        *os << count << " ";
}

class CountRepair : public LocatorTest, public testing::WithParamInterface<RepairCase> {};

TEST_P(CountRepair, PositionsFollowTheRepairedCounts)
{
    const RepairCase &c = GetParam();
    Bytes data = psdb::channel_rle_packed(1, c.counts, {psdb::ramp((size_t)c.data_bytes, 0)});
    int32_t rows = (int32_t)c.counts.size();
    open(doc_with(layer_with(rows, 10, {{0, data}})));
    int64_t start = tell();
    std::vector<int64_t> table((size_t)rows + 1, 0);
    EXPECT_EQ(1, locate(0, 0, table.data()));
    EXPECT_EQ("", output.err);
    int64_t d = start + 2 + 2 * rows;
    std::vector<int64_t> expected;
    for (int64_t offset : c.offsets)
        expected.push_back(d + offset);
    EXPECT_EQ(expected, table);
    EXPECT_EQ(start + (int64_t)data.size(), tell());
}

INSTANTIATE_TEST_SUITE_P(Counts, CountRepair,
                         testing::Values(RepairCase{{8, 25, 12, 30}, 40, {0, 8, 16, 28, 40}},
                                         RepairCase{{21}, 10, {0, 10}},
                                         RepairCase{{20, 21, 0, 65535}, 40, {0, 20, 40, 40, 40}}));

// A 4-byte count that is negative stays negative: the next entry lies before
// the row's own, and the validation pass reads twice the row bytes.
TEST_F(LocatorTest, NegativePsbCount)
{
    Bytes data = psdb::channel_rle_packed(2, {10, 0xFFFFFFF0ll, 10}, {psdb::ramp(40, 0)});
    open(doc_with(layer_with(3, 10, {{0, data}}), 2));
    int64_t start = tell();
    std::vector<int64_t> table(4, 0);
    EXPECT_EQ(1, locate(0, 0, table.data()));
    int64_t d = start + 2 + 12;
    EXPECT_EQ((std::vector<int64_t>{d, d + 10, d - 6, d + 4}), table);
    EXPECT_EQ("#   warning: bad RLE count   -16 @ row     1\n", output.err);
    EXPECT_EQ(start + 54, tell());
}

// Merged RLE data: all counts first, then the rows, channel after channel.
class MergedLayout : public LocatorTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(MergedLayout, ThreeChannelsOfFiveRows)
{
    DocSpec spec;
    spec.version = GetParam();
    spec.channels = 3;
    spec.rows = 5;
    spec.cols = 6;
    std::vector<std::vector<Bytes>> planes(3);
    for (int i = 0; i < 3; i++)
        for (int r = 0; r < 5; r++)
            planes[i].push_back(r % 2 ? Bytes(6, (uint8_t)(i * 10 + r)) : psdb::ramp(6, (uint8_t)r));
    spec.merged = psdb::merged_rle((int)spec.version, planes);
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(1, locate_merged(&tables));
    EXPECT_EQ("", output.err);
    int64_t position = (int64_t)built.merged_pos + 2 + 15 * (spec.version == 1 ? 2 : 4);
    for (int i = 0; i < 3; i++) {
        for (int r = 0; r < 5; r++) {
            EXPECT_EQ(position, tables[i][r]) << i << "," << r;
            position += (int64_t)psdb::packbits_encode(planes[i][r]).size();
        }
        EXPECT_EQ(position, tables[i][5]);
    }
    EXPECT_EQ(tables[0][5], tables[1][0]);
    EXPECT_EQ(tables[1][5], tables[2][0]);
    EXPECT_EQ((int64_t)built.bytes.size(), tables[2][5]);
}

INSTANTIATE_TEST_SUITE_P(Versions, MergedLayout, testing::Values(1u, 2u));

TEST_F(LocatorTest, MergedRawLayout)
{
    DocSpec spec;
    spec.channels = 3;
    spec.rows = 5;
    spec.cols = 3;
    spec.depth = 16;
    spec.merged = psdb::merged_raw(std::vector<std::vector<Bytes>>(3, std::vector<Bytes>(5, Bytes(6, 1))));
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(0, locate_merged(&tables));
    EXPECT_EQ("", output.err);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(raw_entries((int64_t)built.merged_pos + 2 + i * 30, 6, 5), tables[i]);
}

// The file ends inside channel 0's counts: one message per channel on one
// line; the entries not read hold the position where reading stopped.
TEST_F(LocatorTest, CountsCutByTheEndOfTheFile)
{
    DocSpec spec;
    spec.channels = 3;
    spec.rows = 5;
    spec.cols = 4;
    std::vector<int64_t> counts(15, 2);
    counts[0] = 3;
    counts[1] = 4;
    spec.merged = psdb::merged_rle_packed(1, counts, {psdb::ramp(40, 0)});
    psdb::Built doc = psdb::build_document(spec);
    psdb::cut(doc.bytes, doc.merged_pos + 2 + 4);
    built = doc;
    open(doc.bytes);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(1, locate_merged(&tables));
    EXPECT_EQ(repeat("# couldn't read RLE counts", 3) +
                  repeat("#   warning: couldn't read RLE row!\n", 2),
              output.err);
    int64_t d = (int64_t)doc.merged_pos + 2 + 30;
    EXPECT_EQ((std::vector<int64_t>{d, d + 3, d + 7, d + 7, d + 7, d + 7}), tables[0]);
    EXPECT_EQ(std::vector<int64_t>(6, d + 7), tables[1]);
    EXPECT_EQ(std::vector<int64_t>(6, d + 7), tables[2]);
}

// The layer mask channel is sized by the mask, not by the layer.
class MaskChannel : public LocatorTest, public testing::WithParamInterface<bool> {};

TEST_P(MaskChannel, HasTheMaskRowsAndColumns)
{
    bool rle = GetParam();
    std::vector<Bytes> mask_rows(12, psdb::ramp(5, 9));
    psdb::LayerSpec layer = layer_with(8, 3, {{0, psdb::channel_raw(std::vector<Bytes>(8, Bytes(3, 1)))},
                                               {-2, rle ? psdb::channel_rle(1, mask_rows)
                                                        : psdb::channel_raw(mask_rows)}});
    layer.mask.present = true;
    layer.mask.top = 2;
    layer.mask.bottom = 14;
    layer.mask.left = 1;
    layer.mask.right = 6;
    open(doc_with(layer));
    EXPECT_EQ(0, locate(0, 0, nullptr));
    int64_t start = tell();
    ASSERT_EQ(channel_start(0, 1), start);
    std::vector<int64_t> table(13, 0);  // exactly the mask's rows + 1
    EXPECT_EQ(rle ? 1 : 0, locate(0, 1, table.data()));
    EXPECT_EQ("", output.err);
    if (rle) {
        int64_t packed = (int64_t)psdb::packbits_encode(mask_rows[0]).size();
        EXPECT_EQ(raw_entries(start + 2 + 24, packed, 12), table);
    } else {
        EXPECT_EQ(raw_entries(start + 2, 5, 12), table);
    }
    EXPECT_EQ((int64_t)built.layer_info_end, tell());
}

INSTANTIATE_TEST_SUITE_P(Compression, MaskChannel, testing::Values(false, true));

// Counts larger than the stored data: the rows read run into the next
// channel; the position is reported and corrected to the recorded end.
TEST_F(LocatorTest, PositionWarningAndReseek)
{
    Bytes rle = psdb::channel_rle_packed(1, {10, 10}, {psdb::ramp(12, 0)});
    ASSERT_EQ(18u, rle.size());
    Bytes next = psdb::channel_raw({psdb::ramp(10, 100), psdb::ramp(10, 110)});
    open(doc_with(layer_with(2, 10, {{0, rle}, {1, next}})));
    int64_t start = tell();
    std::vector<int64_t> table(3, 0);
    EXPECT_EQ(1, locate(0, 0, table.data()));
    EXPECT_EQ("#   warning: currentpos = " + std::to_string(start + 26) + ", should be " +
                  std::to_string(start + 18) + " !\n",
              output.err);
    EXPECT_EQ(start + 18, tell());
    EXPECT_EQ(0, locate(0, 1, table.data()));
    EXPECT_EQ("", output.err);
    EXPECT_EQ(raw_entries(start + 20, 10, 2), table);
}

// The file ends at the compression word of a layer channel: positions as for
// raw data, no row read, and the stream still moved to the recorded end.
TEST_F(LocatorTest, FileEndsAtTheCompressionWord)
{
    psdb::LayerSpec layer = layer_with(3, 4, {{0, psdb::channel_raw(std::vector<Bytes>(3, Bytes(4, 1)))}});
    open(doc_with(layer));
    int64_t start = tell();
    built.bytes.resize((size_t)start);
    open(built.bytes);
    ASSERT_EQ(start, tell());
    std::vector<int64_t> table(4, 0);
    EXPECT_EQ(-1, locate(0, 0, table.data()));
    EXPECT_EQ(raw_entries(start + 2, 4, 3), table);
    EXPECT_EQ("#   warning: currentpos = " + std::to_string(start) + ", should be " +
                  std::to_string(start + 14) + " !\n",
              output.err);
    EXPECT_EQ(start + 14, tell());
}

TEST_F(LocatorTest, TooShortForItsCounts)
{
    Bytes rle = psdb::channel_rle_packed(1, {1, 1, 1, 1, 1}, {});
    psdb::LayerSpec layer =
        layer_with(10, 1, {{0, rle}, {1, psdb::channel_raw(std::vector<Bytes>(10, Bytes{3}))}});
    open(doc_with(layer));
    int64_t start = tell();
    EXPECT_EQ(1, locate(0, 0, nullptr));
    EXPECT_EQ(0u, output.err.find("## channel too short for RLE row counts (need 20 bytes, have 10 bytes)\n"));
    EXPECT_EQ(start + 12, tell());
}

// A damaged layer claiming half a billion rows, with a few bytes of counts
// before the file ends: the counts the file holds are read, in memory for
// those and not for the rows claimed (2 GiB of counts, which a 32-bit module
// can't have, so that it read less and said more than a 64-bit one).
TEST_F(LocatorTest, ClaimedRowsBeyondTheFileTakeNoMemoryForTheirCounts)
{
    const int32_t claimed = 1 << 29;
    Bytes rle = psdb::channel_rle_packed(1, {3, 3, 3, 3}, {});
    psdb::LayerSpec layer = layer_with(claimed, 2, {{0, rle}});
    open(doc_with(layer));
    module_memory_largest();
    EXPECT_EQ(1, locate(0, 0, nullptr));
    EXPECT_LT(module_memory_largest(), (uint64_t)1 << 20);
    EXPECT_NE(std::string::npos, output.err.find("## channel too short for RLE row counts"));
    EXPECT_NE(std::string::npos, output.err.find("# couldn't read RLE counts"));
    EXPECT_EQ(std::string::npos, output.err.find("can't get memory"));
}

TEST_F(LocatorTest, ElevenUnreadableRows)
{
    DocSpec spec;
    spec.channels = 1;
    spec.rows = 11;
    spec.cols = 2;
    spec.merged = psdb::merged_rle_packed(1, std::vector<int64_t>(11, 1), {});
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(1, locate_merged(&tables));
    EXPECT_EQ(repeat("#   warning: couldn't read RLE row!\n", 10) +
                  "#   (further warnings suppressed)\n",
              output.err);
    EXPECT_EQ(11, diag_warning_count());
}

TEST_F(LocatorTest, UnreadableRawRows)
{
    DocSpec spec;
    spec.channels = 2;
    spec.rows = 2;
    spec.cols = 3;
    spec.merged = psdb::merged_raw({{Bytes(3, 1), Bytes(3, 2)}, {Bytes(3, 3), Bytes(3, 4)}});
    psdb::Built doc = psdb::build_document(spec);
    // Cut inside the third row: that row counts as read, the fourth is missing.
    psdb::cut(doc.bytes, doc.merged_pos + 2 + 7);
    built = doc;
    open(doc.bytes);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(0, locate_merged(&tables));
    EXPECT_EQ("#   warning: couldn't read raw row!\n", output.err);
}

// Storage that cannot be had (a mask rectangle turned inside out): the
// channel has no usable data, and the walk still goes on at its end.
TEST_F(LocatorTest, MaskThatCannotBeAllocated)
{
    psdb::LayerSpec layer = layer_with(2, 2, {{-2, psdb::channel_raw({Bytes(8, 1)})},
                                              {0, psdb::channel_raw({Bytes(2, 1), Bytes(2, 2)})}});
    layer.mask.present = true;
    layer.mask.top = 10;
    layer.mask.bottom = 0;
    layer.mask.left = 0;
    layer.mask.right = -4;
    open(doc_with(layer));
    int64_t start = tell();
    EXPECT_EQ(-1, locate(0, 0, nullptr));
    EXPECT_EQ("can't get memory", output.err);
    EXPECT_EQ(start + 10, tell());
    std::vector<int64_t> table(3, 0);
    EXPECT_EQ(0, locate(0, 1, table.data()));
    EXPECT_EQ(raw_entries(start + 12, 2, 2), table);
}

TEST_F(LocatorTest, MaskWithNegativeRowsOnly)
{
    psdb::LayerSpec layer = layer_with(2, 2, {{-2, psdb::channel_raw({Bytes(8, 1)})}});
    layer.mask.present = true;
    layer.mask.top = 10;
    layer.mask.bottom = 0;
    layer.mask.right = 4;
    open(doc_with(layer));
    int64_t start = tell();
    locate(0, 0, nullptr);
    EXPECT_EQ(start + 10, tell());
}

// The read of a later layer walks every earlier channel without tables: each
// call must end at the channel's recorded end, whatever its compression.
class ChannelWalk : public LocatorTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(ChannelWalk, EndsAtEveryRecordedEnd)
{
    int version = (int)GetParam();
    std::vector<Bytes> rows = {psdb::ramp(5, 0), Bytes(5, 9), psdb::ramp(5, 50)};
    psdb::LayerSpec first = layer_with(3, 5, {{-1, psdb::channel_rle(version, rows)},
                                              {0, psdb::channel_raw(rows)},
                                              {1, psdb::channel_raw(rows, 2)},
                                              {2, psdb::channel_rle(version, rows)}});
    psdb::LayerSpec empty = layer_with(0, 0, {{0, {0, 0}}, {1, {0, 1}}});
    psdb::LayerSpec last = layer_with(2, 1, {{0, psdb::channel_raw({{1}, {2}})}});
    DocSpec spec;
    spec.version = GetParam();
    spec.layers = {first, empty, last};
    open(spec);
    const int32_t expected[] = {1, 0, 0, 1};
    std::string err;
    for (int l = 0; l < 3; l++) {
        for (int j = 0; j < header.layers[l].channel_count; j++) {
            ASSERT_EQ(channel_start(l, j), tell()) << l << "," << j;
            int32_t result = locate(l, j, nullptr);
            if (l == 0) {
                EXPECT_EQ(expected[j], result);
            }
            err += output.err;
        }
    }
    EXPECT_EQ((int64_t)built.layer_info_end, tell());
    EXPECT_EQ("## bad compression type 2\n## guessing: raw\n", err);
    std::vector<int64_t> table(3, 0);
    stream_seek(handle(), channel_start(2, 0), stream_from_start);
    EXPECT_EQ(0, locate(2, 0, table.data()));
    EXPECT_EQ(raw_entries(channel_start(2, 0) + 2, 1, 2), table);
}

INSTANTIATE_TEST_SUITE_P(Versions, ChannelWalk, testing::Values(1u, 2u));

}  // namespace
