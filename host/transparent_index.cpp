#include "host/transparent_index.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const int transparent_index_id = 1047;
// However long the section claims to be, no more blocks than this are read.
const int block_limit = 1 << 16;

bool read_bytes(FILE *file, uint8_t *out, size_t n)
{
    return fread(out, 1, n, file) == n;
}

bool read_u16(FILE *file, uint32_t *value)
{
    uint8_t b[2];
    if (!read_bytes(file, b, 2))
        return false;
    *value = (uint32_t)b[0] << 8 | b[1];
    return true;
}

bool read_u32(FILE *file, uint32_t *value)
{
    uint8_t b[4];
    if (!read_bytes(file, b, 4))
        return false;
    *value = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    return true;
}

bool skip(FILE *file, uint32_t n)
{
    return fseek(file, (long)n, SEEK_CUR) == 0;
}

// The file from its start to the first resource block: the 26-byte header
// ("8BPS", version 1 or 2, indexed colour) and the colour mode data; *length
// is the image resources section's length.
bool reach_resources(FILE *file, uint32_t *length)
{
    uint8_t header[26];
    if (!read_bytes(file, header, sizeof header) || memcmp(header, "8BPS", 4) != 0)
        return false;
    uint32_t version = (uint32_t)header[4] << 8 | header[5];
    uint32_t mode = (uint32_t)header[24] << 8 | header[25];
    if ((version != 1 && version != 2) || mode != 2)
        return false;
    uint32_t colour_data = 0;
    return read_u32(file, &colour_data) && skip(file, colour_data) && read_u32(file, length);
}

int walk_blocks(FILE *file, uint32_t length)
{
    uint32_t used = 0;
    for (int block = 0; block < block_limit && length - used >= 12; ++block) {
        // signature, id, name (a Pascal string padded to an even length),
        // data size, data padded to an even length.
        uint8_t signature[4];
        uint32_t id = 0, name_length = 0, size = 0;
        uint8_t first;
        if (!read_bytes(file, signature, 4) || !read_u16(file, &id) || !read_bytes(file, &first, 1))
            return -1;
        name_length = first;
        uint32_t name_bytes = (1 + name_length + 1) & ~1u;
        if (!skip(file, name_bytes - 1) || !read_u32(file, &size))
            return -1;
        uint32_t head = 4 + 2 + name_bytes + 4;
        if (memcmp(signature, "8BIM", 4) != 0 || head > length - used)
            return -1;
        used += head;
        if (size > length - used)
            return -1;
        if (id == transparent_index_id) {
            uint32_t index = 0;
            return size >= 2 && read_u16(file, &index) && index <= 255 ? (int)index : -1;
        }
        uint32_t padded = size + (size & 1);
        if (padded > length - used || !skip(file, padded))
            return -1;
        used += padded;
    }
    return -1;
}

}  // namespace

int find_transparent_index(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return -1;
    uint32_t length = 0;
    int index = reach_resources(file, &length) ? walk_blocks(file, length) : -1;
    fclose(file);
    return index;
}
