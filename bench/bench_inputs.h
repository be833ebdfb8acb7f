// The inputs of the benchmarks: rows like those of real pictures, and
// documents built from them once per run.
#pragma once
#include <cstdint>

#include "psd/stream.h"
#include "tests/support/psd_builder.h"

namespace bench {

// A photograph packs to literals, flat artwork to long runs; most documents
// hold some of each.
enum RowKind { row_photo, row_flat, row_mixed };
const char *row_kind_name(int kind);
psdb::Bytes picture_row(int kind, size_t cols, uint32_t seed);

// The large picture: 4000 x 3000 RGB, 8 bit, without layers.
enum { large_cols = 4000, large_rows = 3000, large_channels = 3 };
const psdb::Built &large_document(bool rle);
inline int64_t large_plane_bytes() { return (int64_t)large_cols * large_rows; }

// A document with many small RGB layers with transparency, RLE.
enum { many_layers = 1000 };
const psdb::Built &layered_document();

// The module's stream over a file, with the read-ahead buffer a read has
// under a host's usual budget; the tests' streams have a tiny one, so that
// reads cross its edges, which would make a benchmark measure system calls.
struct ReadStream {
    Stream stream{};
    explicit ReadStream(FileHandle file);
    ~ReadStream();
    ReadStream(const ReadStream &) = delete;
    ReadStream &operator=(const ReadStream &) = delete;
};

// Standard output sent to /dev/null while the module reports.
struct QuietStdout {
    int saved = -1;
    QuietStdout();
    ~QuietStdout();
};

}  // namespace bench
