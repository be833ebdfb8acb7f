#include "host/png_filters.h"

#include <png.h>

#include <cstdint>
#include <cstring>

namespace {

enum FilterNumber { filter_none, filter_sub, filter_up, filter_average, filter_paeth };

// A filtered byte's weight: its distance from zero, taken as signed; the
// smaller of the byte and its negation, so that whole runs of bytes are
// weighed at once.
inline unsigned weight(uint8_t v)
{
    uint8_t negated = (uint8_t)(0u - v);
    return v < negated ? v : negated;
}

inline uint8_t paeth(int a, int b, int c)
{
    int p = b - c;
    int pc = a - c;
    int pa = p < 0 ? -p : p;
    int pb = pc < 0 ? -pc : pc;
    pc = (p + pc) < 0 ? -(p + pc) : p + pc;
    return (uint8_t)((pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c);
}

// Bytes filtered between checks of the sum against the best so far: a
// filter stops once its sum passes it, which a byte or a run later changes
// nothing, since a sum past the best is never chosen.
const size_t run_bytes = 256;

// Filters bytes [from, to) of the row with the filter's step; answers the
// sum of their weights.
unsigned filter_run(int number, size_t bpp, const uint8_t *row, const uint8_t *above,
                    size_t from, size_t to, uint8_t *out)
{
    unsigned sum = 0;
    switch (number) {
    case filter_sub:
        for (size_t i = from; i < to; ++i) {
            uint8_t v = (uint8_t)(row[i] - row[i - bpp]);
            out[i] = v;
            sum += weight(v);
        }
        break;
    case filter_up:
        for (size_t i = from; i < to; ++i) {
            uint8_t v = (uint8_t)(row[i] - above[i]);
            out[i] = v;
            sum += weight(v);
        }
        break;
    case filter_average:
        for (size_t i = from; i < to; ++i) {
            uint8_t v = (uint8_t)(row[i] - ((unsigned)above[i] + row[i - bpp]) / 2);
            out[i] = v;
            sum += weight(v);
        }
        break;
    case filter_paeth:
        for (size_t i = from; i < to; ++i) {
            uint8_t v = (uint8_t)(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
            out[i] = v;
            sum += weight(v);
        }
        break;
    default:
        break;
    }
    return sum;
}

// Filters the row into out[1..] with out[0] the filter's number; answers
// the sum of weights, or stops once it passes `enough`.
size_t filter_into(int number, size_t bpp, const uint8_t *row, const uint8_t *above,
                   size_t row_bytes, uint8_t *out, size_t enough)
{
    out[0] = (uint8_t)number;
    uint8_t *to = out + 1;
    size_t sum = 0;
    // The first pixel has none on its left: Sub keeps it, Average halves
    // the byte above, Paeth takes the byte above.
    size_t from = 0;
    if (number != filter_up) {
        from = bpp < row_bytes ? bpp : row_bytes;
        for (size_t i = 0; i < from; ++i) {
            uint8_t v = number == filter_sub       ? row[i]
                        : number == filter_average ? (uint8_t)(row[i] - above[i] / 2)
                                                   : (uint8_t)(row[i] - above[i]);
            to[i] = v;
            sum += weight(v);
        }
    }
    for (size_t at = from; at < row_bytes && sum <= enough; at += run_bytes) {
        size_t end = row_bytes - at < run_bytes ? row_bytes : at + run_bytes;
        sum += filter_run(number, bpp, row, above, at, end, to);
    }
    return sum;
}

const unsigned filter_bits[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                PNG_FILTER_PAETH};

}  // namespace

unsigned png_filters_to_try(int color_type, int bit_depth, uint32_t width, uint32_t height)
{
    unsigned filters = color_type == PNG_COLOR_TYPE_PALETTE || bit_depth < 8 ? PNG_FILTER_NONE
                                                                             : PNG_ALL_FILTERS;
    if (height == 1)
        filters &= ~(unsigned)(PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    if (width == 1)
        filters &= ~(unsigned)(PNG_FILTER_SUB | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    return filters ? filters : PNG_FILTER_NONE;
}

void png_filter_row(unsigned filters, size_t bpp, const uint8_t *row, const uint8_t *above,
                    size_t row_bytes, uint8_t *out, uint8_t *spare)
{
    // Rows so long that the sums could overflow take the first filter of the set.
    if (SIZE_MAX / 128 <= row_bytes)
        filters &= 0u - filters;
    size_t least = SIZE_MAX - 256;
    bool best_in_out = true;
    out[0] = filter_none;
    memcpy(out + 1, row, row_bytes);
    if ((filters & PNG_FILTER_NONE) && filters != PNG_FILTER_NONE) {
        least = 0;
        for (size_t i = 0; i < row_bytes; ++i)
            least += weight(row[i]);
    }
    for (int number = filter_sub; number <= filter_paeth; ++number) {
        if (!(filters & filter_bits[number]))
            continue;
        if (filters == filter_bits[number]) {
            filter_into(number, bpp, row, above, row_bytes, out, SIZE_MAX);
            return;
        }
        // The candidate goes where the best so far is not.
        uint8_t *to = best_in_out ? spare : out;
        size_t sum = filter_into(number, bpp, row, above, row_bytes, to, least);
        if (sum < least) {
            least = sum;
            best_in_out = to == out;
        }
    }
    if (!best_in_out)
        memcpy(out, spare, row_bytes + 1);
}
