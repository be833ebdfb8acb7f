// Type layers mixed in the text gamma: a table of F over [0, 1], made for
// each document with the deterministic power and interpolated both ways in
// integers, so that every platform gives the same samples.
#include "compose/text_blend.h"

#include <cstring>

#include "compose/det_math.h"
#include "compose/layer_blend.h"
#include "platform/module_memory.h"
#include "psd/format.h"

namespace {

const uint32_t text_one = 1u << 24;
const int64_t largest_profile = (int64_t)4 << 20;

// The document's profile (1039), read whole; null without one.
uint8_t *read_profile(Stream *stream, const DocumentHeader *document, int64_t *length)
{
    const ImageResource *icc = find_image_resource(document, 1039);
    if (!icc || icc->damaged || icc->length <= 0 || icc->length > largest_profile)
        return nullptr;
    uint8_t *bytes = (uint8_t *)module_alloc((uint64_t)icc->length);
    if (!bytes)
        return nullptr;
    stream_seek(stream, icc->data_at, stream_from_start);
    if (stream_read(bytes, 1, (int32_t)icc->length, stream) != (int32_t)icc->length) {
        module_free(bytes);
        return nullptr;
    }
    *length = icc->length;
    return bytes;
}

// F(v / max) in units of 2^-24, interpolated between the table's points.
uint32_t to_text_space(const TextSpace &t, uint32_t v, uint32_t max)
{
    if (v >= max)
        return t.at[text_segments];
    uint64_t scaled = (uint64_t)v * text_segments;
    uint32_t i = (uint32_t)(scaled / max), rest = (uint32_t)(scaled % max);
    uint32_t step = t.at[i + 1] - t.at[i];
    return t.at[i] + (uint32_t)(((uint64_t)step * rest + max / 2) / max);
}

// The sample 0 .. max whose F is y, rounded: the segment holding y, found by
// halving, and the position within it.
uint32_t from_text_space(const TextSpace &t, uint32_t y, uint32_t max)
{
    if (y >= t.at[text_segments])
        return max;
    uint32_t lo = 0, hi = text_segments;    // t.at[lo] <= y < t.at[hi]
    while (hi - lo > 1) {
        uint32_t mid = (lo + hi) / 2;
        if (t.at[mid] <= y)
            lo = mid;
        else
            hi = mid;
    }
    uint64_t step = t.at[hi] - t.at[lo];
    if (step == 0)
        return (uint32_t)(((uint64_t)lo * max + text_segments / 2) / text_segments);
    uint64_t num = ((uint64_t)lo * step + (y - t.at[lo])) * max;
    uint64_t den = (uint64_t)text_segments * step;
    uint64_t v = (num + den / 2) / den;
    return v < max ? (uint32_t)v : max;
}

uint32_t min_u(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// One pixel: as the normal composite, with
//     ws = max as,  wb = (max - as) ab,  ar = (ws + wb) / max,
//     F(Cr) = (ws F(Cs) + wb F(Cb)) / (ws + wb).
void text_pixel(const TextSpace &t, ColourRow *backdrop, uint16_t *backdrop_alpha,
                const ColourRow *source, int32_t i, uint32_t as)
{
    uint32_t m = backdrop->max;
    uint32_t ab = min_u(backdrop_alpha[i], m);
    if (as == 0) {
        if (ab == 0)
            for (int32_t k = 0; k < backdrop->channels; k++)
                backdrop->c[k][i] = 0;
        return;
    }
    if (ab == 0 || as == m) {
        for (int32_t k = 0; k < backdrop->channels; k++)
            backdrop->c[k][i] = (uint16_t)min_u(source->c[k][i], m);
        backdrop_alpha[i] = (uint16_t)(ab == 0 ? as : m);
        return;
    }
    uint64_t ws = (uint64_t)m * as, wb = (uint64_t)(m - as) * ab, den = ws + wb;
    for (int32_t k = 0; k < backdrop->channels; k++) {
        uint64_t fs = to_text_space(t, min_u(source->c[k][i], m), m);
        uint64_t fb = to_text_space(t, min_u(backdrop->c[k][i], m), m);
        uint32_t y = (uint32_t)((ws * fs + wb * fb + den / 2) / den);
        backdrop->c[k][i] = (uint16_t)from_text_space(t, y, m);
    }
    backdrop_alpha[i] = (uint16_t)((den + m / 2) / m);
}

// The reader name's words after "Adobe Photoshop ": "CC", "CC 2018", or a
// year alone ("2022"). CS6 and before, and anything else, mix text plainly.
bool names_gamma_release(const char *rest)
{
    if (strncmp(rest, "CC", 2) == 0 && (rest[2] == '\0' || rest[2] == ' '))
        return true;
    int32_t year = 0, digits = 0;
    while (rest[digits] >= '0' && rest[digits] <= '9' && digits < 4)
        year = year * 10 + (rest[digits++] - '0');
    return digits == 4 && (rest[4] == '\0' || rest[4] == ' ') && year >= 2013;
}

// A Unicode string of the version info: a 4-byte count of UTF-16 units,
// then the units. Read into `out` as ASCII; false when it runs past `end`.
bool read_version_string(Stream *stream, int64_t end, char *out, int32_t capacity)
{
    if (stream_tell(stream) + 4 > end)
        return false;
    // A writer's name is a few words: a longer count is damage.
    const uint32_t longest_name = 1024;
    uint32_t units = read_u32(stream);
    if (units > longest_name || units > (uint64_t)(end - stream_tell(stream)) / 2)
        return false;
    int32_t n = 0;
    for (uint32_t k = 0; k < units; k++) {
        int32_t unit = read_u16(stream);
        if (n + 1 < capacity && !(unit == 0 && k + 1 == units))
            out[n++] = unit >= 0x20 && unit < 0x7f ? (char)unit : '?';
    }
    out[n] = '\0';
    return true;
}

} // namespace

bool reader_blends_text_in_gamma(const char *reader_name)
{
    static const char prefix[] = "Adobe Photoshop ";
    if (!reader_name || strncmp(reader_name, prefix, sizeof prefix - 1) != 0)
        return false;
    return names_gamma_release(reader_name + sizeof prefix - 1);
}

// Version info: version (4), has real merged data (1), the writer's name,
// the reader's name, the file version (4).
static bool writer_blends_text_in_gamma(Stream *stream, const DocumentHeader *document)
{
    const ImageResource *info = find_image_resource(document, 1057);
    if (!info || info->damaged || info->length < 13)
        return false;
    int64_t end = info->data_at + info->length;
    char writer[64], reader[64];
    stream_seek(stream, info->data_at + 5, stream_from_start);
    return read_version_string(stream, end, writer, sizeof writer)
        && read_version_string(stream, end, reader, sizeof reader)
        && reader_blends_text_in_gamma(reader);
}

TextSpace *text_space_open(Stream *stream, const DocumentHeader *document)
{
    if (document->mode != mode_rgb || (document->depth != 8 && document->depth != 16))
        return nullptr;
    int64_t back = stream_tell(stream);
    TextSpace *space = nullptr;
    if (writer_blends_text_in_gamma(stream, document))
        space = (TextSpace *)module_alloc(sizeof(TextSpace));
    if (space) {
        ToneCurve *curve = (ToneCurve *)module_alloc(sizeof(ToneCurve));
        int64_t length = 0;
        uint8_t *profile = curve ? read_profile(stream, document, &length) : nullptr;
        if (curve) {
            tone_curve_of_profile(profile, length, curve);
            text_space_fill(space, curve);
        } else {
            module_free(space);
            space = nullptr;
        }
        module_free(profile);
        module_free(curve);
    }
    stream_seek(stream, back, stream_from_start);
    return space;
}

void text_space_fill(TextSpace *space, const ToneCurve *curve)
{
    for (int32_t i = 0; i <= text_segments; i++) {
        double linear = tone_curve_linear(curve, (double)i / text_segments);
        space->at[i] = (uint32_t)det_clamp_round(det_pow(linear, 1.0 / 1.45) * text_one, 0,
                                                 (int32_t)text_one);
    }
}

void text_space_close(TextSpace *space)
{
    module_free(space);
}

void blend_text_row(const TextSpace *space, uint32_t opacity, uint32_t fill, ColourRow *backdrop,
                    uint16_t *backdrop_alpha, const ColourRow *source, const uint16_t *source_alpha)
{
    int32_t count = blend_rows_in_common(backdrop, backdrop_alpha, source, source_alpha);
    if (!space) {
        blend_layer_row(blend_normal, opacity, fill, backdrop, backdrop_alpha, source, source_alpha, 0, 0);
        return;
    }
    const TextSpace &t = *space;
    for (int32_t i = 0; i < count; i++) {
        uint32_t as = layer_alpha(blend_normal, source_alpha[i], opacity, fill, backdrop->max);
        text_pixel(t, backdrop, backdrop_alpha, source, i, as);
    }
}
