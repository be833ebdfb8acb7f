/*
 * Turns a vector mask block into drawable state in stages, parsing records, flattening them into
 * the mask's edges and building the scan from that mask, and empties the mask again if a later
 * stage fails.
 */
#include "compose/vector_mask.h"

#include <cstring>

#include "compose/path_raster.h"
#include "compose/path_records.h"
#include "platform/module_memory.h"

namespace {

// The largest document a PSB holds; it also bounds the products of the
// fixed-point arithmetic.
const int32_t max_document_size = 300000;

enum : uint32_t { flag_inverted = 1, flag_not_linked = 2, flag_disabled = 4 };

// Bits beyond these three survive only in the raw word; flags 5 gives inverted and disabled true,
// not_linked false.
void set_flags(VectorMask *mask, uint32_t flags)
{
    mask->flags = flags;
    mask->inverted = (flags & flag_inverted) != 0;
    mask->not_linked = (flags & flag_not_linked) != 0;
    mask->disabled = (flags & flag_disabled) != 0;
}

}  // namespace

int32_t vector_mask_read(const uint8_t *data, uint32_t length, int32_t doc_rows, int32_t doc_cols,
                         VectorMask *out)
{
    // Comes before the first check, so early returns leave null pointers and zero counts.
    memset(out, 0, sizeof *out);
    if (doc_rows < 1 || doc_rows > max_document_size || doc_cols < 1 || doc_cols > max_document_size)
        return vector_mask_bad_size;
    PathRecords records;
    int32_t read = path_records_read(data, length, &records);
    if (read < 0)
        return read;
    set_flags(out, records.flags);
    out->starts_full = records.starts_full;
    int32_t flattened = path_flatten(&records, doc_rows, doc_cols, out);
    // Released before the result is examined, so success and failure both free the records; the
    // scan needs only the mask.
    path_records_release(&records);
    if (flattened == vector_mask_ok) {
        out->scan = path_scan_create(out);
        if (!out->scan)
            flattened = vector_mask_no_memory;
    }
    if (flattened != vector_mask_ok) {
        vector_mask_release(out);
        return flattened;
    }
    // May be vector_mask_damaged (1), which passed the negative test above and must still reach
    // the caller.
    return read;
}

void vector_mask_release(VectorMask *mask)
{
    path_scan_release(mask->scan);
    module_free(mask->edges);
    module_free(mask->runs);
    module_free(mask->subpath_run);
    memset(mask, 0, sizeof *mask);
}
