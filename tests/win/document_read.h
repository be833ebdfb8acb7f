// A document built in the test, written to a temporary file and read
// through the module as a host reads it, with the chooser answered: the
// Windows tests' one way to read a built document.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "host_read.h"
#include "tests/support/psd_builder.h"

// Reads that answer the real layer chooser need a display.
#define NEEDS_CHOOSER()                                                              \
    do {                                                                             \
        if (!getenv("DISPLAY"))                                                      \
            GTEST_SKIP() << "the layer chooser needs a display";                     \
    } while (0)

struct Read {
    int16_t start_result = unwritten;
    int16_t planes = 0;
    int32_t transparency_plane = 0;
    std::vector<psdb::Bytes> planes_delivered;
    int64_t bands = 0;
    std::string fault;              // a promise of the host interface broken
    std::string out, err;
    // The chooser's rows as it showed them, and the row it preset; -1 when
    // no chooser came up.
    std::vector<std::string> rows;
    int preset = -1;
};

// The chooser's answer that confirms the preset row, as Enter does.
enum { keep_the_preset = -1 };

// A whole read in the given module: the chooser, when it comes up, gets
// `row` (0 is the merged image) or keep_the_preset; every plane is copied
// as a host copies it.
Read read_document(PluginMainProc entry, const psdb::Bytes &bytes, int row,
                   bool supports_32bit = false);
