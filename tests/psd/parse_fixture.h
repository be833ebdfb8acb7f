// Parses built documents through the real entry of the parser, with the
// report and the problem messages captured.
#pragma once
#include <gtest/gtest.h>

#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"
#include "tests/support/test_io.h"

class ParseTest : public testing::Test {
protected:
    DocumentHeader header{};
    psdb::Captured output;
    int result = -1;
    int64_t position_after = -1;    // where the parse left the stream

    void SetUp() override { diag_reset_for_tests(); }
    void TearDown() override { release_layers(&header); }

    // Parses the bytes as a freshly opened document.
    int parse(const psdb::Bytes &bytes, const char *name = "doc.psd")
    {
        psdb::ByteFile file(bytes);
        output = psdb::capture([&] { result = parse_document(file.stream(), name, &header); });
        position_after = stream_tell(file.stream());
        return result;
    }
};
