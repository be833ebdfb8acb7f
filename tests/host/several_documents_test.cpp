// Several documents in one run: one loaded module reads them one after
// another, so its warning count and the cap of ten printed warnings carry on.
#include <gtest/gtest.h>

#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

// 1, 1 and 38 warnings when read alone, then none.
const char *const documents[] = {
    "gimp-rgb8-024_byte4_colormode_at26.psd",
    "gimp-rgb8-051_byte4_merged_pixels_at75179.psd",
    "gimp-rgb8-063_rle-count_merged-row0_max.psd",
    "ag-rgb8-bg-2layers-group2-rle.psd",
};

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SeveralDocuments, OneModuleReadsThemInTurn)
{
    TempDir dir;
    std::vector<std::string> args = {"--planes", dir.path};
    for (const char *d : documents)
        args.push_back(corpus_path(d));
    HostRun run = run_laminor(args);
    // Read, but damaged: the first three have warnings.
    ASSERT_EQ(run.status, 5) << run.err;

    std::string expected_out;
    int64_t warnings = 0;
    for (const char *d : documents) {
        SCOPED_TRACE(d);
        // Each report begins with a line that names its document.
        expected_out += "==> " + corpus_path(d) + " <==\n" + read_file(expected_path(d, "merged.out"));
        Record alone = parse_record(read_file(expected_path(d, "merged.json")));
        Record got = parse_record(read_file(dir / d + "/record.json"));
        warnings += alone.numbers["warning_count"];
        EXPECT_EQ(got.numbers["warning_count"], warnings);
        got.numbers.erase("warning_count");
        alone.numbers.erase("warning_count");
        EXPECT_EQ(got.numbers, alone.numbers);
        EXPECT_EQ(got.digests, alone.digests);
        for (size_t k = 0; k < got.digests.size(); ++k)
            EXPECT_TRUE(file_exists(dir / d + "/plane_" + std::to_string(k) + ".raw"));
    }
    EXPECT_EQ(run.out, expected_out);
    // The first two documents' messages are printed whole; the third's
    // warnings stop at ten in all.
    std::string first_two = read_file(expected_path(documents[0], "merged.err")) +
                            read_file(expected_path(documents[1], "merged.err"));
    std::string module_err = module_part(run.err);
    EXPECT_EQ(module_err.substr(0, first_two.size()), first_two);
    EXPECT_EQ(count_of(run.err, "#   warning: "), 10u);
    // Each verdict counts the document's own warnings and the ones of them
    // that the cap let through.
    std::vector<std::string> said = host_lines(run.err);
    ASSERT_EQ(said.size(), 3u) << run.err;
    EXPECT_NE(said[0].find(std::string(documents[0]) + ": damaged: 1 warning (1 shown)"),
              std::string::npos) << said[0];
    EXPECT_NE(said[1].find(std::string(documents[1]) + ": damaged: 1 warning (1 shown)"),
              std::string::npos) << said[1];
    EXPECT_NE(said[2].find(std::string(documents[2]) + ": damaged: 38 warnings (8 shown)"),
              std::string::npos) << said[2];
}

TEST(SeveralDocuments, PicturesGoToTheFolderInTheFormatThatHoldsThem)
{
    TempDir dir;
    HostRun run = run_laminor({"-o", dir / "pictures/", corpus_path("rgb8-hopper.psd"),
                           corpus_path("cmyk16-4x4.psd"), corpus_path("signature-invalid.psd")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(file_exists(dir / "pictures/rgb8-hopper.png"));
    EXPECT_TRUE(file_exists(dir / "pictures/cmyk16-4x4.tif"));
    EXPECT_FALSE(file_exists(dir / "pictures/signature-invalid.png"));
    EXPECT_FALSE(file_exists(dir / "pictures/signature-invalid.tif"));
}

TEST(SeveralDocuments, OutputsOfTheSameNameAreRefused)
{
    TempDir dir;
    std::string document = corpus_path("rgb8-hopper.psd");
    HostRun run = run_laminor({"-o", dir.path, document, document});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(file_exists(dir / "rgb8-hopper.png"));
}

// A name without a separator at its end that is no folder is a file, and
// several pictures cannot go to one: nothing is read or made.
TEST(SeveralDocuments, OutputThatIsNoFolderIsAUsageError)
{
    TempDir dir;
    HostRun run = run_laminor({"-o", dir / "two.png", corpus_path("rgb8-hopper.psd"),
                               corpus_path("gray16-4x4.psd")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(file_exists(dir / "two.png"));
    // An existing folder takes them without a separator.
    HostRun into = run_laminor({"-o", dir.path, corpus_path("rgb8-hopper.psd"),
                                corpus_path("gray16-4x4.psd")});
    EXPECT_EQ(into.status, 0) << into.err;
    EXPECT_TRUE(file_exists(dir / "rgb8-hopper.png"));
    EXPECT_TRUE(file_exists(dir / "gray16-4x4.png"));
}

TEST(SeveralDocuments, QuietLeavesOutTheReportsAndTheirNames)
{
    HostRun run = run_laminor({"-q", "--report", corpus_path("rgb8-hopper.psd"),
                               corpus_path("short-packbits.psd")});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, "");
    // The module's messages stay.
    EXPECT_EQ(module_part(run.err).substr(0, 10), "#   warnin");
}

}  // namespace
