// The corpus: its documents, the reads whose outputs are known, and running
// a command on one of them.
#pragma once
#include <string>
#include <vector>

#include "tests/support/test_io.h"

struct CorpusRead {
    std::string path;       // relative to the corpus folder, e.g. real/rgb8-hopper.psd
    std::string name;       // the file's own name: the document name
    int choice;             // 0 the merged image, N layer N
    std::string label;      // "merged" or "layer-N": the expected files' stem
};

std::string corpus_dir();
std::vector<std::string> corpus_documents();
std::vector<CorpusRead> corpus_reads();
std::string expected_path(const std::string &name, const std::string &file);
using psdb::file_exists;
using psdb::read_file;
std::string base_name(const std::string &path);

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};
// Runs argv[0] with the arguments, without a shell, in the corpus folder.
CommandResult run_command(const std::vector<std::string> &argv);
// Names usable in test names.
std::string test_name(const std::string &text);
