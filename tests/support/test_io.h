// Test helpers around the process: a document's bytes behind a file
// descriptor, and the two report channels captured into strings.
#pragma once
#include <functional>
#include <string>

#include "platform/file_io.h"
#include "psd/stream.h"
#include "tests/support/psd_builder.h"

namespace psdb {

// An anonymous in-memory file holding the bytes, positioned at its start.
struct ByteFile {
    int fd = -1;
    explicit ByteFile(const Bytes &bytes);
    ~ByteFile();
    ByteFile(const ByteFile &) = delete;
    ByteFile &operator=(const ByteFile &) = delete;
    FileHandle handle() const { return (FileHandle)fd; }
    // The module's stream over the file, opened where the file stands at the
    // first call. Its buffer is small, so that reads cross its edges.
    Stream *stream();

private:
    Stream stream_record{};
    bool stream_opened = false;
};

struct Captured {
    std::string out;    // standard output: the report
    std::string err;    // standard error: the problems
};

// Runs the call with standard output and standard error each sent to a file
// of its own, and gives back what was written.
Captured capture(const std::function<void()> &call);
// The same with both channels sent to one file, so their order shows.
std::string capture_combined(const std::function<void()> &call);

// A whole file's bytes; empty when it can't be read.
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

}  // namespace psdb
