// A layer's pixels for one band: its colour channels and transparency as
// stored, brought to the compositor's samples over the canvas, and shaped by
// its layer mask and the vector mask its writer rendered.
#include <cstring>

#include "compose/compositor_state.h"

void band_rows_of(const Compositor *c, int32_t top, int32_t bottom, int32_t *from, int32_t *to)
{
    int64_t band_end = (int64_t)c->band_first + c->band_count;
    int64_t a = top > c->band_first ? top : c->band_first;
    int64_t b = bottom < band_end ? bottom : band_end;
    *from = (int32_t)a;
    *to = (int32_t)(b > a ? b : a);
}

// The canvas columns [*x0, *x1) that a span of columns covers.
static void canvas_columns(const Compositor *c, int32_t left, int32_t right, int32_t *x0, int32_t *x1)
{
    int32_t a = left > 0 ? left : 0;
    int32_t b = right < c->cols ? right : c->cols;
    *x0 = a;
    *x1 = b > a ? b : a;
}

static uint32_t stored_sample(const uint8_t *row, int32_t depth, int64_t x)
{
    if (depth == 16)
        return (uint32_t)row[2 * x] << 8 | row[2 * x + 1];
    return row[x];
}

// Rows [y0, y1) of one channel, whose rectangle begins at (top, left), into
// `out` over columns [x0, x1) of each band row; what the channel's rows
// don't reach keeps `outside`.
static void read_channel_band(Compositor *c, int32_t cursor, int32_t top, int32_t left,
                              int32_t y0, int32_t y1, int32_t x0, int32_t x1, uint16_t *out)
{
    ChannelCursor *k = &c->cursors[cursor];
    int32_t count = y1 - y0;
    if (count <= 0 || x1 <= x0)
        return;
    RowTally tally = {0, 0, nullptr, 0};
    cursor_read(k, c->stream, y0 - top, count, c->raw, c->scratch, &tally);
    const int64_t rb = k->rows.row_bytes;
    for (int32_t r = 0; r < count; r++) {
        const uint8_t *row = c->raw + (int64_t)r * rb;
        uint16_t *o = out + (int64_t)(y0 + r - c->band_first) * c->cols;
        for (int32_t x = x0; x < x1; x++)
            o[x] = (uint16_t)stored_sample(row, c->depth, (int64_t)x - left);
    }
}

static void fill_rows(Compositor *c, uint16_t *plane, uint16_t value)
{
    int64_t n = (int64_t)c->band_count * c->cols;
    for (int64_t i = 0; i < n; i++)
        plane[i] = value;
}

// A mask over the band into mask_row's rows: its default colour outside its
// rectangle, its pixels inside, inverted and lightened as it says.
static void read_mask_band(Compositor *c, const LayerMask *mask, uint16_t *out)
{
    const uint32_t max = c->max;
    uint16_t outside = (uint16_t)(mask->default_colour ? max : 0);
    fill_rows(c, out, outside);
    int32_t y0, y1, x0, x1;
    band_rows_of(c, mask->top, mask->bottom, &y0, &y1);
    canvas_columns(c, mask->left, mask->right, &x0, &x1);
    read_channel_band(c, mask->cursor, mask->top, mask->left, y0, y1, x0, x1, out);
    if (!mask->inverted && mask->density == 255)
        return;
    int64_t n = (int64_t)c->band_count * c->cols;
    for (int64_t i = 0; i < n; i++) {
        uint32_t m = mask->inverted ? max - out[i] : out[i];
        // Density d: what the mask hides, it hides only d of.
        if (mask->density != 255)
            m = max - div_max((max - m) * mask->density, 255);
        out[i] = (uint16_t)m;
    }
}

static void multiply_alpha(Compositor *c, uint16_t *alpha, const uint16_t *by)
{
    int64_t n = (int64_t)c->band_count * c->cols;
    for (int64_t i = 0; i < n; i++)
        alpha[i] = (uint16_t)div_max((uint32_t)alpha[i] * by[i], c->max);
}

// The coverage of a vector mask drawn from its path over the band.
static void draw_path_band(Compositor *c, const VectorMask *mask, uint16_t *out)
{
    for (int32_t r = 0; r < c->band_count; r++)
        vector_mask_row(mask, c->band_first + r, 0, c->cols, c->max, out + (int64_t)r * c->cols);
}

// A layer's (or folder's) masks over the band, multiplied into `alpha`: its
// user mask, its vector mask as stored, or as drawn from its path.
static void apply_layer_masks(Compositor *c, const LayerSource *s, uint16_t *alpha)
{
    if (s->user_mask.cursor != no_cursor) {
        read_mask_band(c, &s->user_mask, c->mask_row);
        multiply_alpha(c, alpha, c->mask_row);
    }
    if (s->vector_mask.cursor != no_cursor) {
        read_mask_band(c, &s->vector_mask, c->mask_row);
        multiply_alpha(c, alpha, c->mask_row);
    }
    if (s->path_mask) {
        draw_path_band(c, s->path_mask, c->mask_row);
        multiply_alpha(c, alpha, c->mask_row);
    }
}

// A fill drawn from its settings over the band's rows [y0, y1).
static void draw_fill_band(Compositor *c, const FillLayer *fill, int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; y++) {
        int64_t at = (int64_t)(y - c->band_first) * c->cols;
        ColourRow row;
        row.mode = c->document->mode;
        row.channels = c->channels;
        row.max = c->max;
        row.count = c->cols;
        for (int32_t k = 0; k < 4; k++)
            row.c[k] = k < c->channels ? c->source_colour[k] + at : nullptr;
        fill_render_row(fill, y, 0, c->cols, &row, c->source_alpha + at);
    }
}

bool read_layer_source(Compositor *c, int32_t record)
{
    const LayerRecord *layer = &c->document->layers[record];
    const LayerSource *s = &c->sources[record];
    int32_t y0, y1, x0, x1;
    band_rows_of(c, s->top, s->bottom, &y0, &y1);
    canvas_columns(c, s->left, s->right, &x0, &x1);
    if (y1 <= y0 || x1 <= x0)
        return false;
    fill_rows(c, c->source_alpha, 0);
    if (s->fill) {
        for (int32_t k = 0; k < c->channels; k++)
            fill_rows(c, c->source_colour[k], 0);
        draw_fill_band(c, s->fill, y0, y1);
        apply_layer_masks(c, s, c->source_alpha);
        return true;
    }
    for (int32_t k = 0; k < c->channels; k++) {
        fill_rows(c, c->source_colour[k], 0);
        if (s->colour[k] != no_cursor)
            read_channel_band(c, s->colour[k], layer->top, layer->left, y0, y1, x0, x1,
                              c->source_colour[k]);
    }
    // Inside the layer's rectangle it is opaque unless its transparency says otherwise.
    for (int32_t y = y0; y < y1; y++) {
        uint16_t *a = c->source_alpha + (int64_t)(y - c->band_first) * c->cols;
        for (int32_t x = x0; x < x1; x++)
            a[x] = (uint16_t)c->max;
    }
    if (s->alpha != no_cursor)
        read_channel_band(c, s->alpha, layer->top, layer->left, y0, y1, x0, x1, c->source_alpha);
    apply_layer_masks(c, s, c->source_alpha);
    return true;
}

void apply_folder_mask(Compositor *c, int32_t record, Level *level)
{
    if (record >= 0)
        apply_layer_masks(c, &c->sources[record], level->alpha);
}
