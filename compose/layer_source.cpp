// A layer's pixels for one band: its colour channels and transparency as
// stored, brought to the compositor's samples over the canvas, and shaped by
// its layer mask and its vector mask (as the writer rendered it, or drawn
// from its path); or a fill drawn from its settings.
#include <cstring>

#include "compose/compositor_state.h"
#include "compose/work_samples.h"

void band_rows_of(const Compositor *c, int32_t top, int32_t bottom, int32_t *from, int32_t *to)
{
    int64_t band_end = (int64_t)c->band_first + c->band_count;
    int64_t a = top > c->band_first ? top : c->band_first;
    int64_t b = bottom < band_end ? bottom : band_end;
    *from = (int32_t)a;
    *to = (int32_t)(b > a ? b : a);
}

void canvas_columns(const Compositor *c, int32_t left, int32_t right, int32_t *x0, int32_t *x1)
{
    int32_t a = left > 0 ? left : 0;
    int32_t b = right < c->cols ? right : c->cols;
    *x0 = a;
    *x1 = b > a ? b : a;
}

namespace {

int64_t band_samples(const Compositor *c)
{
    return (int64_t)c->band_count * c->cols;
}

template <class S> void fill_band(const Compositor *c, S *plane, S value)
{
    int64_t n = band_samples(c);
    for (int64_t i = 0; i < n; i++)
        plane[i] = value;
}

// Rows [y0, y1) of one channel, whose rectangle begins at (top, left), into
// `out` over columns [x0, x1) of each band row; the rest keeps what it holds.
template <class S>
void read_channel_band(Compositor *c, int32_t cursor, int32_t top, int32_t left, int32_t y0,
                       int32_t y1, int32_t x0, int32_t x1, S *out)
{
    ChannelCursor *k = &c->cursors[cursor];
    int32_t count = y1 - y0;
    if (count <= 0 || x1 <= x0)
        return;
    RowTally tally = {0, 0, nullptr, 0, c->log};
    if (c->log)
        c->log->tag = cursor;
    cursor_read(k, c->stream, y0 - top, count, c->raw, c->scratch, &tally);
    const int64_t rb = k->rows.row_bytes;
    for (int32_t r = 0; r < count; r++) {
        const uint8_t *row = c->raw + (int64_t)r * rb;
        S *o = out + (int64_t)(y0 + r - c->band_first) * c->cols;
        for (int32_t x = x0; x < x1; x++)
            o[x] = Work<S>::stored(row, c->depth, (int64_t)x - left);
    }
}

// A mask over the band: its default colour outside its rectangle, its
// pixels inside, inverted and lightened as it says.
template <class S> void read_mask_band(Compositor *c, const LayerMask *mask, S *out)
{
    const S full = Work<S>::full(c);
    fill_band<S>(c, out, mask->default_colour ? full : S(0));
    int32_t y0, y1, x0, x1;
    band_rows_of(c, mask->top, mask->bottom, &y0, &y1);
    canvas_columns(c, mask->left, mask->right, &x0, &x1);
    read_channel_band<S>(c, mask->cursor, mask->top, mask->left, y0, y1, x0, x1, out);
    if (!mask->inverted && mask->density == 255)
        return;
    const S density = Work<S>::of_255(mask->density, c->max);
    int64_t n = band_samples(c);
    for (int64_t i = 0; i < n; i++) {
        S m = mask->inverted ? S(full - out[i]) : out[i];
        // Density d: what the mask hides, it hides only d of.
        if (mask->density != 255)
            m = S(full - Work<S>::times(S(full - m), density, c->max));
        out[i] = m;
    }
}

template <class S> void multiply_alpha(Compositor *c, S *alpha, const S *by)
{
    int64_t n = band_samples(c);
    for (int64_t i = 0; i < n; i++)
        alpha[i] = Work<S>::times(alpha[i], by[i], c->max);
}

// The coverage of a vector mask drawn from its path over the band.
template <class S> void draw_path_band(Compositor *c, const VectorMask *mask, S *out)
{
    uint32_t drawn_max = sizeof(S) == 2 ? c->max : 65535;
    for (int32_t r = 0; r < c->band_count; r++) {
        vector_mask_row(mask, c->band_first + r, 0, c->cols, drawn_max, c->coverage_row);
        S *o = out + (int64_t)r * c->cols;
        for (int32_t x = 0; x < c->cols; x++)
            o[x] = Work<S>::of_drawn(c->coverage_row[x], drawn_max);
    }
}

// A layer's (or folder's) masks over the band, multiplied into `alpha`.
template <class S> void apply_layer_masks(Compositor *c, const LayerSource *s, S *alpha)
{
    S *mask = plane_of<S>(c->mask_band);
    if (s->user_mask.cursor != no_cursor) {
        read_mask_band<S>(c, &s->user_mask, mask);
        multiply_alpha<S>(c, alpha, mask);
    }
    if (s->vector_mask.cursor != no_cursor) {
        read_mask_band<S>(c, &s->vector_mask, mask);
        multiply_alpha<S>(c, alpha, mask);
    }
    if (s->path_mask) {
        draw_path_band<S>(c, s->path_mask, mask);
        multiply_alpha<S>(c, alpha, mask);
    }
}

// An artboard shows nothing outside its rectangle.
template <class S> void clip_to_board(const Compositor *c, const Artboard *board, S *alpha)
{
    int32_t x0, x1;
    canvas_columns(c, board->left, board->right, &x0, &x1);
    for (int32_t r = 0; r < c->band_count; r++) {
        int32_t y = c->band_first + r;
        bool inside = y >= board->top && y < board->bottom && x1 > x0;
        S *row = alpha + (int64_t)r * c->cols;
        for (int32_t x = 0; x < c->cols; x++)
            if (!inside || x < x0 || x >= x1)
                row[x] = S(0);
    }
}

// A fill drawn from its settings over the band's rows [y0, y1); 16-bit
// samples for a float document, brought over.
template <class S> void draw_fill_band(Compositor *c, const FillLayer *fill, int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; y++) {
        int64_t at = (int64_t)(y - c->band_first) * c->cols;
        ColourRow row;
        row.mode = c->document->mode;
        row.channels = c->channels;
        row.max = fill->max;
        row.count = c->cols;
        bool direct = sizeof(S) == 2;
        for (int32_t k = 0; k < 4; k++)
            row.c[k] = k >= c->channels ? nullptr
                       : direct     ? plane_of<uint16_t>(c->source_colour[k]) + at
                                    : c->fill_row[k];
        uint16_t *alpha = direct ? plane_of<uint16_t>(c->source_alpha) + at : c->fill_row[4];
        fill_render_row(fill, y, 0, c->cols, &row, alpha);
        if (direct)
            continue;
        for (int32_t k = 0; k <= c->channels; k++) {
            S *o = plane_of<S>(k < c->channels ? c->source_colour[k] : c->source_alpha) + at;
            const uint16_t *in = k < c->channels ? row.c[k] : alpha;
            for (int32_t x = 0; x < c->cols; x++)
                o[x] = Work<S>::of_drawn(in[x], fill->max);
        }
    }
}

}  // namespace

// The source of a layer as `s` describes it, for the band set in the
// compositor.
template <class S> bool read_source(Compositor *c, const LayerRecord *layer, const LayerSource *s)
{
    int32_t y0, y1, x0, x1;
    band_rows_of(c, s->top, s->bottom, &y0, &y1);
    canvas_columns(c, s->left, s->right, &x0, &x1);
    if (y1 <= y0 || x1 <= x0)
        return false;
    S *alpha = plane_of<S>(c->source_alpha);
    fill_band<S>(c, alpha, S(0));
    for (int32_t k = 0; k < c->channels; k++)
        fill_band<S>(c, plane_of<S>(c->source_colour[k]), S(0));
    if (s->fill) {
        draw_fill_band<S>(c, s->fill, y0, y1);
        apply_layer_masks<S>(c, s, alpha);
        return true;
    }
    for (int32_t k = 0; k < c->channels; k++)
        if (s->colour[k] != no_cursor)
            read_channel_band<S>(c, s->colour[k], layer->top, layer->left, y0, y1, x0, x1,
                                 plane_of<S>(c->source_colour[k]));
    // Inside the layer's rectangle it is opaque unless its transparency says otherwise.
    for (int32_t y = y0; y < y1; y++) {
        S *a = alpha + (int64_t)(y - c->band_first) * c->cols;
        for (int32_t x = x0; x < x1; x++)
            a[x] = Work<S>::full(c);
    }
    if (s->alpha != no_cursor)
        read_channel_band<S>(c, s->alpha, layer->top, layer->left, y0, y1, x0, x1, alpha);
    apply_layer_masks<S>(c, s, alpha);
    return true;
}

template <class S> bool read_layer_source(Compositor *c, int32_t record)
{
    return read_source<S>(c, &c->document->layers[record], &c->sources[record]);
}

bool read_layer_shape(Compositor *c, int32_t record, int32_t first, int32_t count, uint16_t *out)
{
    const LayerSource *s = &c->sources[record];
    if (!s->shape)
        return false;
    if (s->styled_folder)
        return read_folder_shape(c, record, first, count, out);
    // The shape's own cursors, so that the band's stay where they are.
    LayerSource shaped = *s;
    for (int32_t k = 0; k < 4; k++)
        shaped.colour[k] = no_cursor;
    shaped.alpha = s->shape->alpha;
    shaped.user_mask.cursor = s->shape->user_mask;
    shaped.vector_mask.cursor = s->shape->vector_mask;
    int32_t band_first = c->band_first, band_count = c->band_count;
    c->band_first = first;
    c->band_count = count;
    bool any = read_source<uint16_t>(c, &c->document->layers[record], &shaped);
    size_t bytes = (size_t)count * (size_t)c->cols * sizeof(uint16_t);
    if (any)
        memcpy(out, c->source_alpha, bytes);
    else
        memset(out, 0, bytes);
    c->band_first = band_first;
    c->band_count = band_count;
    return any;
}

template <class S> bool read_adjustment_source(Compositor *c, int32_t record, const Level *below)
{
    const LayerSource *s = &c->sources[record];
    if (sizeof(S) != 2 || !s->adjustment)
        return false;
    int64_t n = band_samples(c);
    for (int32_t k = 0; k < c->channels; k++)
        memcpy(c->source_colour[k], below->colour[k], (size_t)n * sizeof(uint16_t));
    for (int32_t r = 0; r < c->band_count; r++) {
        ColourRow row = Work<uint16_t>::row(c, c->source_colour, (int64_t)r * c->cols, c->cols);
        adjustment_apply_row(s->adjustment, &row);
    }
    S *alpha = plane_of<S>(c->source_alpha);
    fill_band<S>(c, alpha, Work<S>::full(c));
    apply_layer_masks<S>(c, s, alpha);
    return true;
}

template <class S> void apply_folder_mask(Compositor *c, int32_t record, Level *level)
{
    if (record < 0)
        return;
    const LayerSource *s = &c->sources[record];
    S *alpha = plane_of<S>(level->alpha);
    apply_layer_masks<S>(c, s, alpha);
    if (s->board.present)
        clip_to_board<S>(c, &s->board, alpha);
}

template bool read_layer_source<uint16_t>(Compositor *c, int32_t record);
template bool read_layer_source<float>(Compositor *c, int32_t record);
template void apply_folder_mask<uint16_t>(Compositor *c, int32_t record, Level *level);
template bool read_adjustment_source<uint16_t>(Compositor *c, int32_t record, const Level *below);
template bool read_adjustment_source<float>(Compositor *c, int32_t record, const Level *below);
template void apply_folder_mask<float>(Compositor *c, int32_t record, Level *level);
