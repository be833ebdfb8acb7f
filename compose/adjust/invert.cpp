// Invert ('nvrt'): no settings. Every channel becomes max less itself, in
// every mode: for CMYK that inverts the ink, for Lab the stored values.
#include "compose/adjust/kinds.h"

int32_t read_invert(const uint8_t *, uint32_t, Adjustment *a)
{
    if (!tables_alloc(a, a->channels))
        return adjustment_no_memory;
    for (int32_t k = 0; k < a->channels; k++) {
        uint16_t *table = table_of(a, k);
        for (uint32_t v = 0; v <= a->max; v++)
            table[v] = (uint16_t)(a->max - v);
    }
    return adjustment_ok;
}
