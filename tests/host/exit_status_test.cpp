// Exit statuses and where the host's own words go: standard output is the
// module's report only, and every line laminor adds begins "laminor: ".
#include <gtest/gtest.h>

#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

const char *const flat = "rgb8-hopper.psd";
const char *const layered = "ag-rgb8-bg-2layers-group2-rle.psd";
const char *const no_layers = "indexed-4x4.psd";
const char *const not_psd = "signature-invalid.psd";
const char *const large = "crash-bomb-30000.psd";   // 30000 x 30000, three planes

struct StatusCase {
    const char *what;
    std::vector<std::string> args;      // "@name" is the corpus document
    int status;
    const char *host_says;              // in the host's message, or null for silence
    bool with_module;
};

std::vector<std::string> expand(const std::vector<std::string> &args)
{
    std::vector<std::string> out;
    for (const std::string &a : args)
        out.push_back(a[0] == '@' ? corpus_path(a.substr(1)) : a);
    return out;
}

const StatusCase status_cases[] = {
    // Without an output the host says that nothing was written.
    {"read", {"@rgb8-hopper.psd"}, 0, "nothing was written; -o OUT.png", true},
    {"read a layer", {"--layer", "2", "@ag-rgb8-bg-2layers-group2-rle.psd"}, 0,
     "nothing was written", true},
    {"report alone", {"--report", "@rgb8-hopper.psd"}, 0, nullptr, true},
    {"several documents, -o a file", {"-o", "two.png", "@rgb8-hopper.psd", "@gray16-4x4.psd"},
     2, "several documents write several pictures", true},
    {"all layers, -o a file", {"--all-layers", "-o", "x.png", "@rgb8-groups.psd"}, 2,
     "name an existing folder", true},
    {"all layers without -o", {"--all-layers", "@rgb8-groups.psd"}, 2, "give -o FOLDER", true},
    {"all layers and one", {"--all-layers", "--layer", "1", "-o", "/tmp/", "@rgb8-groups.psd"},
     2, "--all-layers reads every layer", true},
    {"refused", {"@signature-invalid.psd"}, 1, "cannot read", true},
    {"unknown option", {"--frobnicate", "@rgb8-hopper.psd"}, 2, "unknown option", true},
    {"no document", {}, 2, "no document", true},
    {"layer not a number", {"--layer", "two", "@rgb8-hopper.psd"}, 2, "--layer", true},
    {"layer missing its value", {"@rgb8-hopper.psd", "--layer"}, 2, "missing value", true},
    {"output of no known kind", {"-o", "x.jpg", "@rgb8-hopper.psd"}, 2, ".png, .tif", true},
    {"list with output", {"--list", "-o", "x.png", "@rgb8-hopper.psd"}, 2, "--list", true},
    {"document cannot be opened", {"/nonexistent/x.psd"}, 2, "cannot open", true},
    {"folder as document", {"/tmp"}, 2, "cannot open", true},
    {"module cannot be loaded", {"--module", "/nonexistent/Laminor.so", "@rgb8-hopper.psd"}, 2,
     "cannot load the module", false},
    {"layer not among the rows", {"--layer", "4", "@ag-rgb8-bg-2layers-group2-rle.psd"}, 3,
     "not among the chooser's rows", true},
    {"layer of a document without layers", {"--layer", "1", "@indexed-4x4.psd"}, 3,
     "no layers to choose from", true},
    {"help", {"--help"}, 0, nullptr, true},
    // Several documents: the highest status.
    {"read and refused", {"@rgb8-hopper.psd", "@signature-invalid.psd"}, 1, "cannot read", true},
    {"refused and missing", {"@signature-invalid.psd", "/nonexistent/x.psd"}, 2, "cannot open",
     true},
};

TEST(ExitStatus, Table)
{
    for (const StatusCase &c : status_cases) {
        SCOPED_TRACE(c.what);
        RunSettings settings;
        settings.with_module = c.with_module;
        HostRun run = run_laminor(expand(c.args), settings);
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> said = host_lines(run.err);
        if (c.host_says) {
            bool found = false;
            for (const std::string &line : said)
                found = found || line.find(c.host_says) != std::string::npos;
            EXPECT_TRUE(found) << run.err;
        } else {
            EXPECT_TRUE(said.empty()) << run.err;
        }
    }
}

TEST(ExitStatus, ReportAloneOnStandardOutput)
{
    HostRun run = run_laminor({"--report", corpus_path(flat)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, read_file(expected_path(flat, "merged.out")));
    EXPECT_EQ(run.err, read_file(expected_path(flat, "merged.err")));
}

TEST(ExitStatus, RefusalKeepsTheModulesMessages)
{
    HostRun run = run_laminor({corpus_path(not_psd)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, read_file(expected_path(not_psd, "merged.out")));
    EXPECT_EQ(module_part(run.err), read_file(expected_path(not_psd, "merged.err")));
}

TEST(ExitStatus, OutOfMemory)
{
    // 56 channels of 300000 rows: a row table of 2.4 MB each, which cannot
    // be had (each one under the sanitizer's cap on one allocation, all of
    // them together under a plain build's address space limit), so read
    // start answers -108. A plane that cannot be had no longer does: it
    // comes in bands.
    psdb::DocSpec doc;
    doc.version = 2;
    doc.mode = 7;
    doc.channels = 56;
    doc.rows = 300000;
    doc.cols = 1;
    TempDir dir;
    std::string path = dir / "tables.psb";
    ASSERT_TRUE(write_document(path, psdb::build_document(doc).bytes));
    RunSettings settings;
    settings.memory_limit_mb = LAMINOR_SANITIZED ? 2 : 96;
    HostRun run = run_laminor({"--report", path}, settings);
    EXPECT_EQ(run.status, 4) << run.err;
    ASSERT_EQ(host_lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(host_lines(run.err)[0].find("out of memory"), std::string::npos);
}

// The 40-byte document that claims 30000 x 30000: its planes, 900 MB each,
// come in bands, and the host writes them in far less memory than one plane.
TEST(ExitStatus, PictureLargerThanTheMemoryIsRead)
{
    RunSettings settings;
    settings.memory_limit_mb = 256;
    TempDir dir;
    HostRun run = run_laminor({"--memory", "64", "-o", dir / "large.tif", corpus_path(large)},
                              settings);
    // Read whole, and damaged: it has no pixel data at all.
    EXPECT_EQ(run.status, 5) << run.err;
    ASSERT_EQ(host_lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(host_lines(run.err)[0].find("damaged"), std::string::npos);
    EXPECT_TRUE(file_exists(dir / "large.tif"));
}

TEST(ExitStatus, ListOfADocumentWithoutLayersIsEmpty)
{
    HostRun run = run_laminor({"--list", corpus_path(no_layers)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(expected_path(no_layers, "list.txt")), "");
    EXPECT_EQ(run.out.find("contains"), std::string::npos);
    EXPECT_TRUE(host_lines(run.err).empty());
}

TEST(ExitStatus, ListWithPlanesIsAUsageError)
{
    HostRun run = run_laminor({"--list", "--planes", "/tmp/x", corpus_path(layered)});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

}  // namespace

namespace {

// The record of --planes has the fields and the form of the corpus records,
// with null for what read start did not write.
TEST(PlanesRecord, IsTheCorpusRecord)
{
    const struct {
        const char *document;
        const char *layer;
        const char *expected;
    } cases[] = {
        {"indexed-4x4.psd", "0", "merged.json"},                        // colour tables
        {"ag-rgb8-bg-2layers-group2-rle.psd", "2", "layer-2.json"},     // transparency plane
        {"signature-invalid.psd", "0", "merged.json"},                  // nothing written
        {"gimp-rgb8-084_layer-bounds_layer0_left-right-swapped.psd", "1",
         "layer-1.json"},                                               // mode and depth only
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        TempDir dir;
        run_laminor({"--planes", dir.path, "--layer", c.layer, corpus_path(c.document)});
        EXPECT_EQ(read_file(dir / "record.json"), read_file(expected_path(c.document, c.expected)));
    }
}

}  // namespace
