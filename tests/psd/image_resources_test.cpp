// The image resource walk: one report line per block with its description,
// the padding of names and data, the overrun warning, and a walk that always
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"
#include "tests/support/test_io.h"

using psdb::Bytes;
using psdb::ResourceBlock;

namespace {

class ResourceWalk : public testing::Test {
protected:
    psdb::Captured output;
    int64_t position_after = -1;

    void SetUp() override { diag_reset_for_tests(); }

    // Walks a section that starts at the beginning of the file.
    void walk(const Bytes &section)
    {
        psdb::ByteFile file(section);
        output = psdb::capture([&] { walk_image_resources(file.stream()); });
        position_after = stream_tell(file.stream());
    }
};

ResourceBlock block(uint32_t id, const std::string &name = "", size_t data = 0)
{
    ResourceBlock b;
    b.id = id;
    b.name = name;
    b.data = psdb::ramp(data, 1);
    return b;
}

std::string line(int id, const std::string &name, long size, const char *description)
{
    char text[600];
    snprintf(text, sizeof text, "  resource '8BIM' (%5d,\"%s\"):%5ld bytes", id, name.c_str(), size);
    std::string result = text;
    if (description)
        result += std::string(" [") + description + "]";
    return result + "\n";
}

TEST_F(ResourceWalk, LineFormat)
{
    walk(psdb::resource_section({block(1005, "", 16)}));
    EXPECT_EQ("  resource '8BIM' ( 1005,\"\"):   16 bytes [ResolutionInfo]\n", output.out);
    EXPECT_EQ("", output.err);
}

struct Row {
    int id;
    const char *description;    // null: no description
};

// Every row of the dictionary, the "Path" range and ids that have no row.
TEST_F(ResourceWalk, Dictionary)
{
    const Row rows[] = {
        {1000, "PS2.0 mode data"}, {1001, "Macintosh print record"},
        {1003, "PS2.0 indexed color table"}, {1005, "ResolutionInfo"}, {1006, "Alpha names"},
        {1007, "DisplayInfo"}, {1008, "Caption"}, {1009, "Border information"},
        {1010, "Background color"}, {1011, "Print flags"},
        {1012, "Grayscale/multichannel halftoning info"}, {1013, "Color halftoning info"},
        {1014, "Duotone halftoning info"}, {1015, "Grayscale/multichannel transfer function"},
        {1016, "Color transfer functions"}, {1017, "Duotone transfer functions"},
        {1018, "Duotone image info"}, {1019, "B&W values for the dot range"},
        {1021, "EPS options"}, {1022, "Quick Mask info"}, {1024, "Layer state info"},
        {1025, "Working path"}, {1026, "Layers group info"},
        {1028, "IPTC-NAA record (File Info)"}, {1029, "Image mode for raw format files"},
        {1030, "JPEG quality"}, {1032, "Grid and guides info"}, {1033, "Thumbnail resource"},
        {1034, "Copyright flag"}, {1035, "URL"}, {1036, "Thumbnail resource (5.0)"},
        {1037, "Global Angle"}, {1038, "Color samplers resource"}, {1039, "ICC Profile"},
        {1040, "Watermark"}, {1041, "ICC Untagged Profile"}, {1042, "Effects visible"},
        {1043, "Spot Halftone"}, {1044, "Document specific IDs"},
        {1045, "Unicode Alpha Names"}, {1046, "Indexed Color Table Count"},
        {1047, "Transparent Index"}, {1049, "Global Altitude"}, {1050, "Slices"},
        {1051, "Workflow URL"}, {1052, "Jump To XPEP"}, {1053, "Alpha Identifiers"},
        {1054, "URL List"}, {1057, "Version Info"}, {1058, "EXIF data 1"},
        {1059, "EXIF data 3"}, {1060, "XMP metadata"}, {1061, "Caption digest (RSA MD5)"},
        {1062, "Print scale"}, {1064, "Pixel aspect ratio"}, {1065, "Layer comps"},
        {1066, "Alternate duotone colors"}, {1067, "Alternate spot colors"},
        {2999, "Name of clipping path"}, {10000, "Print flags info"},
        // Saved paths.
        {2000, "Path"}, {2001, "Path"}, {2998, "Path"},
        // No row.
        {1999, nullptr}, {1002, nullptr}, {1020, nullptr}, {1048, nullptr}, {3000, nullptr},
        {0, nullptr}, {9999, nullptr}, {10001, nullptr}, {32767, nullptr},
    };
    std::vector<ResourceBlock> blocks;
    std::string expected;
    for (const Row &row : rows) {
        blocks.push_back(block((uint32_t)row.id));
        expected += line(row.id, "", 0, row.description);
    }
    walk(psdb::resource_section(blocks));
    EXPECT_EQ(expected, output.out);
    EXPECT_EQ("", output.err);
}

// Ids stored as 0x8000 and above are negative and have no description.
TEST_F(ResourceWalk, NegativeIds)
{
    walk(psdb::resource_section({block(0xFFFF), block(0x8000), block(0x8000 + 2000)}));
    EXPECT_EQ("  resource '8BIM' (   -1,\"\"):    0 bytes\n"
              "  resource '8BIM' (-32768,\"\"):    0 bytes\n"
              "  resource '8BIM' (-30768,\"\"):    0 bytes\n",
              output.out);
}

// Names take an even number of bytes with their length byte, data an even
// number of bytes: each following block is found and the walk ends exactly
// at the section's end.
TEST_F(ResourceWalk, PaddingOfNamesAndData)
{
    std::vector<ResourceBlock> blocks = {block(1005, "", 7), block(1006, "abcd", 0),
                                         block(1007, "abcde", 3), block(1008, "x", 1),
                                         block(1033, std::string(255, 'n'), 2)};
    Bytes section = psdb::resource_section(blocks);
    Bytes file = section;
    psdb::put_text(file, "TAIL");
    walk(file);
    EXPECT_EQ(line(1005, "", 7, "ResolutionInfo") + line(1006, "abcd", 0, "Alpha names") +
                  line(1007, "abcde", 3, "DisplayInfo") + line(1008, "x", 1, "Caption") +
                  line(1033, std::string(255, 'n'), 2, "Thumbnail resource"),
              output.out);
    EXPECT_EQ("", output.err);
    EXPECT_EQ((int64_t)section.size(), position_after);
}

TEST_F(ResourceWalk, SignatureIsPrintedAsFound)
{
    ResourceBlock odd = block(1005, "", 4);
    odd.signature = "MeSa";
    walk(psdb::resource_section({odd, block(1006)}));
    EXPECT_EQ("  resource 'MeSa' ( 1005,\"\"):    4 bytes [ResolutionInfo]\n" +
                  line(1006, "", 0, "Alpha names"),
              output.out);
}

TEST_F(ResourceWalk, NameEndsAtItsFirstZeroByte)
{
    walk(psdb::resource_section({block(1005, std::string("ab\0c", 4), 0)}));
    EXPECT_EQ(line(1005, "ab", 0, "ResolutionInfo"), output.out);
}

TEST_F(ResourceWalk, EmptySection)
{
    Bytes section = {0, 0, 0, 0, 'X', 'X', 'X', 'X'};
    walk(section);
    EXPECT_EQ("", output.out);
    EXPECT_EQ("", output.err);
    EXPECT_EQ(4, position_after);
}

// Blocks that reach past the declared length are all walked; the overrun is
// warned about once, and the stream stays after the last block.
TEST_F(ResourceWalk, OverrunByTwoBytes)
{
    Bytes section = psdb::resource_section({block(1005, "", 16), block(1006, "", 7)});
    size_t blocks_end = section.size();
    psdb::set_u32(section, 0, (uint32_t)(blocks_end - 4 - 2));
    psdb::put_text(section, "MORE DATA FOLLOWS");
    walk(section);
    EXPECT_EQ(line(1005, "", 16, "ResolutionInfo") + line(1006, "", 7, "Alpha names"), output.out);
    EXPECT_EQ("#   warning: image resources overran expected size by 2 bytes\n\n", output.err);
    EXPECT_EQ((int64_t)blocks_end, position_after);
}

TEST_F(ResourceWalk, NegativeSectionLength)
{
    Bytes section = psdb::resource_section({block(1005, "", 16)});
    psdb::set_u32(section, 0, (uint32_t)-5);
    walk(section);
    EXPECT_EQ("", output.out);
    EXPECT_EQ("#   warning: image resources overran expected size by 5 bytes\n\n", output.err);
    EXPECT_EQ(4, position_after);
}

// A section length near 2^31 in a file that ends after one block: the walk
// stops at the end of the file without another line or a warning.
TEST_F(ResourceWalk, HugeLengthEndsAtTheEndOfTheFile)
{
    Bytes section = psdb::resource_section({block(1005, "", 16)});
    psdb::set_u32(section, 0, 0x7FFFFFF0u);
    walk(section);
    EXPECT_EQ(line(1005, "", 16, "ResolutionInfo"), output.out);
    EXPECT_EQ("", output.err);
}

TEST_F(ResourceWalk, HugeLengthWithTheFileCutInsideABlock)
{
    Bytes section = psdb::resource_section({block(1005, "", 16), block(1006, "name", 16)});
    psdb::set_u32(section, 0, 0x7FFFFFF0u);
    psdb::cut(section, section.size() - 20);
    walk(section);
    EXPECT_EQ(0u, output.out.find(line(1005, "", 16, "ResolutionInfo")));
    EXPECT_LE(std::count(output.out.begin(), output.out.end(), '\n'), 2);
    EXPECT_EQ("", output.err);
}

// A data length that would move the stream backwards, or cannot be rounded
// up to an even number in 32 bits, ends the walk after its line.
class BadDataLength : public ResourceWalk, public testing::WithParamInterface<int64_t> {};

TEST_P(BadDataLength, EndsTheWalkAfterItsLine)
{
    Bytes section;
    psdb::put_u32(section, 1000);
    psdb::put_bytes(section, psdb::resource_block(block(1005, "", 4), GetParam()));
    psdb::put_bytes(section, psdb::resource_block(block(1006, "", 4)));
    section.resize(1004, 0);
    walk(section);
    EXPECT_EQ(line(1005, "", (long)GetParam(), "ResolutionInfo"), output.out);
}

INSTANTIATE_TEST_SUITE_P(Lengths, BadDataLength, testing::Values(-4, -1, -12, 2147483647));

}  // namespace
