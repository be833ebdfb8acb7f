// A vector mask's path made into line segments, and the state that draws
// its rows: the segments that cross the current row, and how the subpaths'
// operations fold together at a sample.
#pragma once
#include <cstdint>

#include "compose/path_records.h"
#include "compose/vector_mask.h"

// Flattens the subpaths of `records` into mask->edges (sorted by their upper
// ends), the runs of operations and the pixel bounds, for a document of
// doc_rows x doc_cols. Results: vector_mask_ok, vector_mask_too_many or
// vector_mask_no_memory; on an error the mask holds no segments.
int32_t path_flatten(const PathRecords *records, int32_t doc_rows, int32_t doc_cols,
                     VectorMask *mask);

// The state of vector_mask_row for a flattened mask; null when out of memory.
PathScan *path_scan_create(const VectorMask *mask);
void path_scan_release(PathScan *scan);
