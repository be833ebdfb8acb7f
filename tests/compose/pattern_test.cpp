// Patterns: records indexed from a pattern block, decoded from each kind of
// channel data, brought to the document's mode, and tiled over the canvas.
#include <gtest/gtest.h>

#include <vector>

#include "compose/pattern.h"
#include "platform/module_memory.h"
#include "psd/format.h"
#include "tests/support/descriptor_builder.h"

using namespace psdb;

namespace {

// Each entry of rows is one row of raw sample bytes, with 16-bit samples taking two bytes, high
// byte first. put_slot turns the compression number into an encoding: 0 raw, 1 PackBits, 2 zlib, 3
// zlib over predicted rows.
struct ChannelSlot {
    bool written = true;
    uint32_t depth = 8;
    uint32_t compression = 0;
    std::vector<Bytes> rows;
};

// A channel slot of the virtual memory array list.
void put_slot(Bytes &out, int32_t width, int32_t height, const ChannelSlot &slot)
{
    // An unwritten slot is this one zero word with no length after it, so a reader has to stop
    // here and move straight to the next slot.
    put_u32(out, slot.written ? 1 : 0);
    if (!slot.written)
        return;
    Bytes data;
    if (slot.compression == 1) {
        Bytes counts, packed;
        // The byte counts of all rows come before the first packed row, so the two are gathered
        // separately and joined afterwards.
        for (const Bytes &row : slot.rows) {
            Bytes p = packbits_encode(row);
            put_u16(counts, (uint32_t)p.size());
            put_bytes(packed, p);
        }
        put_bytes(data, counts);
        put_bytes(data, packed);
    } else if (slot.compression >= 2) {
        // Prediction needs the depth because it works on samples, not bytes. It has to run before
        // zlib, since a reader undoes the steps in reverse.
        Bytes rows = slot.compression == 3 ? predict_rows(slot.rows, slot.depth)
                                           : joined(slot.rows);
        data = zlib_stream(rows);
    } else {
        data = joined(slot.rows);
    }
    // The length counts what follows it: 4 bytes of depth, 16 of rectangle, 2 of repeated depth
    // and 1 of compression make 23, then the data. Adding a field below means changing this
    // number.
    put_u32(out, (uint32_t)(23 + data.size()));
    put_u32(out, slot.depth);
    for (uint32_t v : {0u, 0u, (uint32_t)height, (uint32_t)width})
        put_u32(out, v);
    put_u16(out, slot.depth);
    put_u8(out, slot.compression);
    put_bytes(out, data);
}

// A pattern record as Photoshop writes it: 24 counted slots, colour first,
// then the user mask and transparency slots.
Bytes pattern_record(int32_t mode, int32_t width, int32_t height, const std::string &id,
                     const std::vector<ChannelSlot> &colour, const ChannelSlot *alpha = nullptr,
                     const Bytes &table = Bytes())
{
    // The list is built before the body because its byte size is written ahead of it.
    Bytes list;
    for (uint32_t v : {0u, 0u, (uint32_t)height, (uint32_t)width})
        put_u32(list, v);
    put_u32(list, 24);
    // The count field says 24, yet 26 slots follow: the two beyond the count are the mask and
    // transparency slots. For RGB with alpha, slots 0 to 2 hold colour, 3 to 24 are empty words
    // and 25 holds the alpha.
    for (int32_t slot = 0; slot < 26; slot++) {
        ChannelSlot empty;
        empty.written = false;
        if (slot < (int32_t)colour.size())
            put_slot(list, width, height, colour[(size_t)slot]);
        else if (slot == 25 && alpha)
            put_slot(list, width, height, *alpha);
        else
            put_slot(list, width, height, empty);
    }
    Bytes body;
    put_u32(body, 1);
    put_u32(body, (uint32_t)mode);
    // Height goes before width here, the same order as bottom and right in the rectangles.
    put_u16(body, (uint32_t)height);
    put_u16(body, (uint32_t)width);
    put_unicode(body, "Test pattern");
    put_u8(body, (uint32_t)id.size());
    put_text(body, id);
    // The colour table has no length of its own, so it must be empty for the modes without one and
    // exactly 768 bytes for indexed.
    put_bytes(body, table);
    put_u32(body, 3);
    put_u32(body, (uint32_t)list.size());
    put_bytes(body, list);
    Bytes record;
    // The stored length leaves out the padding added below, so a reader must round up to reach the
    // next record. A body of 5 bytes gives 9 with the length word and is padded to 12.
    put_u32(record, (uint32_t)body.size());
    put_bytes(record, body);
    while (record.size() % 4)
        record.push_back(0);
    return record;
}

ChannelSlot slot_of(std::vector<Bytes> rows, uint32_t compression = 0, uint32_t depth = 8)
{
    ChannelSlot slot;
    slot.rows = rows;
    slot.compression = compression;
    slot.depth = depth;
    return slot;
}

// 3 wide, 2 high RGB: red samples count up, green and blue fixed.
Bytes rgb_record(const std::string &id, uint32_t compression)
{
    return pattern_record(mode_rgb, 3, 2, id,
                          {slot_of({{10, 20, 30}, {40, 50, 60}}, compression),
                           slot_of({{1, 1, 1}, {2, 2, 2}}, compression),
                           slot_of({{7, 7, 7}, {7, 7, 7}}, compression)});
}

// Reads a block and decodes one pattern from it, keeping both results for the test to check and
// releasing both objects on destruction. The block is copied into bytes first, so a temporary
// record can be passed in and the data the set was read from lives as long as the set.
struct Decoded {
    Decoded(const Bytes &block, const char *id, int32_t mode, int32_t depth) : bytes(block)
    {
        set_result = patterns_read(bytes.data(), (uint32_t)bytes.size(), &set);
        // Runs even when patterns_read failed or the id was not found, so pattern_decode must cope
        // with both and leave a pattern that can be released.
        result = pattern_decode(&set, pattern_find(&set, id), mode, depth, &pattern);
    }
    ~Decoded()
    {
        pattern_release(&pattern);
        patterns_release(&set);
    }
    Bytes bytes;
    PatternSet set;
    Pattern pattern;
    int32_t set_result, result;
};

TEST(Pattern, EachCompressionDecodes)
{
    for (uint32_t compression : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(compression);
        // The raw first record makes the reader step over a whole record, padding included, and
        // match by id, before it meets the compression under test.
        Bytes block = rgb_record("first", 0);
        put_bytes(block, rgb_record("second-id", compression));
        Decoded d(block, "second-id", mode_rgb, 8);
        ASSERT_EQ(d.set_result, pattern_ok);
        EXPECT_EQ(d.set.count, 2);
        ASSERT_EQ(d.result, pattern_ok);
        EXPECT_EQ(d.pattern.width, 3);
        EXPECT_EQ(d.pattern.height, 2);
        // Planes are stored row by row, so index 4 in a 3-wide tile is row 1, column 1.
        EXPECT_EQ(d.pattern.planes[0][4], 50);
        EXPECT_EQ(d.pattern.planes[1][3], 2);
        EXPECT_EQ(d.pattern.planes[2][5], 7);
        // No transparency slot was written, which shows as a null plane and not as one filled with
        // opaque values.
        EXPECT_EQ(d.pattern.alpha, nullptr);
    }
}

TEST(Pattern, SixteenBitSamplesAndTransparency)
{
    // The alpha is 8-bit PackBits while the colour is 16-bit and predicted, so depth and
    // compression must be taken from each slot and not from the record.
    ChannelSlot alpha = slot_of({{0, 255}}, 1);
    Bytes block = pattern_record(mode_gray, 2, 1, "g", {slot_of({{0x12, 0x34, 0xFF, 0xFF}}, 3, 16)},
                                 &alpha);
    Decoded d16(block, "g", mode_gray, 16);
    ASSERT_EQ(d16.result, pattern_ok);
    EXPECT_EQ(d16.pattern.planes[0][0], 0x1234);
    EXPECT_EQ(d16.pattern.planes[0][1], 0xFFFF);
    ASSERT_NE(d16.pattern.alpha, nullptr);
    // Full 8-bit alpha has to widen to full 16-bit: 255 * 257 = 65535. A plain shift by 8 would
    // give 65280.
    EXPECT_EQ(d16.pattern.alpha[1], 65535);
    Decoded d8(block, "g", mode_gray, 8);
    ASSERT_EQ(d8.result, pattern_ok);
    // 0x1234 is 4660, which comes to 18 whether the high byte is taken or 4660 / 257 is rounded.
    EXPECT_EQ(d8.pattern.planes[0][0], 18);
    EXPECT_EQ(d8.pattern.alpha[0], 0);
}

TEST(Pattern, ModesComeOverToTheDocuments)
{
    // The table is planar: 256 reds, then 256 greens, then 256 blues. Sample 2 therefore picks
    // bytes 2, 258 and 514.
    Bytes table(768, 0);
    table[2] = 200;           // red of entry 2
    table[256 + 2] = 100;     // green
    table[512 + 2] = 50;      // blue
    Bytes indexed = pattern_record(mode_indexed, 1, 1, "i", {slot_of({{2}})}, nullptr, table);
    Decoded to_rgb(indexed, "i", mode_rgb, 8);
    ASSERT_EQ(to_rgb.result, pattern_ok);
    EXPECT_EQ(to_rgb.pattern.channels, 3);
    EXPECT_EQ(to_rgb.pattern.planes[0][0], 200);
    EXPECT_EQ(to_rgb.pattern.planes[2][0], 50);
    Decoded to_gray(rgb_record("rgb", 0), "rgb", mode_gray, 8);
    ASSERT_EQ(to_gray.result, pattern_ok);
    EXPECT_EQ(to_gray.pattern.channels, 1);
    // The first pixel is (10, 1, 7): 2990 + 587 + 798 + 500 = 4875, which divides down to 4. The
    // 500 rounds to nearest.
    EXPECT_EQ(to_gray.pattern.planes[0][0], (10 * 299 + 1 * 587 + 7 * 114 + 500) / 1000);
    Bytes gray = pattern_record(mode_gray, 1, 1, "g", {slot_of({{9}})});
    Decoded gray_rgb(gray, "g", mode_rgb, 8);
    ASSERT_EQ(gray_rgb.result, pattern_ok);
    EXPECT_EQ(gray_rgb.pattern.planes[1][0], 9);
    Decoded to_cmyk(rgb_record("rgb", 0), "rgb", mode_cmyk, 8);
    EXPECT_EQ(to_cmyk.result, pattern_unsupported);
}

TEST(Pattern, RefusedPatterns)
{
    // This record has no colour data either, which alone would be pattern_damaged as in the last
    // case below. Expecting pattern_too_large pins the size check ahead of the channel check.
    Bytes big = pattern_record(mode_gray, 8192, 8192, "big", {});
    Decoded too_large(big, "big", mode_gray, 8);
    EXPECT_EQ(too_large.result, pattern_too_large);
    Decoded missing(rgb_record("rgb", 0), "other", mode_rgb, 8);
    EXPECT_EQ(missing.result, pattern_not_found);
    Bytes no_colour = pattern_record(mode_rgb, 3, 2, "rgb", {});
    Decoded empty(no_colour, "rgb", mode_rgb, 8);
    EXPECT_EQ(empty.result, pattern_damaged);
}

TEST(Pattern, TilesRepeatFromTheOrigin)
{
    Decoded d(rgb_record("rgb", 1), "rgb", mode_rgb, 8);
    ASSERT_EQ(d.result, pattern_ok);
    std::vector<uint16_t> c[4], alpha(7);
    for (auto &v : c)
        v.assign(7, 0);
    ColourRow row = {mode_rgb, 3, 255, 7, {c[0].data(), c[1].data(), c[2].data(), c[3].data()}};
    // The placement is the origin x and y, then the scale. Canvas coordinates have the origin
    // subtracted before they wrap into the tile.
    PatternPlacement at = {1, 1, 1};
    // Canvas row 2 is the tile's row 1; x = -3 is column (-3 - 1) mod 3 = 2.
    pattern_render_row(&d.pattern, &at, 2, -3, 7, &row, alpha.data());
    const uint16_t want[7] = {60, 40, 50, 60, 40, 50, 60};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(c[0][(size_t)i], want[i]) << i;
    // A pattern without an alpha plane renders as fully opaque, at the row's maximum.
    EXPECT_EQ(alpha[0], 255);
    // At scale 2 each tile column covers two canvas pixels: x = 5 reads column 2, and x = 6 reads
    // column 3 mod 3 = 0, so the last value is 10 again.
    PatternPlacement doubled = {0, 0, 2};
    pattern_render_row(&d.pattern, &doubled, 0, 0, 7, &row, alpha.data());
    const uint16_t twice[7] = {10, 10, 20, 20, 30, 30, 10};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(c[0][(size_t)i], twice[i]) << i;
}

// Every cut of a block and every overwritten byte: an error or a pattern,
// never a read outside the block.
TEST(Pattern, EveryCutAndEveryByteOverwritten)
{
    ChannelSlot alpha = slot_of({{0, 255, 9}, {1, 2, 3}}, 1);
    Bytes whole = pattern_record(mode_rgb, 3, 2, "id",
                                 {slot_of({{10, 20, 30}, {40, 50, 60}}, 1),
                                  slot_of({{1, 1, 1}, {2, 2, 2}}, 0),
                                  slot_of({{7, 7, 7}, {7, 7, 7}}, 2)},
                                 &alpha);
    for (size_t size = 0; size <= whole.size(); size++) {
        // Each cut gets a vector of its own size, so a read past the cut leaves the allocation,
        // where a memory checker can catch it, instead of landing in the rest of the record.
        std::vector<uint8_t> cut_bytes(whole.begin(), whole.begin() + (ptrdiff_t)size);
        PatternSet set;
        patterns_read(cut_bytes.data(), (uint32_t)size, &set);
        Pattern p;
        // The result of patterns_read is ignored on purpose: index 0 is decoded even from a set
        // that may hold no patterns, and both releases must still work.
        pattern_decode(&set, 0, mode_rgb, 8, &p);
        pattern_release(&p);
        patterns_release(&set);
    }
    for (size_t at = 0; at < whole.size(); at++) {
        // In the top byte of a 32-bit length or size, 0x7F gives a huge positive value and 0xFF a
        // negative one when read as signed. 0x00 clears counts and flags.
        for (uint8_t value : {0x00, 0x7F, 0xFF}) {
            std::vector<uint8_t> damaged(whole);
            damaged[at] = value;
            PatternSet set;
            patterns_read(damaged.data(), (uint32_t)damaged.size(), &set);
            Pattern p;
            // Damage to a sample or a name can still decode, so success is allowed, but then the
            // pattern must have a plane and a positive width.
            if (pattern_decode(&set, 0, mode_rgb, 8, &p) == pattern_ok) {
                ASSERT_NE(p.planes[0], nullptr);
                ASSERT_GT(p.width, 0);
            }
            pattern_release(&p);
            patterns_release(&set);
        }
    }
}

TEST(Pattern, EveryFailedAllocationIsAnError)
{
    Bytes block = rgb_record("rgb", 1);
    // Zero makes no allocation fail and restarts the count, which the next call with zero returns.
    module_memory_fail_at(0);
    {
        // Gray is asked of an RGB pattern so that the mode conversion runs under the failing
        // allocations too. The inner scope releases everything before the count is read.
        Decoded whole(block, "rgb", mode_gray, 8);
        ASSERT_EQ(whole.result, pattern_ok);
    }
    int64_t made = module_memory_fail_at(0);
    for (int64_t k = 1; k <= made; k++) {
        module_memory_fail_at(k);
        Decoded d(block, "rgb", mode_gray, 8);
        // The k-th allocation may fall in reading or in decoding, so either result may carry the
        // error. Neither step may swallow it and report success, and the destructor then releases
        // whatever was half built.
        EXPECT_TRUE(d.set_result == pattern_no_memory || d.result == pattern_no_memory) << k;
    }
    // The setting outlives this test, so it is switched off for those that run after it.
    module_memory_fail_at(0);
}

}  // namespace
