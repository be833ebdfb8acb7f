// What the metadata and colour tests read back from the host's files and
// the documents: image resources as the document stores them, the chunks
// and tags of the PNG and TIFF files, their pixels, and other tools' output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host_test {

typedef std::vector<uint8_t> Blob;

// The data of the first image resource `id` of a PSD or PSB, walked here
// independently of the module; empty when there is none.
Blob document_resource(const std::string &path, int id);

struct PngExtras {
    bool read = false;
    Blob icc_profile, exif;
    std::string xmp;                // iTXt "XML:com.adobe.xmp"
    uint32_t ppm_x = 0, ppm_y = 0;  // pHYs, pixels per metre
};
PngExtras png_extras(const std::string &path);

struct TiffExtras {
    bool read = false;
    Blob icc_profile, xmp, iptc;
    bool has_exif = false;
    uint32_t exif_width = 0, exif_height = 0;   // from its EXIF directory
    float x_resolution = 0;
};
TiffExtras tiff_extras(const std::string &path);

// Pixels as samples of 16 bits (8-bit files scaled by 257), interleaved.
struct Pixels {
    int width = 0, height = 0, channels = 0, depth = 0;
    std::vector<uint16_t> samples;
    uint16_t at(int x, int y, int c) const
    {
        return samples[((size_t)y * (size_t)width + (size_t)x) * (size_t)channels + (size_t)c];
    }
};
Pixels png_pixels(const std::string &path);
// An RGB TIFF, planar or not, at 8 or 16 bits.
Pixels tiff_pixels(const std::string &path);

// A shell command's standard output; *status its exit status.
std::string run_command(const std::string &command, int *status = nullptr);
bool have_tool(const std::string &name);

}  // namespace host_test
