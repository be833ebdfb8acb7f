// Whole reads through the real host and module, each in a fresh process: a
// freshly loaded module. Standard output, standard error, the record the
// module filled and every plane's SHA-256 must match the expected files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "tests/corpus/corpus_index.h"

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
    EXPECT_EQ(record, expected);
    std::string remove = "rm -rf '" + planes + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRead_, testing::ValuesIn(corpus_reads()),
                         [](const testing::TestParamInfo<CorpusRead> &info) {
                             return test_name(info.param.name + "_" + info.param.label);
                         });

// Whether a document's layers compose, from its summary line: grayscale,
// RGB, CMYK or Lab at 8 or 16 bits, grayscale or RGB at 32.
static bool composes(const std::string &report)
{
    for (const char *mode : {"GrayScale", "RGBColor", "CMYKColor", "LabColor"})
        for (const char *depth : {" 8 bit ", " 16 bit ", " 32 bit "}) {
            bool deep = std::string(depth) == " 32 bit ";
            bool offered = !deep || std::string(mode) == "GrayScale" || std::string(mode) == "RGBColor";
            if (offered && report.find(std::string(depth) + mode + "\n") != std::string::npos)
                return true;
        }
    return false;
}

// The chooser's heading and rows as the stand-in dialog shows them.
class CorpusList : public testing::TestWithParam<std::string> {};

TEST_P(CorpusList, RowsMatch)
{
    std::string name = base_name(GetParam());
    std::string rows = read_file(expected_path(name, "list.txt"));
    if (rows.empty())
        GTEST_SKIP() << "no layers: no dialog is shown";
    CommandResult got = run_command({LAMINOR_HOST, "--list", "--name", name, GetParam()});
    // The host puts before each row the number --layer takes for it.
    std::stringstream in(got.out);
    std::string line, unnumbered;
    while (std::getline(in, line)) {
        size_t digits = line.find_first_not_of(' ');
        size_t end = digits == std::string::npos ? digits : line.find_first_not_of("0123456789", digits);
        if (end != std::string::npos && end > digits && line.compare(end, 2, "  ") == 0)
            line.erase(0, end + 2);
        unnumbered += line + "\n";
    }
    // The corpus's rows are the chooser's before it offered the composite,
    // which comes last for documents whose layers compose.
    if (composes(read_file(expected_path(name, "parse.out"))))
        rows += "   +  Composite of the layers\n";
    EXPECT_EQ(unnumbered, read_file(expected_path(name, "parse.out")) + rows);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusList, testing::ValuesIn(corpus_documents()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return test_name(info.param);
                         });
