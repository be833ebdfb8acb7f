// The layer and mask information: the layer count's plausibility, records
// given up on and the re-synchronisation after them, channel ids, masks,
// names, and the end of the file inside the records.
#include <cstdio>
#include <cstring>

#include "tests/psd/parse_fixture.h"

using psdb::Built;
using psdb::Bytes;
using psdb::ChannelSpec;
using psdb::DocSpec;
using psdb::LayerSpec;

namespace {

// Checks how layer records are read, skipped or abandoned, by building documents with known
// layers, damaging them where needed, and comparing the report text, the stored records and the
// stream position. make_layer supplies the input, while summary, layer_line and name_line rebuild
// the expected report. LayerTest ties the two together: a test fills spec, then either parse_spec
// builds and parses it, or the test builds it, patches or cuts the bytes and calls parse_built.
// Many tests end by comparing position_after with channel_data_start, which shows that the reader
// stayed in step through the last record.
const char *const skip_message = "### something's not right about that, trying to skip layer.\n";
// Appears once however many records are missing: one line for two lost records and also for 32766.
const char *const eof_message = "### end of file in the layer records, giving up on the rest.\n";
// Follows the line with the layer count, so that line is expected even where the count is refused.
const char *const unlikely_message = "### unlikely number of layers, giving up.\n";

// A layer with raw 8-bit channel data for each id.
LayerSpec make_layer(int32_t top, int32_t left, int32_t bottom, int32_t right,
                     const std::vector<int32_t> &ids, const std::string &name)
{
    LayerSpec layer;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    // Inverted bounds give 0 rows, not a negative number, which would become a huge size in the
    // cast below. With top 10 and bottom 9 the channel simply has no rows.
    int32_t rows = bottom > top ? bottom - top : 0;
    int32_t cols = right > left ? right - left : 0;
    for (size_t i = 0; i < ids.size(); i++) {
        ChannelSpec channel;
        channel.id = ids[i];
        // The start value i * 16 gives neighbouring channels different samples; it wraps to 0 at i
        // = 16, so in a layer of 65 channels the contents repeat. The rows of one channel are
        // identical.
        channel.data = psdb::channel_raw(
            std::vector<Bytes>((size_t)rows, psdb::ramp((size_t)cols, (uint8_t)(i * 16))));
        layer.channels.push_back(channel);
    }
    layer.name = name;
    return layer;
}

// Sizes are plain differences and are not clamped as in make_layer: top 10 and bottom 9 must be
// reported as -1 rows. The same helper therefore serves the skipped records.
std::string layer_line(int index, int32_t top, int32_t left, int32_t bottom, int32_t right,
                       int channels)
{
    char line[200];
    snprintf(line, sizeof line, "  layer %d: (%4ld,%4ld,%4ld,%4ld), %d channels (%4ld rows x %4ld cols)\n",
             index, (long)top, (long)left, (long)bottom, (long)right, channels,
             (long)bottom - top, (long)right - left);
    return line;
}

// The mode name is fixed, so this fits only specs that keep the default mode. The numbers are
// printed unsigned, whereas the parser's own line shows them signed, so it also needs values that
// are not negative as signed fields.
std::string summary(const DocSpec &spec)
{
    char line[200];
    snprintf(line, sizeof line, "  PS%c (version %u), %u channels, %u rows x %u cols, %u bit RGBColor\n",
             spec.version == 1 ? 'D' : 'B', spec.version, spec.channels, spec.rows, spec.cols,
             spec.depth);
    return line;
}

std::string name_line(const std::string &name)
{
    return "    name: \"" + name + "\"\n";
}

// Bytes taken by the length field of the layer and mask section: 4 in a PSD, 8 in a PSB.
int version_width(uint32_t version)
{
    return version == 1 ? 4 : 8;
}

class LayerTest : public ParseTest {
protected:
    // Input of the next build. Changing it after build_document has no effect on the bytes already
    // in built.
    DocSpec spec;
    // Holds the bytes together with the offsets of the fields in them, so that a test can patch or
    // cut at a named place without computing it.
    Built built;

    // Rebuilds built from spec, which discards patches made to the bytes. A test that damages the
    // document has to call parse_built instead.
    int parse_spec()
    {
        built = psdb::build_document(spec);
        return parse(built.bytes);
    }
    int parse_built() { return parse(built.bytes); }
    // There is no range check, so the index must belong to a record the last parse has allocated.
    // Records after an early end of file still count as such; a refused layer count leaves none.
    const LayerRecord &layer(int i) const { return header.layers[i]; }
};

TEST_F(LayerTest, TheReportLineFormat)
{
    // A negative top shows that bounds are signed: from -5 to 20 are 25 rows, from 10 to 300 are
    // 290 columns.
    spec.layers = {make_layer(-5, 10, 20, 300, {0, 1, 2}, "Background")};
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ(summary(spec) +
                  "\n1 layers:\n"
                  "  layer 0: (  -5,  10,  20, 300), 3 channels (  25 rows x  290 cols)\n"
                  "    name: \"Background\"\n",
              output.out);
    EXPECT_EQ("", output.err);
    ASSERT_EQ(1, header.layer_count);
    EXPECT_EQ(layer_read, layer(0).state);
    EXPECT_EQ(-5, layer(0).top);
    EXPECT_EQ(10, layer(0).left);
    EXPECT_EQ(20, layer(0).bottom);
    EXPECT_EQ(300, layer(0).right);
    EXPECT_EQ(3, layer(0).channel_count);
    EXPECT_STREQ("Background", layer_name(&layer(0)));
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(j, layer(0).channel_ids[j]);
        // A raw channel has 2 bytes in front of its samples, one byte per sample: 2 + 25 * 290 =
        // 7252.
        EXPECT_EQ(2 + 25 * 290, layer(0).channel_lengths[j]);
    }
    // The stream stands at the first layer's channel data.
    EXPECT_EQ((int64_t)built.channel_data_start, position_after);
    EXPECT_EQ(0, header.merged_alpha);
}

class EmptySection : public LayerTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(EmptySection, MergedDataFollowsTheLengthField)
{
    spec.version = GetParam();
    ASSERT_EQ(1, parse_spec());
    // Without a layer section not even a line with a count of 0 is printed, unlike a section that
    // stores the count 0.
    EXPECT_EQ(summary(spec), output.out);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(0, header.layer_count);
    EXPECT_EQ(0, header.layer_mask_len);
    EXPECT_EQ((int64_t)built.layer_mask_length_pos + version_width(spec.version),
              header.layer_mask_pos);
    // With a section length of 0 the sum is the start position itself, so code that uses it to
    // find the merged image needs no special case.
    EXPECT_EQ((int64_t)built.merged_pos, header.layer_mask_pos + header.layer_mask_len);
}

INSTANTIATE_TEST_SUITE_P(Versions, EmptySection, testing::Values(1u, 2u));

TEST_F(LayerTest, LayerInfoLengthZeroMeansNoLayers)
{
    spec.layer_section_always = true;
    // These 12 bytes keep the section itself from being empty, so only the inner length says that
    // there are no layers.
    spec.global_tail = Bytes(12, 0);
    built = psdb::build_document(spec);
    // The builder writes a length of its own, so the zero has to be patched in after the build.
    psdb::set_u32(built.bytes, built.layer_info_length_pos, 0);
    ASSERT_EQ(1, parse_built());
    EXPECT_EQ(summary(spec), output.out);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(0, header.layer_count);
    // The end follows from the section's own length, not from the place where the reading of
    // layers stopped.
    EXPECT_EQ((int64_t)built.merged_pos, header.layer_mask_pos + header.layer_mask_len);
}

TEST_F(LayerTest, MergedDataFollowsTheSectionWithLayers)
{
    spec.version = 2;
    spec.layers = {make_layer(0, 0, 2, 2, {0}, "a")};
    spec.global_tail = Bytes(20, 0);
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ((int64_t)built.layer_mask_length_pos + 8, header.layer_mask_pos);
    EXPECT_EQ((int64_t)built.merged_pos, header.layer_mask_pos + header.layer_mask_len);
}

// (6 x channels + 18) x count must not exceed the layer info length.
struct CountCase {
    // The magnitude is the number of layers; a negative sign only sets merged_alpha. So -3 and 3
    // both announce three records.
    int32_t stored_count;
    // Written over the length the builder computed, as 32 bits; -1 is stored as 0xFFFFFFFF and
    // must be refused, not taken for a huge length.
    int64_t info_length;
    bool accepted;
};

void PrintTo(const CountCase &c, std::ostream *os)
{
    *os << "count " << c.stored_count << ", info length " << c.info_length;
}

class LayerCount : public LayerTest, public testing::WithParamInterface<CountCase> {};

TEST_P(LayerCount, PlausibilityAgainstTheLayerInfoLength)
{
    const CountCase &c = GetParam();
    // This count enters the limit: (6 * 4 + 18) * 3 = 126, so a length of 126 is just enough and
    // 125 is one byte short.
    spec.channels = 4;
    for (int i = 0; i < 3; i++)
        spec.layers.push_back(make_layer(0, 0, 1, 1, {0, 1, 2, -1}, ""));
    spec.layer_count_given = true;
    spec.layer_count = c.stored_count;
    built = psdb::build_document(spec);
    // Only the length field changes and the records stay where they are, which is why an accepted
    // case still ends at the channel data.
    psdb::set_u32(built.bytes, built.layer_info_length_pos, (uint32_t)c.info_length);
    ASSERT_EQ(1, parse_built());
    std::string lines = summary(spec) + "\n3 layers:\n";
    // Checked for accepted and refused counts alike: the flag is set from the sign before the
    // count is judged.
    EXPECT_EQ(c.stored_count < 0 ? 1 : 0, header.merged_alpha);
    if (c.accepted) {
        // The layers have empty names, so no name line follows the layer lines.
        for (int i = 0; i < 3; i++)
            lines += layer_line(i, 0, 0, 1, 1, 4);
        EXPECT_EQ(lines, output.out);
        EXPECT_EQ("", output.err);
        EXPECT_EQ(3, header.layer_count);
        EXPECT_EQ((int64_t)built.channel_data_start, position_after);
    } else {
        EXPECT_EQ(lines, output.out);
        EXPECT_EQ(unlikely_message, output.err);
        EXPECT_EQ(0, header.layer_count);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, LayerCount,
                         testing::Values(CountCase{-3, 126, true}, CountCase{-3, 125, false},
                                         CountCase{3, 126, true}, CountCase{3, 125, false},
                                         CountCase{-3, -1, false}));

TEST_F(LayerTest, ThousandLayersInAHundredBytes)
{
    spec.layer_count_given = true;
    spec.layer_count = 1000;
    built = psdb::build_document(spec);
    // With the default 3 channels, 1000 layers need at least (6 * 3 + 18) * 1000 = 36000 bytes,
    // far more than 100.
    psdb::set_u32(built.bytes, built.layer_info_length_pos, 100);
    ASSERT_EQ(1, parse_built());
    EXPECT_EQ(summary(spec) + "\n1000 layers:\n", output.out);
    EXPECT_EQ(unlikely_message, output.err);
    EXPECT_EQ(0, header.layer_count);
}

TEST_F(LayerTest, CountZeroReadsNoRecord)
{
    spec.layer_count_given = true;
    spec.layer_count = 0;
    ASSERT_EQ(1, parse_spec());
    // A stored count of 0 is reported and passes the plausibility test, since 0 layers need 0
    // bytes.
    EXPECT_EQ(summary(spec) + "\n0 layers:\n", output.out);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(0, header.layer_count);
}

// The header is reused: a document without layers after one with a
// negative count must not inherit its merged-alpha flag or its layers.
TEST_F(LayerTest, SecondDocumentStartsAfresh)
{
    spec.layers = {make_layer(0, 0, 1, 1, {0, 1, 2}, "first")};
    spec.layer_count_given = true;
    spec.layer_count = -1;
    ASSERT_EQ(1, parse_spec());
    // These two assertions make the later checks meaningful: the flag and the count must have been
    // set before the second parse can be seen to clear them.
    ASSERT_EQ(1, header.merged_alpha);
    ASSERT_EQ(1, header.layer_count);

    DocSpec plain;
    ASSERT_EQ(1, parse(psdb::build_document(plain).bytes));
    EXPECT_EQ(0, header.merged_alpha);
    EXPECT_EQ(0, header.layer_count);
}

// A record with impossible bounds is skipped by its own size, PSD entries
// being 6 bytes and PSB entries 10, and the record after it is read right.
struct SkipCase {
    uint32_t version;
    int32_t top, left, bottom, right;
};

void PrintTo(const SkipCase &c, std::ostream *os)
{
    *os << "version " << c.version << " (" << c.top << "," << c.left << "," << c.bottom << "," << c.right << ")";
}

class SkippedRecord : public LayerTest, public testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedRecord, NextRecordIsReadNormally)
{
    const SkipCase &c = GetParam();
    spec.version = c.version;
    // Four channel entries take 24 bytes in a PSD and 40 in a PSB. A skip with the wrong entry
    // size would miss the next record by 16 bytes.
    LayerSpec bad = make_layer(c.top, c.left, c.bottom, c.right, {0, 1, 2, -2}, "broken");
    // The mask, the ranges and the additional information give the broken record contents of
    // varying length, which the skip has to pass as well.
    bad.mask.present = true;
    bad.mask.bottom = 3;
    bad.mask.right = 3;
    bad.blending_ranges = Bytes(40, 0xAB);
    bad.additional_info = Bytes(24, 0x38);
    spec.layers = {bad, make_layer(1, 2, 4, 7, {-1, 0, 1, 2}, "after"),
                   make_layer(0, 0, 2, 2, {0}, "last")};
    ASSERT_EQ(1, parse_spec());
    // The bounds are printed before they are judged, so the broken layer has its line but no name
    // line.
    EXPECT_EQ(summary(spec) + "\n3 layers:\n" + layer_line(0, c.top, c.left, c.bottom, c.right, 4) +
                  layer_line(1, 1, 2, 4, 7, 4) + name_line("after") + layer_line(2, 0, 0, 2, 2, 1) +
                  name_line("last"),
              output.out);
    EXPECT_EQ(skip_message, output.err);
    ASSERT_EQ(3, header.layer_count);

    // The skipped record keeps its bounds and its channel count, nothing else.
    const LayerRecord &skipped = layer(0);
    EXPECT_EQ(layer_skipped, skipped.state);
    EXPECT_EQ(c.top, skipped.top);
    EXPECT_EQ(c.bottom, skipped.bottom);
    EXPECT_EQ(4, skipped.channel_count);
    // The count stays 4 while both arrays are null. Code that loops over channel_count must
    // therefore look at state first.
    EXPECT_EQ(nullptr, skipped.channel_lengths);
    EXPECT_EQ(nullptr, skipped.channel_ids);
    // The file does contain a mask with bottom 3; zeros here show that none of it reached the
    // skipped record.
    EXPECT_EQ(0, skipped.mask.rows);
    EXPECT_EQ(0, skipped.mask.bottom);
    EXPECT_STREQ("", layer_name(&skipped));
    // The lookup copes with the null arrays and reports the id as absent, although the file lists
    // id 0.
    EXPECT_EQ(-1, channel_index(&skipped, 0));

    const LayerRecord &after = layer(1);
    EXPECT_EQ(layer_read, after.state);
    // Bounds (1, 2, 4, 7) give 3 rows of 5 columns, so 2 + 15 = 17 bytes.
    EXPECT_EQ(2 + 3 * 5, after.channel_lengths[0]);
    EXPECT_EQ(-1, after.channel_ids[0]);
    EXPECT_EQ(0, channel_index(&after, -1));
    EXPECT_STREQ("after", layer_name(&after));
    EXPECT_EQ(layer_read, layer(2).state);
    EXPECT_EQ((int64_t)built.channel_data_start, position_after);
}

// Bottom lies one above top, or right one left of left, each in both versions, so the smallest
// inversion is enough to skip a record.
INSTANTIATE_TEST_SUITE_P(Bounds, SkippedRecord,
                         testing::Values(SkipCase{1, 10, 0, 9, 5}, SkipCase{2, 10, 0, 9, 5},
                                         SkipCase{1, 0, 10, 5, 9}, SkipCase{2, 0, 10, 5, 9}));

class ChannelLimit : public LayerTest, public testing::WithParamInterface<int> {};

TEST_P(ChannelLimit, SixtyFourIsReadSixtyFiveIsSkipped)
{
    int channels = GetParam();
    // Ids run from 0 upwards in order, so id j is expected at index j.
    std::vector<int32_t> ids;
    for (int j = 0; j < channels; j++)
        ids.push_back(j);
    spec.layers = {make_layer(0, 0, 1, 2, ids, "many"), make_layer(0, 0, 1, 1, {0}, "next")};
    ASSERT_EQ(1, parse_spec());
    ASSERT_EQ(2, header.layer_count);
    if (channels <= 64) {
        EXPECT_EQ(layer_read, layer(0).state);
        EXPECT_EQ("", output.err);
        // For 64 channels this looks up id 63 at index 63. For 0 channels it looks up id -1, which
        // is absent, and the answer -1 happens to equal channels - 1.
        EXPECT_EQ(channels - 1, channel_index(&layer(0), channels - 1));
    } else {
        EXPECT_EQ(layer_skipped, layer(0).state);
        EXPECT_EQ(skip_message, output.err);
    }
    // The count is kept as read whether the record was read or skipped.
    EXPECT_EQ(channels, layer(0).channel_count);
    EXPECT_EQ(layer_read, layer(1).state);
    EXPECT_STREQ("next", layer_name(&layer(1)));
    EXPECT_EQ((int64_t)built.channel_data_start, position_after);
}

INSTANTIATE_TEST_SUITE_P(Counts, ChannelLimit, testing::Values(0, 64, 65));

// A channel count of 65535 is taken as unsigned: skipped, and printed as -1.
TEST_F(LayerTest, ChannelCountFFFFIsSkipped)
{
    spec.layers = {make_layer(0, 0, 1, 1, {0}, "x")};
    built = psdb::build_document(spec);
    // Only the count is changed; the record still has one channel entry. Skipping by the stored
    // count would pass 65535 * 6 = 393210 bytes and so leave this small file.
    psdb::set_u16(built.bytes, built.layers[0].channel_count_pos, 0xFFFF);
    ASSERT_EQ(1, parse_built());
    EXPECT_NE(std::string::npos,
              output.out.find("  layer 0: (   0,   0,   1,   1), -1 channels (   1 rows x    1 cols)\n"));
    // The error text must begin with the skip message; what follows it is left open.
    EXPECT_EQ(0, output.err.find(skip_message));
    EXPECT_EQ(layer_skipped, layer(0).state);
}

TEST_F(LayerTest, ChannelIdsAndTheirIndex)
{
    spec.channels = 4;
    spec.layers = {make_layer(0, 0, 2, 2, {-1, 0, 1, 2}, "rgba"),
                   make_layer(0, 0, 2, 2, {0, 7, -2, 0}, "odd")};
    spec.layers[1].mask.present = true;
    spec.layers[1].mask.bottom = 2;
    spec.layers[1].mask.right = 2;
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ("#   warning: unexpected channel id 7\n", output.err);
    // The count is 1 for the two layers together: the id 0 that occurs twice in the second layer
    // brings no warning.
    EXPECT_EQ(1, diag_warning_count());

    const LayerRecord &rgba = layer(0);
    // Pairs of id and expected index. The last pair asks for -2, which is a valid id but not
    // present in this layer.
    const int32_t expected[][2] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {-2, -1}};
    for (const auto &pair : expected)
        EXPECT_EQ(pair[1], channel_index(&rgba, pair[0])) << "id " << pair[0];
    // Ids outside -2 .. channel_count - 1 have no entry.
    for (int32_t id : {-3, 4, 64, -65537, 1 << 30})
        EXPECT_EQ(-1, channel_index(&rgba, id)) << "id " << id;

    const LayerRecord &odd = layer(1);
    EXPECT_EQ(7, odd.channel_ids[1]);           // kept as read
    EXPECT_EQ(-1, channel_index(&odd, 7));
    EXPECT_EQ(3, channel_index(&odd, 0));       // the last of two entries wins
    EXPECT_EQ(2, channel_index(&odd, -2));
    EXPECT_EQ(-1, channel_index(&odd, -1));
    // The id 1 lies within the accepted range but has no entry, which gives the same -1 as an id
    // outside the range.
    EXPECT_EQ(-1, channel_index(&odd, 1));
}

TEST_F(LayerTest, PsbChannelLengthsAreEightBytes)
{
    spec.version = 2;
    LayerSpec big = make_layer(0, 0, 1, 1, {0, 1}, "big");
    big.channels[1].length_given = true;
    // The low 32 bits of this length are 3, just the true size of a 1 x 1 channel, so a length cut
    // to 4 bytes would look right; the high part shows the loss. The data is not enlarged to
    // match, because reading the record only stores the length.
    big.channels[1].length = 0x100000003ll;
    spec.layers = {big, make_layer(0, 0, 1, 1, {0}, "small")};
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ("", output.err);
    EXPECT_EQ(3, layer(0).channel_lengths[0]);
    EXPECT_EQ(0x100000003ll, layer(0).channel_lengths[1]);
    EXPECT_STREQ("small", layer_name(&layer(1)));
}

// Pascal names padded to a multiple of 4; the next record must follow
// whatever the name's padding.
class LayerName : public LayerTest, public testing::WithParamInterface<size_t> {};

TEST_P(LayerName, IsReadWhole)
{
    std::string name;
    // Repeats the alphabet, so that a lost or shifted character in the long name changes the
    // comparison.
    for (size_t i = 0; i < GetParam(); i++)
        name += (char)('a' + i % 26);
    spec.layers = {make_layer(0, 0, 1, 1, {0}, name), make_layer(0, 0, 1, 1, {0}, "next")};
    ASSERT_EQ(1, parse_spec());
    std::string expected = summary(spec) + "\n2 layers:\n" + layer_line(0, 0, 0, 1, 1, 1);
    // An empty name prints no line at all, not one with empty quotes.
    if (!name.empty())
        expected += name_line(name);
    expected += layer_line(1, 0, 0, 1, 1, 1) + name_line("next");
    EXPECT_EQ(expected, output.out);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(name, layer_name(&layer(0)));
    EXPECT_EQ((int64_t)built.channel_data_start, position_after);
}

// Length byte and name together are rounded up to 4: lengths 0, 1 and 3 take 4 bytes, 4 and 7 take
// 8, and 255 takes 256. Length 3 fills its 4 bytes exactly, and 255 is the largest a length byte
// can hold.
INSTANTIATE_TEST_SUITE_P(Lengths, LayerName, testing::Values(0, 1, 3, 4, 7, 255));

TEST_F(LayerTest, LeadingFullStopIsStoredAsUnderscore)
{
    spec.layers = {make_layer(0, 0, 1, 1, {0}, ".hidden"), make_layer(0, 0, 1, 1, {0}, "a.b")};
    ASSERT_EQ(1, parse_spec());
    // The report shows the name as it is in the file; only the stored copy is changed, and only at
    // its first character, as the second layer shows.
    EXPECT_NE(std::string::npos, output.out.find(name_line(".hidden")));
    EXPECT_STREQ("_hidden", layer_name(&layer(0)));
    EXPECT_STREQ("a.b", layer_name(&layer(1)));
}

TEST_F(LayerTest, NameEndsAtItsFirstZeroByte)
{
    // The explicit length of 5 is needed, because a string made from the bare literal would
    // already end at the zero byte.
    spec.layers = {make_layer(0, 0, 1, 1, {0}, std::string("ab\0cd", 5))};
    ASSERT_EQ(1, parse_spec());
    EXPECT_NE(std::string::npos, output.out.find(name_line("ab")));
    EXPECT_STREQ("ab", layer_name(&layer(0)));
}

// The mask's 18 bytes are read and the rest of its data skipped; a shorter
// mask moves the stream back. Either way the name after the blending ranges
// and the next record are found.
class MaskLength : public LayerTest, public testing::WithParamInterface<int32_t> {};

TEST_P(MaskLength, NameAndNextRecordAreFound)
{
    LayerSpec masked = make_layer(0, 0, 4, 4, {0, -2}, "masked");
    masked.mask.present = true;
    masked.mask.top = 2;
    masked.mask.left = 3;
    masked.mask.bottom = 14;
    masked.mask.right = 9;
    masked.mask.length = GetParam();
    masked.blending_ranges = psdb::ramp(16, 0x90);
    spec.layers = {masked, make_layer(0, 0, 1, 1, {0}, "next")};
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ("", output.err);
    EXPECT_STREQ("masked", layer_name(&layer(0)));
    // A shorter mask leaves the fields partly filled from the bytes behind it, so their values are
    // not checked; only the position afterwards matters.
    if (GetParam() >= 18) {
        EXPECT_EQ(2, layer(0).mask.top);
        EXPECT_EQ(3, layer(0).mask.left);
        EXPECT_EQ(14, layer(0).mask.bottom);
        EXPECT_EQ(9, layer(0).mask.right);
        // The size is derived from the bounds: 14 - 2 = 12 rows and 9 - 3 = 6 columns.
        EXPECT_EQ(12, layer(0).mask.rows);
        EXPECT_EQ(6, layer(0).mask.cols);
    }
    EXPECT_STREQ("next", layer_name(&layer(1)));
    EXPECT_EQ((int64_t)built.channel_data_start, position_after);
}

// With 18 bytes read, a length of 20 skips 2 more, 36 skips 18, and 18 none; 10 moves back by 8
// and 4 by 14.
INSTANTIATE_TEST_SUITE_P(Lengths, MaskLength, testing::Values(20, 36, 18, 10, 4));

TEST_F(LayerTest, NoMaskLeavesTheMaskZero)
{
    // The layer itself is 2 x 2 and not at the origin, so a mask filled from the layer's bounds
    // would show up.
    spec.layers = {make_layer(3, 4, 5, 6, {0}, "plain")};
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ(0, layer(0).mask.rows);
    EXPECT_EQ(0, layer(0).mask.cols);
}

// Additional layer information after the name is not read: the next record
// starts at the declared end of the extra data.
TEST_F(LayerTest, ExtraDataBeyondTheNameIsSteppedOver)
{
    LayerSpec first = make_layer(0, 0, 1, 1, {0}, "first");
    psdb::put_text(first.additional_info, "8BIMluni");
    psdb::put_u32(first.additional_info, 12);
    // The block is 8 bytes of text, 4 of length and 12 of data, which puts 24 bytes between the
    // name and the next record.
    first.additional_info.resize(first.additional_info.size() + 12, 0x41);
    spec.layers = {first, make_layer(0, 0, 1, 1, {0}, "second")};
    ASSERT_EQ(1, parse_spec());
    EXPECT_EQ("", output.err);
    EXPECT_STREQ("second", layer_name(&layer(1)));
    EXPECT_EQ((int64_t)built.channel_data_start, position_after);
}

// A writer may pad a block's data to 2 or 4 bytes without counting the
// padding in its length. The next block is found after that padding,
// wherever the record's blocks lie in the file (each channel moves them by
// 6 bytes): the fill opacity behind it is read.
TEST_F(LayerTest, BlockAfterPaddedDataIsFound)
{
    for (size_t length : {1, 2, 3, 5, 6, 7, 26}) {
        for (uint32_t pad : {2u, 4u}) {
            for (size_t channels = 1; channels <= 4; channels++) {
                SCOPED_TRACE(testing::Message() << length << " bytes padded to " << pad << ", "
                                                << channels << " channels");
                std::vector<int32_t> ids = {0, 1, 2, 3};
                // Keeps the first ids. Entries of 6 bytes move the blocks by 2 modulo 4 for each
                // channel, so both alignments of even offsets occur.
                ids.resize(channels);
                LayerSpec first = make_layer(0, 0, 1, 1, ids, "first");
                psdb::put_text(first.additional_info, "8BIMshmd");
                // The length is stored without the padding, so the reader cannot learn from it how
                // far away the next block is.
                psdb::put_u32(first.additional_info, (uint32_t)length);
                // Rounds up to a multiple of pad: 5 bytes become 6 with pad 2 and 8 with pad 4,
                // while 2 bytes with pad 2 stay 2.
                first.additional_info.resize(first.additional_info.size() + (length + pad - 1) / pad * pad,
                                             0x41);
                psdb::put_bytes(first.additional_info, psdb::byte_block(1, "iOpa", 77));
                spec.layers = {first, make_layer(0, 0, 1, 1, {0}, "second")};
                ASSERT_EQ(1, parse_spec());
                EXPECT_EQ("", output.err);
                // The value can only come from the block behind the padding, so it proves that the
                // block was found. The name check after it shows that the next record did not
                // shift either.
                EXPECT_EQ(77, layer(0).fill_opacity);
                EXPECT_STREQ("second", layer_name(&layer(1)));
            }
        }
    }
}

TEST_F(LayerTest, EndOfFileBetweenRecords)
{
    spec.layers = {make_layer(0, 0, 1, 1, {0}, "kept"), make_layer(0, 0, 1, 1, {0}, "lost"),
                   make_layer(0, 0, 1, 1, {0}, "lost too")};
    built = psdb::build_document(spec);
    // The cut falls exactly between two records, so the first is complete and nothing is left of
    // the second.
    psdb::cut(built.bytes, built.layers[1].record_start);
    ASSERT_EQ(1, parse_built());
    EXPECT_EQ(summary(spec) + "\n3 layers:\n" + layer_line(0, 0, 0, 1, 1, 1) + name_line("kept"),
              output.out);
    EXPECT_EQ(eof_message, output.err);
    // The announced count is kept, not lowered to the one record read. Users of the array must
    // check state; the records not reached are zeroed, with null arrays.
    ASSERT_EQ(3, header.layer_count);
    EXPECT_EQ(layer_read, layer(0).state);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(layer_not_read, layer(i).state);
        EXPECT_EQ(0, layer(i).channel_count);
        EXPECT_EQ(0, layer(i).bottom);
        EXPECT_EQ(nullptr, layer(i).channel_lengths);
    }
}

// Cut inside a record: what is left reads as end-of-file values, the record
// is given up on, and the loop then stops at the end of the file.
TEST_F(LayerTest, EndOfFileInsideARecord)
{
    spec.layers = {make_layer(0, 0, 1, 1, {0}, "kept"), make_layer(7, 0, 9, 1, {0}, "cut"),
                   make_layer(0, 0, 1, 1, {0}, "lost")};
    built = psdb::build_document(spec);
    // Four bytes are just the top field, which still reads as 7; the fields after it read as -1.
    // That gives -1 - 7 = -8 rows and -1 - (-1) = 0 columns in the report.
    psdb::cut(built.bytes, built.layers[1].record_start + 4);
    ASSERT_EQ(1, parse_built());
    EXPECT_EQ(summary(spec) + "\n3 layers:\n" + layer_line(0, 0, 0, 1, 1, 1) + name_line("kept") +
                  "  layer 1: (   7,  -1,  -1,  -1), -1 channels (  -8 rows x    0 cols)\n",
              output.out);
    // The order matters: the cut record is first given up on as a bad one, and only the attempt at
    // the next record notices the end of the file.
    EXPECT_EQ(std::string(skip_message) + eof_message, output.err);
    EXPECT_EQ(layer_skipped, layer(1).state);
    EXPECT_EQ(layer_not_read, layer(2).state);
}

// A huge count in a file that ends soon after: the loop ends at the end of
// the file instead of reporting every missing record.
class HugeCount : public LayerTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(HugeCount, StopsAtTheEndOfTheFile)
{
    spec.version = GetParam();
    spec.layers = {make_layer(0, 0, 1, 1, {0}, "only")};
    spec.layer_count_given = true;
    // The largest positive value of a signed 16-bit count.
    spec.layer_count = 32767;
    spec.merged_omitted = true;
    built = psdb::build_document(spec);
    // Needed to get past the plausibility test, which asks for 36 * 32767 = 1179612 bytes with the
    // default 3 channels. It is patched after the build, as the real section is far smaller.
    psdb::set_length(built.bytes, built.layer_info_length_pos, (int)spec.version, 0x7FFFFFFF);
    psdb::cut(built.bytes, built.layers[0].record_end);
    ASSERT_EQ(1, parse_built());
    EXPECT_EQ(summary(spec) + "\n32767 layers:\n" + layer_line(0, 0, 0, 1, 1, 1) + name_line("only"),
              output.out);
    EXPECT_EQ(eof_message, output.err);
    ASSERT_EQ(32767, header.layer_count);
    // The last record exists and is marked as not read, so the array has its full announced size
    // even though the loop stopped after the first record.
    EXPECT_EQ(layer_not_read, layer(32766).state);
}

INSTANTIATE_TEST_SUITE_P(Versions, HugeCount, testing::Values(1u, 2u));

}  // namespace
