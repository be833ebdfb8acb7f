// Writes large RGB 8-bit PSD documents straight to a file, row by row: the
// lengths and RLE counts are written as zeros first and filled in once the
// rows behind them are known.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench/picture_content.h"
#include "tests/support/psd_builder.h"

namespace bench {

// A layer mask (channel -2) over its own rectangle, and its value outside.
struct MaskPlan {
    bool present = false;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint8_t default_colour = 0;
    Content content;            // its rows and cols are the rectangle's
};

// The section divider of a record ('lsct'): none for a plain layer; a
// folder, open or closed in the Layers panel, with its own blend mode
// ("pass" passes through); the hidden record that ends a folder, which
// comes before the folder's layers in the file.
enum Section { section_none = -1, section_open_folder = 1, section_closed_folder = 2,
               section_folder_end = 3 };

// A layer: a transparency channel and the three colour channels, RLE, over
// its rectangle (the whole canvas unless given), composed with its blend
// mode, opacity and clipping; or a folder's record, which has no pixels.
struct LayerPlan {
    std::string name;
    Content color;              // rows and cols: the rectangle's (the canvas's when 0)
    Content transparency;
    bool whole_canvas = true;   // false: the rectangle below
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::string blend = "norm";
    uint8_t opacity = 255;
    uint8_t clipping = 0;       // 1: clipped to the layer below
    MaskPlan mask;
    Section section = section_none;
    // False: an adjustment layer's record, which has no pixels of its own.
    bool pixels = true;
    // Tagged blocks after the section divider, each whole: '8BIM', its key,
    // its length and data (effects, an adjustment's settings).
    psdb::Bytes blocks;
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
