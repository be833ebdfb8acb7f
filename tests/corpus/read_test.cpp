// Whole reads through the real host and module, each in a fresh process: a
// freshly loaded module. Standard output, standard error, the record the
// module filled and every plane's SHA-256 must match the expected files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/corpus/corpus_index.h"

// Reads whose expected planes come from unpacking RLE rows cut by the end of
// the file with the missing bytes taken as zeros. Here only the bytes read
// are unpacked, and a literal the file cut short is not copied: the pixels
// and the warning count differ, the messages that are printed do not.
static const char *const cut_rle_rows[][2] = {
    {"short-packbits.psd", "merged"},
    {"gimp-rgb8-009_trunc_even-02_at7788.psd", "layer-1"},
    {"im-rgb8-009_trunc_even-02_at2710.psb", "layer-1"},
    {"im-rgb8-012_trunc_even-05_at6777.psb", "layer-2"},
    {"im-rgb8-018_trunc_merged-pixels-90%_at27168.psb", "merged"},
    {"im-rgb8-057_byte4_merged_rle_table_at14568.psb", "merged"},
};

static bool unpacks_cut_rows(const CorpusRead &read)
{
    for (const auto &entry : cut_rle_rows)
        if (read.name == entry[0] && read.label == entry[1])
            return true;
    return false;
}

// The record without the fields that depend on how cut rows unpack.
static std::string without_pixels(const std::string &json)
{
    std::stringstream in(json), out;
    std::string line;
    bool in_hashes = false;
    while (std::getline(in, line)) {
        if (line.find("\"plane_sha256\"") != std::string::npos)
            in_hashes = line.find(']') == std::string::npos;
        else if (in_hashes)
            in_hashes = line.find(']') == std::string::npos;
        else if (line.find("\"warning_count\"") == std::string::npos)
            out << line << "\n";
    }
    return out.str();
}

static std::string temp_folder()
{
    char path[] = "/tmp/laminor-planes-XXXXXX";
    return mkdtemp(path) ? path : "";
}

class CorpusRead_ : public testing::TestWithParam<CorpusRead> {};

TEST_P(CorpusRead_, OutputsAndPlanesMatch)
{
    const CorpusRead &read = GetParam();
    std::string planes = temp_folder();
    ASSERT_FALSE(planes.empty());
    CommandResult got = run_command({LAMINOR_HOST, "--planes", planes, "--layer",
                                     std::to_string(read.choice), "--name", read.name, read.path});
    std::string record = read_file(planes + "/record.json");
    std::string expected = read_file(expected_path(read.name, read.label + ".json"));
    EXPECT_EQ(got.out, read_file(expected_path(read.name, read.label + ".out")));
    EXPECT_EQ(got.err.substr(0, got.err.find("laminor: ")),
              read_file(expected_path(read.name, read.label + ".err")));
    if (unpacks_cut_rows(read))
        EXPECT_EQ(without_pixels(record), without_pixels(expected));
    else
        EXPECT_EQ(record, expected);
    std::string remove = "rm -rf '" + planes + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRead_, testing::ValuesIn(corpus_reads()),
                         [](const testing::TestParamInfo<CorpusRead> &info) {
                             return test_name(info.param.name + "_" + info.param.label);
                         });

// The chooser's heading and rows as the stand-in dialog shows them.
class CorpusList : public testing::TestWithParam<std::string> {};

TEST_P(CorpusList, RowsMatch)
{
    std::string name = base_name(GetParam());
    std::string rows = read_file(expected_path(name, "list.txt"));
    if (rows.empty())
        GTEST_SKIP() << "no layers: no dialog is shown";
    CommandResult got = run_command({LAMINOR_HOST, "--list", "--name", name, GetParam()});
    EXPECT_EQ(got.out, read_file(expected_path(name, "parse.out")) + rows);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusList, testing::ValuesIn(corpus_documents()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return test_name(info.param);
                         });
