// The picture the host assembled from the delivered planes, and how its
// planes become the samples of an output file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "psd/format.h"


// Rows of planes that are not in memory whole: row y of plane p, row_bytes
// bytes, good until the next call; null when it cannot be had.
struct PlaneSource {
    const uint8_t *(*row)(void *context, int plane, int y);
    void *context;
};

// What a picture file carries beside its pixels, each empty when there is
// none: the colour profile of the stored colours, and the document's XMP,
// EXIF (a TIFF structure) and IPTC-IIM metadata.
struct PictureExtras {
    std::vector<uint8_t> icc_profile;
    std::vector<uint8_t> xmp, exif, iptc;
};

struct Picture {
    int mode;
    int depth;                          // bits per sample: 1, 8, 16 or 32
    int rows, cols;
    size_t row_bytes;                   // bytes in one row of one plane
    std::vector<const uint8_t *> planes;    // rows x row_bytes bytes each, as delivered
    // Where the planes are not at hand (they are still to come, or kept
    // elsewhere): how many there are, and where their rows can be read.
    int plane_count = 0;
    PlaneSource source = {nullptr, nullptr};
    int transparency_plane;             // -1 when the module named none
    const uint8_t *lut[3];              // red, green, blue: 256 entries each
    int lut_entries;                    // -1 when the module gave no count
    int transparent_index = -1;         // indexed: the palette entry that is transparent
    double ppi_x, ppi_y;                // pixels per inch
    const PictureExtras *extras = nullptr;  // null: none
    // PNG takes CMYK and Lab converted to sRGB, rather than refusing them.
    bool png_converts = false;
    // The threads the writers may deflate on.
    int threads = 1;
    // The writer's own word on what it changed or left out, one line each.
    std::vector<std::string> *notes = nullptr;
};

// How the planes make up the output's samples: the colour planes first, then
// the transparency plane as alpha, then any other planes.
struct SampleLayout {
    int base_mode;                      // the mode without the 16-bit variants
    int colour_planes;
    int alpha_plane;                    // -1 for none
    std::vector<int> extra_planes;
};

// The planes the picture has: those at hand, or plane_count.
int planes_of(const Picture &picture);
// Row y of plane p: from the planes at hand, or read through the source.
const uint8_t *plane_row(const Picture &picture, int plane, int y);

// Empty when the picture can be laid out; otherwise why not.
std::string lay_out_samples(const Picture &picture, SampleLayout *layout);
const char *mode_name(int mode);

// Sample s of pixel x in a plane row, at depth 8, 16 or 32, as a big-endian
// value (16 bits) or bit pattern (32 bits).
uint32_t plane_sample(const uint8_t *row, int depth, int x);
// Bit x of a 1-bit plane row.
int plane_bit(const uint8_t *row, int x);
