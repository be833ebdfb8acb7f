// The layers of 16- and 32-bit documents: an empty layer info, then the
// global layer mask info, then tagged blocks, one of which ("Lr16", "Lr32")
// holds the layer count, the records and the channel data. The walk over the
// blocks ends silently at a wrong signature and with a message at a length
// past the section's end.
#include <cstdio>

#include "tests/psd/parse_fixture.h"

using psdb::Built;
using psdb::Bytes;
using psdb::ChannelSpec;
using psdb::DocSpec;
using psdb::LayerSpec;

namespace {

LayerSpec raw_layer(int32_t bottom, int32_t right, const std::vector<int32_t> &ids,
                    const std::string &name, uint32_t depth)
{
    LayerSpec layer;
    layer.bottom = bottom;
    layer.right = right;
    layer.name = name;
    size_t row_bytes = ((size_t)right * depth + 7) / 8;
    for (int32_t id : ids) {
        ChannelSpec channel;
        channel.id = id;
        channel.data = psdb::channel_raw(
            std::vector<Bytes>((size_t)bottom, psdb::ramp(row_bytes, (uint8_t)(id * 16))));
        layer.channels.push_back(channel);
    }
    return layer;
}

std::string tagged_claim(const char *key, long long claimed, long long left)
{
    char line[200];
    snprintf(line, sizeof line, "## tagged block '%s' claims %lld bytes, %lld are left\n", key,
             claimed, left);
    return line;
}

class TaggedBlockTest : public ParseTest {
protected:
    DocSpec spec;
    Built built;

    void SetUp() override
    {
        ParseTest::SetUp();
        spec.depth = 16;
        spec.layer_block_key = "Lr16";
        spec.layers = {raw_layer(3, 4, {-1, 0, 1, 2}, "Back", 16),
                       raw_layer(2, 5, {0, 1, 2, -2}, "Front", 16)};
        spec.layers[1].mask.present = true;
        spec.layers[1].mask.bottom = 2;
        spec.layers[1].mask.right = 5;
    }
    int parse_spec()
    {
        built = psdb::build_document(spec);
        return parse(built.bytes);
    }
    void expect_the_two_layers(uint32_t depth = 16)
    {
        ASSERT_EQ(2, header.layer_count);
        EXPECT_EQ(3, header.layers[0].bottom);
        EXPECT_EQ(4, header.layers[0].right);
        EXPECT_EQ(4, header.layers[0].channel_count);
        EXPECT_EQ(-1, header.layers[0].channel_ids[0]);
        EXPECT_STREQ("Back", layer_name(&header.layers[0]));
        EXPECT_EQ(-2, header.layers[1].channel_ids[3]);
        EXPECT_STREQ("Front", layer_name(&header.layers[1]));
        EXPECT_EQ(2 + 3 * 4 * (int64_t)depth / 8, header.layers[0].channel_lengths[1]);
        // The stream stands at the first layer's channel data, inside the block.
        EXPECT_EQ((int64_t)built.channel_data_start, position_after);
    }
};

// The block is found behind other blocks, in PSD (4-byte lengths) and PSB
// (8-byte lengths for the keys that have them), with data padded to 4.
struct BlockCase {
    const char *what;
    uint32_t version;
    const char *key;
    uint32_t depth;
    Bytes blocks_before;
    Bytes global_mask_info;     // empty: a zero length
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.what; }

class LayerBlock : public TaggedBlockTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(LayerBlock, HoldsTheLayers)
{
    const BlockCase &c = GetParam();
    spec.version = c.version;
    spec.layer_block_key = c.key;
    spec.depth = c.depth;
    for (LayerSpec &layer : spec.layers)
        for (ChannelSpec &channel : layer.channels)
            if (channel.id != -2)
                channel.data = psdb::channel_raw(std::vector<Bytes>(
                    (size_t)layer.bottom, Bytes((size_t)(layer.right * (int32_t)c.depth / 8), 7)));
    spec.blocks_before = c.blocks_before;
    spec.global_tail = c.global_mask_info;
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ("", output.err);
    EXPECT_NE(std::string::npos, output.out.find("\n2 layers:\n  layer 0: (   0,   0,   3,   4), 4 channels"))
        << output.out;
    expect_the_two_layers(c.depth);
}

Bytes blocks(int version, const std::vector<std::pair<std::string, Bytes>> &list)
{
    Bytes out;
    for (const auto &block : list)
        psdb::put_bytes(out, psdb::tagged_block(version, block.first, block.second));
    return out;
}

Bytes global_mask(size_t size)
{
    Bytes out;
    psdb::put_u32(out, (uint32_t)size);
    psdb::put_bytes(out, Bytes(size, 0x33));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LayerBlock,
    testing::Values(
        BlockCase{"psd_lr16_first", 1, "Lr16", 16, {}, {}},
        BlockCase{"psd_lr32", 1, "Lr32", 32, {}, {}},
        BlockCase{"psd_after_other_blocks", 1, "Lr16", 16,
                  blocks(1, {{"LMsk", Bytes(10, 1)}, {"Patt", Bytes(5, 2)}}), global_mask(14)},
        BlockCase{"psb_lr16", 2, "Lr16", 16, {}, {}},
        BlockCase{"psb_lr32", 2, "Lr32", 32, {}, {}},
        // LMsk has an 8-byte length in PSB, Patt a 4-byte one.
        BlockCase{"psb_after_long_and_short_blocks", 2, "Lr32", 32,
                  blocks(2, {{"LMsk", Bytes(10, 1)}, {"Patt", Bytes(7, 2)}}), global_mask(3)},
        BlockCase{"psb_8b64_signature", 2, "Lr32", 32,
                  psdb::tagged_block(2, "FMsk", Bytes(6, 4), "8B64"), {}}),
    [](const testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.what); });

// A block whose length runs past the section ends the walk with one line,
// and the document has no layers.
TEST_F(TaggedBlockTest, LengthPastTheSectionEndsTheWalk)
{
    built = psdb::build_document(spec);
    size_t data = built.layer_block_data_pos;
    long long left = (long long)(built.layer_mask_end - data);
    psdb::set_u32(built.bytes, built.layer_block_length_pos, (uint32_t)(left + 1));
    ASSERT_EQ(1, parse(built.bytes));
    EXPECT_EQ(tagged_claim("Lr16", left + 1, left), output.err);
    EXPECT_EQ(0, header.layer_count);
    EXPECT_EQ(std::string::npos, output.out.find("layers:"));
}

TEST_F(TaggedBlockTest, PsbLengthPastTheSectionEndsTheWalk)
{
    spec.version = 2;
    spec.layer_block_key = "Lr32";
    spec.depth = 32;
    built = psdb::build_document(spec);
    long long left = (long long)(built.layer_mask_end - built.layer_block_data_pos);
    psdb::set_u64(built.bytes, built.layer_block_length_pos, 0x100000000ull);
    ASSERT_EQ(1, parse(built.bytes));
    EXPECT_EQ(tagged_claim("Lr32", 0x100000000ll, left), output.err);
    EXPECT_EQ(0, header.layer_count);
}

// A block before the layer block that runs past the section: the walk ends
// there, at that block's key.
TEST_F(TaggedBlockTest, AnEarlierBlockPastTheSectionEndsTheWalk)
{
    spec.blocks_before = blocks(1, {{"Patt", Bytes(8, 2)}});
    built = psdb::build_document(spec);
    size_t patt_length = built.layer_block_pos - 8 - 4;
    long long left = (long long)(built.layer_mask_end - (patt_length + 4));
    psdb::set_u32(built.bytes, patt_length, 0x7FFFFFF0u);
    ASSERT_EQ(1, parse(built.bytes));
    EXPECT_EQ(tagged_claim("Patt", 0x7FFFFFF0ll, left), output.err);
    EXPECT_EQ(0, header.layer_count);
}

// A wrong signature ends the walk without a word.
TEST_F(TaggedBlockTest, WrongSignatureEndsTheWalkSilently)
{
    built = psdb::build_document(spec);
    psdb::set_u32(built.bytes, built.layer_block_pos, 0x3842494Eu);   // "8BIN"
    ASSERT_EQ(1, parse(built.bytes));
    EXPECT_EQ("", output.err);
    EXPECT_EQ(0, header.layer_count);
    // The merged image data still begin at the section's end.
    EXPECT_EQ((int64_t)built.merged_pos, header.layer_mask_pos + header.layer_mask_len);
}

// Layers in the layer info itself win: a block after them is not read.
TEST_F(TaggedBlockTest, LayersOfTheLayerInfoComeFirst)
{
    DocSpec plain;
    plain.layers = {raw_layer(2, 2, {0, 1, 2}, "Only", 8)};
    Built block_doc = psdb::build_document(spec);
    Bytes tail = psdb::tagged_block(
        1, "Lr16",
        Bytes(block_doc.bytes.begin() + (long)block_doc.layer_block_data_pos,
              block_doc.bytes.begin() + (long)block_doc.layer_mask_end));
    Bytes global;
    psdb::put_u32(global, 0);
    psdb::put_bytes(global, tail);
    plain.global_tail = global;
    built = psdb::build_document(plain);
    ASSERT_EQ(1, parse(built.bytes));
    EXPECT_EQ("", output.err);
    ASSERT_EQ(1, header.layer_count);
    EXPECT_STREQ("Only", layer_name(&header.layers[0]));
}

// A layer count stored negative in the block: the merged image's first
// alpha channel is transparency, as with the layer info's own count.
TEST_F(TaggedBlockTest, NegativeCountInTheBlock)
{
    spec.layer_count_given = true;
    spec.layer_count = -2;
    ASSERT_EQ(1, parse_spec());
    expect_the_two_layers();
    EXPECT_EQ(1, header.merged_alpha);
}

// Too little section after the layer info for a global layer mask info and a
// block: no layers, no message.
TEST_F(TaggedBlockTest, NoRoomForABlock)
{
    DocSpec small;
    small.layer_section_always = true;
    small.layer_count_given = true;
    small.layer_count = 0;
    small.global_tail = Bytes(11, 0);
    built = psdb::build_document(small);
    ASSERT_EQ(1, parse(built.bytes));
    EXPECT_EQ("", output.err);
    EXPECT_EQ(0, header.layer_count);
}

// A PSB layer info whose 8-byte length is negative ends before the file's
// start: there is no block to look for, and no arithmetic on its position,
// also when the section's own length puts its end at the largest position.
TEST_F(TaggedBlockTest, NegativePsbLayerInfoLengthHasNoBlock)
{
    for (uint64_t section : {0ull, 0x7FFFFFFFFFFFFFFFull})
        for (uint64_t length : {0xC000000000000000ull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFF0ull}) {
            SCOPED_TRACE(std::to_string(section) + " " + std::to_string(length));
            DocSpec psb;
            psb.version = 2;
            psb.layer_section_always = true;
            psb.layer_count_given = true;
            psb.layer_count = 0;
            psb.global_tail = Bytes(40, 0);
            built = psdb::build_document(psb);
            psdb::set_u64(built.bytes, built.layer_info_length_pos, length);
            if (section)
                psdb::set_u64(built.bytes, built.layer_mask_length_pos, section);
            ASSERT_EQ(1, parse(built.bytes));
            EXPECT_EQ(0, header.layer_count);
            EXPECT_EQ(std::string::npos, output.err.find("tagged block")) << output.err;
        }
}

}  // namespace
