// The parse alone, on every document: the structure report and the problem
// messages, byte for byte.
#include <gtest/gtest.h>

#include "tests/corpus/corpus_index.h"

class CorpusParse : public testing::TestWithParam<std::string> {};

TEST_P(CorpusParse, ReportAndMessagesMatch)
{
    const std::string &path = GetParam();
    std::string name = base_name(path);
    // psd-report names the document by the file's own name, as a host does.
    CommandResult got = run_command({PSD_REPORT, path});
    EXPECT_EQ(got.out, read_file(expected_path(name, "parse.out")));
    EXPECT_EQ(got.err, read_file(expected_path(name, "parse.err")));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusParse, testing::ValuesIn(corpus_documents()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return test_name(info.param);
                         });
