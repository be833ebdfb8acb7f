// Adjustment blocks written byte by byte, and rows of pixels to adjust.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compose/adjustment.h"
#include "psd/format.h"
#include "tests/support/psd_builder.h"

namespace adjust_fixture {

using psdb::Bytes;
typedef std::array<uint16_t, 4> Pixel;

inline void put_s16(Bytes &out, int32_t v)
{
    psdb::put_u16(out, (uint32_t)(uint16_t)(int16_t)v);
}

// Levels: version 2 and 29 records; the ones not given are identity.
struct LevelsRecord {
    int32_t in_floor = 0, in_ceiling = 255, out_floor = 0, out_ceiling = 255, gamma = 100;
};
inline Bytes levels_block(const std::vector<LevelsRecord> &records)
{
    Bytes b;
    psdb::put_u16(b, 2);
    for (int k = 0; k < 29; k++) {
        LevelsRecord r = k < (int)records.size() ? records[k] : LevelsRecord();
        for (int32_t v : {r.in_floor, r.in_ceiling, r.out_floor, r.out_ceiling, r.gamma})
            put_s16(b, v);
    }
    return b;
}

// Curves: (input, output) points for each channel index given (0 the
// composite), in the legacy layout of version 1.
struct CurvePoints {
    int index;
    std::vector<std::pair<int, int>> points;
};
inline Bytes curves_block(const std::vector<CurvePoints> &curves)
{
    Bytes b;
    psdb::put_u8(b, 0);
    psdb::put_u16(b, 1);
    uint32_t bitmap = 0;
    for (const CurvePoints &c : curves)
        bitmap |= 1u << c.index;
    psdb::put_u32(b, bitmap);
    for (const CurvePoints &c : curves) {
        psdb::put_u16(b, (uint32_t)c.points.size());
        for (auto p : c.points) {
            psdb::put_u16(b, (uint32_t)p.second);
            psdb::put_u16(b, (uint32_t)p.first);
        }
    }
    return b;
}

// Hue/saturation version 2: a range is four bounds and hue, saturation,
// lightness.
struct HueRange {
    int bounds[4];
    int hue, saturation, lightness;
};
inline Bytes hue_block(bool colorize, std::array<int, 3> colorize_hsl, std::array<int, 3> master,
                       const std::vector<HueRange> &ranges)
{
    static const HueRange defaults[6] = {
        {{315, 345, 15, 45}, 0, 0, 0},   {{15, 45, 75, 105}, 0, 0, 0},
        {{75, 105, 135, 165}, 0, 0, 0},  {{135, 165, 195, 225}, 0, 0, 0},
        {{195, 225, 255, 285}, 0, 0, 0}, {{255, 285, 315, 345}, 0, 0, 0},
    };
    Bytes b;
    psdb::put_u16(b, 2);
    psdb::put_u8(b, colorize ? 1 : 0);
    psdb::put_u8(b, 0);
    for (int v : colorize_hsl)
        put_s16(b, v);
    for (int v : master)
        put_s16(b, v);
    for (int k = 0; k < 6; k++) {
        const HueRange &r = k < (int)ranges.size() ? ranges[k] : defaults[k];
        for (int v : r.bounds)
            put_s16(b, v);
        put_s16(b, r.hue);
        put_s16(b, r.saturation);
        put_s16(b, r.lightness);
    }
    return b;
}

inline Bytes u16_block(std::vector<int32_t> values)
{
    Bytes b;
    for (int32_t v : values)
        put_s16(b, v);
    return b;
}

inline Bytes exposure_block(float exposure, float offset, float gamma)
{
    Bytes b;
    psdb::put_u16(b, 1);
    for (float v : {exposure, offset, gamma}) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        psdb::put_u32(b, bits);
    }
    return b;
}

inline Bytes mixer_block(bool monochrome, const std::vector<std::array<int, 5>> &outputs)
{
    Bytes b;
    psdb::put_u16(b, 1);
    psdb::put_u16(b, monochrome ? 1 : 0);
    for (const auto &o : outputs)
        for (int v : o)
            put_s16(b, v);
    return b;
}

// Selective colour: method and the nine colours' (c, m, y, k) percents.
inline Bytes selective_block(bool absolute, const std::vector<std::pair<int, std::array<int, 4>>> &set)
{
    int32_t adjust[9][4] = {};
    for (const auto &s : set)
        for (int k = 0; k < 4; k++)
            adjust[s.first][k] = s.second[k];
    Bytes b;
    psdb::put_u16(b, 1);
    psdb::put_u16(b, absolute ? 1 : 0);
    for (int k = 0; k < 4; k++)
        psdb::put_u16(b, 0);
    for (auto &colour : adjust)
        for (int32_t v : colour)
            put_s16(b, v);
    return b;
}

// Colour balance: shadows, midtones, highlights shifts and preserve luminosity.
inline Bytes balance_block(std::array<std::array<int, 3>, 3> shifts, bool preserve)
{
    Bytes b;
    for (const auto &tone : shifts)
        for (int v : tone)
            put_s16(b, v);
    psdb::put_u8(b, preserve ? 1 : 0);
    psdb::put_u8(b, 0);
    return b;
}

// Photo filter version 2 with an RGB colour record (0 .. 65535).
inline Bytes photo_filter_block(std::array<uint32_t, 3> rgb, uint32_t density, bool preserve)
{
    Bytes b;
    psdb::put_u16(b, 2);
    psdb::put_u16(b, 0);
    for (uint32_t v : rgb)
        psdb::put_u16(b, v);
    psdb::put_u16(b, 0);
    psdb::put_u32(b, density);
    psdb::put_u8(b, preserve ? 1 : 0);
    return b;
}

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
