// The planes an output needs all at once (PNG interleaves every plane's
// samples in each row, while the module delivers one plane after another):
// kept in memory when they fit the host's budget, otherwise in a scratch
// file beside the output, and read back row by row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/drive.h"
#include "host/picture.h"
#include "platform/scratch_file.h"

struct PlaneStore {
    std::vector<int> slot_of;               // per plane: where it is kept, or -1
    int32_t rows = 0;
    size_t row_bytes = 0;
    bool on_disk = false;
    std::vector<std::vector<uint8_t>> kept; // in memory: one per kept plane
    ScratchFile scratch;
    // Reading back from disk: a window of rows of each kept plane.
    int32_t window_rows = 0;
    std::vector<std::vector<uint8_t>> windows;
    std::vector<int32_t> window_top;
};

// Keeps `wanted` of `planes` planes of rows x row_bytes bytes: in memory when
// they fit `budget` bytes together, otherwise in a scratch file in `folder`.
// Empty on success; otherwise why not.
std::string store_open(PlaneStore *store, const std::vector<int> &wanted, int planes,
                       int32_t rows, size_t row_bytes, int64_t budget, const std::string &folder);
// Takes a band; bands of planes not wanted are passed over.
std::string store_band(PlaneStore *store, const Band &band);
// Replaces row y of a kept plane; empty on success, otherwise why not.
std::string store_put_row(PlaneStore *store, int plane, int32_t y, const uint8_t *row);
// The kept planes as a picture's source of rows.
PlaneSource store_source(PlaneStore *store);
void store_close(PlaneStore *store);
