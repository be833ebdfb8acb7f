// -q, --all-layers with its file names, and the indexed colour's
// transparent entry as PNG transparency.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>

#include <set>

#include "host/file_names.h"
#include "tests/host/host_runner.h"
#include "tests/support/psd_builder.h"

using namespace host_test;

namespace {

// With -q, the report disappears from standard output, while a list that was asked for and the
// messages on standard error still come through.
TEST(Quiet, NoReportButTheListAndMessages)
{
    HostRun read = run_laminor({"-q", "--report", corpus_path("rgb8-hopper.psd")});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, "");
    HostRun list = run_laminor({"-q", "--list", corpus_path("ag-rgb8-bg-2layers-group2-rle.psd")});
    EXPECT_EQ(list.status, 0);
    // Only the first line is compared, so the rows of the list can change without touching this
    // test. Output without a line break would be compared whole, because substr accepts npos as a
    // length.
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
              "ag-rgb8-bg-2layers-group2-rle.psd contains 7 layers:");
    HostRun damaged = run_laminor({"-q", "--report", corpus_path("short-packbits.psd")});
    // Even a damaged document leaves standard output empty; what is said about it must equal the
    // stored messages, compared after module_part has picked its part of standard error.
    EXPECT_EQ(damaged.out, "");
    EXPECT_EQ(module_part(damaged.err), read_file(expected_path("short-packbits.psd",
                                                                 "merged.err")));
}

// Replacement works byte by byte: in "../../etc/passwd" the leading dot and the three slashes
// become underscores while the other dots stay, and "Ebene" followed by a space and a two-byte
// letter ends in three underscores. An empty text gets a fallback name, and 70 characters are cut
// to 64.
TEST(FileNames, SafeOnEveryFileSystem)
{
    const struct {
        std::string text, name;
    } cases[] = {
        {"Layer 1", "Layer_1"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"a\\b:c*?\"<>|d", "a_b_c______d"},
        {".hidden", "_hidden"},
        {"", "layer"},
        {"Ebene \xc3\xbc", "Ebene___"},
        {std::string(70, 'x'), std::string(64, 'x')},
        {"ok-name_2.v", "ok-name_2.v"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safe_file_name(c.text), c.name) << c.text;
}

TEST(AllLayers, OneFilePerRowNamedByNumberAndName)
{
    TempDir dir;
    std::string document = corpus_path("rgb8-groups.psd");
    // The test never creates layers/ itself, so the run has to make it before the first picture is
    // written.
    HostRun run = run_laminor({"--all-layers", "-o", dir / "layers/", document});
    EXPECT_EQ(run.status, 0) << run.err;
    // Comparing whole sets makes an extra file fail as much as a missing one. The numbers 1, 3, 5
    // and 8 have gaps, because rows that give no file still count; that keeps a number usable with
    // --layer, as the second run shows for 5.
    EXPECT_EQ(names_in(dir / "layers"),
              (std::set<std::string>{"rgb8-groups-1-Layer_5.png", "rgb8-groups-3-Layer_2.png",
                                     "rgb8-groups-5-Nested_Group_Layer_1.png",
                                     "rgb8-groups-8-Layer_1.png"}));
    // Each is the picture --layer N writes.
    HostRun one = run_laminor({"--layer", "5", "-o", dir / "five.png", document});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(read_file(dir / "layers/rgb8-groups-5-Nested_Group_Layer_1.png"),
              read_file(dir / "five.png"));
}

// Having nothing to write is not an error: the status is 0, a message tells the user why, and the
// directory stays empty.
TEST(AllLayers, ADocumentWithoutLayersWritesNothing)
{
    TempDir dir;
    HostRun run = run_laminor({"--all-layers", "-o", dir.path, corpus_path("indexed-4x4.psd")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("has no layers to write"), std::string::npos) << run.err;
    EXPECT_TRUE(names_in(dir.path).empty());
}

// A PNG's palette transparency: the alpha of each entry, as tRNS holds it.
std::vector<int> png_palette_alpha(const std::string &path)
{
    std::vector<int> alpha;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return alpha;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were passed, so libpng reports an error by jumping back here with a
    // nonzero value. The block is then skipped and the cleanup below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_bytep trans = nullptr;
        int count = 0;
        // Both tests must hold, as tRNS has one alpha per entry only in a palette picture. The
        // table belongs to libpng's structures, so it is copied before they are destroyed; a file
        // without one gives an empty vector.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
            png_get_tRNS(png, info, &trans, &count, nullptr) & PNG_INFO_tRNS)
            alpha.assign(trans, trans + count);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return alpha;
}

TEST(TransparentIndex, BecomesPngTransparency)
{
    TempDir dir;
    HostRun run = run_laminor({"-o", dir / "t.png", corpus_path("indexed-transparent.psd")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<int> alpha = png_palette_alpha(dir / "t.png");
    // The document names entry 255: every entry before it stays opaque.
    ASSERT_EQ(alpha.size(), 256u);
    EXPECT_EQ(alpha[255], 0);
    // The first 255 is the alpha looked for, the second the number of hits: 256 entries less the
    // clear one. A partly transparent entry would lower the count.
    EXPECT_EQ(std::count(alpha.begin(), alpha.end(), 255), 255);
    // This one names entry 220, the last of its 221.
    HostRun other = run_laminor({"-o", dir / "o.png", corpus_path("indexed-4x4.psd")});
    EXPECT_EQ(other.status, 0) << other.err;
    alpha = png_palette_alpha(dir / "o.png");
    ASSERT_EQ(alpha.size(), 221u);
    EXPECT_EQ(alpha[220], 0);
    // TIFF has no palette transparency: the picture is written as before.
    HostRun tiff = run_laminor({"-o", dir / "t.tif", corpus_path("indexed-transparent.psd")});
    EXPECT_EQ(tiff.status, 0) << tiff.err;
}

// The entry the document names, as the PNG's palette transparency shows
// it: the one entry of alpha 0, or -1 for none.
int transparent_entry(const std::string &png)
{
    std::vector<int> alpha = png_palette_alpha(png);
    auto clear = std::find(alpha.begin(), alpha.end(), 0);
    // A file that cannot be read or has no tRNS also ends up as -1, since its vector is empty.
    return clear == alpha.end() ? -1 : (int)(clear - alpha.begin());
}

TEST(TransparentIndex, FromTheResourceTheParseFound)
{
    psdb::ResourceBlock count{"8BIM", 1046, "", {0, 3}};
    psdb::ResourceBlock named{"8BIM", 1005, "odd", {0, 0x48, 0, 0, 0, 1, 0, 1,
                                                     0, 0x48, 0, 0, 0, 1, 0, 1}};   // a name, padded
    // The index is two bytes, high byte first: {0, 7} is entry 7, and {1, 0} further down is 256.
    psdb::ResourceBlock index{"8BIM", 1047, "", {0, 7}};
    psdb::ResourceBlock short_index{"8BIM", 1047, "", {7}};
    psdb::ResourceBlock big_index{"8BIM", 1047, "", {1, 0}};
    const struct {
        const char *what;
        std::vector<psdb::ResourceBlock> blocks;
        int64_t section_length;     // -1: the blocks' own
        int index;
    } cases[] = {
        {"after other blocks", {count, named, index}, -1, 7},
        {"none", {count, named}, -1, -1},
        {"too short", {short_index}, -1, -1},
        {"beyond the palette", {big_index}, -1, -1},
        {"section shorter than the blocks", {count, index}, 12, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        psdb::DocSpec spec;
        spec.mode = 2;
        spec.channels = 1;
        // 768 bytes are 256 entries of three bytes, so 255 is the last valid index and 256 the
        // first beyond the palette.
        spec.color_mode_data = psdb::Bytes(768, 0x40);
        spec.resources = c.blocks;
        psdb::Built built = psdb::build_document(spec);
        // Only the length field is overwritten; the blocks stay in the file. With 12, the section
        // ends inside the first block, which takes 4 + 2 + 2 + 4 + 2 = 14 bytes, so the index
        // after it must not be picked up.
        if (c.section_length >= 0)
            psdb::set_u32(built.bytes, built.resources_pos, (uint32_t)c.section_length);
        TempDir dir;
        ASSERT_TRUE(write_document(dir / "doc.psd", built.bytes));
        HostRun run = run_laminor({"-q", "-o", dir / "doc.png", dir / "doc.psd"});
        EXPECT_TRUE(run.status == 0 || run.status == 5) << run.err;
        EXPECT_EQ(transparent_entry(dir / "doc.png"), c.index) << run.err;
    }
}

}  // namespace
