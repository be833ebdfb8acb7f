// Box blurs by running sums: each box adds the value entering it and takes
// away the one leaving it, so a sum costs the same whatever the size, and
// the sums are exact.
#include "compose/effects/effect_blur.h"

namespace {

// The box's offsets from the pixel it lands on: the first box [-lead, trail],
// the second [-trail, lead].
struct Box {
    int32_t lead, trail;
};

Box box_of(int32_t size)
{
    Box b;
    b.lead = (size - 1) / 2;
    b.trail = size - 1 - b.lead;
    return b;
}

uint32_t rounded(uint64_t sum, uint64_t divisor)
{
    return (uint32_t)((sum + divisor / 2) / divisor);
}

// The first box along a row: work[i] the sum at x = i - trail, for every x
// the second box reads, with `outside` beyond the row.
void first_box_row(const uint16_t *in, int32_t cols, Box b, uint64_t outside, uint32_t *work)
{
    auto value = [&](int32_t x) -> uint64_t { return x < 0 || x >= cols ? outside : in[x]; };
    int32_t x0 = -b.trail, span = cols + b.lead + b.trail;
    uint64_t sum = 0;
    for (int32_t k = -b.lead; k <= b.trail; k++)
        sum += value(x0 + k);
    for (int32_t i = 0; i < span; i++) {
        work[i] = (uint32_t)sum;
        sum += value(x0 + i + b.trail + 1);
        sum -= value(x0 + i - b.lead);
    }
}

// The second box over the first's sums, divided by both boxes' weights.
void second_box_row(const uint32_t *work, int32_t cols, int32_t size, uint32_t *out)
{
    const uint64_t s = (uint64_t)size;
    uint64_t sum = 0;
    for (int32_t k = 0; k < size; k++)
        sum += work[k];
    for (int32_t x = 0; x < cols; x++) {
        out[x] = rounded(sum * 256, s * s);
        if (x + 1 < cols) {
            sum += work[x + size];
            sum -= work[x];
        }
    }
}

}  // namespace

void blur_rows(const uint16_t *in, int32_t rows, int32_t cols, int32_t size, uint16_t outside,
               uint32_t *work, uint32_t *out)
{
    if (size < 1)
        size = 1;
    Box b = box_of(size);
    for (int32_t y = 0; y < rows; y++) {
        first_box_row(in + (int64_t)y * cols, cols, b, outside, work);
        second_box_row(work, cols, size, out + (int64_t)y * cols);
    }
}

void blur_columns(const uint32_t *in, int32_t rows, int32_t cols, int32_t size, uint16_t outside,
                  int32_t first, int32_t count, uint32_t *boxed, uint64_t *sums, uint16_t *out)
{
    if (size < 1)
        size = 1;
    Box b = box_of(size);
    const uint64_t s = (uint64_t)size;
    const uint64_t beyond = (uint64_t)outside * 256;
    // The first box over rows first - trail .. first + count - 1 + lead.
    int32_t z0 = first - b.trail, z_count = count + size - 1;
    auto value = [&](int32_t y, int32_t x) -> uint64_t {
        return y < 0 || y >= rows ? beyond : (uint64_t)in[(int64_t)y * cols + x];
    };
    for (int32_t x = 0; x < cols; x++) {
        uint64_t sum = 0;
        for (int32_t k = -b.lead; k <= b.trail; k++)
            sum += value(z0 + k, x);
        sums[x] = sum;
    }
    for (int32_t z = 0; z < z_count; z++) {
        int32_t y = z0 + z;
        uint32_t *row = boxed + (int64_t)z * cols;
        for (int32_t x = 0; x < cols; x++) {
            row[x] = rounded(sums[x], s);
            sums[x] += value(y + b.trail + 1, x);
            sums[x] -= value(y - b.lead, x);
        }
    }
    // The second box over the boxed rows, which hold every row it reads.
    for (int32_t x = 0; x < cols; x++) {
        uint64_t sum = 0;
        for (int32_t k = 0; k < size; k++)
            sum += boxed[(int64_t)k * cols + x];
        sums[x] = sum;
    }
    for (int32_t r = 0; r < count; r++) {
        uint16_t *row = out + (int64_t)r * cols;
        for (int32_t x = 0; x < cols; x++) {
            uint32_t v = rounded(sums[x], s * 256);
            row[x] = (uint16_t)(v > 65535 ? 65535 : v);
            if (r + 1 < count) {
                sums[x] += boxed[(int64_t)(r + size) * cols + x];
                sums[x] -= boxed[(int64_t)r * cols + x];
            }
        }
    }
}
