/*
 * Repairs rows of a merged image from the composite of the layers. While the merged image is read,
 * note_band_rows records per plane and row whether data was stored. Afterwards take_lost_rows
 * reads the document a second time, with keep_band gathering the composite in a PlaneStore of its
 * own, and then walks the rows: those row_lost reports are rewritten in the merged store, colour
 * through matte_row and transparency directly. Rows not noted as lost are left untouched.
 */
#include "host/lost_rows.h"

#include <cstring>

#include "host/read_document.h"
#include "platform/terminal.h"
#include "psd/format.h"

void note_band_rows(LostRows *lost, const Band &band)
{
    if (!lost->rows_stored || band.plane < 0)
        return;
    // Planes may arrive in any order; those skipped by the resize stay empty, and row_lost counts
    // an empty plane as not lost.
    if ((size_t)band.plane >= lost->stored.size())
        lost->stored.resize((size_t)band.plane + 1);
    std::vector<uint8_t> &plane = lost->stored[(size_t)band.plane];
    // Rows start as 1, so a row no band reports on is taken as stored.
    if (plane.size() != (size_t)band.rows)
        plane.assign((size_t)band.rows, 1);
    int32_t count = band.bottom - band.top;
    // The module writes one flag per row of the band, straight into the band's place in the
    // plane's list.
    int32_t got = lost->rows_stored(plane.data() + band.top, count);
    if (got != count) {
        // A module that can't say keeps its rows as they came.
        memset(plane.data() + band.top, 1, (size_t)count);
        return;
    }
    for (int32_t r = band.top; r < band.bottom; r++)
        lost->any = lost->any || plane[(size_t)r] == 0;
}

namespace {

// The composite's planes, kept as they arrive.
struct CompositeKept {
    PlaneStore store;
    bool opened = false;
    std::string why;
    int planes = 0;
    int transparency = -1;
    int32_t rows = 0;
    size_t row_bytes = 0;
    int64_t budget = 0;
    std::string folder;
};

// Receives the composite's bands. The first one opens the store, as only then are the plane count
// and row size known. A failure stays in kept->why, so later bands are not stored and also answer
// status_usage.
int keep_band(void *context, const Band &band)
{
    CompositeKept *kept = (CompositeKept *)context;
    if (!kept->opened) {
        kept->opened = true;
        kept->planes = band.record->planes > 0 ? band.record->planes : 1;
        int32_t t = band.record->transparencyPlane;
        // The record marks a missing transparency plane with unset_long; here it becomes -1, which
        // the later test for >= 0 relies on.
        kept->transparency = t == unset_long ? -1 : t;
        kept->rows = band.rows;
        kept->row_bytes = band.row_bytes;
        std::vector<int> every;
        for (int p = 0; p < kept->planes; p++)
            every.push_back(p);
        kept->why = store_open(&kept->store, every, kept->planes, band.rows, band.row_bytes,
                               kept->budget, kept->folder);
    }
    if (kept->why.empty())
        kept->why = store_band(&kept->store, band);
    return kept->why.empty() ? status_read : status_usage;
}

// Planes and rows outside the notes count as not lost, so an alpha_plane of -1 can be passed
// without a test.
bool row_lost(const LostRows &lost, int plane, int32_t y)
{
    if (plane < 0 || (size_t)plane >= lost.stored.size())
        return false;
    const std::vector<uint8_t> &rows = lost.stored[(size_t)plane];
    return (size_t)y < rows.size() && rows[(size_t)y] == 0;
}

uint32_t sample_at(const uint8_t *row, int depth, int32_t x)
{
    // 16-bit samples are big-endian: bytes 12 34 (hex) give 0x1234.
    return depth == 16 ? (uint32_t)row[2 * x] << 8 | row[2 * x + 1] : row[x];
}

void put_sample(uint8_t *row, int depth, int32_t x, uint32_t v)
{
    if (depth == 16) {
        row[2 * x] = (uint8_t)(v >> 8);
        row[2 * x + 1] = (uint8_t)v;
    } else {
        row[x] = (uint8_t)v;
    }
}

// The value white has in a channel as the document stores it: full in every
// channel, CMYK's ink counted inverted, but Lab's a and b at their middle.
uint32_t white_of(const MergedForm &form, int channel, uint32_t max)
{
    int base = form.mode == mode_lab48 ? mode_lab : form.mode;
    // For Lab's a and b the middle is 128 at 8 bits and 32768 at 16 bits.
    return base == mode_lab && channel > 0 ? (max + 1) / 2 : max;
}

// One colour row of the composite over white, as the merged image stores it.
void matte_row(const MergedForm &form, int channel, const uint8_t *colour, const uint8_t *alpha,
               int32_t cols, uint8_t *out)
{
    const uint32_t max = form.depth == 16 ? 65535 : 255;
    const uint32_t white = white_of(form, channel, max);
    for (int32_t x = 0; x < cols; x++) {
        uint32_t c = sample_at(colour, form.depth, x);
        uint32_t a = alpha ? sample_at(alpha, form.depth, x) : max;
        // Adding max / 2 rounds to nearest. At 8 bits, colour 100 with alpha 51 over white 255
        // gives (5100 + 52020 + 127) / 255 = 224. Without an alpha row a is max, and the colour
        // comes back unchanged.
        uint64_t v = ((uint64_t)c * a + (uint64_t)white * (max - a) + max / 2) / max;
        put_sample(out, form.depth, x, (uint32_t)v);
    }
}

}  // namespace

int64_t take_lost_rows(const LoadedModule &module, const std::string &path, const std::string &name,
                       int32_t max_data, const LostRows &lost, const MergedForm &form,
                       PlaneStore *merged, const std::string &scratch_folder, std::string *why)
{
    // The sample helpers know 8 and 16 bits only, so other depths are refused before the costly
    // second read.
    if (form.depth != 8 && form.depth != 16) {
        *why = "the composite is not taken into documents of this depth";
        return -1;
    }
    CompositeKept kept;
    kept.budget = (int64_t)max_data;
    kept.folder = scratch_folder;
    DocumentRequest request;
    request.path = path;
    request.name = name;
    request.answer = answer_compose;
    request.max_data = max_data;
    request.supports_32bit = true;
    request.sink = BandSink{keep_band, &kept};
    // The composite's read says again what the parse found: it was said.
    int out = silence_begin(stdout), err = silence_begin(stderr);
    DocumentRead read;
    int status = read_document(module, request, &read);
    silence_end(stderr, err);
    silence_end(stdout, out);
    // The read can fail, deliver no band, or fail in the store; the store's own reason is
    // preferred because it is the more exact one.
    if (status != status_read || !kept.opened || !kept.why.empty()) {
        *why = kept.why.empty() ? "the layers could not be composed" : kept.why;
        store_close(&kept.store);
        return -1;
    }
    PlaneSource composite = store_source(&kept.store);
    std::vector<uint8_t> row(form.row_bytes);
    int64_t taken = 0;
    // Samples per row from bytes: 600 bytes at 16 bits are 300 samples.
    int32_t cols = (int32_t)((form.row_bytes * 8) / (size_t)form.depth);
    for (int32_t y = 0; y < kept.rows; y++) {
        // A row is visited when any colour plane or the transparency plane lost it; the others
        // cost no read of the composite.
        bool any = row_lost(lost, form.alpha_plane, y);
        for (int p = 0; p < form.colour_planes; p++)
            any = any || row_lost(lost, p, y);
        if (!any)
            continue;
        const uint8_t *alpha = kept.transparency >= 0 ? composite.row(composite.context, kept.transparency, y)
                                                      : nullptr;
        std::string failed;
        for (int p = 0; p < form.colour_planes && failed.empty(); p++) {
            if (!row_lost(lost, p, y))
                continue;
            const uint8_t *colour = composite.row(composite.context, p, y);
            if (!colour)
                continue;
            // The colour is laid over white first, because the merged image's other rows are
            // stored that way.
            matte_row(form, p, colour, alpha, cols, row.data());
            failed = store_put_row(merged, p, y, row.data());
        }
        // A composite without transparency covers everything, so the lost alpha row is filled with
        // 0xFF, fully opaque at either depth.
        if (failed.empty() && row_lost(lost, form.alpha_plane, y)) {
            if (alpha)
                memcpy(row.data(), alpha, form.row_bytes);
            else
                memset(row.data(), 0xFF, form.row_bytes);
            failed = store_put_row(merged, form.alpha_plane, y, row.data());
        }
        if (!failed.empty()) {
            *why = failed;
            store_close(&kept.store);
            return -1;
        }
        // Counted per picture row, however many planes lost it.
        taken++;
    }
    store_close(&kept.store);
    return taken;
}
