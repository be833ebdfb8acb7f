// The 26-byte file header: refusals with their messages, the summary line,
// the plausibility limits, and the skip of the colour mode data.
#include <functional>

#include "tests/psd/parse_fixture.h"

using psdb::Bytes;
using psdb::DocSpec;

namespace {

// Builds PSD and PSB documents in memory, varies their header fields, and compares the parser's
// return value and its two output streams with exact text. A DocSpec starts from defaults, a test
// changes it, build_document turns it into bytes, and the fixture's parse leaves its results in
// output and header for the checks. Refusals and accepted limits share one table and one
// parameterised test. Mode names, stored field values and the positions behind the colour mode
// data have tests of their own.
const char *const not_a_psd = "# \"doc.psd\": couldn't read header, or is not a PSD/PSB\n";
// Goes to the error stream after the values have been read and summarised, so a row with this text
// also expects a summary line, while the rows with not_a_psd expect no normal output.
const char *const bad_header = "### something isn't right about that header, giving up now.\n";

// One row of the table. The test starts from a default DocSpec, so change touches only what
// differs. The result is 1 for an accepted document and 0 for a refused one; out and err are
// compared as whole strings.
struct HeaderCase {
    const char *what;
    std::function<void(DocSpec &)> change;
    size_t keep;            // bytes of the document kept; 0 keeps all
    int result;
    const char *out;
    const char *err;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of HeaderCase. Without it a failing row is shown as raw bytes instead of its name.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }

class HeaderRefusal : public ParseTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderRefusal, MessagesAndResult)
{
    const HeaderCase &c = GetParam();
    DocSpec spec;
    c.change(spec);
    Bytes bytes = psdb::build_document(spec).bytes;
    // The cut works on the finished bytes: with keep at 25 the header is valid but lacks its last
    // byte.
    if (c.keep)
        psdb::cut(bytes, c.keep);
    EXPECT_EQ(c.result, parse(bytes));
    EXPECT_EQ(c.out, output.out);
    EXPECT_EQ(c.err, output.err);
}

// For rows whose only damage is the cut. The test calls change unconditionally, and an empty
// std::function would throw there.
void none(DocSpec &) {}

// The 16-bit and 32-bit fields are printed as signed numbers, hence 0xFFFF appears as -1 and
// 0x80000000 as -2147483648. The last argument makes what the test's name suffix, so a new row
// needs a unique one made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Header, HeaderRefusal,
    testing::Values(
        // A well-formed header with nothing after it is still refused.
        HeaderCase{"exactly_26_bytes", none, 26, 0, "", not_a_psd},
        HeaderCase{"cut_inside", none, 25, 0, "", not_a_psd},
        HeaderCase{"one_byte", none, 1, 0, "", not_a_psd},
        HeaderCase{"other_signature", [](DocSpec &s) { s.signature = "8BPX"; }, 0, 0, "",
                   not_a_psd},
        HeaderCase{"lower_case_signature", [](DocSpec &s) { s.signature = "8bps"; }, 0, 0, "",
                   not_a_psd},
        HeaderCase{"version_3", [](DocSpec &s) { s.version = 3; }, 0, 0, "",
                   "# \"doc.psd\": version 3 not supported\n"},
        HeaderCase{"version_FFFF", [](DocSpec &s) { s.version = 0xFFFF; }, 0, 0, "",
                   "# \"doc.psd\": version -1 not supported\n"},
        HeaderCase{"version_0", [](DocSpec &s) { s.version = 0; }, 0, 0, "",
                   "# \"doc.psd\": version 0 not supported\n"},
        // The summary line comes before the plausibility test.
        HeaderCase{"channels_0", [](DocSpec &s) { s.channels = 0; }, 0, 0,
                   "  PSD (version 1), 0 channels, 4 rows x 4 cols, 8 bit RGBColor\n", bad_header},
        HeaderCase{"channels_65", [](DocSpec &s) { s.channels = 65; }, 0, 0,
                   "  PSD (version 1), 65 channels, 4 rows x 4 cols, 8 bit RGBColor\n", bad_header},
        HeaderCase{"channels_FFFF", [](DocSpec &s) { s.channels = 0xFFFF; }, 0, 0,
                   "  PSD (version 1), -1 channels, 4 rows x 4 cols, 8 bit RGBColor\n", bad_header},
        HeaderCase{"rows_negative", [](DocSpec &s) { s.rows = 0x80000000u; }, 0, 0,
                   "  PSD (version 1), 3 channels, -2147483648 rows x 4 cols, 8 bit RGBColor\n",
                   bad_header},
        HeaderCase{"rows_0", [](DocSpec &s) { s.rows = 0; }, 0, 0,
                   "  PSD (version 1), 3 channels, 0 rows x 4 cols, 8 bit RGBColor\n", bad_header},
        HeaderCase{"cols_0", [](DocSpec &s) { s.cols = 0; }, 0, 0,
                   "  PSD (version 1), 3 channels, 4 rows x 0 cols, 8 bit RGBColor\n", bad_header},
        HeaderCase{"depth_33", [](DocSpec &s) { s.depth = 33; }, 0, 0,
                   "  PSD (version 1), 3 channels, 4 rows x 4 cols, 33 bit RGBColor\n", bad_header},
        HeaderCase{"mode_8000", [](DocSpec &s) { s.mode = 0x8000; }, 0, 0,
                   "  PSD (version 1), 3 channels, 4 rows x 4 cols, 8 bit ???\n", bad_header},
        HeaderCase{"psb_channels_0", [](DocSpec &s) { s.version = 2; s.channels = 0; }, 0, 0,
                   "  PSB (version 2), 0 channels, 4 rows x 4 cols, 8 bit RGBColor\n", bad_header},
        // Accepted at the limits; there is no upper bound on the mode.
        HeaderCase{"channels_1", [](DocSpec &s) { s.channels = 1; }, 0, 1,
                   "  PSD (version 1), 1 channels, 4 rows x 4 cols, 8 bit RGBColor\n", ""},
        HeaderCase{"channels_64", [](DocSpec &s) { s.channels = 64; }, 0, 1,
                   "  PSD (version 1), 64 channels, 4 rows x 4 cols, 8 bit RGBColor\n", ""},
        HeaderCase{"depth_0", [](DocSpec &s) { s.depth = 0; }, 0, 1,
                   "  PSD (version 1), 3 channels, 4 rows x 4 cols, 0 bit RGBColor\n", ""},
        HeaderCase{"depth_32", [](DocSpec &s) { s.depth = 32; }, 0, 1,
                   "  PSD (version 1), 3 channels, 4 rows x 4 cols, 32 bit RGBColor\n", ""},
        HeaderCase{"mode_16", [](DocSpec &s) { s.mode = 16; }, 0, 1,
                   "  PSD (version 1), 3 channels, 4 rows x 4 cols, 8 bit ???\n", ""},
        HeaderCase{"mode_7FFF", [](DocSpec &s) { s.mode = 0x7FFF; }, 0, 1,
                   "  PSD (version 1), 3 channels, 4 rows x 4 cols, 8 bit ???\n", ""},
        HeaderCase{"psb", [](DocSpec &s) { s.version = 2; }, 0, 1,
                   "  PSB (version 2), 3 channels, 4 rows x 4 cols, 8 bit RGBColor\n", ""},
        HeaderCase{"large_image", [](DocSpec &s) { s.rows = 30000; s.cols = 300000; s.merged_omitted = true; }, 0, 1,
                   "  PSD (version 1), 3 channels, 30000 rows x 300000 cols, 8 bit RGBColor\n", ""}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.what); });

TEST_F(ParseTest, NameOfEveryColourMode)
{
    // The position in this array is the mode number: entry 3 is RGBColor, the name the default
    // document reports.
    const char *const names[] = {
        "Bitmap", "GrayScale", "IndexedColor", "RGBColor", "CMYKColor", "HSLColor",
        "HSBColor", "Multichannel", "Duotone", "LabColor", "Gray16", "RGB48",
        "Lab48", "CMYK64", "DeepMultichannel", "Duotone16",
    };
    // The bound must equal the number of names, since mode indexes the array.
    for (int mode = 0; mode < 16; mode++) {
        DocSpec spec;
        spec.mode = (uint32_t)mode;
        spec.channels = 1;
        spec.rows = 2;
        spec.cols = 3;
        // Depth 16 is used with all sixteen modes, Bitmap included, and accepted: the parse does
        // not check depth against mode.
        spec.depth = 16;
        ASSERT_EQ(1, parse(psdb::build_document(spec).bytes)) << mode;
        // The std::string makes the additions concatenate; two plain character pointers cannot be
        // added.
        EXPECT_EQ(std::string("  PSD (version 1), 1 channels, 2 rows x 3 cols, 16 bit ") +
                      names[mode] + "\n",
                  output.out);
        EXPECT_EQ("", output.err);
    }
}

TEST_F(ParseTest, HeaderFieldsAreKept)
{
    // The six numbers differ from one another, so two fields stored in each other's place would be
    // noticed.
    DocSpec spec;
    spec.version = 2;
    spec.channels = 5;
    // 70000 does not fit in 16 bits; a row count narrowed on the way would come back as 4464.
    spec.rows = 70000;
    spec.cols = 3;
    spec.depth = 16;
    spec.mode = 4;
    spec.merged_omitted = true;
    ASSERT_EQ(1, parse(psdb::build_document(spec).bytes));
    // Compares exactly four bytes, so the stored signature needs no terminating zero.
    EXPECT_EQ(0, memcmp("8BPS", header.signature, 4));
    EXPECT_EQ(2, header.version);
    EXPECT_EQ(5, header.channels);
    EXPECT_EQ(70000, header.rows);
    EXPECT_EQ(3, header.cols);
    EXPECT_EQ(16, header.depth);
    EXPECT_EQ(4, header.mode);
}

TEST_F(ParseTest, NameInTheRefusalIsTheDocumentName)
{
    // Four bytes are too short for a header, so the refusal is certain and only the quoted name is
    // under test.
    EXPECT_EQ(0, parse(Bytes{'G', 'I', 'F', '8'}, "holiday 2003.gif"));
    EXPECT_EQ("# \"holiday 2003.gif\": couldn't read header, or is not a PSD/PSB\n", output.err);
}

// The colour mode data is skipped as a whole: the resource block after it
// is found, and its position is where the length field stands.
TEST_F(ParseTest, ColourModeDataIsSkipped)
{
    DocSpec spec;
    spec.mode = 2;
    spec.channels = 1;
    spec.color_mode_data = psdb::Bytes(768, 0x38);     // "8BIM"-like bytes would mislead a walk
    psdb::ResourceBlock block;
    block.id = 1005;
    block.data = psdb::Bytes(16, 0);
    spec.resources = {block};
    psdb::Built built = psdb::build_document(spec);
    ASSERT_EQ(1, parse(built.bytes));
    // The header takes bytes 0 to 25, which puts the length field of the colour mode data at
    // offset 26.
    EXPECT_EQ(26, header.color_mode_data_pos);
    EXPECT_EQ("  PSD (version 1), 1 channels, 4 rows x 4 cols, 8 bit IndexedColor\n"
              "  resource '8BIM' ( 1005,\"\"):   16 bytes [ResolutionInfo]\n",
              output.out);
    EXPECT_EQ("", output.err);
    // In a version 1 file the section's length field is 4 bytes wide, and the stored position is
    // the one behind it.
    EXPECT_EQ((int64_t)built.layer_mask_length_pos + 4, header.layer_mask_pos);
}

// A damaged colour mode length only moves the stream; the parse still
// succeeds and reports what it finds from there.
TEST_F(ParseTest, DamagedColourModeLengthDoesNotFailTheParse)
{
    DocSpec spec;
    psdb::Built built = psdb::build_document(spec);
    // 0x7FFFFFF0 is still positive as a signed 32-bit number, so the skip goes forward, far beyond
    // the end of this small file.
    psdb::set_u32(built.bytes, built.color_mode_pos, 0x7FFFFFF0u);
    EXPECT_EQ(1, parse(built.bytes));
    // Past the end every field reads as its end-of-file value: a section
    // length of -1, and a layer count of -65537.
    EXPECT_EQ("  PSD (version 1), 3 channels, 4 rows x 4 cols, 8 bit RGBColor\n"
              "\n65537 layers:\n",
              output.out);
    // The declared resource length of -1 ends the section one byte before its own start, which is
    // the overrun of 1.
    EXPECT_EQ("#   warning: image resources overran expected size by 1 bytes\n\n"
              "### unlikely number of layers, giving up.\n",
              output.err);
    EXPECT_EQ(0, header.layer_count);
    // The flag comes from the negative sign of the count and stays set although the count itself
    // was refused and reset to 0.
    EXPECT_EQ(1, header.merged_alpha);
}

}  // namespace
