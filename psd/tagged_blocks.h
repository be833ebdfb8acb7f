// Tagged blocks: a signature, a four-character key, a length, and the data.
// They follow the layer info at the end of the layer and mask information,
// and end each layer record after its name. One walk reads both.
#pragma once
#include <cstdint>

#include "psd/stream.h"

struct TaggedBlock {
    char key[4];
    int64_t data_at;        // the file position of its data
    int64_t length;         // of its data, without the padding
};

// Where a walk over tagged blocks stands.
struct TaggedBlockWalk {
    int version;            // 2 (PSB): some keys have 8-byte lengths
    int64_t at;             // where the next block begins
    int64_t end;            // the end of the area that holds the blocks
    int32_t padding;        // the section's blocks are padded to 4; a layer's
                            // lengths hold their own padding (1)
    bool report_overrun;    // say so when a length runs past the end
    int64_t last_length;    // of the block before `at`, 0 before the first
};

// The next block, with the stream at its data; false at the end of the
// blocks: the area's end, a signature that isn't one, or a length past the
// end. A layer's walk (padding 1) also finds a block after one whose data a
// writer padded to 2 or 4 bytes after all.
bool next_tagged_block(Stream *stream, TaggedBlockWalk *walk, TaggedBlock *block);

// Walks the blocks that follow the layer info ending at `layer_info_end`, up
// to `section_end`, for the one that holds the layers of a 16-bit ("Lr16")
// or 32-bit ("Lr32") document. A wrong signature ends the walk silently; a
// length past the section's end ends it with a message.
bool find_layer_block(Stream *stream, int version, int64_t layer_info_end, int64_t section_end,
                      TaggedBlock *found);

// The walk over the section's blocks after the layer info, from the block
// that follows the global layer mask info.
TaggedBlockWalk section_block_walk(Stream *stream, int version, int64_t layer_info_end,
                                   int64_t section_end);

// Whether a block's key is `key`.
bool tagged_block_is(const TaggedBlock *block, const char key[4]);
