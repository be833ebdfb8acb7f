/*
 * Reads finished pictures back into plain structures that tests can compare, and runs outside
 * commands for their output. The PSD lookup walks the bytes itself, while PNG and TIFF go through
 * libpng and libtiff. A file that cannot be opened gives a result left at its defaults instead of
 * an exception, so callers have to look at that result before trusting a comparison. Samples of
 * both formats come out interleaved and on one 16-bit scale, which lets a PNG be compared with a
 * TIFF directly. The TIFF readers switch off libtiff's warnings for the whole process.
 */
#include "tests/host/picture_readers.h"

#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>

#include "tests/support/test_io.h"

namespace host_test {

namespace {

// Joins up to 4 bytes, highest first. It does not check the range, so callers make sure beforehand
// that the bytes exist.
uint32_t be(const std::string &d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | (uint8_t)d[at + (size_t)i];
    return v;
}

}  // namespace

// Returns the data of the first block with this id. A missing block, a block with no data and a
// malformed file all give an empty result.
Blob document_resource(const std::string &path, int id)
{
    std::string d = psdb::read_file(path);
    // 34 bytes cover the 26-byte header and the two 4-byte section lengths that follow when the
    // colour data is empty.
    if (d.size() < 34 || d.compare(0, 4, "8BPS") != 0)
        return {};
    size_t at = 26;
    at += 4 + be(d, at, 4);                 // colour mode data
    if (at + 4 > d.size())
        return {};
    size_t end = at + 4 + be(d, at, 4);
    at += 4;
    // 12 bytes is the smallest block: signature 4, id 2, empty name 2, length 4. Both limits
    // count, as the section may claim more than the file holds.
    while (at + 12 <= end && at + 12 <= d.size()) {
        uint32_t block_id = be(d, at + 4, 2);
        // The name is a length byte and its characters, padded to an even total: length 0 takes 2
        // bytes, 3 takes 4, and 4 takes 6.
        size_t name = ((size_t)(uint8_t)d[at + 6] + 2) & ~(size_t)1;
        size_t length_at = at + 6 + name;
        if (length_at + 4 > d.size())
            return {};
        size_t length = be(d, length_at, 4);
        size_t data = length_at + 4;
        if (data + length > d.size())
            return {};
        if ((int)block_id == id)
            return Blob(d.begin() + (std::ptrdiff_t)data,
                        d.begin() + (std::ptrdiff_t)(data + length));
        // Data of odd length is followed by a padding byte that its length does not count, so 5
        // bytes advance by 6.
        at = data + length + (length & 1);
    }
    return {};
}

PngExtras png_extras(const std::string &path)
{
    PngExtras extras;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return extras;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        // This stops at the first image data, so only metadata stored ahead of the pixels is
        // found.
        png_read_info(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 size = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &size) & PNG_INFO_iCCP)
            extras.icc_profile.assign(profile, profile + size);
        png_bytep exif = nullptr;
        png_uint_32 exif_size = 0;
        if (png_get_eXIf_1(png, info, &exif_size, &exif) & PNG_INFO_eXIf)
            extras.exif.assign(exif, exif + exif_size);
        png_textp texts = nullptr;
        int count = png_get_text(png, info, &texts, nullptr);
        // XMP is kept in an international text chunk, for which libpng gives the length in
        // itxt_length and leaves text_length at 0.
        for (int i = 0; i < count; ++i)
            if (strcmp(texts[i].key, "XML:com.adobe.xmp") == 0)
                extras.xmp.assign(texts[i].text, texts[i].itxt_length);
        int unit = 0;
        png_get_pHYs(png, info, &extras.ppm_x, &extras.ppm_y, &unit);
        // Set last, so an error jump from any call above leaves it false even if some fields were
        // already filled.
        extras.read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return extras;
}

TiffExtras tiff_extras(const std::string &path)
{
    TiffExtras extras;
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return extras;
    uint32_t size = 0;
    void *data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data))
        extras.icc_profile.assign((uint8_t *)data, (uint8_t *)data + size);
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &size, &data))
        extras.xmp.assign((uint8_t *)data, (uint8_t *)data + size);
    if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &size, &data))
        extras.iptc.assign((uint8_t *)data, (uint8_t *)data + size);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &extras.x_resolution);
    uint64_t exif_at = 0;
    // Reading the EXIF directory makes it the current one, and later TIFFGetField calls look
    // there. The main picture's tags must therefore be fetched before this line.
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif_at) && TIFFReadEXIFDirectory(tif, exif_at)) {
        extras.has_exif = true;
        TIFFGetField(tif, EXIFTAG_PIXELXDIMENSION, &extras.exif_width);
        TIFFGetField(tif, EXIFTAG_PIXELYDIMENSION, &extras.exif_height);
    }
    TIFFClose(tif);
    extras.read = true;
    return extras;
}

Pixels png_pixels(const std::string &path)
{
    Pixels p;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Turns palette entries into RGB, gray below 8 bits into 8, and tRNS into an alpha
        // channel. The update call after it is needed for channels, depth and row size to describe
        // the expanded rows.
        png_set_expand(png);
        png_read_update_info(png, info);
        p.width = (int)png_get_image_width(png, info);
        p.height = (int)png_get_image_height(png, info);
        p.channels = png_get_channels(png, info);
        p.depth = png_get_bit_depth(png, info);
        std::vector<uint8_t> row(png_get_rowbytes(png, info));
        for (int y = 0; y < p.height; ++y) {
            png_read_row(png, row.data(), nullptr);
            // PNG stores 16-bit samples high byte first. 8-bit ones are multiplied by 257, so 255
            // becomes 65535 and 128 becomes 32896.
            for (int i = 0; i < p.width * p.channels; ++i)
                p.samples.push_back(p.depth == 16 ? (uint16_t)(row[2 * i] << 8 | row[2 * i + 1])
                                                  : (uint16_t)(row[i] * 257));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return p;
}

Pixels tiff_pixels(const std::string &path)
{
    Pixels p;
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return p;
    uint32_t w = 0, h = 0;
    uint16_t samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    p.width = (int)w;
    p.height = (int)h;
    p.channels = samples;
    p.depth = bits;
    p.samples.assign((size_t)w * h * samples, 0);
    std::vector<uint8_t> line((size_t)TIFFScanlineSize(tif));
    // Separate planes are read one after another, a pass for each with one sample per pixel;
    // interleaved files need a single pass.
    int passes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    for (int s = 0; s < passes; ++s) {
        for (uint32_t y = 0; y < h; ++y) {
            // A row that cannot be read ends this pass, and the samples it would have filled stay
            // 0.
            if (TIFFReadScanline(tif, line.data(), y, (uint16_t)s) < 0)
                break;
            int per_pixel = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < per_pixel; ++c) {
                    size_t i = (size_t)x * (size_t)per_pixel + (size_t)c;
                    uint16_t v = 0;
                    // libtiff has already put 16-bit samples in the machine's byte order, so they
                    // are copied as they are. Other depths are taken as one byte per sample.
                    if (bits == 16)
                        memcpy(&v, line.data() + 2 * i, 2);
                    else
                        v = (uint16_t)(line[i] * 257);
                    int channel = planar == PLANARCONFIG_SEPARATE ? s : c;
                    // Both layouts end up interleaved: with width 10 and 3 samples, channel 1 of
                    // pixel 2 in row 1 goes to (10 + 2) * 3 + 1 = 37.
                    p.samples[((size_t)y * w + x) * samples + (size_t)channel] = v;
                }
        }
    }
    TIFFClose(tif);
    return p;
}

std::string run_command(const std::string &command, int *status)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Reading to the end before pclose lets the command finish writing. Only its standard output
    // arrives here, unless the command redirects the rest.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int result = pclose(pipe);
    // A command ended by a signal has no exit status and is reported as -1, like one that could
    // not be started.
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

bool have_tool(const std::string &name)
{
    int status = -1;
    // The name goes into the shell line unquoted, so it has to be a plain word. The lookup is
    // built into the shell, and only its status matters.
    run_command("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace host_test
