// The verdict on a damaged read: the closing line on standard error, exit
// status 5, and the pointer to the layers when the merged image had no data.
#include <gtest/gtest.h>

#include "host/read_document.h"
#include "host/verdict.h"
#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

TEST(DamageVerdict, Text)
{
    const struct {
        LaminorReadTally tally;
        const char *text;
    } cases[] = {
        {{100, 0, 0, 0}, ""},
        {{0, 0, 0, 0}, ""},
        {{63, 37, 790, 10}, "damaged: 790 warnings (10 shown), 37% of rows had no data"},
        {{100, 0, 1, 1}, "damaged: 1 warning (1 shown)"},
        {{100, 0, 38, 0}, "damaged: 38 warnings (none shown)"},
        {{0, 300, 0, 0}, "damaged: 100% of rows had no data"},
        // One row in a thousand is not 0%, and one row with data is not 100%.
        {{999, 1, 0, 0}, "damaged: 1% of rows had no data"},
        {{1, 999, 0, 0}, "damaged: 99% of rows had no data"},
        {{1, 1, 0, 0}, "damaged: 50% of rows had no data"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(damage_verdict(c.tally), c.text);
        EXPECT_EQ(read_was_damaged(c.tally), c.text[0] != '\0');
    }
}

TEST(DamageVerdict, FailuresOutrankADamagedRead)
{
    const struct {
        int a, b, worse;
    } cases[] = {
        {0, 5, 5}, {5, 0, 5}, {5, 1, 1}, {1, 5, 1}, {5, 4, 4}, {2, 3, 3}, {5, 5, 5}, {0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(worse_status(c.a, c.b), c.worse) << c.a << " and " << c.b;
}

TEST(DamageVerdict, CorpusDocuments)
{
    const struct {
        const char *document;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said;  // the host's lines, in order, after "NAME: "
    } cases[] = {
        {"rgb8-hopper.psd", {"--report"}, 0, {}},
        {"rgb8-groups.psd", {"--report", "--layer", "5"}, 0, {}},
        {"short-packbits.psd", {"--report"}, 5,
         {"damaged: 790 warnings (10 shown), 61% of rows had no data"}},
        // The file ends inside the layers' data: nothing of the merged
        // image is stored, and no warning says so.
        {"gimp-rgb8-009_trunc_even-02_at7788.psd", {"--report"}, 5,
         {"the merged image had no data; its layers may have: --list shows them, --layer N "
          "reads one",
          "damaged: 100% of rows had no data"}},
        // The layer list is given up: there is nothing to point to.
        {"gimp-rgb8-021_byte1_colormode_at29.psd", {"--report"}, 5,
         {"damaged: 100% of rows had no data"}},
        // The merged image is whole; the damage is elsewhere in the file.
        {"gimp-rgb8-051_byte4_merged_pixels_at75179.psd", {"--report"}, 5,
         {"damaged: 1 warning (1 shown)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        std::vector<std::string> args = c.args;
        args.push_back(corpus_path(c.document));
        HostRun run = run_laminor(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> said = host_lines(run.err);
        ASSERT_EQ(said.size(), c.said.size()) << run.err;
        for (size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i], "laminor: " + corpus_path(c.document) + ": " + c.said[i]);
    }
}

TEST(DamageVerdict, SeveralDocumentsKeepTheFailure)
{
    HostRun run = run_laminor({"--report", corpus_path("short-packbits.psd"),
                               corpus_path("signature-invalid.psd"),
                               corpus_path("rgb8-hopper.psd")});
    EXPECT_EQ(run.status, 1) << run.err;
    HostRun damaged = run_laminor({"--report", corpus_path("rgb8-hopper.psd"),
                                   corpus_path("short-packbits.psd")});
    EXPECT_EQ(damaged.status, 5) << damaged.err;
}

}  // namespace
