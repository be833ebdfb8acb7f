// The 26-byte file header and the walk over the document's sections.
#include <cstdio>
#include <cstring>

#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"

// Reads the fixed file header, rejects what can't be parsed, then goes through the sections in
// file order: colour mode data, image resources, layers and masks. The stream position carries the
// walk, so each step must leave the stream where the next section begins. The Version Info lookup
// comes last because it needs the resource list already filled, and it puts the stream back
// afterwards.
static const char *const mode_names[mode_count] = {
    "Bitmap", "GrayScale", "IndexedColor", "RGBColor", "CMYKColor", "HSLColor",
    "HSBColor", "Multichannel", "Duotone", "LabColor", "Gray16", "RGB48",
    "Lab48", "CMYK64", "DeepMultichannel", "Duotone16",
};

static const char *mode_name(int16_t mode)
{
    // A negative mode wraps to a large index (-1 becomes 65535), so one comparison rejects both
    // ends. This matters because the name is printed before the header is tested.
    uint16_t index = (uint16_t)mode;
    return index < mode_count ? mode_names[index] : "???";
}

void skip_section(Stream *stream)
{
    // The length doesn't count its own four bytes: a stored 768 moves the stream 772 bytes in all.
    int32_t length = (int32_t)read_u32(stream);
    if (length != 0)
        stream_seek(stream, length, stream_from_current);
}

static void read_file_header(Stream *stream, DocumentHeader *header)
{
    // Every field is read before anything is tested; at the end of the file
    // the readers give values that fail the tests.
    memset(header->signature, 0, sizeof header->signature);
    stream_read(header->signature, 1, 4, stream);
    header->version = (int16_t)read_u16(stream);
    read_u32(stream);                 // reserved
    read_s16(stream);                 // reserved
    header->channels = (int16_t)read_u16(stream);
    header->rows = (int32_t)read_u32(stream);
    header->cols = (int32_t)read_u32(stream);
    header->depth = (int16_t)read_u16(stream);
    header->mode = (int16_t)read_u16(stream);
}

static bool plausible_header(const DocumentHeader *header)
{
    // Rows or columns of 2^31 and above have turned negative by now and fail here. Modes above 15
    // pass, so later code must cope with a mode outside the tables.
    return header->channels >= 1 && header->channels <= max_channels && header->rows >= 1
        && header->cols >= 1 && header->depth >= 0 && header->depth <= 32 && header->mode >= 0;
}

// Version Info (1057): a 4-byte version, then the "has real merged data"
// byte. Read without moving the stream, which stays where the layers left it.
static void read_version_info(Stream *stream, DocumentHeader *header)
{
    header->merged_is_real = merged_unknown;
    const ImageResource *info = find_image_resource(header, 1057);
    if (!info || info->damaged || info->length < 5)
        return;
    int64_t back = stream_tell(stream);
    stream_seek(stream, info->data_at + 4, stream_from_start);
    int byte = stream_getc(stream);
    // A failed read gives a negative value and leaves merged_unknown in place.
    if (byte >= 0)
        header->merged_is_real = byte != 0 ? merged_real : merged_not_real;
    stream_seek(stream, back, stream_from_start);
}

int parse_document(Stream *stream, const char *file_name, DocumentHeader *header)
{
    release_layers(header);     // the previous document's records
    read_file_header(stream, header);
    if (stream_at_end(stream) || memcmp(header->signature, "8BPS", 4) != 0) {
        diag_printf("# \"%s\": couldn't read header, or is not a PSD/PSB\n", file_name);
        return 0;
    }
    if (header->version != 1 && header->version != 2) {
        diag_printf("# \"%s\": version %d not supported\n", file_name, (int)header->version);
        return 0;
    }
    printf("  PS%c (version %d), %d channels, %ld rows x %ld cols, %d bit %s\n",
           header->version == 1 ? 'D' : 'B', (int)header->version, (int)header->channels,
           (long)header->rows, (long)header->cols, (int)header->depth, mode_name(header->mode));
    if (!plausible_header(header)) {
        diag_printf("### something isn't right about that header, giving up now.\n");
        return 0;
    }
    // This is the position of the section's length word, not of the data after it.
    header->color_mode_data_pos = stream_tell(stream);
    skip_section(stream);
    walk_image_resources(stream, &header->resources);
    read_layer_and_mask_info(stream, header);
    read_version_info(stream, header);
    return 1;
}
