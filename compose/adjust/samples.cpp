// The pieces every kind uses: fields of the block, tables per channel, and
// rows seen as RGB pixels.
#include <cstring>

#include "compose/adjust/kinds.h"
#include "compose/det_math.h"
#include "platform/module_memory.h"
#include "psd/format.h"

// The bits are copied with memcpy because reading the integer through a float pointer would break
// C++ aliasing rules.
float read_f32(ByteReader *r)
{
    uint32_t bits = read_u32(r);
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

double read_f64(ByteReader *r)
{
    // The high word is read in its own statement: two reads inside one expression could run in
    // either order and swap the halves.
    uint64_t high = read_u32(r);
    uint64_t bits = high << 32 | read_u32(r);
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// Moves past the key only on a match, so a caller can try one key after another at the same
// position.
bool read_key_if(ByteReader *r, const char key[4])
{
    if (r->length - r->at < 4 || memcmp(r->data + r->at, key, 4) != 0)
        return false;
    r->at += 4;
    return true;
}

uint16_t sample_of(double fraction, uint32_t max)
{
    return (uint16_t)det_clamp_round(fraction * max, 0, (int32_t)max);
}

bool row_mode_known(int32_t mode, int32_t depth)
{
    bool mode_known = mode == mode_gray || mode == mode_rgb || mode == mode_cmyk || mode == mode_lab;
    return mode_known && (depth == 8 || depth == 16);
}

// Keeps a heap copy, so a reader can pass a local record; a->settings is set only once the copy is
// complete.
int32_t settings_keep(Adjustment *a, const void *settings, uint32_t size)
{
    void *kept = module_alloc(size);
    if (!kept)
        return adjustment_no_memory;
    memcpy(kept, settings, size);
    a->settings = kept;
    return adjustment_ok;
}

bool tables_alloc(Adjustment *a, int32_t count)
{
    // Widening count first keeps the product in 64 bits; four 16-bit channels need 4 * 65536 =
    // 262144 entries.
    a->tables = (uint16_t *)module_alloc_zeroed((uint64_t)count * (a->max + 1), sizeof(uint16_t));
    return a->tables != nullptr;
}

void apply_tables(const Adjustment *a, ColourRow *row)
{
    for (int32_t k = 0; k < row->channels; k++) {
        const uint16_t *table = table_of(a, k);
        uint16_t *c = row->c[k];
        // An 8-bit table has 256 entries but samples are 16 bits wide, so 300 must be looked up as
        // 255.
        for (int32_t i = 0; i < row->count; i++)
            c[i] = table[c[i] <= a->max ? c[i] : a->max];
    }
}

// Samples above max (which a row shouldn't hold) are taken as max.
static double fraction_of(uint16_t v, uint32_t max)
{
    return (double)(v <= max ? v : max) / max;
}

// Lets a run of equal pixels be computed once. On false the new input is already stored, and the
// caller must fill run->out before the next call, which may answer true for it.
bool pixel_repeats(PixelRun *run, const ColourRow *row, int32_t i, int32_t n)
{
    // Without held, a first pixel of all zeros would match the zeroed run and take an output never
    // computed.
    bool same = run->held;
    for (int32_t k = 0; k < n && same; k++)
        same = row->c[k][i] == run->in[k];
    if (same)
        return true;
    for (int32_t k = 0; k < n; k++)
        run->in[k] = row->c[k][i];
    run->held = true;
    return false;
}

static void apply_gray_pixels(const Adjustment *a, ColourRow *row, PixelFunction f)
{
    PixelRun run = {};
    for (int32_t i = 0; i < row->count; i++) {
        if (!pixel_repeats(&run, row, i, 1)) {
            double v = fraction_of(run.in[0], a->max);
            double rgb[3] = {v, v, v};
            f(a->settings, rgb);
            run.out[0] = sample_of(luma_of(rgb), a->max);
        }
        row->c[0][i] = run.out[0];
    }
}

// Rows with more than one channel need at least three; a fourth is neither compared nor changed.
void apply_pixels(const Adjustment *a, ColourRow *row, PixelFunction f)
{
    if (row->channels == 1) {
        apply_gray_pixels(a, row, f);
        return;
    }
    PixelRun run = {};
    for (int32_t i = 0; i < row->count; i++) {
        if (!pixel_repeats(&run, row, i, 3)) {
            double rgb[3];
            for (int32_t k = 0; k < 3; k++)
                rgb[k] = fraction_of(run.in[k], a->max);
            f(a->settings, rgb);
            for (int32_t k = 0; k < 3; k++)
                run.out[k] = sample_of(rgb[k], a->max);
        }
        for (int32_t k = 0; k < 3; k++)
            row->c[k][i] = run.out[k];
    }
}

// One curve's table: each sample through f, whose scale is 0 .. 255 both ways.
static void fill_curve(uint16_t *table, uint32_t max, const void *curve, CurveFunction f)
{
    // Sample 32896 of a 16-bit table reaches f as 32896 * 255 / 65535 = 128.
    for (uint32_t v = 0; v <= max; v++)
        table[v] = sample_of(f(curve, v * 255.0 / max) / 255.0, max);
}

int32_t tables_from_curves(Adjustment *a, const void *master, const void *const channel[4],
                           CurveFunction f)
{
    if (!tables_alloc(a, a->channels))
        return adjustment_no_memory;
    uint16_t *composite = nullptr;
    if (master) {
        composite = (uint16_t *)module_alloc((uint64_t)(a->max + 1) * sizeof(uint16_t));
        if (!composite)
            return adjustment_no_memory;
        fill_curve(composite, a->max, master, f);
    }
    for (int32_t k = 0; k < a->channels; k++) {
        uint16_t *table = table_of(a, k);
        if (channel && channel[k])
            fill_curve(table, a->max, channel[k], f);
        else
            for (uint32_t v = 0; v <= a->max; v++)
                table[v] = (uint16_t)v;
        // The composite acts on the channel curve's result: if the channel maps 100 to 120 and the
        // composite 120 to 140, entry 100 becomes 140. Without a channel curve the identity
        // entries pick up the composite directly.
        if (composite)
            for (uint32_t v = 0; v <= a->max; v++)
                table[v] = composite[table[v]];
    }
    module_free(composite);
    return adjustment_ok;
}
