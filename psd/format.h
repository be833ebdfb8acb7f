// The names of the document format that the module and the host share: the
// colour modes, the compression words and the limits on channels.
#pragma once
#include <cstdint>

// Colour modes, as the header stores them. The 16-bit names (10 to 15) are
// the host's: documents store the 8-bit mode with a depth of 16.
enum ImageMode : int16_t {
    mode_bitmap = 0,
    mode_gray = 1,
    mode_indexed = 2,
    mode_rgb = 3,
    mode_cmyk = 4,
    mode_hsl = 5,
    mode_hsb = 6,
    mode_multichannel = 7,
    mode_duotone = 8,
    mode_lab = 9,
    mode_gray16 = 10,
    mode_rgb48 = 11,
    mode_lab48 = 12,
    mode_cmyk64 = 13,
    mode_deep_multichannel = 14,
    mode_duotone16 = 15,
};
// Modes 0 .. mode_count - 1 have names and a number of colour channels.
enum { mode_count = 16 };

// Colour channels of each mode, which is also the plane a transparency
// channel gets; -1 for a mode outside the table.
inline int32_t mode_colour_channels(int32_t mode)
{
    static const int8_t channels[mode_count] = {1, 1, 1, 3, 4, 3, 3, 0, 1, 3, 1, 3, 3, 4, 0, 1};
    return mode >= 0 && mode < mode_count ? channels[mode] : -1;
}

// The stored compression word of channel data.
enum CompressionCode : int32_t {
    compression_raw = 0,
    compression_rle = 1,
    compression_zip = 2,
    compression_zip_prediction = 3,
    compression_unusable = -1,  // in memory: a channel without usable data
};

// A document has at most this many channels, and so does a layer record
// that is read; the plane map of a read has one entry per channel.
enum { max_channels = 64 };
