// The compositor's working samples: rows of one band, each colour channel in
// an array of its own, at the document's depth.
#pragma once
#include <cstdint>

// A row of `count` pixels. 8- and 16-bit documents work in 16-bit integers
// holding 0 .. max, where max is 255 or 65535 as the document stores them;
// for CMYK those are the stored values, 0 meaning full ink.
struct ColourRow {
    int32_t mode;           // mode_gray, mode_rgb, mode_cmyk or mode_lab (psd/format.h)
    int32_t channels;       // colour channels: 1, 3 or 4
    uint32_t max;           // 255 or 65535
    int32_t count;          // pixels
    uint16_t *c[4];         // channel k's samples, `count` each
};

// Rounded division by max, for products of two samples: (x + max / 2) / max.
inline uint32_t div_max(uint32_t x, uint32_t max)
{
    return (x + max / 2) / max;
}

// The same for 32-bit documents: linear floating-point samples, 0.0 to 1.0
// nominally (values above 1 occur); alpha rows are 0.0 to 1.0.
struct FloatRow {
    int32_t mode;
    int32_t channels;
    int32_t count;
    float *c[4];
};
