// Reading one row of a located channel: raw and RLE rows, damaged stored
// lengths, rows past the end of the file, and rows cut by it, which deliver
// zeros where data is missing and never bytes of an earlier row.
#include <gtest/gtest.h>

#include "channel/channel.h"
#include "psd/stream.h"
#include "report/diag.h"
#include "tests/channel/locator_fixture.h"
#include "tests/support/test_io.h"

using psdb::Bytes;

namespace {

const uint8_t stale = 0xEE;
const char *const not_enough = "#   warning: not enough RLE data for row\n";

// One row read through a table given directly, with the destination and the
// row buffer holding bytes of an earlier row.
struct RowCase {
    const char *what;
    Bytes file;
    int32_t compression;
    std::vector<int64_t> table;
    int32_t row;
    int64_t row_bytes;
    Bytes expected;
    std::string err;
    int64_t position_after;     // -1: not checked
};

void PrintTo(const RowCase &c, std::ostream *os) { *os << c.what; }

class ReadRow : public testing::TestWithParam<RowCase> {
protected:
    void SetUp() override { diag_reset_for_tests(); }
};

TEST_P(ReadRow, Delivers)
{
    const RowCase &c = GetParam();
    psdb::ByteFile file(c.file);
    // Channel 2 of three, so that the channel index is honoured.
    int32_t compression[3] = {9, 9, c.compression};
    std::vector<int64_t> table = c.table;
    RowPositionTable tables[3] = {nullptr, nullptr, table.data()};
    std::vector<uint8_t> destination((size_t)c.row_bytes, stale);
    // Stale packed bytes that would decode to a full row.
    std::vector<uint8_t> row_buffer((size_t)(2 * c.row_bytes), 0xFB);
    psdb::Captured out = psdb::capture([&] {
        read_channel_row(file.stream(), compression, tables, 2, c.row, c.row_bytes,
                         destination.data(), row_buffer.data());
    });
    EXPECT_EQ(c.expected, Bytes(destination.begin(), destination.end()));
    EXPECT_EQ(c.err, out.err);
    if (c.position_after >= 0) {
        EXPECT_EQ(c.position_after, stream_tell(file.stream()));
    }
}

Bytes ramp20 = psdb::ramp(20, 0x40);

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// 40 packed bytes whose first 21 decode to a full 20-byte row.
Bytes forty_packed = concat({{0x13}, psdb::ramp(20, 0x61), Bytes(19, 0x7F)});

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadRow,
    testing::Values(
        RowCase{"raw", ramp20, 0, {4, 10}, 0, 6, psdb::ramp(6, 0x44), "", 10},
        RowCase{"raw_second_row", ramp20, 0, {0, 6, 12}, 1, 6, psdb::ramp(6, 0x46), "", 12},
        RowCase{"raw_beyond_end", ramp20, 0, {100, 106}, 0, 6, Bytes(6, 0),
                "#   warning: error reading row data (raw) @ 100\n", -1},
        // Cut by the end of the file: the bytes there, then zeros; no message.
        RowCase{"raw_cut", ramp20, 0, {16, 22}, 0, 6, {0x50, 0x51, 0x52, 0x53, 0, 0}, "", -1},
        RowCase{"raw_seek_fails", ramp20, 0, {-5, 1}, 0, 4, Bytes(4, 0),
                "# error seeking to -5\n", -1},
        RowCase{"rle", {9, 9, 0xFD, 0x41, 0x01, 0x42, 0x43}, 1, {2, 7}, 0, 6,
                {0x41, 0x41, 0x41, 0x41, 0x42, 0x43}, "", 7},
        RowCase{"rle_seek_fails", ramp20, 1, {-1, 3}, 0, 4, Bytes(4, 0),
                "# error seeking to -1\n", -1},
        // Equal entries: stored length 0; zeros, not the earlier row.
        RowCase{"rle_length_zero", ramp20, 1, {5, 5}, 0, 6, Bytes(6, 0), not_enough, -1},
        RowCase{"rle_too_short", {0xFD, 0x55}, 1, {0, 2}, 0, 6,
                {0x55, 0x55, 0x55, 0x55, 0, 0}, not_enough, -1},
        // Stored length 50 for 20 row bytes: reported, and only 40 bytes read.
        RowCase{"rle_length_50", concat({forty_packed, Bytes(30, 0x7F)}), 1, {0, 50}, 0, 20,
                psdb::ramp(20, 0x61), "#   warning: bad RLE count    50 @ channel  2, row     0\n",
                40},
        RowCase{"rle_length_negative", concat({Bytes(30, 0), forty_packed}), 1, {30, 20}, 0, 20,
                psdb::ramp(20, 0x61), "#   warning: bad RLE count   -10 @ channel  2, row     0\n",
                70},
        RowCase{"rle_beyond_end", ramp20, 1, {100, 110}, 0, 6, Bytes(6, 0),
                std::string("#   warning: error reading row data (RLE) @ 100\n") + not_enough, -1},
        // Cut inside the packed bytes: only what was read is decoded.
        RowCase{"rle_cut", {0, 0, 0xFD, 0x55, 0x01}, 1, {2, 7}, 0, 6,
                {0x55, 0x55, 0x55, 0x55, 0, 0}, not_enough, -1},
        // A literal whose data bytes were not all read is not copied at all.
        RowCase{"rle_cut_inside_literal", {0x05, 0x41, 0x42}, 1, {0, 7}, 0, 6, Bytes(6, 0),
                not_enough, -1},
        RowCase{"no_usable_data", ramp20, -1, {0, 6}, 0, 6, Bytes(6, 0), "", -1},
        RowCase{"unknown_compression", ramp20, 7, {0, 6}, 0, 6, Bytes(6, 0), "", -1},
        RowCase{"rle_overflow_is_complete", {0xF9, 0x33, 0x00, 0x44}, 1, {0, 4}, 0, 4,
                {0x33, 0x33, 0x33, 0x33},
                "#   warning: unpacked RLE data would overflow row (run)\n", -1}),
    [](const testing::TestParamInfo<RowCase> &info) { return std::string(info.param.what); });

// Whole planes of a cut document read the way the read cycle reads them: one
// destination and one row buffer reused for every row of every plane.
class CutPlane : public LocatorTest {
protected:
    std::vector<std::vector<int64_t>> tables;
    std::vector<int32_t> compression;
    std::vector<uint8_t> destination;
    std::vector<uint8_t> row_buffer;

    void locate_all()
    {
        int32_t located = locate_merged(&tables);
        compression.assign((size_t)header.channels, located);
        int64_t row_bytes = row_bytes_for(header.cols, header.depth);
        destination.assign((size_t)row_bytes, 0);
        row_buffer.assign((size_t)(2 * row_bytes), 0);
    }

    Bytes read_row(int channel, int row, std::string *err)
    {
        std::vector<RowPositionTable> slots;
        for (auto &table : tables)
            slots.push_back(table.data());
        psdb::Captured out = psdb::capture([&] {
            read_channel_row(handle(), compression.data(), slots.data(), channel, row,
                             (int64_t)destination.size(), destination.data(), row_buffer.data());
        });
        *err = out.err;
        return Bytes(destination.begin(), destination.end());
    }
};

TEST_F(CutPlane, RawRowsShowNoEarlierBytes)
{
    psdb::DocSpec spec;
    spec.channels = 2;
    spec.rows = 3;
    spec.cols = 6;
    spec.merged = psdb::merged_raw({{psdb::ramp(6, 0x10), psdb::ramp(6, 0x20), psdb::ramp(6, 0x30)},
                                    {psdb::ramp(6, 0x40), psdb::ramp(6, 0x50), psdb::ramp(6, 0x60)}});
    psdb::Built doc = psdb::build_document(spec);
    // Keep two bytes of channel 1's second row.
    psdb::cut(doc.bytes, doc.merged_pos + 2 + 18 + 6 + 2);
    built = doc;
    open(doc.bytes);
    locate_all();
    ASSERT_EQ(0, compression[0]);
    std::string err;
    EXPECT_EQ(psdb::ramp(6, 0x30), read_row(0, 2, &err));
    EXPECT_EQ(psdb::ramp(6, 0x40), read_row(1, 0, &err));
    EXPECT_EQ((Bytes{0x50, 0x51, 0, 0, 0, 0}), read_row(1, 1, &err));
    EXPECT_EQ("", err);
    EXPECT_EQ(Bytes(6, 0), read_row(1, 2, &err));
    EXPECT_EQ("#   warning: error reading row data (raw) @ " +
                  std::to_string(doc.merged_pos + 2 + 18 + 12) + "\n",
              err);
}

TEST_F(CutPlane, RleRowsShowNoEarlierBytes)
{
    psdb::DocSpec spec;
    spec.channels = 2;
    spec.rows = 2;
    spec.cols = 6;
    // Row 0 of channel 1 is a literal, row 1 a run and a literal; the row
    // buffer holds the literal's bytes when row 1 is read.
    std::vector<int64_t> counts = {2, 2, 7, 5};
    std::vector<Bytes> packed = {{0xFB, 0x01}, {0xFB, 0x02},
                                 {0x05, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46},
                                 {0xFD, 0x55, 0x01, 0x61, 0x62}};
    spec.merged = psdb::merged_rle_packed(1, counts, packed);
    psdb::Built doc = psdb::build_document(spec);
    psdb::cut(doc.bytes, doc.bytes.size() - 2);
    built = doc;
    open(doc.bytes);
    locate_all();
    ASSERT_EQ(1, compression[0]);
    std::string err;
    EXPECT_EQ(Bytes(6, 0x01), read_row(0, 0, &err));
    EXPECT_EQ((Bytes{0x41, 0x42, 0x43, 0x44, 0x45, 0x46}), read_row(1, 0, &err));
    EXPECT_EQ("", err);
    EXPECT_EQ((Bytes{0x55, 0x55, 0x55, 0x55, 0, 0}), read_row(1, 1, &err));
    EXPECT_EQ(not_enough, err);
}

// Counts cut by the end of the file leave rows of stored length 0: they
// come out as zeros, after a row that had data.
TEST_F(CutPlane, RowsWhoseCountsWereNotRead)
{
    psdb::DocSpec spec;
    spec.channels = 1;
    spec.rows = 3;
    spec.cols = 4;
    spec.merged = psdb::merged_rle_packed(1, {2, 2, 2}, {{0xFD, 0x07}, {0xFD, 0x08}, {0xFD, 0x09}});
    psdb::Built doc = psdb::build_document(spec);
    psdb::cut(doc.bytes, doc.merged_pos + 2 + 2);
    built = doc;
    open(doc.bytes);
    locate_all();
    std::string err;
    destination.assign(destination.size(), 0x07);
    EXPECT_EQ(Bytes(4, 0), read_row(0, 1, &err));
    EXPECT_EQ(not_enough, err);
    EXPECT_EQ(Bytes(4, 0), read_row(0, 2, &err));
}

}  // namespace
