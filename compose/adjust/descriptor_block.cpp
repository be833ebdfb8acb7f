// The descriptor of a kind's block, and its numbers read with a fallback.
#include "compose/adjust/descriptor_block.h"

#include "compose/adjust/kinds.h"
#include "compose/det_math.h"

// Checks the version ahead of a block's descriptor, parses the rest into a tree and maps the
// parser's result to an adjustment code; numbers are then looked up by node and key.
int32_t read_descriptor_block(const uint8_t *data, uint32_t length, Descriptor *out)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u32(&r);
    // Null data also ends here, since byte_reader gives it length 0; past this, r.at is 4 and
    // length - r.at can't wrap.
    if (r.short_read)
        return adjustment_truncated;
    if (version != 16)
        return adjustment_bad_version;
    int32_t result = descriptor_read(data + r.at, length - r.at, out);
    if (result == descriptor_ok)
        return adjustment_ok;
    if (result == descriptor_truncated)
        return adjustment_truncated;
    if (result == descriptor_no_memory)
        return adjustment_no_memory;
    return adjustment_bad_data;
}

int32_t descriptor_int_or(const Descriptor *d, int32_t node, const char *key, int32_t fallback,
                          int32_t lo, int32_t hi)
{
    double v;
    // The fallback goes back as given, not clamped to lo .. hi.
    if (!descriptor_number(d, node, key, &v))
        return fallback;
    return det_clamp_round(v, lo, hi);
}
