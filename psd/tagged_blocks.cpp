// The walk over the tagged blocks of the layer and mask information.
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

bool find_layer_block(Stream *stream, int version, int64_t layer_info_end, int64_t section_end,
                      TaggedBlock *found)
{
    // A layer info whose (negative PSB) length ends it before the file's
    // start leaves nothing to walk; from 0 on, positions and the section's
    // end differ by less than 2^63.
    if (layer_info_end < 0)
        return false;
    int64_t at = after_global_mask_info(stream, layer_info_end, section_end);
    // A block takes at least 12 bytes: signature, key and a 4-byte length.
    while (section_end - at >= 12) {
        char signature[4] = {0, 0, 0, 0};
        TaggedBlock block;
        memset(&block, 0, sizeof block);
        stream_seek(stream, at, stream_from_start);
        stream_read(signature, 1, 4, stream);
        stream_read(block.key, 1, 4, stream);
        if (memcmp(signature, "8BIM", 4) != 0 && memcmp(signature, "8B64", 4) != 0)
            return false;
        block.length = version != 1 && has_long_length(block.key) ? (int64_t)read_u64(stream)
                                                                   : (int64_t)read_u32(stream);
        block.data_at = stream_tell(stream);
        int64_t left = section_end - block.data_at;
        if (block.length < 0 || block.length > left) {
            diag_printf("## tagged block '%.4s' claims %lld bytes, %lld are left\n", block.key,
                        (long long)block.length, (long long)left);
            return false;
        }
        if (memcmp(block.key, "Lr16", 4) == 0 || memcmp(block.key, "Lr32", 4) == 0) {
            *found = block;
            return true;
        }
        at = block.data_at + ((block.length + 3) & ~(int64_t)3);
    }
    return false;
}
