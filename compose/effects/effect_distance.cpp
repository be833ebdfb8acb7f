// The two chamfer passes. The forward pass takes each pixel's neighbours
// above it and to its left, the backward pass those below and to its right;
// between them every pixel sees the cheapest path of the mask's steps from
// every seed, which is the chamfer distance.
#include "compose/effects/effect_distance.h"

namespace {

int32_t at_most(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

// Where a covered pixel's distance starts: 1 - a pixels.
int32_t seed_of(uint16_t coverage, int32_t cap)
{
    if (coverage == 0)
        return cap;
    int32_t start = ((65535 - coverage) * distance_unit + 32767) / 65535;
    return at_most(start, cap);
}

// Where the scan stands: the plane's width, the seed of a pixel beyond its
// columns, and the cap.
struct Scan {
    int32_t cols;
    int32_t beyond;
    int32_t cap;
};

// The path through the neighbour `dx` columns over in `row`, one step of
// `step` away. Every distance is at most the cap from its seed on, so the
// paths need no cap of their own: the least of them is within it.
int32_t through(const int32_t *row, const Scan &s, int32_t x, int32_t dx, int32_t step)
{
    int32_t at = x + dx;
    return (at < 0 || at >= s.cols ? s.beyond : row[at]) + step;
}

// One pixel's update from the two rows already passed: the rows above it in
// the forward pass, below it in the backward pass (null beyond the plane).
int32_t from_rows(const int32_t *near_row, const int32_t *far_row, const Scan &s, int32_t x,
                  int32_t d)
{
    if (near_row) {
        d = at_most(d, through(near_row, s, x, 0, distance_unit));
        d = at_most(d, through(near_row, s, x, -1, distance_diagonal));
        d = at_most(d, through(near_row, s, x, 1, distance_diagonal));
        d = at_most(d, through(near_row, s, x, -2, distance_knight));
        d = at_most(d, through(near_row, s, x, 2, distance_knight));
    }
    if (far_row) {
        d = at_most(d, through(far_row, s, x, -1, distance_knight));
        d = at_most(d, through(far_row, s, x, 1, distance_knight));
    }
    return d;
}

// A row's pixels against the two rows already passed. None of them depends
// on another pixel of this row, so the columns whose neighbours all lie
// within the plane go without a check, in loops the compiler can widen.
void row_from_rows(int32_t *row, const int32_t *near_row, const int32_t *far_row, const Scan &s)
{
    int32_t inner_from = at_most(2, s.cols);
    int32_t inner_to = s.cols - 2 > inner_from ? s.cols - 2 : inner_from;
    for (int32_t x = 0; x < inner_from; x++)
        row[x] = from_rows(near_row, far_row, s, x, row[x]);
    for (int32_t x = inner_to; x < s.cols; x++)
        row[x] = from_rows(near_row, far_row, s, x, row[x]);
    if (near_row)
        for (int32_t x = inner_from; x < inner_to; x++) {
            int32_t d = at_most(row[x], near_row[x] + distance_unit);
            d = at_most(d, at_most(near_row[x - 1], near_row[x + 1]) + distance_diagonal);
            row[x] = at_most(d, at_most(near_row[x - 2], near_row[x + 2]) + distance_knight);
        }
    if (far_row)
        for (int32_t x = inner_from; x < inner_to; x++)
            row[x] = at_most(row[x], at_most(far_row[x - 1], far_row[x + 1]) + distance_knight);
}

void forward_pass(int32_t *distance, int32_t rows, const Scan &s)
{
    for (int32_t y = 0; y < rows; y++) {
        int32_t *row = distance + (int64_t)y * s.cols;
        row_from_rows(row, y >= 1 ? row - s.cols : nullptr, y >= 2 ? row - 2 * (int64_t)s.cols : nullptr, s);
        // Then along the row, from the pixel just passed.
        row[0] = at_most(row[0], s.beyond + distance_unit);
        for (int32_t x = 1; x < s.cols; x++)
            row[x] = at_most(row[x], row[x - 1] + distance_unit);
    }
}

void backward_pass(int32_t *distance, int32_t rows, const Scan &s)
{
    for (int32_t y = rows - 1; y >= 0; y--) {
        int32_t *row = distance + (int64_t)y * s.cols;
        row_from_rows(row, y + 1 < rows ? row + s.cols : nullptr,
                      y + 2 < rows ? row + 2 * (int64_t)s.cols : nullptr, s);
        row[s.cols - 1] = at_most(row[s.cols - 1], s.beyond + distance_unit);
        for (int32_t x = s.cols - 2; x >= 0; x--)
            row[x] = at_most(row[x], row[x + 1] + distance_unit);
    }
}

}  // namespace

void chamfer_distances(const uint16_t *coverage, int32_t rows, int32_t cols, uint16_t beyond,
                       int32_t cap, int32_t *distance)
{
    if (rows <= 0 || cols <= 0)
        return;
    const int32_t farthest = 1 << 28;  // no step sum from here overflows
    cap = cap < 0 ? 0 : at_most(cap, farthest);
    int64_t n = (int64_t)rows * cols;
    for (int64_t i = 0; i < n; i++)
        distance[i] = seed_of(coverage[i], cap);
    Scan s = {cols, seed_of(beyond, cap), cap};
    forward_pass(distance, rows, s);
    backward_pass(distance, rows, s);
}
