// Running the real laminor with the real module on the corpus, and reading
// back what it wrote.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_io.h"

namespace host_test {

struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunSettings {
    std::vector<std::string> environment;   // NAME=VALUE added for the run
    std::string input;                      // standard input
    bool with_module = true;                // pass --module with the built module
    // Allocations beyond this fail, as on a small machine; 0 for no limit.
    int memory_limit_mb = 0;
    // Files the run writes cannot grow beyond this, as on a full disk; 0 for
    // no limit.
    int file_size_limit_kb = 0;
};

// laminor with the arguments; the built module is given with --module first.
HostRun run_laminor(const std::vector<std::string> &args, const RunSettings &settings = {});

std::string corpus_path(const std::string &document);      // by file name
std::string expected_path(const std::string &document, const std::string &file);
using psdb::file_exists;
// A document the test made, as a file for laminor to read.
bool write_document(const std::string &path, const psdb::Bytes &bytes);
// The names in a folder, without . and ..; empty when it can't be read.
std::set<std::string> names_in(const std::string &folder);
using psdb::read_file;

// A fresh folder for one test, removed with the fixture.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// The fields of a record.json or an expected .json: numbers (null as
// INT64_MIN), the plane digests, and the colour tables when present.
struct Record {
    std::map<std::string, int64_t> numbers;
    std::vector<std::string> digests;
    std::vector<uint8_t> lut[3];    // red, green, blue
};
Record parse_record(const std::string &json);
const int64_t null_field = INT64_MIN;

// The lines of text that are not the module's: what laminor itself said.
std::vector<std::string> host_lines(const std::string &err);
// err without the host's own lines.
std::string module_part(const std::string &err);

}  // namespace host_test
