// Rows of pixels to adjust, and the adjustment blocks read and applied to them.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compose/adjustment.h"
#include "psd/format.h"
#include "tests/support/adjustment_builder.h"
#include "tests/support/psd_builder.h"

namespace adjust_fixture {

using psdb::Bytes;
typedef std::array<uint16_t, 4> Pixel;

// The blocks, as the adjustment builder writes them.
using psdb::put_s16;
using psdb::LevelsRecord;
using psdb::levels_block;
using psdb::CurvePoints;
using psdb::curves_block;
using psdb::HueRange;
using psdb::hue_block;
using psdb::u16_block;
using psdb::exposure_block;
using psdb::mixer_block;
using psdb::selective_block;
using psdb::balance_block;
using psdb::photo_filter_block;
using psdb::black_white_block;
using psdb::lookup_block;
using psdb::gradient_map_block;

// The pixels of one row, channel by channel.
struct Row {
    std::vector<std::vector<uint16_t>> planes;
    ColourRow row;

    Row(int32_t mode, uint32_t max, const std::vector<Pixel> &pixels)
    {
        int32_t channels = mode_colour_channels(mode);
        planes.assign(channels, std::vector<uint16_t>(pixels.size()));
        for (size_t i = 0; i < pixels.size(); i++)
            for (int32_t k = 0; k < channels; k++)
                planes[k][i] = pixels[i][k];
        row.mode = mode;
        row.channels = channels;
        row.max = max;
        row.count = (int32_t)pixels.size();
        for (int32_t k = 0; k < 4; k++)
            row.c[k] = k < channels ? planes[k].data() : nullptr;
    }

    Pixel at(size_t i) const
    {
        Pixel p = {0, 0, 0, 0};
        for (size_t k = 0; k < planes.size(); k++)
            p[k] = planes[k][i];
        return p;
    }
};

// The block read for the mode and depth and applied to the pixels; the
// read's result in `result` (the pixels come back unchanged when it fails).
inline std::vector<Pixel> adjusted(const char key[5], const Bytes &block, int32_t mode, int32_t depth,
                                   const std::vector<Pixel> &pixels, int32_t *result = nullptr)
{
    AdjustmentKind kind = adjust_kind_count;
    adjustment_kind_of_key(key, &kind);
    // The block in a buffer of its own exact size, so that a read past it is caught.
    std::vector<uint8_t> data(block.begin(), block.end());
    Adjustment a;
    int32_t r = adjustment_read(kind, data.empty() ? nullptr : data.data(), (uint32_t)data.size(),
                                mode, depth, &a);
    if (result)
        *result = r;
    Row row(mode, depth == 8 ? 255 : 65535, pixels);
    adjustment_apply_row(&a, &row.row);
    adjustment_release(&a);
    std::vector<Pixel> out;
    for (size_t i = 0; i < pixels.size(); i++)
        out.push_back(row.at(i));
    return out;
}

inline Pixel rgb(uint16_t r, uint16_t g, uint16_t b)
{
    return Pixel{r, g, b, 0};
}

} // namespace adjust_fixture
