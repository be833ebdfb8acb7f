// Adjustment layer blocks written byte by byte as Photoshop stores them,
// for the tests of the adjustments and the fuzzer's seeds.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <string>

#include "tests/support/descriptor_builder.h"
#include "tests/support/psd_builder.h"

namespace psdb {

// Keeps the low 16 bits in two's complement: -1 becomes 0xFFFF and -100 becomes 0xFF9C. A value
// outside the signed range wraps silently, so 65535 also gives 0xFFFF.
inline void put_s16(Bytes &out, int32_t v)
{
    put_u16(out, (uint32_t)(uint16_t)(int16_t)v);
}

// Levels: version 2 and 29 records; the ones not given are identity.
struct LevelsRecord {
    int32_t in_floor = 0, in_ceiling = 255, out_floor = 0, out_ceiling = 255, gamma = 100;
};
// Records are matched by position, and those past the 29th are ignored. The block is always 2 + 29
// * 10 = 292 bytes.
inline Bytes levels_block(const std::vector<LevelsRecord> &records)
{
    Bytes b;
    put_u16(b, 2);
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
    // Used as a shift of a 32-bit one, so it must be 0 to 31.
    int index;
    std::vector<std::pair<int, int>> points;
};
// The bitmap says which channels have a curve but not in what order, and the curves follow in the
// order given, so list them by rising index to match its bits. Indices 0 and 2 give bitmap 5. A
// repeated index would set one bit yet write two curves.
inline Bytes curves_block(const std::vector<CurvePoints> &curves)
{
    Bytes b;
    put_u8(b, 0);
    put_u16(b, 1);
    uint32_t bitmap = 0;
    for (const CurvePoints &c : curves)
        bitmap |= 1u << c.index;
    put_u32(b, bitmap);
    for (const CurvePoints &c : curves) {
        put_u16(b, (uint32_t)c.points.size());
        for (auto p : c.points) {
            // The output goes first in the block, the reverse of the pair's order.
            put_u16(b, (uint32_t)p.second);
            put_u16(b, (uint32_t)p.first);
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
    // Ranges with no shift, for the positions the caller leaves out. Neighbours share their
    // bounds, and the first runs through 0: from 315 up past 360 to 45.
    static const HueRange defaults[6] = {
        {{315, 345, 15, 45}, 0, 0, 0},   {{15, 45, 75, 105}, 0, 0, 0},
        {{75, 105, 135, 165}, 0, 0, 0},  {{135, 165, 195, 225}, 0, 0, 0},
        {{195, 225, 255, 285}, 0, 0, 0}, {{255, 285, 315, 345}, 0, 0, 0},
    };
    Bytes b;
    put_u16(b, 2);
    put_u8(b, colorize ? 1 : 0);
    put_u8(b, 0);
    for (int v : colorize_hsl)
        put_s16(b, v);
    for (int v : master)
        put_s16(b, v);
    for (int k = 0; k < 6; k++) {
        // Ranges are taken by position, so changing the third means giving the first two as well;
        // any past the sixth are dropped. Each takes 14 bytes, which makes the block 16 + 6 * 14 =
        // 100 bytes.
        const HueRange &r = k < (int)ranges.size() ? ranges[k] : defaults[k];
        for (int v : r.bounds)
            put_s16(b, v);
        put_s16(b, r.hue);
        put_s16(b, r.saturation);
        put_s16(b, r.lightness);
    }
    return b;
}

// Bare 16-bit values with no version or count in front: a caller whose block needs a version
// passes it as the first value.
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
    put_u16(b, 1);
    for (float v : {exposure, offset, gamma}) {
        uint32_t bits;
        // Copies the float's bit pattern so that it can be written as an integer; 1.0f becomes
        // 0x3F800000. A cast would convert the number to 1 instead.
        memcpy(&bits, &v, sizeof bits);
        put_u32(b, bits);
    }
    return b;
}

// Writes as many rows of five as it is given, and stores no row count. Four rows make 4 + 4 * 10 =
// 44 bytes.
inline Bytes mixer_block(bool monochrome, const std::vector<std::array<int, 5>> &outputs)
{
    Bytes b;
    put_u16(b, 1);
    put_u16(b, monochrome ? 1 : 0);
    for (const auto &o : outputs)
        for (int v : o)
            put_s16(b, v);
    return b;
}

// Selective colour: method and the nine colours' (c, m, y, k) percents.
inline Bytes selective_block(bool absolute, const std::vector<std::pair<int, std::array<int, 4>>> &set)
{
    // Starts at zero, so a colour not in the set is left unchanged. The first of each pair indexes
    // this table and must be 0 to 8; if one comes twice, the later entry wins.
    int32_t adjust[9][4] = {};
    for (const auto &s : set)
        for (int k = 0; k < 4; k++)
            adjust[s.first][k] = s.second[k];
    Bytes b;
    put_u16(b, 1);
    put_u16(b, absolute ? 1 : 0);
    // Four zero words stand between the method and the nine colours, so the first colour starts at
    // byte 12 and the block is 84 bytes long.
    for (int k = 0; k < 4; k++)
        put_u16(b, 0);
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
    put_u8(b, preserve ? 1 : 0);
    // A filler byte after the flag, bringing the block to an even 20 bytes.
    put_u8(b, 0);
    return b;
}

// Photo filter version 2 with an RGB colour record (0 .. 65535).
inline Bytes photo_filter_block(std::array<uint32_t, 3> rgb, uint32_t density, bool preserve)
{
    Bytes b;
    put_u16(b, 2);
    // Colour space 0 is RGB. The record has room for four components whatever the space, so a zero
    // follows the three given.
    put_u16(b, 0);
    for (uint32_t v : rgb)
        put_u16(b, v);
    put_u16(b, 0);
    put_u32(b, density);
    put_u8(b, preserve ? 1 : 0);
    return b;
}

// Black & white: the six colours' weights and the tint.
inline Bytes black_white_block(std::array<int, 6> weights, bool tint, std::array<double, 3> tint_rgb)
{
    // The order here is the order of the weights argument. The trailing spaces count: they make
    // each ID four characters, which put_id writes in its short form.
    static const char *const keys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    std::vector<DescItem> items;
    for (int k = 0; k < 6; k++)
        items.push_back(d_long(keys[k], weights[k]));
    items.push_back(d_bool("useTint", tint));
    items.push_back(d_rgb("tintColor", tint_rgb[0], tint_rgb[1], tint_rgb[2]));
    return fill_block(items);
}

// A colour lookup holding a file's text in 'LUT3DFileData'.
inline Bytes lookup_block(const std::string &text)
{
    Bytes data;
    // d_raw writes its value exactly as given, so the byte count that comes before raw data has to
    // be part of it.
    put_u32(data, (uint32_t)text.size());
    put_text(data, text);
    Bytes b;
    put_u16(b, 1);
    // fill_block supplies the descriptor and its version; this block has one more version number
    // in front of them.
    put_bytes(b, fill_block({d_enum("lookupType", "colorLookupType", "3DLUT"), d_text("Nm  ", "test"),
                             d_raw("LUT3DFileData", "tdta", data)}));
    return b;
}

// gradient-map.psd and gradient-map-v3-classic.psd: "Foreground to
// Background", red at 0 to white at 4096.
inline Bytes gradient_map_block(int version, bool reverse, uint32_t smoothness = 0x1000)
{
    Bytes b;
    put_u16(b, (uint32_t)version);
    put_u8(b, reverse ? 1 : 0);
    put_u8(b, 0);
    // Only version 3 has this tag, and it moves everything after it by four bytes.
    if (version == 3)
        put_text(b, "Gcls");
    // The name's 24 characters plus the zero unit written after them. Changing the name means
    // changing this count.
    put_u32(b, 25);
    for (char c : std::string("Foreground to Background"))
        put_u16(b, (uint32_t)c);
    put_u16(b, 0);
    // Two colour stops follow. Each has its location and midpoint as 32-bit numbers written in
    // halves, then a colour: {0, 0x1000, 0, 50} is location 4096, midpoint 50.
    put_u16(b, 2);
    for (uint32_t v : {0u, 0u, 0u, 50u})
        put_u16(b, v);
    // Space 0 and then the components at full 16-bit scale, so 0xffff in the first alone is pure
    // red.
    for (uint32_t v : {0u, 0xffffu, 0u, 0u, 0u, 0u})
        put_u16(b, v);
    for (uint32_t v : {0u, 0x1000u, 0u, 50u})
        put_u16(b, v);
    for (uint32_t v : {0u, 0xffffu, 0xffffu, 0xffffu, 0u, 0u})
        put_u16(b, v);
    // Two opacity stops of five words each: location and midpoint in halves as above, then 0xff
    // for opaque.
    put_u16(b, 2);
    for (uint32_t v : {0u, 0u, 0u, 50u, 0xffu, 0u, 0x1000u, 0u, 50u, 0xffu})
        put_u16(b, v);
    // The smoothness is written as a single 16-bit word, with 0x1000 (4096) as the full value.
    for (uint32_t v : {2u, smoothness, 0x20u, 0u, 0x293au, 0x5138u, 0u, 1u, 0u, 0x800u, 3u})
        put_u16(b, v);
    for (uint32_t v : {0u, 0u, 0u, 0u, 0x8000u, 0x8000u, 0x8000u, 0x8000u, 0u, 0u})
        put_u16(b, v);
    return b;
}

}  // namespace psdb
