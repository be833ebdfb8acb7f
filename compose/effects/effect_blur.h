// The blur of shadows and softer glows: a box blur of width `size` taken
// twice along the rows and twice along the columns, which makes a triangle
// of half-width `size` on each axis, weights (size - |t|) / size^2. The
// corpus's shadows of sizes 2, 5 and 7 follow it to within a step of the
// merged image's alpha. For an even size the two boxes lean opposite ways
// ([-size/2 + 1, size/2] and [-size/2, size/2 - 1]) so that the triangle is
// centred.
//
// The sums are exact integers; the rows' result keeps 8 bits of fraction
// for the columns, whose result rounds once more to 0 .. 65535.
#pragma once
#include <cstdint>

// Each row of `in` (rows x cols, 0 .. 65535) blurred into `out` (x 256);
// pixels beyond a row's ends take `outside`. `work` holds cols + size - 1
// values.
void blur_rows(const uint16_t *in, int32_t rows, int32_t cols, int32_t size, uint16_t outside,
               uint32_t *work, uint32_t *out);

// Rows first .. first + count - 1 of the columns of `in` (rows x cols, as
// blur_rows gives them) blurred into `out` (count x cols, 0 .. 65535); rows
// beyond the plane take `outside`. `boxed` holds (count + size - 1) x cols
// values, `sums` cols.
void blur_columns(const uint32_t *in, int32_t rows, int32_t cols, int32_t size, uint16_t outside,
                  int32_t first, int32_t count, uint32_t *boxed, uint64_t *sums, uint16_t *out);

// The rows beyond a row that a blur of `size` reads on each side.
inline int32_t blur_reach(int32_t size)
{
    return size > 1 ? size - 1 : 0;
}
