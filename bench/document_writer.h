// Writes large RGB 8-bit PSD documents straight to a file, row by row: the
// lengths and RLE counts are written as zeros first and filled in once the
// rows behind them are known.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench/picture_content.h"

namespace bench {

// A layer covering the whole canvas: a transparency channel and the three
// colour channels, RLE.
struct LayerPlan {
    std::string name;
    Content color;
    Content transparency;
};

struct DocumentPlan {
    uint32_t rows = 0, cols = 0;
    Content merged;             // the merged image's three channels
    bool merged_rle = true;     // false: raw
    std::vector<LayerPlan> layers;
};

struct WriteTally {
    uint64_t file_size = 0;
    // Where each layer's channel data ends: the file's bytes a read of that
    // layer needs at least.
    std::vector<uint64_t> layer_data_end;
    // Over every RLE row: bytes unpacked, bytes packed, and unpacked bytes
    // that came from runs.
    uint64_t unpacked = 0, packed = 0, from_runs = 0;
};

// 0 when the whole document was written; otherwise -1 with the reason.
int write_document(const std::string &path, const DocumentPlan &plan, WriteTally *tally,
                   std::string *why);

}  // namespace bench
