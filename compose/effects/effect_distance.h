// Distances from a layer's shape, as Photoshop measures them for strokes,
// spread and chokes, and precise glows: a 5 x 5 chamfer, whose steps are 1
// across, sqrt 2 diagonally and sqrt 5 a knight's move away, propagated in
// two passes over the plane. It is exact along those directions and up to
// 2.6% long between them; the corpus's strokes of 8 to 38 pixels follow it
// to within a step of the merged image where an exact Euclidean distance
// misses by up to 60.
//
// The shape's edge is placed by its alpha: a pixel of coverage a starts at
// distance 1 - a, so that a fully covered pixel is at 0 and a barely
// covered one almost a pixel out. Distances are in 1/1024 of a pixel.
#pragma once
#include <cstdint>

enum {
    distance_unit = 1024,       // one pixel
    distance_diagonal = 1448,   // sqrt 2
    distance_knight = 2290,     // sqrt 5
};

// Each pixel's distance to the shape in `coverage` (rows x cols, 0 .. 65535),
// into `distance`; distances at or beyond `cap` are `cap`. Pixels beyond the
// plane's columns are covered by `beyond`.
void chamfer_distances(const uint16_t *coverage, int32_t rows, int32_t cols, uint16_t beyond,
                       int32_t cap, int32_t *distance);

// What a band of width `reach` (in 1/1024 pixel) around the shape covers at
// `distance`: all of a pixel whose distance is a pixel or more inside the
// reach, and the share by which it lies inside otherwise; 0 .. 65535.
inline uint16_t coverage_within(int32_t distance, int32_t reach)
{
    int32_t inside = reach - distance;
    if (inside <= 0)
        return 0;
    if (inside >= distance_unit)
        return 65535;
    return (uint16_t)((inside * 65535 + distance_unit / 2) / distance_unit);
}
