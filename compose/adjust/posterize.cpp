// Posterize ('post'): a 2-byte count of levels, 2 .. 255 (then 2 bytes of
// padding). Each channel falls into one of `levels` equal bins of its range
// and takes the bin's level, the levels spread evenly from 0 to the top.
//
// Photoshop works 16-bit samples on its own scale of 0 .. 32768, and the
// corpus's 16-bit document shows the bins and levels cut there, rounded
// down: the 16-bit table goes through that scale and back.
#include "compose/adjust/kinds.h"

static uint16_t posterized_8(uint32_t v, uint32_t levels)
{
    uint32_t bin = v * levels / 256;
    if (bin > levels - 1)
        bin = levels - 1;
    return (uint16_t)(bin * 255 / (levels - 1));
}

static uint16_t posterized_16(uint32_t v, uint32_t levels)
{
    uint32_t own = (v * 32768 + 32767) / 65535;
    uint32_t bin = own * levels / 32768;
    if (bin > levels - 1)
        bin = levels - 1;
    uint32_t level = bin * 32768 / (levels - 1);
    return (uint16_t)((level * 65535 + 16384) / 32768);
}

int32_t read_posterize(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    // Tolerance: a count outside 2 .. 255 is clamped into it.
    uint32_t levels = (uint32_t)clamp_int((int32_t)read_u16(&r), 2, 255);
    if (r.short_read)
        return adjustment_truncated;
    if (!tables_alloc(a, a->channels))
        return adjustment_no_memory;
    for (int32_t k = 0; k < a->channels; k++) {
        uint16_t *table = table_of(a, k);
        for (uint32_t v = 0; v <= a->max; v++)
            table[v] = a->max == 255 ? posterized_8(v, levels) : posterized_16(v, levels);
    }
    return adjustment_ok;
}
