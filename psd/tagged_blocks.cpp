// The walk over tagged blocks: those of the layer and mask section and those
// of each layer record.
#include "psd/tagged_blocks.h"

#include <cstring>

#include "report/diag.h"

// Keys whose length field is 8 bytes in PSB; every other key has 4.
static const char long_length_keys[][5] = {
    "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2",
    "lnk3", "lnkE", "FEid", "FXid", "PxSD", "pths", "extd", "cinf", "artd",
};

static bool has_long_length(const char key[4])
{
    for (const char *k : long_length_keys)
        if (memcmp(k, key, 4) == 0)
            return true;
    return false;
}

// After the layer info comes the global layer mask info, a 4-byte length and
// its data, when enough of the section remains to hold it.
static int64_t after_global_mask_info(Stream *stream, int64_t at, int64_t section_end)
{
    if (section_end - at < 17)
        return at;
    stream_seek(stream, at, stream_from_start);
    int64_t length = (int64_t)read_u32(stream);
    return position_after(at + 4, length);
}

static bool is_signature(const char signature[4])
{
    return memcmp(signature, "8BIM", 4) == 0 || memcmp(signature, "8B64", 4) == 0;
}

// Whether a block signature starts at `at`, without moving on.
static bool signature_at(Stream *stream, int64_t at)
{
    char signature[4] = {0, 0, 0, 0};
    stream_seek(stream, at, stream_from_start);
    stream_read(signature, 1, 4, stream);
    return is_signature(signature);
}

bool next_tagged_block(Stream *stream, TaggedBlockWalk *walk, TaggedBlock *block)
{
    memset(block, 0, sizeof *block);
    // A block takes at least 12 bytes: signature, key and a 4-byte length.
    if (walk->end - walk->at < 12)
        return false;
    bool found = signature_at(stream, walk->at);
    // The padding rounds the previous block's data up to 2 or 4 bytes,
    // counted from that data's start, wherever it lies in the file.
    for (int64_t pad = 2; !found && walk->padding == 1 && pad <= 4; pad *= 2) {
        int64_t padded = walk->at + (pad - walk->last_length % pad) % pad;
        if (padded != walk->at && walk->end - padded >= 12 && signature_at(stream, padded)) {
            walk->at = padded;
            found = true;
        }
    }
    if (!found) {
        walk->at = walk->end;
        return false;
    }
    stream_seek(stream, walk->at + 4, stream_from_start);
    stream_read(block->key, 1, 4, stream);
    block->length = walk->version != 1 && has_long_length(block->key) ? (int64_t)read_u64(stream)
                                                                      : (int64_t)read_u32(stream);
    block->data_at = stream_tell(stream);
    int64_t left = walk->end - block->data_at;
    if (block->length < 0 || block->length > left) {
        if (walk->report_overrun)
            diag_printf("## tagged block '%.4s' claims %lld bytes, %lld are left\n", block->key,
                        (long long)block->length, (long long)left);
        walk->at = walk->end;
        return false;
    }
    int64_t padding = walk->padding;
    walk->at = block->data_at + ((block->length + padding - 1) & ~(padding - 1));
    walk->last_length = block->length;
    return true;
}

TaggedBlockWalk section_block_walk(Stream *stream, int version, int64_t layer_info_end,
                                   int64_t section_end)
{
    TaggedBlockWalk walk = {version, section_end, section_end, 4, true, 0};
    // A layer info whose (negative PSB) length ends it before the file's
    // start leaves nothing to walk; from 0 on, positions and the section's
    // end differ by less than 2^63.
    if (layer_info_end >= 0)
        walk.at = after_global_mask_info(stream, layer_info_end, section_end);
    return walk;
}

bool find_layer_block(Stream *stream, int version, int64_t layer_info_end, int64_t section_end,
                      TaggedBlock *found)
{
    TaggedBlockWalk walk = section_block_walk(stream, version, layer_info_end, section_end);
    TaggedBlock block;
    while (next_tagged_block(stream, &walk, &block))
        if (tagged_block_is(&block, "Lr16") || tagged_block_is(&block, "Lr32")) {
            *found = block;
            return true;
        }
    return false;
}

bool tagged_block_is(const TaggedBlock *block, const char key[4])
{
    return memcmp(block->key, key, 4) == 0;
}
