// The 26-byte file header and the walk over the document's sections.
#include <cstdio>
#include <cstring>

#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"

static const char *const mode_names[16] = {
    "Bitmap", "GrayScale", "IndexedColor", "RGBColor", "CMYKColor", "HSLColor",
    "HSBColor", "Multichannel", "Duotone", "LabColor", "Gray16", "RGB48",
    "Lab48", "CMYK64", "DeepMultichannel", "Duotone16",
};

static const char *mode_name(int16_t mode)
{
    uint16_t index = (uint16_t)mode;
    return index < 16 ? mode_names[index] : "???";
}

void skip_section(FileHandle file)
{
    int32_t length = (int32_t)read_u32(file);
    if (length != 0)
        stream_seek(file, length, stream_from_current);
}

static void read_file_header(FileHandle file, DocumentHeader *header)
{
    // Every field is read before anything is tested; at the end of the file
    // the readers give values that fail the tests.
    memset(header->signature, 0, sizeof header->signature);
    stream_read(header->signature, 1, 4, file);
    header->version = (int16_t)read_u16(file);
    read_u32(file);                 // reserved
    read_s16(file);                 // reserved
    header->channels = (int16_t)read_u16(file);
    header->rows = (int32_t)read_u32(file);
    header->cols = (int32_t)read_u32(file);
    header->depth = (int16_t)read_u16(file);
    header->mode = (int16_t)read_u16(file);
}

static bool plausible_header(const DocumentHeader *header)
{
    return header->channels >= 1 && header->channels <= 64 && header->rows >= 1
        && header->cols >= 1 && header->depth >= 0 && header->depth <= 32 && header->mode >= 0;
}

int parse_document(FileHandle file, const char *file_name, DocumentHeader *header)
{
    release_layers(header);     // the previous document's records
    read_file_header(file, header);
    if (stream_at_end(file) || memcmp(header->signature, "8BPS", 4) != 0) {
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
    header->color_mode_data_pos = stream_tell(file);
    skip_section(file);
    walk_image_resources(file);
    read_layer_and_mask_info(file, header);
    return 1;
}
