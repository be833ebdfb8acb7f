// TIFF through libtiff, for every mode: the colour planes, then the
// transparency plane as unassociated alpha, then the other planes as
// unspecified extra samples; 1, 8, 16 bits and 32-bit floating point.
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/picture_writers.h"

namespace {

enum SampleChange { keep_sample, invert_sample, sign_flip_sample };

struct TiffPlan {
    SampleLayout layout;
    int photometric;
    std::vector<int> sources;               // the plane of each sample
    std::vector<SampleChange> changes;      // per sample
    std::vector<uint16_t> extra_kinds;      // ExtraSamples
    bool expand_palette;                    // indexed with alpha: RGB through the palette
    int bits;
};

char failure[256];

void on_error(const char *module, const char *format, va_list args)
{
    char text[200];
    vsnprintf(text, sizeof text, format, args);
    snprintf(failure, sizeof failure, "%s%s%s", module ? module : "", module ? ": " : "", text);
}

void on_warning(const char *, const char *, va_list) {}

std::string plan_tiff(const Picture &picture, TiffPlan *plan)
{
    std::string why = lay_out_samples(picture, &plan->layout);
    if (!why.empty())
        return why;
    const SampleLayout &layout = plan->layout;
    const char *mode = mode_name(picture.mode);
    bool alpha = layout.alpha_plane >= 0;
    int colour = layout.colour_planes;
    plan->expand_palette = false;
    plan->bits = picture.depth;
    plan->changes.assign((size_t)colour, keep_sample);
    switch (layout.base_mode) {
    case mode_bitmap:
        if (picture.depth != 1)
            return "a bitmap picture has 1 bit per sample, not " + std::to_string(picture.depth);
        // In the document 1 is black, as in a TIFF whose 0 is white.
        plan->photometric = PHOTOMETRIC_MINISWHITE;
        break;
    case mode_gray:
    case mode_duotone:
    case mode_multichannel:
        plan->photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case mode_indexed:
        if (picture.depth != 8)
            return "indexed colour has 8 bits per sample, not " + std::to_string(picture.depth);
        plan->photometric = alpha ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE;
        plan->expand_palette = alpha;
        if (alpha)
            plan->changes.assign(3, keep_sample);
        break;
    case mode_rgb:
        plan->photometric = PHOTOMETRIC_RGB;
        break;
    case mode_cmyk:
    case mode_lab:
        if (picture.depth == 32)
            return std::string("neither PNG nor TIFF holds 32-bit ") + mode +
                   "; --planes gives the planes as received";
        plan->photometric = layout.base_mode == mode_cmyk ? PHOTOMETRIC_SEPARATED
                                                          : PHOTOMETRIC_CIELAB;
        if (layout.base_mode == mode_cmyk) {
            // The document stores ink amounts inverted: 255 is no ink.
            plan->changes.assign(4, invert_sample);
        } else {
            // a and b: offset by half the range in the document, signed in TIFF.
            plan->changes[1] = plan->changes[2] = sign_flip_sample;
        }
        break;
    default:
        return std::string("neither PNG nor TIFF holds ") + mode +
               " colour; --planes gives the planes as received";
    }
    plan->sources.clear();
    plan->extra_kinds.clear();
    int colour_samples = plan->expand_palette ? 3 : colour;
    for (int p = 0; p < colour_samples; ++p)
        plan->sources.push_back(plan->expand_palette ? 0 : p);
    if (alpha) {
        plan->sources.push_back(layout.alpha_plane);
        plan->extra_kinds.push_back(EXTRASAMPLE_UNASSALPHA);
    }
    for (int p : layout.extra_planes) {
        plan->sources.push_back(p);
        plan->extra_kinds.push_back(EXTRASAMPLE_UNSPECIFIED);
    }
    plan->changes.resize(plan->sources.size(), keep_sample);
    return "";
}

uint32_t change_sample(uint32_t value, int bits, SampleChange change)
{
    uint32_t top = bits == 16 ? 0x8000u : 0x80u;
    uint32_t all = bits == 16 ? 0xffffu : 0xffu;
    switch (change) {
    case invert_sample: return all - value;
    case sign_flip_sample: return value ^ top;
    default: return value;
    }
}

void compose_row(const Picture &picture, const TiffPlan &plan, int y, uint8_t *out, size_t size)
{
    size_t offset = (size_t)y * picture.row_bytes;
    size_t samples = plan.sources.size();
    if (plan.bits == 1) {
        memset(out, 0, size);
        for (size_t s = 0; s < samples; ++s) {
            const uint8_t *row = picture.planes[(size_t)plan.sources[s]] + offset;
            for (int x = 0; x < picture.cols; ++x) {
                size_t bit = (size_t)x * samples + s;
                if (plane_bit(row, x))
                    out[bit >> 3] |= (uint8_t)(0x80 >> (bit & 7));
            }
        }
        return;
    }
    for (size_t s = 0; s < samples; ++s) {
        const uint8_t *row = picture.planes[(size_t)plan.sources[s]] + offset;
        for (int x = 0; x < picture.cols; ++x) {
            uint32_t v = plane_sample(row, plan.bits, x);
            size_t at = (size_t)x * samples + s;
            if (plan.expand_palette && s < 3)
                v = picture.lut[s][v];
            else
                v = change_sample(v, plan.bits, plan.changes[s]);
            // libtiff takes samples in the machine's own byte order.
            if (plan.bits == 8) {
                out[at] = (uint8_t)v;
            } else if (plan.bits == 16) {
                uint16_t v16 = (uint16_t)v;
                memcpy(out + 2 * at, &v16, 2);
            } else {
                memcpy(out + 4 * at, &v, 4);
            }
        }
    }
}

void set_colour_map(TIFF *tif, const Picture &picture)
{
    static uint16_t map[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            map[c][i] = (uint16_t)(picture.lut[c][i] * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
}

bool write_rows(TIFF *tif, const Picture &picture, const TiffPlan &plan, uint8_t *row,
                size_t row_size)
{
    uint16_t samples = (uint16_t)plan.sources.size();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)picture.cols);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)picture.rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)plan.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 (uint16_t)(plan.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, (uint16_t)plan.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, (float)picture.ppi_x);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, (float)picture.ppi_y);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, (uint16_t)RESUNIT_INCH);
    if (plan.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tif, TIFFTAG_INKSET, (uint16_t)INKSET_CMYK);
    if (plan.photometric == PHOTOMETRIC_PALETTE)
        set_colour_map(tif, picture);
    if (!plan.extra_kinds.empty())
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, (uint16_t)plan.extra_kinds.size(),
                     plan.extra_kinds.data());
    for (int y = 0; y < picture.rows; ++y) {
        compose_row(picture, plan, y, row, row_size);
        if (TIFFWriteScanline(tif, row, (uint32_t)y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

}  // namespace

bool tiff_available()
{
    return true;
}

std::string tiff_refusal(const Picture &picture)
{
    TiffPlan plan;
    return plan_tiff(picture, &plan);
}

std::string write_tiff(const Picture &picture, const char *path)
{
    TiffPlan plan;
    std::string why = plan_tiff(picture, &plan);
    if (!why.empty())
        return why;
    size_t row_size =
        ((size_t)picture.cols * plan.sources.size() * (size_t)plan.bits + 7) / 8;
    std::vector<uint8_t> row;
    try {
        row.resize(row_size);
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
    // A classic TIFF addresses 4 GiB; beyond what compression can be sure to
    // save, BigTIFF.
    bool big = (double)row_size * picture.rows > 3.5e9;
    failure[0] = '\0';
    TIFFErrorHandler old_error = TIFFSetErrorHandler(on_error);
    TIFFErrorHandler old_warning = TIFFSetWarningHandler(on_warning);
    TIFF *tif = TIFFOpen(path, big ? "w8" : "w");
    bool written = tif && write_rows(tif, picture, plan, row.data(), row_size);
    if (tif)
        TIFFClose(tif);
    TIFFSetErrorHandler(old_error);
    TIFFSetWarningHandler(old_warning);
    if (!written) {
        if (tif)
            remove(path);
        return std::string("TIFF writing failed: ") + (failure[0] ? failure : strerror(errno));
    }
    return "";
}
