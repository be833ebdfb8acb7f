// The walk over the layer tree for one band: each layer blended onto the
// level it belongs to, folders and clipping runs composed on a level of
// their own. Written once over the working sample S (work_samples.h).
#include <cstring>

#include "compose/blend_if.h"
#include "compose/compositor_state.h"
#include "compose/work_samples.h"
#include "platform/module_memory.h"

namespace {

bool is_hidden(const LayerRecord *layer)
{
    return (layer->flags & layer_flag_hidden) != 0;
}

int64_t band_samples(const Compositor *c)
{
    return (int64_t)c->band_count * c->cols;
}

// A level's planes, taken when it is first used.
Level *level_at(Compositor *c, int32_t index)
{
    if (index >= most_levels)
        return nullptr;
    Level *level = &c->levels[index];
    if (level->alpha)
        return level;
    for (int32_t k = 0; k < c->channels; k++)
        if (!level->colour[k] && !(level->colour[k] = band_plane(c)))
            return nullptr;
    if (!level->shape && !(level->shape = band_plane(c)))
        return nullptr;
    level->alpha = band_plane(c);
    return level->alpha ? level : nullptr;
}

void clear_level(Compositor *c, Level *level)
{
    size_t bytes = (size_t)band_samples(c) * (size_t)c->sample_bytes;
    for (int32_t k = 0; k < c->channels; k++)
        memset(level->colour[k], 0, bytes);
    memset(level->alpha, 0, bytes);
}

void copy_level(Compositor *c, const Level *from, Level *to)
{
    size_t bytes = (size_t)band_samples(c) * (size_t)c->sample_bytes;
    for (int32_t k = 0; k < c->channels; k++)
        memcpy(to->colour[k], from->colour[k], bytes);
    memcpy(to->alpha, from->alpha, bytes);
}

void copy_plane(Compositor *c, void *to, const void *from)
{
    size_t bytes = (size_t)band_samples(c) * (size_t)c->sample_bytes;
    if (from)
        memcpy(to, from, bytes);
    else
        memset(to, 0, bytes);
}

// What else steers a layer's blend: its blending ranges, and the channels
// it leaves alone.
struct BlendLimits {
    const LayerRecord *ranges;      // null: every value blends
    uint32_t restricted;            // bit c: channel c keeps the backdrop's
    const TextSpace *text_space;    // a type layer's, mixed in it; null: plainly
};

const BlendLimits no_limits = {nullptr, 0, nullptr};

BlendLimits limits_of(const Compositor *c, const LayerRecord *layer)
{
    BlendLimits limits = no_limits;
    if (!blend_ranges_keep_all(layer, c->channels))
        limits.ranges = layer;
    uint32_t all = (1u << c->channels) - 1;
    if ((layer->channel_restrictions & all) != all)
        limits.restricted = layer->channel_restrictions & all;
    if (c->sources[layer - c->document->layers].text_gamma)
        limits.text_space = c->text_space;
    return limits;
}

// The blending ranges see 8-bit values; those of a float document are its
// samples clipped to 0 .. 1.
template <class S>
void apply_ranges(const Compositor *, const LayerRecord *, const typename Work<S>::Row *,
                  const typename Work<S>::Row *, S *)
{
}

template <>
void apply_ranges<uint16_t>(const Compositor *, const LayerRecord *layer, const ColourRow *source,
                            const ColourRow *backdrop, uint16_t *alpha)
{
    apply_blend_ranges(layer, source, backdrop, alpha);
}

// Blends band rows [y0, y1) of a source (colour, alpha) onto a level.
// `atop`: the source changes what lies below without covering more of it,
// as an adjustment does: the backdrop's alpha stays as it was.
template <class S>
void blend_onto(Compositor *c, Level *onto, void *const colour[4], void *alpha, BlendMode mode,
                uint32_t opacity, uint32_t fill, int32_t y0, int32_t y1, int32_t x0, int32_t x1,
                const BlendLimits &limits = no_limits, bool atop = false)
{
    const int32_t chunk = 64;
    S kept[4][chunk];
    S kept_alpha[chunk];
    for (int32_t y = y0; y < y1; y++) {
        int64_t row_at = (int64_t)(y - c->band_first) * c->cols;
        for (int32_t x = x0; x < x1; x += chunk) {
            int32_t n = x1 - x < chunk ? x1 - x : chunk;
            int64_t at = row_at + x;
            typename Work<S>::Row backdrop = Work<S>::row(c, onto->colour, at, n);
            typename Work<S>::Row source = Work<S>::row(c, colour, at, n);
            S *a = plane_of<S>(alpha) + at;
            if (limits.ranges)
                apply_ranges<S>(c, limits.ranges, &source, &backdrop, a);
            for (int32_t k = 0; k < c->channels && k < 4; k++)
                if (limits.restricted & (1u << k))
                    memcpy(kept[k], backdrop.c[k], (size_t)n * sizeof(S));
            S *below = plane_of<S>(onto->alpha) + at;
            if (atop) {
                memcpy(kept_alpha, below, (size_t)n * sizeof(S));
                for (int32_t i = 0; i < n; i++)
                    below[i] = Work<S>::full(c);
            }
            Work<S>::blend(mode, opacity, fill, &backdrop, below, &source, a, x, y, limits.text_space);
            if (atop)
                memcpy(below, kept_alpha, (size_t)n * sizeof(S));
            for (int32_t k = 0; k < c->channels && k < 4; k++)
                if (limits.restricted & (1u << k))
                    memcpy(backdrop.c[k], kept[k], (size_t)n * sizeof(S));
        }
    }
}

template <class S> void multiply_by_shape(Compositor *c, void *alpha, const void *shape)
{
    S *a = plane_of<S>(alpha);
    const S *by = (const S *)shape;
    int64_t n = band_samples(c);
    for (int64_t i = 0; i < n; i++)
        a[i] = Work<S>::times(a[i], by[i], c->max);
}

// Pass-through with less than full opacity or a mask: what the folder's
// contents made of the level (on `with`) is mixed back with the level as it
// was, by the folder's opacity and mask (`amount`).
template <class S> void mix_levels(Compositor *c, Level *level, const Level *with, const void *amount)
{
    const S full = Work<S>::full(c);
    const S *k = (const S *)amount;
    const S *a0 = plane_of<S>(level->alpha), *a1 = plane_of<S>(with->alpha);
    int64_t n = band_samples(c);
    for (int64_t i = 0; i < n; i++) {
        S w0 = Work<S>::times(a0[i], S(full - k[i]), c->max);
        S w1 = Work<S>::times(a1[i], k[i], c->max);
        for (int32_t ch = 0; ch < c->channels; ch++) {
            S *to = plane_of<S>(level->colour[ch]);
            const S *from = plane_of<S>(with->colour[ch]);
            if (sizeof(S) == 2) {
                uint32_t a = (uint32_t)w0 + w1;
                uint64_t sum = (uint64_t)w0 * to[i] + (uint64_t)w1 * from[i];
                to[i] = a ? S((sum + a / 2) / a) : S(0);
            } else {
                float a = (float)w0 + (float)w1;
                to[i] = a > 0 ? S(((float)w0 * (float)to[i] + (float)w1 * (float)from[i]) / a) : S(0);
            }
        }
        S a = S(w0 + w1);
        plane_of<S>(level->alpha)[i] = a > full ? full : a;
    }
}

// A layer's shape over the rows its effects ask for (within the canvas, and
// at most window_most of them around the band), read ahead into its window:
// the rows kept from the band before are not read again.
bool shape_window(Compositor *c, int32_t record, int32_t want_top, int32_t want_rows,
                  EffectInput *in)
{
    if (!c->windows) {
        c->windows = (ShapeWindow *)module_alloc_zeroed((uint64_t)c->document->layer_count,
                                                        sizeof(ShapeWindow));
        if (!c->windows) {
            log_text(c->log, "can't get memory");
            return false;
        }
    }
    ShapeWindow *w = &c->windows[record];
    int32_t band_end = c->band_first + c->band_count;
    int32_t a = want_top > 0 ? want_top : 0;
    int64_t want_end = (int64_t)want_top + want_rows;
    int32_t b = want_end < c->rows ? (int32_t)want_end : c->rows;
    if (a > c->band_first)
        a = c->band_first;
    if (b < band_end)
        b = band_end;
    if (b - a > c->window_most) {
        int32_t spare = c->window_most - c->band_count;
        int32_t above = c->band_first - a < spare / 2 ? c->band_first - a : spare / 2;
        a = c->band_first - above;
        b = a + c->window_most < b ? a + c->window_most : b;
    }
    if (!w->rows) {
        w->capacity = c->window_most;
        w->rows = (uint16_t *)module_alloc((uint64_t)w->capacity * (uint64_t)c->cols * 2);
        w->count = 0;
        if (!w->rows) {
            log_text(c->log, "can't get memory");
            return false;
        }
    }
    const int64_t cols = c->cols;
    if (w->count > 0 && (a < w->top || a > w->top + w->count))
        w->count = 0;       // behind the window, or past it: read afresh
    if (w->count == 0)
        w->top = a;
    if (a > w->top) {
        int32_t drop = a - w->top;
        memmove(w->rows, w->rows + drop * cols, (size_t)((w->count - drop) * cols * 2));
        w->count -= drop;
        w->top = a;
    }
    for (int32_t y = w->top + w->count; y < b;) {
        int32_t n = b - y < c->band_rows ? b - y : c->band_rows;
        read_layer_shape(c, record, y, n, w->rows + (int64_t)(y - w->top) * cols);
        w->count += n;
        y += n;
    }
    in->window_top = w->top;
    in->window_rows = b - w->top;
    in->alpha = w->rows;
    return true;
}

// The base of a clipping run composed as a group: its shape, which shapes
// the run, and the level below the group, where its effects below its
// content go at its opacity, for what lies outside its shape is cut from
// the group.
struct AsBase {
    void *shape;
    Level *outer;
    uint32_t opacity;
};

template <class S> struct Walk {
    static void children(Compositor *c, int32_t node, int32_t level);

    // An artboard's background, under its contents: its colour over the
    // level within its rectangle. The rectangle clips the contents when the
    // folder's masks are applied.
    static void lay_background(Compositor *c, int32_t record, Level *level)
    {
        const Artboard *board = record >= 0 ? &c->sources[record].board : nullptr;
        if (!board || !board->present || !board->filled)
            return;
        int32_t y0, y1, x0, x1;
        band_rows_of(c, board->top, board->bottom, &y0, &y1);
        canvas_columns(c, board->left, board->right, &x0, &x1);
        if (y1 <= y0 || x1 <= x0)
            return;
        S colour[4];
        for (int32_t k = 0; k < c->channels; k++)
            colour[k] = Work<S>::of_drawn(board->colour[k], c->max);
        for (int32_t y = y0; y < y1; y++) {
            int64_t at = (int64_t)(y - c->band_first) * c->cols;
            for (int32_t k = 0; k < c->channels; k++) {
                S *row = plane_of<S>(level->colour[k]) + at;
                for (int32_t x = x0; x < x1; x++)
                    row[x] = colour[k];
            }
            S *alpha = plane_of<S>(level->alpha) + at;
            for (int32_t x = x0; x < x1; x++)
                alpha[x] = Work<S>::full(c);
        }
    }

    // A layer's effects over the band, drawn into passes; none for a layer
    // without them, for floats, or for a band out of their reach.
    static int32_t draw_effects(Compositor *c, int32_t record, EffectPass *passes, int32_t capacity)
    {
        const LayerSource *s = &c->sources[record];
        int32_t x0, x1;
        if (!s->effects || sizeof(S) != 2
            || !layer_effects_span(s->effects, c->band_first, c->band_count, c->cols, &x0, &x1))
            return 0;
        EffectInput in;
        memset(&in, 0, sizeof in);
        in.cols = c->cols;
        in.band_top = c->band_first;
        in.band_rows = c->band_count;
        in.fill = c->document->layers[record].fill_opacity;
        int32_t want_top, want_rows;
        layer_effects_window(s->effects, c->band_first, c->band_count, &want_top, &want_rows);
        if (!shape_window(c, record, want_top, want_rows, &in))
            return 0;
        int32_t n = layer_effects_draw(s->effects, &in, &c->effect_scratch, c->budget / 4, passes,
                                       capacity);
        for (int32_t k = 0; k < n; k++) {
            passes[k].x0 = x0;
            passes[k].x1 = x1;
        }
        return n > 0 ? n : 0;
    }

    // The passes of one place, blended onto a level with the layer's opacity
    // (not its fill), within the shape the layer is clipped to.
    static void blend_passes(Compositor *c, Level *onto, EffectPass *passes, int32_t n,
                             EffectPlace place, uint32_t opacity, const void *clip_shape)
    {
        for (int32_t k = 0; k < n; k++) {
            if (passes[k].place != place)
                continue;
            if (clip_shape)
                multiply_by_shape<S>(c, passes[k].alpha, clip_shape);
            void *colour[4] = {passes[k].colour[0], passes[k].colour[1], passes[k].colour[2],
                               passes[k].colour[3]};
            uint32_t o = (passes[k].opacity * opacity + 127) / 255;
            blend_onto<S>(c, onto, colour, passes[k].alpha, passes[k].mode, o, 255, c->band_first,
                          c->band_first + c->band_count, passes[k].x0, passes[k].x1);
        }
    }

    static void layer(Compositor *c, int32_t record, int32_t level, Level *onto,
                      const void *clip_shape, const AsBase *base, BlendMode mode, uint32_t opacity)
    {
        const LayerSource *s = &c->sources[record];
        if (!s->located || !s->drawn)
            return;
        if (s->adjustment) {
            adjustment(c, record, onto, clip_shape, base ? base->shape : nullptr, mode, opacity);
            return;
        }
        EffectPass passes[2 * effects_most];
        int32_t effects = draw_effects(c, record, passes, 2 * effects_most);
        bool any = read_layer_source<S>(c, record);
        styled(c, record, level, onto, clip_shape, base, mode, opacity, passes, effects, any);
    }

    // A layer's content, read into the source, with its effects about it:
    // those below, the content with those within it, those above.
    static void styled(Compositor *c, int32_t record, int32_t level, Level *onto,
                       const void *clip_shape, const AsBase *base, BlendMode mode, uint32_t opacity,
                       EffectPass *passes, int32_t effects, bool any)
    {
        if (base) {
            blend_passes(c, base->outer, passes, effects, effect_below, base->opacity, nullptr);
            copy_plane(c, base->shape, any ? c->source_alpha : nullptr);
        } else {
            blend_passes(c, onto, passes, effects, effect_below, opacity, clip_shape);
        }
        bool interior = false;
        for (int32_t k = 0; k < effects; k++)
            interior = interior || passes[k].place == effect_interior;
        if (any && interior)
            with_interior(c, record, level, onto, clip_shape, mode, opacity, passes, effects);
        else if (any)
            content(c, record, onto, clip_shape, mode, opacity);
        blend_passes(c, onto, passes, effects, effect_above, opacity, clip_shape);
    }

    // The layer's content, as read into the source, blended onto a level.
    static void content(Compositor *c, int32_t record, Level *onto, const void *clip_shape,
                        BlendMode mode, uint32_t opacity)
    {
        const LayerRecord *layer = &c->document->layers[record];
        const LayerSource *s = &c->sources[record];
        if (clip_shape)
            multiply_by_shape<S>(c, c->source_alpha, clip_shape);
        int32_t y0, y1;
        band_rows_of(c, s->top, s->bottom, &y0, &y1);
        int32_t x0 = s->left > 0 ? s->left : 0;
        int32_t x1 = s->right < c->cols ? s->right : c->cols;
        blend_onto<S>(c, onto, c->source_colour, c->source_alpha, mode, opacity, layer->fill_opacity,
                      y0, y1, x0, x1, limits_of(c, layer));
    }

    // Interior effects cover the layer's shape whatever its fill opacity:
    // the content (at its fill) and they compose on a level of their own
    // within the shape, which is blended with the layer's mode and opacity.
    static void with_interior(Compositor *c, int32_t record, int32_t level, Level *onto,
                              const void *clip_shape, BlendMode mode, uint32_t opacity,
                              EffectPass *passes, int32_t effects)
    {
        const LayerRecord *layer = &c->document->layers[record];
        Level *group = level_at(c, level + 1);
        if (!group) {
            content(c, record, onto, clip_shape, mode, opacity);
            return;
        }
        clear_level(c, group);
        copy_plane(c, group->shape, c->source_alpha);
        blend_onto<S>(c, group, c->source_colour, c->source_alpha, blend_normal, 255,
                      layer->fill_opacity, c->band_first, c->band_first + c->band_count, 0, c->cols);
        alpha_within_shape(c, group, true);
        blend_passes(c, group, passes, effects, effect_interior, 255, nullptr);
        alpha_within_shape(c, group, false);
        if (clip_shape)
            multiply_by_shape<S>(c, group->alpha, clip_shape);
        blend_onto<S>(c, onto, group->colour, group->alpha, mode, opacity, 255, c->band_first,
                      c->band_first + c->band_count, 0, c->cols, limits_of(c, layer));
    }

    // An adjustment changes the level it lies on, within its masks (and the
    // shape it is clipped to), blended back with its mode and opacity.
    static void adjustment(Compositor *c, int32_t record, Level *onto, const void *clip_shape,
                           void *shape_out, BlendMode mode, uint32_t opacity)
    {
        const LayerRecord *layer = &c->document->layers[record];
        bool any = read_adjustment_source<S>(c, record, onto);
        if (shape_out)
            copy_plane(c, shape_out, any ? c->source_alpha : nullptr);
        if (!any)
            return;
        if (clip_shape)
            multiply_by_shape<S>(c, c->source_alpha, clip_shape);
        blend_onto<S>(c, onto, c->source_colour, c->source_alpha, mode, opacity, layer->fill_opacity,
                      c->band_first, c->band_first + c->band_count, 0, c->cols, limits_of(c, layer),
                      true);
    }

    static BlendMode folder_mode(const Compositor *c, int32_t record)
    {
        if (record < 0)
            return blend_pass_through;
        const LayerRecord *layer = &c->document->layers[record];
        BlendMode mode = blend_mode_of_key(layer->section_has_blend_key ? layer->section_blend_key
                                                                         : layer->blend_key);
        return mode == blend_pass_through ? mode
                                          : blend_mode_in_effect(mode, c->document->mode, sizeof(S) == 4);
    }

    static bool has_effects(const Compositor *c, int32_t record)
    {
        return record >= 0 && c->sources[record].effects && sizeof(S) == 2;
    }

    // A folder with effects is composed alone, whatever its mode, and is
    // then the content its effects lie about, as a layer's pixels are.
    static void styled_folder(Compositor *c, int32_t node, int32_t level, Level *onto,
                              const void *clip_shape, const AsBase *base, BlendMode mode, uint32_t opacity)
    {
        int32_t record = c->tree.nodes[node].record;
        Level *inner = level_at(c, level + 1);
        if (!inner)
            return;
        clear_level(c, inner);
        lay_background(c, record, inner);
        children(c, node, level + 1);
        apply_folder_mask<S>(c, record, inner);
        // Drawn after the contents, whose own effects share the planes.
        EffectPass passes[2 * effects_most];
        int32_t effects = draw_effects(c, record, passes, 2 * effects_most);
        for (int32_t k = 0; k < c->channels; k++)
            copy_plane(c, c->source_colour[k], inner->colour[k]);
        copy_plane(c, c->source_alpha, inner->alpha);
        if (mode == blend_pass_through)
            mode = blend_normal;
        styled(c, record, level, onto, clip_shape, base, mode, opacity, passes, effects, true);
    }

    static void folder(Compositor *c, int32_t node, int32_t level, const void *clip_shape)
    {
        int32_t record = c->tree.nodes[node].record;
        const LayerRecord *layer = record >= 0 ? &c->document->layers[record] : nullptr;
        Level *onto = level_at(c, level);
        Level *inner = level_at(c, level + 1);
        if (!onto || !inner)
            return;
        BlendMode mode = folder_mode(c, record);
        uint32_t opacity = layer ? layer->opacity : 255;
        if (has_effects(c, record)) {
            styled_folder(c, node, level, onto, clip_shape, nullptr, mode, opacity);
            return;
        }
        const LayerSource *s = record >= 0 ? &c->sources[record] : nullptr;
        bool masked = s && (s->user_mask.cursor != no_cursor || s->vector_mask.cursor != no_cursor
                            || s->path_mask || s->board.present);
        if (mode == blend_pass_through) {
            if (opacity == 255 && !masked && !clip_shape) {
                children(c, node, level);
                return;
            }
            copy_level(c, onto, inner);
            lay_background(c, record, inner);
            children(c, node, level + 1);
            // The amount of the folder's result: its opacity, shaped by its masks.
            S *amount = plane_of<S>(inner->shape);
            int64_t n = band_samples(c);
            S share = Work<S>::of_255(opacity, c->max);
            for (int64_t i = 0; i < n; i++)
                amount[i] = share;
            Level shaped = *inner;
            shaped.alpha = amount;
            apply_folder_mask<S>(c, record, &shaped);
            if (clip_shape)
                multiply_by_shape<S>(c, amount, clip_shape);
            mix_levels<S>(c, onto, inner, amount);
            return;
        }
        clear_level(c, inner);
        lay_background(c, record, inner);
        children(c, node, level + 1);
        apply_folder_mask<S>(c, record, inner);
        if (clip_shape)
            multiply_by_shape<S>(c, inner->alpha, clip_shape);
        uint32_t fill = layer ? layer->fill_opacity : 255;
        blend_onto<S>(c, onto, inner->colour, inner->alpha, mode, opacity, fill, c->band_first,
                      c->band_first + c->band_count, 0, c->cols);
    }

    static void node(Compositor *c, int32_t node, int32_t level, const void *clip_shape,
                     const AsBase *base)
    {
        const ComposeNode *n = &c->tree.nodes[node];
        if (n->folder) {
            folder(c, node, level, clip_shape);
            return;
        }
        const LayerRecord *layer = &c->document->layers[n->record];
        const LayerSource *s = &c->sources[n->record];
        BlendMode mode = base ? blend_normal : s->mode;
        uint32_t opacity = base ? 255 : layer->opacity;
        Level *onto = level_at(c, level);
        if (onto)
            Walk::layer(c, n->record, level, onto, clip_shape, base, mode, opacity);
    }

    // A folder composed on a level of its own, its masks applied: what a
    // folder as a clipping base shapes its run with.
    static void isolated_folder(Compositor *c, int32_t node, int32_t level)
    {
        Level *inner = level_at(c, level);
        if (!inner)
            return;
        clear_level(c, inner);
        lay_background(c, c->tree.nodes[node].record, inner);
        children(c, node, level);
        apply_folder_mask<S>(c, c->tree.nodes[node].record, inner);
    }

    // The group's alpha as a share of its shape, and back: the layers
    // clipped to a base cover the base's shape, never more, however
    // transparent its pixels are (a base at fill 0 still shapes them).
    static void alpha_within_shape(Compositor *c, Level *group, bool into)
    {
        S *alpha = plane_of<S>(group->alpha);
        const S *shape = plane_of<S>(group->shape);
        int64_t n = band_samples(c);
        for (int64_t i = 0; i < n; i++) {
            if (!into) {
                alpha[i] = Work<S>::times(alpha[i], shape[i], c->max);
                continue;
            }
            if (shape[i] <= S(0)) {
                alpha[i] = S(0);
            } else if (sizeof(S) == 2) {
                uint32_t share = ((uint32_t)alpha[i] * c->max + (uint32_t)shape[i] / 2) / (uint32_t)shape[i];
                alpha[i] = S(share > c->max ? c->max : share);
            } else {
                float share = (float)alpha[i] / (float)shape[i];
                alpha[i] = S(share > 1.0f ? 1.0f : share);
            }
        }
    }

    // A base and the layers clipped to it. Blended as a group (the default,
    // and always for a folder as the base), they compose on a level of their
    // own within the base's shape, which is blended onto this one with the
    // base's mode and opacity; otherwise each blends onto this level, within
    // the base's shape.
    static void clipping_run(Compositor *c, int32_t base, int32_t end, int32_t level)
    {
        const ComposeNode *b = &c->tree.nodes[base];
        const LayerRecord *base_layer = b->record >= 0 ? &c->document->layers[b->record] : nullptr;
        Level *onto = level_at(c, level);
        Level *group = level_at(c, level + 1);
        if (!onto || !group)
            return;
        // An adjustment as the base changes what lies below it, and what is
        // clipped to it shows within its masks: there is no group to compose.
        const LayerSource *bs = b->record >= 0 ? &c->sources[b->record] : nullptr;
        bool adjusts = bs && bs->adjustment;
        bool as_group = !adjusts && (b->folder || (base_layer && base_layer->clip_as_group));
        if (!as_group) {
            // The base's shape alone, then the base itself.
            bool shaped = bs && bs->located
                && (adjusts ? read_adjustment_source<S>(c, b->record, onto)
                            : read_layer_source<S>(c, b->record));
            copy_plane(c, group->shape, shaped ? c->source_alpha : nullptr);
            node(c, base, level, nullptr, nullptr);
            for (int32_t k = b->next; k != end; k = c->tree.nodes[k].next)
                if (!node_hidden(c, k))
                    node(c, k, level, group->shape, nullptr);
            return;
        }
        const AsBase as_base = {group->shape, onto, base_layer ? base_layer->opacity : 255u};
        if (b->folder && has_effects(c, b->record)) {
            clear_level(c, group);
            styled_folder(c, base, level + 1, group, nullptr, &as_base, blend_normal, 255);
        } else if (b->folder) {
            isolated_folder(c, base, level + 1);
            copy_plane(c, group->shape, group->alpha);
        } else {
            clear_level(c, group);
            node(c, base, level + 1, nullptr, &as_base);
        }
        alpha_within_shape(c, group, true);
        for (int32_t k = b->next; k != end; k = c->tree.nodes[k].next)
            if (!node_hidden(c, k))
                node(c, k, level + 1, nullptr, nullptr);
        alpha_within_shape(c, group, false);
        BlendMode mode = b->folder ? folder_mode(c, b->record) : c->sources[b->record].mode;
        if (mode == blend_pass_through)
            mode = blend_normal;
        blend_onto<S>(c, onto, group->colour, group->alpha, mode, base_layer ? base_layer->opacity : 255,
                      255, c->band_first, c->band_first + c->band_count, 0, c->cols);
    }

    static bool node_hidden(const Compositor *c, int32_t node)
    {
        int32_t record = c->tree.nodes[node].record;
        return record >= 0 && is_hidden(&c->document->layers[record]);
    }

    static bool node_clipped(const Compositor *c, int32_t node)
    {
        int32_t record = c->tree.nodes[node].record;
        return record >= 0 && c->document->layers[record].clipping != 0;
    }

    static void write(Compositor *c, uint8_t *const *planes, int32_t plane_count, int64_t row_bytes,
                      int32_t out_row)
    {
        const Level *top = &c->levels[0];
        for (int32_t p = 0; p < plane_count; p++) {
            if (!planes[p])
                continue;       // a plane not asked for
            const S *from = plane_of<S>(p < c->channels ? top->colour[p] : top->alpha);
            for (int32_t r = 0; r < c->band_count; r++) {
                uint8_t *row = planes[p] + (int64_t)(out_row + r) * row_bytes;
                const S *in = from + (int64_t)r * c->cols;
                for (int32_t x = 0; x < c->cols; x++)
                    Work<S>::store(row, c->depth, x, in[x]);
            }
        }
    }
};

template <class S> void Walk<S>::children(Compositor *c, int32_t node, int32_t level)
{
    int32_t k = c->tree.nodes[node].first_child;
    while (k >= 0) {
        // The run of layers clipped to k.
        int32_t end = c->tree.nodes[k].next;
        while (end >= 0 && node_clipped(c, end))
            end = c->tree.nodes[end].next;
        bool run = end != c->tree.nodes[k].next;
        // A hidden base hides what is clipped to it.
        if (!node_hidden(c, k)) {
            if (run)
                clipping_run(c, k, end, level);
            else
                Walk::node(c, k, level, nullptr, nullptr);
        }
        k = end;
    }
}

}  // namespace

void compose_band(Compositor *c)
{
    Level *top = level_at(c, 0);
    if (!top)
        return;
    clear_level(c, top);
    // A folder's contents composed alone, for its effects, lie on its background.
    int32_t record = c->root ? c->tree.nodes[c->root].record : -1;
    if (c->sample_bytes == 4) {
        Walk<float>::lay_background(c, record, top);
        Walk<float>::children(c, c->root, 0);
    } else {
        Walk<uint16_t>::lay_background(c, record, top);
        Walk<uint16_t>::children(c, c->root, 0);
    }
}

void write_band(Compositor *c, uint8_t *const *planes, int32_t plane_count, int64_t row_bytes,
                int32_t out_row)
{
    if (!c->levels[0].alpha)
        return;
    if (c->sample_bytes == 4)
        Walk<float>::write(c, planes, plane_count, row_bytes, out_row);
    else
        Walk<uint16_t>::write(c, planes, plane_count, row_bytes, out_row);
}
