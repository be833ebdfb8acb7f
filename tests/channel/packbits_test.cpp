// PackBits unpacking of one row: literals, runs and no-ops, data that ends
// too soon, and operations that would run past the row, after which the
// decoder stops.
#include <gtest/gtest.h>

#include <random>

#include "channel/channel.h"
#include "report/diag.h"
#include "tests/support/test_io.h"

using psdb::Bytes;

namespace {

const uint8_t untouched = 0xEE;
const char *const not_enough = "#   warning: not enough RLE data for row\n";
const char *const overflow_run = "#   warning: unpacked RLE data would overflow row (run)\n";
const char *const overflow_copy = "#   warning: unpacked RLE data would overflow row (copy)\n";

struct UnpackCase {
    const char *what;
    Bytes source;
    size_t destination_length;
    Bytes expected;         // the destination afterwards; untouched bytes are EE
    int64_t result;         // -1: not checked
    std::string err;
};

void PrintTo(const UnpackCase &c, std::ostream *os) { *os << c.what; }

class Unpack : public testing::TestWithParam<UnpackCase> {
protected:
    void SetUp() override { diag_reset_for_tests(); }
};

TEST_P(Unpack, Row)
{
    const UnpackCase &c = GetParam();
    // Buffers of exactly their sizes, so that any access beyond them is caught.
    std::vector<uint8_t> source(c.source.begin(), c.source.end());
    std::vector<uint8_t> destination(c.destination_length, untouched);
    int64_t result = -2;
    psdb::Captured out = psdb::capture([&] {
        result = unpack_rle_row(destination.data(), source.data(), (int64_t)destination.size(),
                                (int64_t)source.size());
    });
    EXPECT_EQ(c.expected, destination);
    if (c.result >= 0) {
        EXPECT_EQ(c.result, result);
    }
    EXPECT_EQ(c.err, out.err);
    EXPECT_EQ("", out.out);
}

Bytes filled(size_t size, uint8_t value)
{
    return Bytes(size, value);
}

Bytes join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    PackBits, Unpack,
    testing::Values(
        UnpackCase{"literal", {0x02, 0x41, 0x42, 0x43}, 3, {0x41, 0x42, 0x43}, 3, ""},
        UnpackCase{"run", {0xFE, 0x41}, 3, {0x41, 0x41, 0x41}, 3, ""},
        UnpackCase{"run_of_two", {0xFF, 0x41}, 2, {0x41, 0x41}, 2, ""},
        UnpackCase{"noop_skipped", {0x80, 0x02, 0x41, 0x42, 0x43}, 3, {0x41, 0x42, 0x43}, 3, ""},
        UnpackCase{"mixed", {0x01, 0x41, 0x42, 0xFE, 0x43, 0x80, 0x00, 0x44}, 6,
                   {0x41, 0x42, 0x43, 0x43, 0x43, 0x44}, 6, ""},
        UnpackCase{"longest_run", {0x81, 0x00}, 128, filled(128, 0), 128, ""},
        UnpackCase{"longest_literal", join({0x7F}, psdb::ramp(128, 1)), 128, psdb::ramp(128, 1),
                   128, ""},
        UnpackCase{"run_short_of_row", {0x81, 0x00}, 200,
                   join(filled(128, 0), filled(72, untouched)), 128, not_enough},
        UnpackCase{"literal_missing_data", {0x02, 0x41, 0x42}, 3, filled(3, untouched), 0,
                   not_enough},
        UnpackCase{"single_byte", {0x00}, 4, filled(4, untouched), 0, not_enough},
        UnpackCase{"no_source", {}, 3, filled(3, untouched), 0, not_enough},
        // A run header as the last byte has no value byte: it is not decoded.
        UnpackCase{"run_header_last", {0x00, 0x41, 0xFE}, 3, {0x41, untouched, untouched}, 1,
                   not_enough},
        UnpackCase{"bytes_after_full_row_ignored", {0x00, 0x41, 0xFE, 0x42}, 1, {0x41}, 1, ""},
        UnpackCase{"empty_destination", {0x02, 0x41, 0x42, 0x43}, 0, {}, 0, ""},
        // Overflow: what fits is written, one warning, and decoding stops.
        UnpackCase{"run_overflow", {0xFD, 0x41}, 2, {0x41, 0x41}, -1, overflow_run},
        UnpackCase{"run_overflow_then_stop", {0xFD, 0x41, 0x01, 0x55, 0x55}, 2, {0x41, 0x41}, -1,
                   overflow_run},
        UnpackCase{"run_overflow_after_data", {0x00, 0x30, 0xFC, 0x41, 0x00, 0x55}, 3,
                   {0x30, 0x41, 0x41}, -1, overflow_run},
        UnpackCase{"literal_overflow_then_stop", {0x02, 0x41, 0x42, 0x43, 0xFF, 0x7A}, 2,
                   {0x41, 0x42}, -1, overflow_copy},
        // The copy is limited by the source as well as by the row.
        UnpackCase{"literal_overflow_short_source", {0x00, 0x41, 0x05, 0x61, 0x62}, 4,
                   {0x41, 0x61, 0x62, untouched}, -1, overflow_copy}),
    [](const testing::TestParamInfo<UnpackCase> &info) { return std::string(info.param.what); });

// Rows as another writer packs them come back unchanged.
TEST(UnpackRoundTrip, EncodedRowsDecodeExactly)
{
    diag_reset_for_tests();
    std::mt19937 random(7);
    for (size_t size : {1u, 2u, 3u, 127u, 128u, 129u, 300u, 1000u}) {
        Bytes row(size);
        for (size_t i = 0; i < size; i++)
            row[i] = (uint8_t)(random() % 3 == 0 ? 0x11 : random() % 4);
        Bytes packed = psdb::packbits_encode(row);
        std::vector<uint8_t> destination(size, untouched);
        int64_t result = 0;
        psdb::Captured out = psdb::capture([&] {
            result = unpack_rle_row(destination.data(), packed.data(), (int64_t)size,
                                    (int64_t)packed.size());
        });
        EXPECT_EQ(row, destination) << size;
        EXPECT_EQ((int64_t)size, result);
        EXPECT_EQ("", out.err);
    }
}

// The fast decoder of full rows answers for exactly the rows the exact one
// fills without a warning, and then with the same bytes: packed rows, and
// the same rows cut, padded and with bytes changed at random.
TEST(UnpackFullRow, AgreesWithTheExactDecoder)
{
    diag_reset_for_tests();
    std::mt19937 random(11);
    int full = 0, not_full = 0;
    for (int trial = 0; trial < 3000; trial++) {
        size_t size = 1 + random() % 400;
        Bytes row(size);
        for (size_t i = 0; i < size; i++)
            row[i] = (uint8_t)(random() % 4 == 0 ? 0x11 : random() % 256);
        Bytes packed = psdb::packbits_encode(row);
        switch (trial % 4) {
        case 1: packed.resize(random() % (packed.size() + 1)); break;
        case 2: packed.push_back((uint8_t)random()); break;
        case 3: packed[random() % packed.size()] = (uint8_t)random(); break;
        }
        std::vector<uint8_t> exact(size, untouched), fast(size, untouched);
        int32_t warnings = diag_warning_count();
        int64_t result = 0;
        psdb::capture([&] {
            result = unpack_rle_row(exact.data(), packed.data(), (int64_t)size, (int64_t)packed.size());
        });
        bool exact_full = result == (int64_t)size && diag_warning_count() == warnings;
        bool fast_full = unpack_full_rle_row(fast.data(), packed.data(), (int64_t)size,
                                             (int64_t)packed.size());
        ASSERT_EQ(exact_full, fast_full) << "trial " << trial;
        if (fast_full) {
            ASSERT_EQ(exact, fast) << "trial " << trial;
        }
        (fast_full ? full : not_full)++;
    }
    EXPECT_GT(full, 1000);
    EXPECT_GT(not_full, 300);
}

}  // namespace
