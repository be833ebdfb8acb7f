// TIFF through libtiff, for every mode: the colour planes, then the
// transparency plane as unassociated alpha, then the other planes as
// unspecified extra samples; 1, 8, 16 bits and 32-bit floating point.
// Samples are stored planar, each in strips of its own, so that every band
// the module delivers is written as it arrives and no plane is kept. The
// colour profile goes into ICCProfile, XMP into XMLPacket (700), IPTC into
// RichTIFFIPTC (33723) and EXIF into an EXIF directory of its own.
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/exif_directory.h"
#include "host/ordered_jobs.h"
#include "host/picture_writers.h"
#include "host/tiff_exif.h"
#include "host/tiff_strip_deflate.h"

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

void set_colour_map(TIFF *tif, const Picture &picture)
{
    static uint16_t map[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            map[c][i] = (uint16_t)(picture.lut[c][i] * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
}

// Strips of about this many bytes: large enough for deflate to do well and
// for the strip tables of a huge picture to stay small.
const size_t strip_target = 256 * 1024;

// A filled strip on its way to the file: deflated on whichever thread takes
// it, then written raw by the writing thread, in the order strips filled.
struct StripSlot {
    std::vector<uint8_t> rows;
    size_t size = 0;                        // the rows' bytes
    uint32_t strip = 0;
    std::vector<uint8_t> deflated;
    StripDeflater *deflater = nullptr;
    bool failed = false;
};

struct StripWork {
    StripDeflate how;
    std::vector<StripSlot> slots;
};

void deflate_slot(void *context, int slot)
{
    StripWork *work = (StripWork *)context;
    StripSlot &s = work->slots[(size_t)slot];
    s.failed = !deflate_strip(work->how, &s.deflater, s.rows.data(), s.size, &s.deflated);
}

}  // namespace

struct TiffStream {
    TIFF *tif = nullptr;
    std::string path;
    Picture picture;                        // its description; no planes
    TiffPlan plan;
    uint8_t lut[3][256] = {};               // the colour tables, kept with the stream
    size_t sample_row_bytes = 0;            // one row of one sample
    uint32_t rows_per_strip = 1;
    uint32_t strips_per_sample = 0;
    // The strip being filled for each sample, and its rows so far.
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint32_t> strip_rows;
    std::vector<uint32_t> next_row;         // the row each sample expects next
    ExifDirectory exif;                     // the document's EXIF entries to carry
    // With threads: the strips deflated on them, written raw.
    OrderedJobs *jobs = nullptr;
    StripWork work;
};

namespace {

void convert_row(const TiffStream &stream, size_t sample, const uint8_t *row, uint8_t *out)
{
    const TiffPlan &plan = stream.plan;
    int cols = stream.picture.cols;
    if (plan.bits == 1) {
        // Bits as stored, the unused ones of the last byte cleared.
        size_t bytes = stream.sample_row_bytes;
        memcpy(out, row, bytes);
        if (cols % 8)
            out[bytes - 1] &= (uint8_t)(0xff00 >> (cols % 8));
        return;
    }
    SampleChange change = plan.changes[sample];
    bool through_lut = plan.expand_palette && sample < 3;
    if (plan.bits == 8) {
        if (through_lut) {
            const uint8_t *lut = stream.lut[sample];
            for (int x = 0; x < cols; ++x)
                out[x] = lut[row[x]];
        } else if (change == keep_sample) {
            memcpy(out, row, (size_t)cols);
        } else {
            for (int x = 0; x < cols; ++x)
                out[x] = (uint8_t)change_sample(row[x], 8, change);
        }
        return;
    }
    // libtiff takes samples in the machine's own byte order.
    for (int x = 0; x < cols; ++x) {
        uint32_t v = change_sample(plane_sample(row, plan.bits, x), plan.bits, change);
        if (plan.bits == 16) {
            uint16_t v16 = (uint16_t)v;
            memcpy(out + 2 * (size_t)x, &v16, 2);
        } else {
            memcpy(out + 4 * (size_t)x, &v, 4);
        }
    }
}

bool set_fields(TiffStream *stream)
{
    TIFF *tif = stream->tif;
    const Picture &picture = stream->picture;
    const TiffPlan &plan = stream->plan;
    uint16_t samples = (uint16_t)plan.sources.size();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)picture.cols);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)picture.rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)plan.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 (uint16_t)(plan.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, (uint16_t)plan.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stream->rows_per_strip);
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
    const PictureExtras *extras = picture.extras;
    if (extras) {
        if (!extras->icc_profile.empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, (uint32_t)extras->icc_profile.size(),
                         extras->icc_profile.data());
        if (!extras->xmp.empty())
            TIFFSetField(tif, TIFFTAG_XMLPACKET, (uint32_t)extras->xmp.size(), extras->xmp.data());
        if (!extras->iptc.empty())
            TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, (uint32_t)extras->iptc.size(),
                         extras->iptc.data());
    }
    // The EXIF directory's place, known only once it is written after this one.
    if (!stream->exif.entries.empty())
        TIFFSetField(tif, TIFFTAG_EXIFIFD, (uint64_t)0);
    return true;
}

// The directory of the image, and after it the EXIF directory, whose
// offset then goes into the image's directory, written again.
bool write_directories(TiffStream *stream)
{
    TIFF *tif = stream->tif;
    if (!TIFFWriteDirectory(tif))
        return false;
    if (stream->exif.entries.empty())
        return true;
    uint64_t offset = 0;
    int carried = 0;
    return write_exif_directory(tif, stream->exif, &offset, &carried) &&
           TIFFSetDirectory(tif, 0) && TIFFSetField(tif, TIFFTAG_EXIFIFD, offset) &&
           TIFFRewriteDirectory(tif);
}

// The oldest strip deflated on the threads goes to the file.
bool write_oldest_strip(TiffStream *stream)
{
    StripSlot &slot = stream->work.slots[(size_t)jobs_take(stream->jobs)];
    bool written = !slot.failed &&
                   TIFFWriteRawStrip(stream->tif, slot.strip, slot.deflated.data(),
                                     (tmsize_t)slot.deflated.size()) ==
                       (tmsize_t)slot.deflated.size();
    if (slot.failed)
        snprintf(failure, sizeof failure, "out of memory");
    jobs_release(stream->jobs);
    return written;
}

// The filled strip of a sample goes to the file, or to the threads: its
// buffer changes places with the slot's.
bool flush_strip(TiffStream *stream, size_t sample)
{
    uint32_t rows = stream->strip_rows[sample];
    if (rows == 0)
        return true;
    uint32_t strip = (uint32_t)sample * stream->strips_per_sample +
                     (stream->next_row[sample] - rows) / stream->rows_per_strip;
    tmsize_t size = (tmsize_t)(rows * stream->sample_row_bytes);
    stream->strip_rows[sample] = 0;
    if (!stream->jobs)
        return TIFFWriteEncodedStrip(stream->tif, strip, stream->strips[sample].data(), size) ==
               size;
    if (jobs_full(stream->jobs) && !write_oldest_strip(stream))
        return false;
    StripSlot &slot = stream->work.slots[(size_t)jobs_next_slot(stream->jobs)];
    slot.rows.swap(stream->strips[sample]);
    slot.size = (size_t)size;
    slot.strip = strip;
    jobs_put(stream->jobs);
    if (stream->next_row[sample] < (uint32_t)stream->picture.rows) {
        try {
            stream->strips[sample].resize((size_t)stream->rows_per_strip *
                                          stream->sample_row_bytes);
        } catch (const std::bad_alloc &) {
            snprintf(failure, sizeof failure, "out of memory");
            return false;
        }
    }
    return true;
}

// Every strip still on the threads goes to the file.
bool write_pending_strips(TiffStream *stream)
{
    while (stream->jobs && jobs_pending(stream->jobs))
        if (!write_oldest_strip(stream))
            return false;
    return true;
}

// The threads for the strips, where there are to be more than one and this
// build deflates as libtiff does; otherwise libtiff deflates each strip itself.
void start_strip_threads(TiffStream *stream, int threads)
{
    uint64_t strips = (uint64_t)stream->strips_per_sample * stream->plan.sources.size();
    if (threads <= 1 || strips <= 1 || !strip_deflate_of(stream->tif, &stream->work.how))
        return;
    // A strip for each thread: each holds the strip's rows, its deflate
    // output and, through libdeflate, a compressor of some 660 KB.
    int slots = threads;
    try {
        stream->work.slots.resize((size_t)slots);
    } catch (const std::bad_alloc &) {
        return;
    }
    // The writing thread fills and writes the strips; the threads asked for deflate them.
    stream->jobs = jobs_open(slots, threads, deflate_slot, &stream->work);
}

void stop_strip_threads(TiffStream *stream)
{
    jobs_close(stream->jobs);
    stream->jobs = nullptr;
    for (StripSlot &slot : stream->work.slots)
        strip_deflater_free(slot.deflater);
    stream->work.slots.clear();
}

std::string failed(const char *what)
{
    return std::string(what) + (failure[0] ? failure : strerror(errno));
}

}  // namespace

std::string tiff_open(const Picture &picture, const char *path, TiffStream **opened)
{
    *opened = nullptr;
    TiffStream *stream = new (std::nothrow) TiffStream;
    if (!stream)
        return "out of memory";
    std::string why = plan_tiff(picture, &stream->plan);
    if (!why.empty()) {
        delete stream;
        return why;
    }
    stream->path = path;
    stream->picture = picture;
    stream->picture.planes.clear();
    stream->picture.plane_count = planes_of(picture);
    stream->picture.source = PlaneSource{nullptr, nullptr};
    const TiffPlan &plan = stream->plan;
    // The colour tables, for the pictures that have them, kept with the
    // stream: the record they come from may be gone before the last band.
    bool tables = plan.photometric == PHOTOMETRIC_PALETTE || plan.expand_palette;
    for (int c = 0; c < 3; ++c) {
        if (tables)
            memcpy(stream->lut[c], picture.lut[c], 256);
        stream->picture.lut[c] = stream->lut[c];
    }
    if (picture.extras && !picture.extras->exif.empty()) {
        const std::vector<uint8_t> &exif = picture.extras->exif;
        std::string fault = read_exif_directory(exif.data(), exif.size(), &stream->exif);
        if (!fault.empty() && picture.notes)
            picture.notes->push_back("its EXIF metadata are left out of the TIFF: " + fault);
    }
    size_t samples = plan.sources.size();
    stream->sample_row_bytes = ((size_t)picture.cols * (size_t)plan.bits + 7) / 8;
    size_t per_strip = strip_target / stream->sample_row_bytes;
    stream->rows_per_strip = (uint32_t)(per_strip < 1 ? 1
                                        : per_strip > (size_t)picture.rows ? picture.rows
                                                                           : per_strip);
    stream->strips_per_sample =
        (uint32_t)(((uint64_t)picture.rows + stream->rows_per_strip - 1) / stream->rows_per_strip);
    stream->strips.resize(samples);
    stream->strip_rows.assign(samples, 0);
    stream->next_row.assign(samples, 0);
    // A classic TIFF addresses 4 GiB; when the samples alone come near that,
    // before compression, the file is written as BigTIFF. What deflate will
    // save cannot be known before the rows are there.
    double raw = (double)stream->sample_row_bytes * (double)samples * picture.rows;
    bool big = raw > 3.5e9;
    failure[0] = '\0';
    TIFFErrorHandler old_error = TIFFSetErrorHandler(on_error);
    TIFFErrorHandler old_warning = TIFFSetWarningHandler(on_warning);
    stream->tif = TIFFOpen(path, big ? "w8" : "w");
    bool ready = stream->tif && set_fields(stream);
    if (ready)
        start_strip_threads(stream, picture.threads);
    TIFFSetErrorHandler(old_error);
    TIFFSetWarningHandler(old_warning);
    if (!ready) {
        why = failed("TIFF writing failed: ");
        tiff_close(stream, false);
        return why;
    }
    *opened = stream;
    return "";
}

std::string tiff_write_band(TiffStream *stream, int plane, int top, int count,
                            const uint8_t *rows, size_t row_bytes)
{
    const TiffPlan &plan = stream->plan;
    failure[0] = '\0';
    TIFFErrorHandler old_error = TIFFSetErrorHandler(on_error);
    TIFFErrorHandler old_warning = TIFFSetWarningHandler(on_warning);
    std::string why;
    for (size_t s = 0; s < plan.sources.size() && why.empty(); ++s) {
        if (plan.sources[s] != plane)
            continue;
        if ((uint32_t)top != stream->next_row[s]) {
            why = "TIFF writing failed: rows out of order";
            break;
        }
        std::vector<uint8_t> &strip = stream->strips[s];
        try {
            strip.resize((size_t)stream->rows_per_strip * stream->sample_row_bytes);
        } catch (const std::bad_alloc &) {
            why = "out of memory";
            break;
        }
        for (int r = 0; r < count; ++r) {
            convert_row(*stream, s,  rows + (size_t)r * row_bytes,
                        strip.data() + stream->strip_rows[s] * stream->sample_row_bytes);
            ++stream->strip_rows[s];
            ++stream->next_row[s];
            bool strip_full = stream->strip_rows[s] == stream->rows_per_strip ||
                              stream->next_row[s] == (uint32_t)stream->picture.rows;
            if (strip_full && !flush_strip(stream, s)) {
                why = failed("TIFF writing failed: ");
                break;
            }
        }
        // A sample's strip buffer is needed only while its plane comes in.
        if (stream->next_row[s] == (uint32_t)stream->picture.rows)
            std::vector<uint8_t>().swap(strip);
    }
    TIFFSetErrorHandler(old_error);
    TIFFSetWarningHandler(old_warning);
    return why;
}

std::string tiff_close(TiffStream *stream, bool keep)
{
    if (!stream)
        return "";
    std::string why;
    failure[0] = '\0';
    TIFFErrorHandler old_error = TIFFSetErrorHandler(on_error);
    TIFFErrorHandler old_warning = TIFFSetWarningHandler(on_warning);
    if (keep) {
        for (uint32_t row : stream->next_row)
            if (row != (uint32_t)stream->picture.rows)
                why = "TIFF writing failed: the picture's rows did not all arrive";
        if (why.empty() && (!write_pending_strips(stream) || !write_directories(stream)))
            why = failed("TIFF writing failed: ");
    }
    stop_strip_threads(stream);
    if (stream->tif)
        TIFFClose(stream->tif);
    TIFFSetErrorHandler(old_error);
    TIFFSetWarningHandler(old_warning);
    if (stream->tif && (!keep || !why.empty()))
        remove(stream->path.c_str());
    delete stream;
    return why;
}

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
    TiffStream *stream = nullptr;
    std::string why = tiff_open(picture, path, &stream);
    int planes = planes_of(picture);
    for (int p = 0; p < planes && why.empty(); ++p) {
        for (int y = 0; y < picture.rows && why.empty(); ++y) {
            const uint8_t *row = plane_row(picture, p, y);
            why = row ? tiff_write_band(stream, p, y, 1, row, picture.row_bytes)
                      : "TIFF writing failed: a plane's rows cannot be read back";
        }
    }
    std::string closing = tiff_close(stream, why.empty());
    return why.empty() ? closing : why;
}
