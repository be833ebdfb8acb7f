// ZIP channel data, with and without prediction: layer channels and the
// merged image's one stream at every depth, streams that end early, data
// that are not a zlib stream, and data after a full channel.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "tests/channel/locator_fixture.h"

using psdb::Bytes;
using psdb::DocSpec;

namespace {

const int32_t rows = 5, cols = 7;

// How many bytes zlib inflates from the first `kept` bytes of a stream.
size_t inflatable(const Bytes &stream, size_t kept, size_t limit)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    inflateInit(&z);
    Bytes out(limit + 1);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = (uInt)std::min(kept, stream.size());
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    inflate(&z, Z_SYNC_FLUSH);
    size_t got = out.size() - z.avail_out;
    inflateEnd(&z);
    return std::min(got, limit);
}

std::string zip_end_warning(int channel, long row)
{
    char line[100];
    snprintf(line, sizeof line, "#   warning: ZIP data end at channel %d, row %ld\n", channel, row);
    return line;
}

class ZipTest : public LocatorTest {
protected:
    // The channels produced are the merged image's, which share one stream;
    // otherwise each is a layer channel, alone in its stream, which a read
    // asking for it whole may inflate in one call.
    bool merged = false;

    // Each channel read keeps its rows' state (its inflater) from call to
    // call, as a read's does; the merged image's channels share the one of
    // their stream.
    std::map<const int64_t *, ChannelRows> live;
    ChannelRows merged_stream = {};

    void TearDown() override
    {
        for (auto &entry : live)
            end_channel_rows(&entry.second);
        end_channel_rows(&merged_stream);
        LocatorTest::TearDown();
    }

    // Rows first .. first + count - 1 of a located channel, as a read produces them.
    Bytes produce(int32_t compression, const int64_t *table, int32_t channel, int32_t of_stream,
                  int32_t channel_rows, int32_t first, int32_t count, int64_t row_bytes,
                  std::string *err = nullptr)
    {
        ChannelRows &spec = live[table];
        spec.compression = compression;
        spec.channel = channel;
        spec.table = table;
        spec.rows = channel_rows;
        spec.depth = header.depth;
        spec.row_bytes = row_bytes;
        spec.zip_start = table[0];
        spec.zip_end = table[channel_rows];
        spec.channel_of_stream = of_stream;
        spec.alone_in_stream = !merged;
        if (merged)
            spec.zip = &merged_stream.own_zip;
        Bytes out((size_t)(count * row_bytes), 0xEE);
        Bytes scratch((size_t)(2 * row_bytes), 0xFB);
        RowTally tally = {0, 0, nullptr, 0, nullptr};
        psdb::Captured captured = psdb::capture([&] {
            produce_channel_rows(handle(), &spec, first, count, out.data(), scratch.data(), &tally);
        });
        if (err)
            *err += captured.err;
        return out;
    }
    // The read of the channel ends: what it kept goes.
    void end(int32_t compression, const int64_t *table)
    {
        auto found = live.find(table);
        if (found != live.end()) {
            found->second.compression = compression;
            end_channel_rows(&found->second);
            live.erase(found);
        }
        merged_stream.compression = compression;
        end_channel_rows(&merged_stream);
    }
};

struct DepthCase {
    const char *what;
    uint32_t depth;
    bool prediction;
    uint32_t version;
};

void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.what; }

class ZipDepths : public ZipTest, public testing::WithParamInterface<DepthCase> {};

const DepthCase depth_cases[] = {
    {"bits1", 1, false, 1},
    {"bits8", 8, false, 1},
    {"bits8_prediction", 8, true, 1},
    {"bits16", 16, false, 1},
    {"bits16_prediction", 16, true, 1},
    {"bits32", 32, false, 1},
    {"bits32_prediction", 32, true, 1},
    {"psb_bits16_prediction", 16, true, 2},
    {"psb_bits32_prediction", 32, true, 2},
};

// A layer channel decodes to its rows, silently, in one call or in several,
// and again from its first row; the locator leaves the stream at the next
// channel's data.
TEST_P(ZipDepths, LayerChannelDecodesToItsRows)
{
    const DepthCase &c = GetParam();
    int64_t rb = row_bytes_for(cols, (int32_t)c.depth);
    std::vector<Bytes> stored = psdb::grainy_rows(rows, rb, c.depth);
    DocSpec spec;
    spec.version = c.version;
    spec.depth = c.depth;
    spec.mode = c.depth == 1 ? 0 : 3;
    spec.channels = c.depth == 1 ? 1 : 3;
    spec.layers = {layer_with(rows, cols, {{0, psdb::channel_zip(stored, c.depth, c.prediction)},
                                           {1, psdb::channel_raw(psdb::grainy_rows(rows, rb, 9))}})};
    open(spec);
    std::vector<int64_t> table((size_t)rows + 1, -1);
    int32_t compression = locate(0, 0, table.data());
    EXPECT_EQ(c.prediction ? 3 : 2, compression);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(channel_start(0, 1), tell());

    std::string err;
    EXPECT_EQ(psdb::joined(stored), produce(compression, table.data(), 0, 0, rows, 0, rows, rb, &err));
    end(compression, table.data());
    Bytes in_parts = produce(compression, table.data(), 0, 0, rows, 0, 2, rb, &err);
    Bytes rest = produce(compression, table.data(), 0, 0, rows, 2, rows - 2, rb, &err);
    in_parts.insert(in_parts.end(), rest.begin(), rest.end());
    EXPECT_EQ(psdb::joined(stored), in_parts);
    // Back to the first row: the stream starts again.
    EXPECT_EQ(stored[0], produce(compression, table.data(), 0, 0, rows, 0, 1, rb, &err));
    end(compression, table.data());
    EXPECT_EQ("", err);
}

// The merged image: one word and one stream of every channel's rows; each
// channel is its part of the stream, in any order.
TEST_P(ZipDepths, MergedChannelsDecodeFromTheOneStream)
{
    const DepthCase &c = GetParam();
    int64_t rb = row_bytes_for(cols, (int32_t)c.depth);
    std::vector<std::vector<Bytes>> channels = {psdb::grainy_rows(rows, rb, 1), psdb::grainy_rows(rows, rb, 2),
                                                psdb::grainy_rows(rows, rb, 3)};
    DocSpec spec;
    spec.version = c.version;
    spec.depth = c.depth;
    spec.mode = 3;
    spec.channels = 3;
    spec.rows = rows;
    spec.cols = cols;
    spec.merged = psdb::merged_zip(channels, c.depth, c.prediction);
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    int32_t compression = locate_merged(&tables);
    EXPECT_EQ(c.prediction ? 3 : 2, compression);
    EXPECT_EQ("", output.err);

    merged = true;
    std::string err;
    for (int32_t k : {0, 1, 2, 2, 0}) {
        EXPECT_EQ(psdb::joined(channels[(size_t)k]),
                  produce(compression, tables[(size_t)k].data(), k, k, rows, 0, rows, rb, &err))
            << "channel " << k;
    }
    end(compression, tables[0].data());
    EXPECT_EQ("", err);
}

INSTANTIATE_TEST_SUITE_P(Depths, ZipDepths, testing::ValuesIn(depth_cases),
                         [](const testing::TestParamInfo<DepthCase> &info) {
                             return std::string(info.param.what);
                         });

// A stream cut short: the bytes that inflate are kept, the rest of the plane
// is zeros, and one warning names the first row that could not be filled.
struct CutCase {
    const char *what;
    uint32_t depth;
    bool prediction;
    bool at_row_boundary;   // cut where a full flush ended a row; else mid-row
    int cut;                // the n-th flush point (or just past it)
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.what; }

class ZipCut : public ZipTest, public testing::WithParamInterface<CutCase> {};

TEST_P(ZipCut, KeepsWhatDecodedAndWarnsOnceAtTheRow)
{
    const CutCase &c = GetParam();
    const int32_t cut_rows = 16, cut_cols = 40;
    int64_t rb = row_bytes_for(cut_cols, (int32_t)c.depth);
    std::vector<Bytes> stored = psdb::grainy_rows(cut_rows, rb, 77);
    Bytes data = c.prediction ? psdb::predict_rows(stored, c.depth) : psdb::joined(stored);
    std::vector<size_t> flushes;
    Bytes stream = psdb::zlib_stream(data, (size_t)rb, &flushes);
    size_t kept = flushes[(size_t)c.cut] + (c.at_row_boundary ? 0 : 7);
    size_t decoded = inflatable(stream, kept, data.size());
    ASSERT_LT(decoded, data.size());
    if (c.at_row_boundary) {
        ASSERT_EQ((size_t)(c.cut + 1) * (size_t)rb, decoded);
    }

    // The channel's recorded length ends the stream at `kept`; the next
    // channel's data follow.
    Bytes block;
    psdb::put_u16(block, c.prediction ? 3 : 2);
    block.insert(block.end(), stream.begin(), stream.begin() + (long)kept);
    DocSpec spec;
    spec.depth = c.depth;
    spec.layers = {layer_with(cut_rows, cut_cols,
                              {{0, block}, {1, psdb::channel_raw(psdb::grainy_rows(cut_rows, rb, 5))}})};
    open(spec);
    std::vector<int64_t> table((size_t)cut_rows + 1, -1);
    int32_t compression = locate(0, 0, table.data());
    EXPECT_EQ("", output.err);
    EXPECT_EQ(channel_start(0, 1), tell());

    // In two calls, the second one past the cut: the warning comes once.
    std::string err;
    Bytes plane = produce(compression, table.data(), 0, 0, cut_rows, 0, 3, rb, &err);
    Bytes rest = produce(compression, table.data(), 0, 0, cut_rows, 3, cut_rows - 3, rb, &err);
    plane.insert(plane.end(), rest.begin(), rest.end());
    end(compression, table.data());

    Bytes expected = psdb::joined(stored);
    size_t whole = decoded;
    if (c.prediction && !c.at_row_boundary && c.depth != 8)
        whole = decoded / (size_t)rb * (size_t)rb;  // a part row of samples: checked apart
    std::fill(expected.begin() + (long)decoded, expected.end(), 0);
    EXPECT_EQ(Bytes(expected.begin(), expected.begin() + (long)whole),
              Bytes(plane.begin(), plane.begin() + (long)whole));
    EXPECT_EQ(Bytes(expected.begin() + (long)decoded, expected.end()),
              Bytes(plane.begin() + (long)decoded, plane.end()));
    EXPECT_EQ(zip_end_warning(0, (long)(decoded / (size_t)rb)), err);

    // In one call, the same.
    std::string once_err;
    EXPECT_EQ(plane, produce(compression, table.data(), 0, 0, cut_rows, 0, cut_rows, rb, &once_err));
    end(compression, table.data());
    EXPECT_EQ(err, once_err);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ZipCut,
    testing::Values(CutCase{"bits8_after_first_row", 8, false, true, 0},
                    CutCase{"bits8_mid_row", 8, false, false, 4},
                    CutCase{"bits8_prediction_mid_row", 8, true, false, 9},
                    CutCase{"bits8_prediction_last_row", 8, true, true, 14},
                    CutCase{"bits16_prediction_at_row", 16, true, true, 6},
                    CutCase{"bits16_mid_row", 16, false, false, 2},
                    CutCase{"bits32_prediction_at_row", 32, true, true, 3},
                    CutCase{"bits32_mid_row", 32, false, false, 11},
                    CutCase{"bits1_mid_row", 1, false, false, 8}),
    [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.what); });

// The file itself ends inside a stream: what inflated is kept.
TEST_F(ZipTest, FileEndingInsideTheStreamKeepsWhatDecoded)
{
    int64_t rb = cols;
    std::vector<Bytes> stored = psdb::grainy_rows(rows, rb, 4);
    std::vector<size_t> flushes;
    Bytes stream = psdb::zlib_stream(psdb::joined(stored), (size_t)rb, &flushes);
    Bytes block;
    psdb::put_u16(block, 2);
    psdb::put_bytes(block, stream);
    DocSpec spec;
    spec.depth = 8;
    spec.layers = {layer_with(rows, cols, {{0, block}})};
    psdb::Built doc = psdb::build_document(spec);
    psdb::cut(doc.bytes, doc.layers[0].channel_data_pos[0] + 2 + flushes[1]);
    built = doc;
    open(doc.bytes);
    std::vector<int64_t> table((size_t)rows + 1, -1);
    int32_t compression = locate(0, 0, table.data());
    EXPECT_EQ(2, compression);
    std::string err;
    Bytes plane = produce(compression, table.data(), 0, 0, rows, 0, rows, rb, &err);
    end(compression, table.data());
    Bytes expected = psdb::joined(stored);
    std::fill(expected.begin() + 2 * rb, expected.end(), 0);
    EXPECT_EQ(expected, plane);
    EXPECT_EQ(zip_end_warning(0, 2), err);
}

// A compression word of 2 or 3 over data that are no zlib stream is a bad
// word: the compression is guessed from the channel's size, as for any bad
// word; in the merged image the channels are skipped.
struct BadHeaderCase {
    const char *what;
    uint32_t word;
    Bytes data;             // after the word
    std::string err;
    int32_t compression;
};

void PrintTo(const BadHeaderCase &c, std::ostream *os) { *os << c.what; }

class ZipBadHeader : public ZipTest, public testing::WithParamInterface<BadHeaderCase> {};

Bytes with_head(Bytes head, size_t size)
{
    head.resize(size, 0x41);
    return head;
}

TEST_P(ZipBadHeader, IsABadCompressionWord)
{
    const BadHeaderCase &c = GetParam();
    Bytes block;
    psdb::put_u16(block, c.word);
    psdb::put_bytes(block, c.data);
    DocSpec spec;
    spec.layers = {layer_with(rows, cols, {{0, block}, {1, psdb::channel_raw(psdb::grainy_rows(rows, cols, 1))}})};
    open(spec);
    std::vector<int64_t> table((size_t)rows + 1, -1);
    EXPECT_EQ(c.compression, locate(0, 0, table.data()));
    // A guessed RLE channel then says what its counts are worth, as any does.
    EXPECT_EQ(c.err, output.err.substr(0, c.err.size()));
    EXPECT_EQ(channel_start(0, 1), tell());
    if (c.compression == 0) {
        EXPECT_EQ(c.err, output.err);
        std::string err;
        EXPECT_EQ(c.data, produce(0, table.data(), 0, 0, rows, 0, rows, cols, &err));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ZipBadHeader,
    testing::Values(
        // Raw-sized data: guessed raw, and read as raw rows.
        BadHeaderCase{"not_deflate", 2, with_head({0x00, 0x01}, rows * cols),
                      "## bad compression type 2\n## guessing: raw\n", 0},
        // Method 8, but the header's check bits are wrong.
        BadHeaderCase{"bad_check_bits", 2, with_head({0x78, 0x9D}, rows * cols),
                      "## bad compression type 2\n## guessing: raw\n", 0},
        // Method 8 with a window above 32 KiB.
        BadHeaderCase{"window_too_large", 3, with_head({0x88, 0x1C}, rows * cols),
                      "## bad compression type 3\n## guessing: raw\n", 0},
        BadHeaderCase{"other_size", 3, with_head({0x78, 0x9D}, 11),
                      "## bad compression type 3\n## guessing: RLE\n", 1},
        BadHeaderCase{"one_byte", 2, {0x78}, "## bad compression type 2\n## guessing: RLE\n", 1},
        BadHeaderCase{"nothing", 2, {}, "## bad compression type 2\n## guessing: RLE\n", 1}),
    [](const testing::TestParamInfo<BadHeaderCase> &info) { return std::string(info.param.what); });

TEST_F(ZipTest, MergedDataThatAreNoStreamAreSkipped)
{
    DocSpec spec;
    spec.rows = rows;
    spec.cols = cols;
    Bytes merged;
    psdb::put_u16(merged, 2);
    psdb::put_bytes(merged, Bytes((size_t)(3 * rows * cols), 0x11));
    spec.merged = merged;
    open(spec);
    std::vector<std::vector<int64_t>> tables;
    EXPECT_EQ(-1, locate_merged(&tables));
    EXPECT_EQ(0u, output.err.find("## bad compression type 2\n## skipping channel")) << output.err;
}

// Bytes after a stream that filled its channel are ignored, and the next
// channel is where the recorded length says, without a position warning.
TEST_F(ZipTest, DataAfterAFullChannelAreIgnored)
{
    std::vector<Bytes> stored = psdb::grainy_rows(rows, cols, 6);
    Bytes block = psdb::channel_zip(stored, 8, true);
    psdb::put_bytes(block, Bytes(50, 0x5A));
    std::vector<Bytes> next = psdb::grainy_rows(rows, cols, 7);
    DocSpec spec;
    spec.layers = {layer_with(rows, cols, {{0, block}, {1, psdb::channel_raw(next)}})};
    open(spec);
    std::vector<int64_t> table((size_t)rows + 1, -1), next_table((size_t)rows + 1, -1);
    int32_t compression = locate(0, 0, table.data());
    EXPECT_EQ(channel_start(0, 1), tell());
    EXPECT_EQ(0, locate(0, 1, next_table.data()));
    EXPECT_EQ("", output.err);
    std::string err;
    EXPECT_EQ(psdb::joined(stored), produce(compression, table.data(), 0, 0, rows, 0, rows, cols, &err));
    end(compression, table.data());
    EXPECT_EQ(psdb::joined(next), produce(0, next_table.data(), 1, 0, rows, 0, rows, cols, &err));
    EXPECT_EQ("", err);
}

// A stream that ends (Z_STREAM_END) before the channel is full.
TEST_F(ZipTest, StreamEndingEarlyLeavesZerosAndWarns)
{
    std::vector<Bytes> stored = psdb::grainy_rows(rows, cols, 8);
    std::vector<Bytes> three(stored.begin(), stored.begin() + 3);
    DocSpec spec;
    spec.layers = {layer_with(rows, cols, {{2, psdb::channel_zip(three, 8, false)}})};
    spec.mode = 3;
    open(spec);
    std::vector<int64_t> table((size_t)rows + 1, -1);
    int32_t compression = locate(0, 0, table.data());
    std::string err;
    Bytes plane = produce(compression, table.data(), 0, 0, rows, 0, rows, cols, &err);
    end(compression, table.data());
    Bytes expected = psdb::joined(three);
    expected.resize((size_t)(rows * cols), 0);
    EXPECT_EQ(expected, plane);
    EXPECT_EQ(zip_end_warning(0, 3), err);
}

}  // namespace
