// The image resource section: one report line per resource block.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/module_memory.h"
#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"

struct ResourceName {
    int32_t id;
    const char *description;
};

static const ResourceName image_resource_dictionary[] = {
    {1000, "PS2.0 mode data"}, {1001, "Macintosh print record"},
    {1003, "PS2.0 indexed color table"}, {1005, "ResolutionInfo"}, {1006, "Alpha names"},
    {1007, "DisplayInfo"}, {1008, "Caption"}, {1009, "Border information"},
    {1010, "Background color"}, {1011, "Print flags"},
    {1012, "Grayscale/multichannel halftoning info"}, {1013, "Color halftoning info"},
    {1014, "Duotone halftoning info"}, {1015, "Grayscale/multichannel transfer function"},
    {1016, "Color transfer functions"}, {1017, "Duotone transfer functions"},
    {1018, "Duotone image info"}, {1019, "B&W values for the dot range"},
    {1021, "EPS options"}, {1022, "Quick Mask info"}, {1024, "Layer state info"},
    {1025, "Working path"}, {1026, "Layers group info"},
    {1028, "IPTC-NAA record (File Info)"}, {1029, "Image mode for raw format files"},
    {1030, "JPEG quality"}, {1032, "Grid and guides info"}, {1033, "Thumbnail resource"},
    {1034, "Copyright flag"}, {1035, "URL"}, {1036, "Thumbnail resource (5.0)"},
    {1037, "Global Angle"}, {1038, "Color samplers resource"}, {1039, "ICC Profile"},
    {1040, "Watermark"}, {1041, "ICC Untagged Profile"}, {1042, "Effects visible"},
    {1043, "Spot Halftone"}, {1044, "Document specific IDs"}, {1045, "Unicode Alpha Names"},
    {1046, "Indexed Color Table Count"}, {1047, "Transparent Index"},
    {1049, "Global Altitude"}, {1050, "Slices"}, {1051, "Workflow URL"},
    {1052, "Jump To XPEP"}, {1053, "Alpha Identifiers"}, {1054, "URL List"},
    {1057, "Version Info"}, {1058, "EXIF data 1"}, {1059, "EXIF data 3"},
    {1060, "XMP metadata"}, {1061, "Caption digest (RSA MD5)"}, {1062, "Print scale"},
    {1064, "Pixel aspect ratio"}, {1065, "Layer comps"}, {1066, "Alternate duotone colors"},
    {1067, "Alternate spot colors"}, {2999, "Name of clipping path"},
    {10000, "Print flags info"},
};

// Saved paths: every id from 2000 to 2998 shares one row.
static const ResourceName path_row = {2000, "Path"};

static const ResourceName *find_resource_row(int32_t id)
{
    if (id >= 2000 && id <= 2998)
        return &path_row;
    for (const ResourceName &row : image_resource_dictionary)
        if (row.id == id)
            return &row;
    return nullptr;
}

static int64_t round_up_even(int64_t x)
{
    return (x + 1) & ~(int64_t)1;
}

// A walk keeps at most this many blocks; a section that holds more is
// damaged, and the first ones serve.
enum { most_resources = 4096 };

static void keep_resource(ImageResources *found, const unsigned char signature[4], int32_t id,
                          const char *name, int64_t data_at, int64_t length, int64_t section_end,
                          const Stream *stream)
{
    if (!found || found->count >= most_resources)
        return;
    if (found->count == found->capacity) {
        int32_t capacity = found->capacity ? found->capacity * 2 : 16;
        ImageResource *list = (ImageResource *)alloc_or_report((uint64_t)capacity * sizeof(ImageResource));
        if (!list)
            return;
        if (found->count > 0)
            memcpy(list, found->list, (size_t)found->count * sizeof(ImageResource));
        module_free(found->list);
        found->list = list;
        found->capacity = capacity;
    }
    ImageResource *r = &found->list[found->count++];
    memset(r, 0, sizeof *r);
    memcpy(r->signature, signature, 4);
    r->id = id;
    snprintf(r->name, sizeof r->name, "%s", name);
    r->data_at = data_at;
    r->length = length;
    int64_t end = position_after(data_at, length);
    r->damaged = length < 0 || end > section_end || (stream->size >= 0 && end > stream->size);
}

void release_image_resources(ImageResources *resources)
{
    module_free(resources->list);
    memset(resources, 0, sizeof *resources);
}

const ImageResource *find_image_resource(const DocumentHeader *header, int32_t id)
{
    for (int32_t k = 0; k < header->resources.count; k++)
        if (header->resources.list[k].id == id)
            return &header->resources.list[k];
    return nullptr;
}

// Reads one block and reports it. Returns the bytes it occupies, or -1 when
// its data length cannot be skipped forward (the walk then ends).
static int64_t walk_resource_block(Stream *stream, ImageResources *found, int64_t section_end)
{
    unsigned char signature[4] = {0, 0, 0, 0};
    char name[256];
    stream_read(signature, 1, 4, stream);
    int32_t id = read_s16(stream);
    int n = stream_getc(stream);          // -1 at the end of the file: no name
    int32_t name_bytes = n < 0 ? 0 : (int32_t)round_up_even(n + 1) - 1;
    memset(name, 0, sizeof name);
    if (name_bytes > 0)
        stream_read(name, 1, name_bytes, stream);
    name[n < 0 ? 0 : n] = 0;
    int32_t data_length = (int32_t)read_u32(stream);
    keep_resource(found, signature, id, name, stream_tell(stream), data_length, section_end, stream);
    printf("  resource '%c%c%c%c' (%5d,\"%s\"):%5ld bytes", signature[0], signature[1],
           signature[2], signature[3], (int)id, name, (long)data_length);
    const ResourceName *row = find_resource_row(id);
    if (row)
        printf(" [%s]", row->description);
    printf("\n");
    // A negative length would move backwards, and the largest one has no even
    // successor in 32 bits: either could make the walk go round forever.
    if (data_length < 0 || data_length == INT32_MAX)
        return -1;
    int64_t data_bytes = round_up_even(data_length);
    stream_seek(stream, data_bytes, stream_from_current);
    return 10 + round_up_even(n < 0 ? 0 : n + 1) + data_bytes;
}

void walk_image_resources(Stream *stream, ImageResources *found)
{
    int64_t remaining = (int32_t)read_u32(stream);
    int64_t section_end = position_after(stream_tell(stream), remaining);
    while (remaining > 0) {
        // A damaged section length must not turn the end of the file into
        // endless ten-byte blocks.
        if (stream_at_end(stream))
            break;
        int64_t block_bytes = walk_resource_block(stream, found, section_end);
        if (block_bytes < 0)
            break;
        remaining -= block_bytes;
    }
    if (remaining < 0) {
        // The amount is at most 2^31 + 265; keep it within the message's int.
        int64_t over = -remaining;
        diag_warning("image resources overran expected size by %d bytes\n",
                     (int)(over > INT32_MAX ? INT32_MAX : over));
    }
}
