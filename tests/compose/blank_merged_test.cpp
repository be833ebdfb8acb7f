// Documents whose writer stored only a placeholder for the merged image: the
// host's default read gives the composite of the layers, says so, and ends
// as a read that went well.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/host/host_runner.h"

namespace host_test {
namespace {

const std::string blank_folder = std::string(LAMINOR_CORPUS) + "/compose/blank-merged";

// The host's line about the composite, or "" when it said none.
std::string composite_line(const std::string &err)
{
    for (const std::string &line : host_lines(err))
        if (line.find("composed from") != std::string::npos)
            return line;
    return "";
}

TEST(BlankMerged, DefaultReadIsTheComposite)
{
    std::set<std::string> names = names_in(blank_folder);
    if (names.empty())
        GTEST_SKIP() << blank_folder << " is not there";
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::string path = blank_folder + "/" + name;
        TempDir chosen, composed;
        HostRun plain = run_laminor({"-q", "--planes", chosen.path, path});
        HostRun composite = run_laminor({"-q", "--compose", "--planes", composed.path, path});
        EXPECT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(composite.status, 0) << composite.err;
        std::string line = composite_line(plain.err);
        const std::string said = "laminor: " + path + ": the merged image is not stored; composed from ";
        ASSERT_EQ(line.compare(0, said.size(), said), 0) << plain.err;
        // A count of at least one, then "layer" or "layers".
        size_t digits = said.size();
        while (digits < line.size() && isdigit((unsigned char)line[digits]))
            digits++;
        EXPECT_GT(digits, said.size()) << line;
        EXPECT_NE(line[said.size()], '0') << line;
        EXPECT_EQ(line.compare(digits, 6, " layer"), 0) << line;
        EXPECT_EQ(line, composite_line(composite.err));
        Record read = parse_record(read_file(chosen / "record.json"));
        Record expected = parse_record(read_file(composed / "record.json"));
        EXPECT_FALSE(read.digests.empty());
        EXPECT_EQ(read.digests, expected.digests);
        EXPECT_EQ(read.numbers["transparency_plane"], expected.numbers["transparency_plane"]);
    }
}

}  // namespace
}  // namespace host_test
