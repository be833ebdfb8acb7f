// The tagged blocks at the end of the layer and mask information: a
// signature, a four-character key, a length, and the data padded to a
// multiple of 4 bytes.
#pragma once
#include <cstdint>

#include "psd/stream.h"

struct TaggedBlock {
    char key[4];
    int64_t data_at;        // the file position of its data
    int64_t length;         // of its data, without the padding
};

// Walks the blocks that follow the layer info ending at `layer_info_end`, up
// to `section_end`, for the one that holds the layers of a 16-bit ("Lr16")
// or 32-bit ("Lr32") document. A wrong signature ends the walk silently; a
// length past the section's end ends it with a message.
bool find_layer_block(Stream *stream, int version, int64_t layer_info_end, int64_t section_end,
                      TaggedBlock *found);
