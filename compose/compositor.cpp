// The compositor's set-up and its walk over the layer tree, one band at a
// time.
#include "compose/compositor.h"

#include <cstdio>
#include <cstring>

#include "compose/blend_if.h"
#include "compose/composite.h"
#include "compose/compositor_state.h"
#include "platform/module_memory.h"
#include "psd/format.h"
#include "platform/threads.h"
#include "psd/tagged_blocks.h"
#include "compose/path_raster.h"
#include "compose/text_blend.h"
#include "report/diag.h"

namespace {

// Rows are composed in bands of at most this many, and fewer when the
// budget asks for it; a narrower canvas takes as many rows as 64 of 1024
// pixels, up to 1024, so that the walk over the tree is not made for every
// few pixels. Effects' windows hold a band and the effects' reach.
const int32_t most_band_rows = 64;
const int64_t most_band_pixels = (int64_t)most_band_rows * 1024;
const int32_t most_narrow_band_rows = 1024;

int32_t most_rows_for(int32_t cols)
{
    int64_t rows = cols > 0 ? most_band_pixels / cols : most_band_rows;
    if (rows > most_narrow_band_rows)
        rows = most_narrow_band_rows;
    return rows > most_band_rows ? (int32_t)rows : most_band_rows;
}
// A layer channel's row longer than this is not read: no canvas is that wide
// at this depth, so such a layer is damaged.
const int64_t longest_channel_row = (int64_t)1 << 26;

bool is_hidden(const LayerRecord *layer)
{
    return (layer->flags & layer_flag_hidden) != 0;
}

int32_t find_channel(const LayerRecord *layer, int32_t id)
{
    int32_t found = -1;
    for (int32_t k = 0; k < layer->channel_count; k++)
        if (layer->channel_ids[k] == id)
            found = k;      // the last entry of an id wins, as for the chosen layer
    return found;
}

LayerMask no_mask()
{
    LayerMask m;
    memset(&m, 0, sizeof m);
    m.cursor = no_cursor;
    m.density = 255;
    return m;
}

LayerMask mask_of(const MaskInfo &info, int32_t cursor, uint8_t density)
{
    LayerMask m = no_mask();
    if (cursor == no_cursor || (info.flags & mask_disabled))
        return m;
    m.cursor = cursor;
    m.top = info.top;
    m.left = info.left;
    m.bottom = info.bottom;
    m.right = info.right;
    m.default_colour = info.default_colour;
    m.inverted = (info.flags & mask_inverted) != 0;
    m.density = density;
    return m;
}

// Which channels a layer's pixels need, by id: the colour channels, the
// transparency, and the masks.
bool needed_channel(const Compositor *c, int32_t id)
{
    return (id >= 0 && id < c->channels) || id == -1 || id == -2 || id == -3;
}

// The rectangle a channel of this id is stored with.
void channel_rect(const LayerRecord *layer, int32_t id, int32_t *rows, int32_t *cols)
{
    const MaskInfo *m = id == -2 ? &layer->mask : id == -3 ? &layer->real_mask : nullptr;
    *rows = m ? m->rows : bounds_span(layer->top, layer->bottom);
    *cols = m ? m->cols : bounds_span(layer->left, layer->right);
}

int32_t cursor_of(const LayerRecord *layer, const int32_t *cursor_at, int32_t id)
{
    int32_t k = find_channel(layer, id);
    return k < 0 ? no_cursor : cursor_at[k];
}

bool has_block(const LayerRecord *layer, const char *const keys[], int count);

// What the compositor makes of a layer: its blend mode, its masks, and
// whether its pixels show what it looks like.
void describe_source(Compositor *c, int32_t record, const int32_t *cursor_at)
{
    const LayerRecord *layer = &c->document->layers[record];
    LayerSource *s = &c->sources[record];
    for (int32_t k = 0; k < 4; k++)
        s->colour[k] = k < c->channels ? cursor_of(layer, cursor_at, k) : no_cursor;
    s->alpha = cursor_of(layer, cursor_at, -1);
    const MaskParameters &p = layer->mask_parameters;
    // With a vector mask as well, the first mask is the vector mask as the
    // writer rendered it, and the user's own mask is the real one (id -3).
    if (layer->mask.flags & mask_from_vector) {
        s->vector_mask = mask_of(layer->mask, cursor_of(layer, cursor_at, -2), p.vector_density);
        s->user_mask = layer->real_mask.present
                           ? mask_of(layer->real_mask, cursor_of(layer, cursor_at, -3), p.user_density)
                           : no_mask();
    } else {
        s->user_mask = layer->mask.present
                           ? mask_of(layer->mask, cursor_of(layer, cursor_at, -2), p.user_density)
                           : no_mask();
        s->vector_mask = no_mask();
    }
    s->mode = blend_mode_in_effect(blend_mode_of_key(layer->blend_key), c->document->mode,
                                   c->sample_bytes == 4);
    if (blend_mode_of_key(layer->blend_key) == blend_unknown) {
        if (c->counts.unknown_modes++ == 0)
            diag_printf("## blend mode '%.4s' is not known; composed as normal\n", layer->blend_key);
    }
    s->drawn = true;
    static const char *const type_keys[] = {"TySh", "tySh"};
    s->text_gamma = c->text_space && s->mode == blend_normal && has_block(layer, type_keys, 2);
}

// A block's bytes, read whole; null when it is larger than any a
// layer's settings need or its memory can't be had.
uint8_t *read_block(Stream *stream, const TaggedBlock *block)
{
    const int64_t largest_block = (int64_t)16 << 20;
    if (!block || block->length < 0 || block->length > largest_block)
        return nullptr;
    // A block may hold nothing at all (an invert): still a block to read from.
    uint8_t *bytes = (uint8_t *)alloc_or_report((uint64_t)block->length + 1);
    if (!bytes)
        return nullptr;
    memset(bytes, 0, (size_t)block->length + 1);
    if (block->length > 0) {
        stream_seek(stream, block->data_at, stream_from_start);
        stream_read(bytes, 1, (int32_t)block->length, stream);
    }
    return bytes;
}

bool has_block(const LayerRecord *layer, const char *const keys[], int count)
{
    for (int k = 0; k < count; k++)
        if (find_layer_block_of(layer, keys[k]))
            return true;
    return false;
}

// The document's patterns, from its first pattern block, for pattern fills.
struct DocumentPatterns {
    uint8_t *bytes;
    PatternSet set;
    bool read;
};

void read_document_patterns(Compositor *c, Stream *stream, DocumentPatterns *patterns)
{
    patterns->read = true;
    const DocumentHeader *d = c->document;
    for (int32_t k = 0; k < d->global_block_count && !patterns->bytes; k++) {
        const TaggedBlock *block = &d->global_blocks[k];
        if (!tagged_block_is(block, "Patt") && !tagged_block_is(block, "Pat2")
            && !tagged_block_is(block, "Pat3"))
            continue;
        const int64_t largest = (int64_t)256 << 20;
        if (block->length <= 0 || block->length > largest)
            continue;
        patterns->bytes = (uint8_t *)alloc_or_report((uint64_t)block->length);
        if (!patterns->bytes)
            return;
        memset(patterns->bytes, 0, (size_t)block->length);
        stream_seek(stream, block->data_at, stream_from_start);
        stream_read(patterns->bytes, 1, (int32_t)block->length, stream);
        if (patterns_read(patterns->bytes, (uint32_t)block->length, &patterns->set) == pattern_no_memory)
            diag_text("can't get memory");
    }
}

// A fill layer without stored pixels is drawn from its settings over the
// canvas, within its masks; one whose pixels are stored needs none of this.
void find_drawn_fill(Compositor *c, Stream *stream, int32_t record, DocumentPatterns *patterns)
{
    static const char *const keys[] = {"SoCo", "GdFl", "PtFl", "vscg"};
    const LayerRecord *layer = &c->document->layers[record];
    LayerSource *s = &c->sources[record];
    const TaggedBlock *block = nullptr;
    for (const char *key : keys)
        if (!block)
            block = find_layer_block_of(layer, key);
    bool has_pixels = s->colour[0] != no_cursor && bounds_span(layer->top, layer->bottom) > 0
        && bounds_span(layer->left, layer->right) > 0;
    if (!block || has_pixels)
        return;
    uint8_t *bytes = read_block(stream, block);
    FillLayer *fill = bytes ? (FillLayer *)alloc_or_report(sizeof(FillLayer)) : nullptr;
    int32_t read = fill ? fill_layer_read(block->key, bytes, (uint32_t)block->length,
                                          c->document->mode, c->depth, fill)
                        : fill_no_memory;
    module_free(bytes);
    if (read == fill_ok && fill->kind == fill_pattern) {
        if (!patterns->read)
            read_document_patterns(c, stream, patterns);
        read = fill_layer_attach_pattern(fill, &patterns->set);
        if (read != fill_ok)
            fill_layer_release(fill);
    }
    if (read == fill_no_memory && fill)
        diag_text("can't get memory");
    if (read != fill_ok) {
        module_free(fill);
        if (s->shown)
            c->counts.fills++;
        return;
    }
    // A shape's fill spans the shape's path; any other the canvas.
    FillBox box = {0, 0, (double)c->rows, (double)c->cols};
    if (s->path_mask && s->path_mask->bottom > s->path_mask->top)
        box = FillBox{(double)s->path_mask->top, (double)s->path_mask->left,
                      (double)s->path_mask->bottom, (double)s->path_mask->right};
    fill_layer_place(fill, c->cols, c->rows, &box);
    s->fill = fill;
    s->top = 0;
    s->left = 0;
    s->bottom = c->rows;
    s->right = c->cols;
}

// An adjustment layer's settings, read once; one that can't be drawn is
// left out, and counted when Photoshop's picture shows it
// (mark_shown_layers), as fills and vector masks are.
void find_adjustment(Compositor *c, Stream *stream, int32_t record)
{
    const LayerRecord *layer = &c->document->layers[record];
    LayerSource *s = &c->sources[record];
    const TaggedBlock *block = layer_adjustment_block(layer);
    AdjustmentKind kind;
    if (!block || !adjustment_kind_of_key(block->key, &kind))
        return;
    s->drawn = false;
    uint8_t *bytes = read_block(stream, block);
    Adjustment *adjustment = bytes ? (Adjustment *)alloc_or_report(sizeof(Adjustment)) : nullptr;
    int32_t read = adjustment_no_memory;
    if (adjustment) {
        memset(adjustment, 0, sizeof *adjustment);
        read = c->sample_bytes == 2 ? adjustment_read(kind, bytes, (uint32_t)block->length,
                                                      c->document->mode, c->depth, adjustment)
                                    : adjustment_cannot_draw;
    }
    module_free(bytes);
    if (read == adjustment_no_memory && adjustment)
        diag_text("can't get memory");
    if (read != adjustment_ok) {
        if (adjustment)
            adjustment_release(adjustment);
        module_free(adjustment);
        if (!s->shown)
            return;
        if (kind == adjust_colour_lookup && read == adjustment_cannot_draw)
            c->counts.colour_lookups++;
        else
            c->counts.adjustments++;
        return;
    }
    s->adjustment = adjustment;
    s->drawn = true;
    // It changes the whole canvas, within its masks.
    s->top = 0;
    s->left = 0;
    s->bottom = c->rows;
    s->right = c->cols;
}

// A fill or shape layer stores what it draws, its vector mask included, in
// its channels; a pixel layer's vector mask shapes its pixels when they are
// composed. Where the writer stored the mask's rendering, that serves;
// otherwise the path is drawn. Reading the stream moves it: the caller puts
// it back.
void find_path_mask(Compositor *c, Stream *stream, int32_t record)
{
    static const char *const fills[] = {"SoCo", "GdFl", "PtFl", "vscg"};
    const LayerRecord *layer = &c->document->layers[record];
    LayerSource *s = &c->sources[record];
    const TaggedBlock *block = find_layer_block_of(layer, "vmsk");
    if (!block)
        block = find_layer_block_of(layer, "vsms");
    if (!block || s->vector_mask.cursor != no_cursor || (layer->mask.flags & mask_from_vector))
        return;
    bool carries_it = has_block(layer, fills, 4) && s->colour[0] != no_cursor
        && bounds_span(layer->top, layer->bottom) > 0 && bounds_span(layer->left, layer->right) > 0;
    if (carries_it)
        return;
    uint8_t *bytes = read_block(stream, block);
    if (!bytes)
        return;
    VectorMask *mask = (VectorMask *)alloc_or_report(sizeof(VectorMask));
    int32_t read = mask ? vector_mask_read(bytes, (uint32_t)block->length, c->rows, c->cols, mask)
                        : vector_mask_no_memory;
    module_free(bytes);
    if (read == vector_mask_no_memory && mask)
        diag_text("can't get memory");
    if (read < 0) {
        module_free(mask);
        if (s->shown)
            c->counts.vector_masks++;
        return;
    }
    if (mask->disabled) {
        vector_mask_release(mask);
        module_free(mask);
        return;
    }
    s->path_mask = mask;
}

int32_t resource_int(Stream *stream, const DocumentHeader *d, int32_t id, int32_t otherwise)
{
    const ImageResource *r = find_image_resource(d, id);
    if (!r || r->damaged || r->length < 4)
        return otherwise;
    uint8_t b[4] = {0, 0, 0, 0};
    stream_seek(stream, r->data_at, stream_from_start);
    if (stream_read(b, 1, 4, stream) != 4)
        return otherwise;
    return (int32_t)((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]);
}

void count_left_out_effects(Compositor *c, const LayerEffects *fx)
{
    for (int32_t kind = 0; kind < effect_kind_count; kind++) {
        int32_t n = layer_effects_left_out(fx, kind);
        if (kind == effect_bevel)
            c->counts.bevels += n;
        else if (kind == effect_satin)
            c->counts.satins += n;
        else
            c->counts.effect_others += n;
    }
}

// A cursor of the shape's own over one of the layer's channels.
int32_t shape_cursor(Compositor *c, int32_t cursor)
{
    if (cursor == no_cursor)
        return no_cursor;
    int32_t k = c->cursor_count;
    if (!cursor_open_like(&c->cursors[k], &c->cursors[cursor]))
        return no_cursor;
    c->cursor_count++;
    return k;
}

// The node of a folder's record; 0 when the tree holds it as its contents
// alone, past the deepest nesting it keeps.
int32_t folder_node_of(const Compositor *c, int32_t record)
{
    for (int32_t n = 1; n < c->tree.count; n++)
        if (c->tree.nodes[n].folder && c->tree.nodes[n].record == record)
            return n;
    return 0;
}

// Where a folder's contents lie: the union of where their pixels lie
// (an adjustment's or a drawn fill's is the canvas) and of what their
// effects reach, within the canvas. A folder with effects among them has
// its own extent for its pixels.
void contents_extent(const Compositor *c, int32_t node, LayerSource *folder)
{
    int64_t top = c->rows, left = c->cols, bottom = 0, right = 0;
    for (int32_t n = 1; n < c->tree.count; n++) {
        int32_t up = c->tree.nodes[n].parent;
        while (up > 0 && up != node)
            up = c->tree.nodes[up].parent;
        int32_t record = c->tree.nodes[n].record;
        if (up != node || record < 0)
            continue;
        const LayerSource *s = &c->sources[record];
        const LayerEffects *fx = s->effects;
        if (c->tree.nodes[n].folder && !fx)
            continue;
        if (!s->located || !s->drawn || s->bottom <= s->top || s->right <= s->left)
            continue;
        if (fx && layer_effects_draw_anywhere(fx)) {
            top = left = 0;
            bottom = c->rows;
            right = c->cols;
            break;
        }
        // What effects draw lies within their reach of their shape.
        int64_t rise = fx ? fx->reach_below : 0, down = fx ? fx->reach_above : 0;
        int64_t across = fx ? fx->reach_across : 0;
        top = s->top - rise < top ? s->top - rise : top;
        left = s->left - across < left ? s->left - across : left;
        bottom = s->bottom + down > bottom ? s->bottom + down : bottom;
        right = s->right + across > right ? s->right + across : right;
    }
    // An artboard's background covers its rectangle.
    const Artboard *board = &folder->board;
    if (board->present && board->filled && board->bottom > board->top && board->right > board->left) {
        top = board->top < top ? board->top : top;
        left = board->left < left ? board->left : left;
        bottom = board->bottom > bottom ? board->bottom : bottom;
        right = board->right > right ? board->right : right;
    }
    folder->top = (int32_t)(top > 0 ? top : 0);
    folder->left = (int32_t)(left > 0 ? left : 0);
    folder->bottom = (int32_t)(bottom < c->rows ? bottom : c->rows);
    folder->right = (int32_t)(right < c->cols ? right : c->cols);
}

// A folder that is an artboard shows its contents within its rectangle only.
// A block that doesn't read leaves the folder a plain one.
void find_artboard(Compositor *c, Stream *stream, int32_t record)
{
    static const char *const keys[] = {"artb", "artd", "abdd"};
    const LayerRecord *layer = &c->document->layers[record];
    if (layer->section != section_open_folder && layer->section != section_closed_folder)
        return;
    const TaggedBlock *block = nullptr;
    for (const char *key : keys)
        if (!block)
            block = find_layer_block_of(layer, key);
    uint8_t *bytes = block ? read_block(stream, block) : nullptr;
    if (!bytes)
        return;
    Artboard *board = &c->sources[record].board;
    if (artboard_read(bytes, (uint32_t)block->length, c->document->mode, c->max, board)
        == artboard_no_memory)
        diag_text("can't get memory");
    module_free(bytes);
}

// What a layer's effects need of the document. A document the effects
// aren't drawn in (32 bits) is read as at 16, only to learn what is on.
EffectGlobals effect_globals_of(const Compositor *c, Stream *stream, const PatternSet *patterns)
{
    EffectGlobals globals;
    globals.mode = c->document->mode;
    globals.depth = c->sample_bytes == 2 ? c->depth : 16;
    globals.channels = c->channels;
    globals.max = c->sample_bytes == 2 ? c->max : 65535;
    globals.angle = resource_int(stream, c->document, 1037, 120);
    globals.altitude = resource_int(stream, c->document, 1049, 30);
    globals.patterns = patterns;
    globals.canvas_rows = c->rows;
    globals.canvas_cols = c->cols;
    return globals;
}

// A layer's effects, read once, with cursors of their own for its shape.
// The effects of 32-bit documents and of adjustment layers, and those that
// can't be read, are left out and counted; blocks whose effects are all
// switched off are nothing to leave out.
void find_effects(Compositor *c, Stream *stream, int32_t record, DocumentPatterns *patterns)
{
    const LayerRecord *layer = &c->document->layers[record];
    LayerSource *s = &c->sources[record];
    const TaggedBlock *lfx2 = find_layer_block_of(layer, "lfx2");
    const TaggedBlock *lmfx = find_layer_block_of(layer, "lmfx");
    const TaggedBlock *lrfx = find_layer_block_of(layer, "lrFX");
    if ((!lfx2 && !lmfx && !lrfx) || !s->drawn || !s->shown)
        return;
    // Photoshop gives adjustment layers no effects: blocks of them there
    // come from another writer or from damage, and are left out.
    bool drawn = c->sample_bytes == 2 && !s->adjustment;
    if (drawn && !patterns->read)
        read_document_patterns(c, stream, patterns);
    EffectGlobals globals = effect_globals_of(c, stream, drawn ? &patterns->set : nullptr);
    uint8_t *b2 = read_block(stream, lfx2), *bm = read_block(stream, lmfx), *br = read_block(stream, lrfx);
    LayerEffects *fx = (LayerEffects *)alloc_or_report(sizeof(LayerEffects));
    int32_t read = fx ? layer_effects_read(b2, lfx2 && b2 ? (uint32_t)lfx2->length : 0, bm,
                                           lmfx && bm ? (uint32_t)lmfx->length : 0, br,
                                           lrfx && br ? (uint32_t)lrfx->length : 0, &globals, fx)
                      : effects_no_memory;
    module_free(b2);
    module_free(bm);
    module_free(br);
    if (read == effects_no_memory && fx)
        diag_text("can't get memory");
    if (read == effects_ok && drawn)
        count_left_out_effects(c, fx);
    // Effects switched on that aren't drawn here, and blocks that don't
    // read, leave the layer's effects out; all switched off, nothing.
    if (read != effects_none && (read != effects_ok || !drawn))
        c->counts.effects++;
    if (read != effects_ok || fx->count == 0 || !drawn) {
        if (read == effects_ok)
            layer_effects_release(fx);
        module_free(fx);
        return;
    }
    // A folder's effects are drawn around its contents composed alone,
    // which may lie anywhere on the canvas.
    bool folder = layer->section == section_open_folder || layer->section == section_closed_folder;
    int32_t node = folder ? folder_node_of(c, record) : 0;
    ShapeCursors *shape = folder && node == 0 ? nullptr
                                               : (ShapeCursors *)alloc_or_report(sizeof(ShapeCursors));
    if (!shape) {
        layer_effects_release(fx);
        module_free(fx);
        c->counts.effects++;
        return;
    }
    shape->alpha = shape_cursor(c, s->alpha);
    shape->user_mask = shape_cursor(c, s->user_mask.cursor);
    shape->vector_mask = shape_cursor(c, s->vector_mask.cursor);
    s->effects = fx;
    s->shape = shape;
    if (folder) {
        s->styled_folder = node;
        contents_extent(c, node, s);
    }
}

// Locates every channel of every layer in file order, as the read of the
// last layer does, and opens a cursor on those the composite needs.
int32_t locate_each_layer(Compositor *c, Stream *stream, int32_t *cursor_at,
                          DocumentPatterns *patterns);

// Which records Photoshop's picture shows: those the tree holds that are
// not hidden, lie in no hidden folder and aren't clipped to a hidden base
// (as the walk composes them). What a layer it doesn't show can't draw is
// nothing left out. Nodes come after their parents, and siblings in the
// order the walk takes them: one pass sees every node's folder settled, and
// the base of its run, the last sibling before it that isn't clipped (or the
// folder's first).
enum { node_shown = 1, node_run_hidden = 2 };

bool mark_shown_layers(Compositor *c)
{
    const LayerTree &tree = c->tree;
    if (tree.count <= 0)
        return true;
    uint8_t *state = (uint8_t *)alloc_or_report((uint64_t)tree.count);
    if (!state)
        return false;
    memset(state, 0, (size_t)tree.count);
    state[0] = node_shown;
    for (int32_t n = 1; n < tree.count; n++) {
        const ComposeNode &node = tree.nodes[n];
        int32_t record = node.record;
        const LayerRecord *layer = record >= 0 && record < c->document->layer_count
                                       ? &c->document->layers[record] : nullptr;
        bool hidden = layer && is_hidden(layer);
        uint8_t &folder = state[node.parent];
        bool base = tree.nodes[node.parent].first_child == n || !layer || layer->clipping == 0;
        if (base)
            folder = (uint8_t)((folder & ~node_run_hidden) | (hidden ? node_run_hidden : 0));
        bool shown = (folder & node_shown) && !hidden && !(folder & node_run_hidden);
        state[n] = shown ? node_shown : 0;
        if (layer)
            c->sources[record].shown = shown;
    }
    module_free(state);
    return true;
}

int32_t locate_layers(Compositor *c, Stream *stream)
{
    if (!mark_shown_layers(c))
        return compose_no_memory;
    int32_t cursor_at[max_channels];
    DocumentPatterns patterns;
    memset(&patterns, 0, sizeof patterns);
    int32_t result = locate_each_layer(c, stream, cursor_at, &patterns);
    if (patterns.read)
        patterns_release(&patterns.set);
    module_free(patterns.bytes);
    return result;
}

int32_t locate_each_layer(Compositor *c, Stream *stream, int32_t *cursor_at,
                          DocumentPatterns *patterns)
{
    const DocumentHeader *d = c->document;
    for (int32_t i = 0; i < d->layer_count; i++) {
        const LayerRecord *layer = &d->layers[i];
        LayerSource *s = &c->sources[i];
        for (int32_t k = 0; k < 4; k++)
            s->colour[k] = no_cursor;
        s->alpha = no_cursor;
        s->user_mask = s->vector_mask = no_mask();
        if (layer->state != layer_read) {
            diag_printf("## can't locate the channel data of layer %d and those above it; "
                        "composed without them\n", (int)i);
            c->counts.unlocated += d->layer_count - i;
            return compose_ok;
        }
        int32_t rows = bounds_span(layer->top, layer->bottom);
        int32_t cols = bounds_span(layer->left, layer->right);
        for (int32_t k = 0; k < layer->channel_count; k++) {
            int64_t word_at = stream_tell(stream);
            int32_t compression = dochannel(stream, layer, k, 1, rows, cols, d->depth, nullptr, d);
            cursor_at[k] = no_cursor;
            int32_t id = layer->channel_ids[k];
            if (!needed_channel(c, id))
                continue;
            int32_t channel_rows, channel_cols;
            channel_rect(layer, id, &channel_rows, &channel_cols);
            int64_t row_bytes = row_bytes_for(channel_cols, d->depth);
            if (channel_rows < 0 || row_bytes < 0 || row_bytes > longest_channel_row)
                continue;
            if (row_bytes > c->raw_bytes)
                c->raw_bytes = row_bytes;
            ChannelCursor *cursor = &c->cursors[c->cursor_count];
            int64_t end = position_after(word_at, layer->channel_lengths[k]);
            if (!cursor_open(cursor, compression, word_at, end, channel_rows, row_bytes, d->depth,
                             d->version == 1 ? 2 : 4, c->band_rows))
                return compose_no_memory;
            cursor->rows.channel = k;
            cursor_at[k] = c->cursor_count++;
        }
        s->located = true;
        s->top = layer->top;
        s->left = layer->left;
        s->bottom = layer->bottom;
        s->right = layer->right;
        describe_source(c, i, cursor_at);
        int64_t back = stream_tell(stream);
        find_path_mask(c, stream, i);
        find_adjustment(c, stream, i);
        if (!c->sources[i].adjustment)
            find_drawn_fill(c, stream, i, patterns);
        find_artboard(c, stream, i);
        find_effects(c, stream, i, patterns);
        stream_seek(stream, back, stream_from_start);
    }
    return compose_ok;
}

int32_t count_needed_channels(const Compositor *c)
{
    int32_t n = 0;
    for (int32_t i = 0; i < c->document->layer_count; i++)
        n += c->document->layers[i].channel_count;
    return n;
}

// An opaque background: the bottom layer covers the canvas, has no
// transparency and no mask, and is composed normally at full opacity.
bool has_opaque_background(const Compositor *c)
{
    const ComposeNode *root = &c->tree.nodes[0];
    if (root->first_child < 0)
        return false;
    const ComposeNode *bottom = &c->tree.nodes[root->first_child];
    if (bottom->folder || bottom->record < 0)
        return false;
    const LayerRecord *layer = &c->document->layers[bottom->record];
    const LayerSource *s = &c->sources[bottom->record];
    return s->located && s->drawn && !is_hidden(layer) && s->alpha == no_cursor
        && s->user_mask.cursor == no_cursor && s->vector_mask.cursor == no_cursor && !s->path_mask
        && layer->top <= 0 && layer->left <= 0 && layer->bottom >= c->rows
        && layer->right >= c->cols && s->mode == blend_normal && layer->opacity == 255
        && layer->fill_opacity == 255 && s->colour[c->channels - 1] != no_cursor;
}

// Bytes the compositor takes per row of a band, at most levels deep.
int64_t bytes_per_band_row(const Compositor *c)
{
    int64_t levels = 2 * (int64_t)c->tree.deepest + 3;
    int64_t samples = (levels * (c->channels + 2) + c->channels + 2) * (int64_t)c->cols;
    return samples * c->sample_bytes + c->raw_bytes;
}

}  // namespace

void *band_plane(Compositor *c)
{
    void *plane = module_alloc_zeroed((uint64_t)c->band_rows * (uint64_t)c->cols,
                                      (uint64_t)c->sample_bytes);
    if (!plane)
        log_text(c->log, "can't get memory");
    return plane;
}

// A row of 16-bit samples over the whole width.
static uint16_t *width_row(Compositor *c)
{
    uint16_t *row = (uint16_t *)module_alloc((uint64_t)c->cols * sizeof(uint16_t) + 2);
    if (!row)
        log_text(c->log, "can't get memory");
    return row;
}

// What one band is composed in: the layer's source, its masks, the rows of
// a channel as stored, and the document's level. The other levels are
// taken when first used.
static bool allocate_band_buffers(Compositor *c)
{
    for (int32_t k = 0; k < c->channels; k++)
        if (!(c->source_colour[k] = band_plane(c)))
            return false;
    c->source_alpha = band_plane(c);
    c->mask_band = band_plane(c);
    c->coverage_row = width_row(c);
    for (int32_t k = 0; k < 5 && c->sample_bytes == 4; k++)
        if (!(c->fill_row[k] = width_row(c)))
            return false;
    c->raw = (uint8_t *)module_alloc((uint64_t)c->band_rows * (uint64_t)(c->raw_bytes + 1));
    c->scratch = (uint8_t *)module_alloc(2 * (uint64_t)(c->raw_bytes + 1));
    if (!c->raw || !c->scratch)
        log_text(c->log, "can't get memory");
    if (!c->source_alpha || !c->mask_band || !c->coverage_row || !c->raw || !c->scratch)
        return false;
    Level *top = &c->levels[0];
    for (int32_t k = 0; k < c->channels; k++)
        if (!(top->colour[k] = band_plane(c)))
            return false;
    return (top->shape = band_plane(c)) && (top->alpha = band_plane(c));
}

static void release_band_buffers(Compositor *c)
{
    for (Level &level : c->levels) {
        for (void *plane : level.colour)
            module_free(plane);
        module_free(level.alpha);
        module_free(level.shape);
    }
    for (void *plane : c->source_colour)
        module_free(plane);
    for (uint16_t *row : c->fill_row)
        module_free(row);
    module_free(c->source_alpha);
    module_free(c->mask_band);
    module_free(c->coverage_row);
    module_free(c->raw);
    module_free(c->scratch);
}

void release_effects_of(LayerSource *s)
{
    if (s->effects)
        layer_effects_release(s->effects);
    module_free(s->effects);
    module_free(s->shape);
    s->effects = nullptr;
    s->shape = nullptr;
}

// A folder's contents are composed for its shape in bands of at most this
// many rows: their compositors' buffers are a share of a band's.
static int32_t folder_band_rows(const Compositor *c)
{
    return c->band_rows < 16 ? c->band_rows : 16;
}

// Folders with effects inside folders with effects: each is composed once
// for every such folder about it, so their nesting is bounded; deeper ones
// are left out and counted.
const int32_t most_styled_nesting = 3;

static int32_t styled_folders_around(const Compositor *c, int32_t node)
{
    int32_t around = 0;
    for (int32_t n = c->tree.nodes[node].parent; n > 0; n = c->tree.nodes[n].parent) {
        int32_t record = c->tree.nodes[n].record;
        around += record >= 0 && c->sources[record].effects ? 1 : 0;
    }
    return around;
}

// Each layer's effects placed over the box of its shape's pixels, which a
// pass over its shape finds, and kept only where their planes fit the
// budget; the shape windows' size.
static void prepare_effects(Compositor *c, Stream *stream)
{
    const int32_t most_window_rows = 4096;
    int64_t window_most = c->budget / 8 / ((int64_t)c->cols * 2 + 1);
    c->window_most = (int32_t)(window_most < most_window_rows ? window_most : most_window_rows);
    uint16_t *rows = nullptr;
    c->stream = stream;
    for (int32_t i = 0; i < c->document->layer_count; i++) {
        LayerSource *s = &c->sources[i];
        if (!s->effects)
            continue;
        const LayerRecord *layer = &c->document->layers[i];
        // A folder's contents are composed for its shape on a compositor of
        // their own, and so again for every folder with effects about it.
        int32_t around = s->styled_folder ? styled_folders_around(c, s->styled_folder) : 0;
        int64_t shape_bytes = s->styled_folder ? (bytes_per_band_row(c) * folder_band_rows(c)) << around : 0;
        bool fits = c->window_most > c->band_rows
            && layer_effects_bytes(s->effects, c->band_rows, c->cols) <= c->budget / 4
            && around < most_styled_nesting && c->folder_shape_bytes + shape_bytes <= c->budget / 4;
        if (fits)
            c->folder_shape_bytes += shape_bytes;
        if (fits && !rows)
            rows = (uint16_t *)alloc_or_report((uint64_t)c->band_rows * (uint64_t)c->cols * 2);
        if (!fits || !rows) {
            release_effects_of(s);
            c->counts.effects++;
            continue;
        }
        EffectBox box, extent = {c->rows, c->cols, 0, 0};
        effect_box_start(&box);
        bool whole = true;
        int32_t top = s->top > 0 ? s->top : 0, bottom = s->bottom < c->rows ? s->bottom : c->rows;
        for (int32_t y = top; y < bottom; y += c->band_rows) {
            int32_t n = bottom - y < c->band_rows ? bottom - y : c->band_rows;
            if (!read_layer_shape(c, i, y, n, rows)) {
                // The rows of a shape that couldn't be read may be had later.
                whole = whole && !s->styled_folder;
                continue;
            }
            for (int32_t r = 0; r < n; r++) {
                effect_box_add_row(&box, y + r, rows + (int64_t)r * c->cols, 0, c->cols, c->max);
                effect_extent_add_row(&extent, y + r, rows + (int64_t)r * c->cols, 0, c->cols);
            }
        }
        if (!effect_box_found(&box))
            box = EffectBox{layer->top, layer->left, layer->bottom, layer->right};
        layer_effects_place(s->effects, box.top, box.left, box.bottom, box.right);
        if (whole)
            layer_effects_bound(s->effects, &extent);
    }
    module_free(rows);
}

static void release_windows(Compositor *c)
{
    if (c->windows)
        for (int32_t i = 0; i < c->document->layer_count; i++)
            module_free(c->windows[i].rows);
    module_free(c->windows);
    c->windows = nullptr;
    effect_scratch_release(&c->effect_scratch);
}

static void release_band_worker(Compositor *w);

static void release_folder_shapes(Compositor *c)
{
    if (c->folder_shapes)
        for (int32_t i = 0; i < c->document->layer_count; i++)
            release_band_worker(c->folder_shapes[i]);
    module_free(c->folder_shapes);
    c->folder_shapes = nullptr;
}

// A thread's compositor: the same document, tree, fills and adjustments,
// with cursors, vector mask scans, buffers, a stream and a log of its own.
static void release_band_worker(Compositor *w)
{
    if (!w)
        return;
    release_folder_shapes(w);
    for (int32_t k = 0; w->cursors && k < w->cursor_count; k++)
        cursor_close(&w->cursors[k]);
    module_free(w->cursors);
    for (int32_t i = 0; w->sources && i < w->document->layer_count; i++)
        if (VectorMask *mask = w->sources[i].path_mask) {
            path_scan_release(mask->scan);
            module_free(mask);
        }
    module_free(w->sources);
    release_windows(w);
    release_band_buffers(w);
    stream_close(&w->own_stream);
    module_free(w->log);
    module_free(w);
}

static Compositor *make_band_worker(const Compositor *c, int32_t band_rows)
{
    Compositor *w = (Compositor *)module_alloc(sizeof(Compositor));
    if (!w)
        return nullptr;
    memcpy(w, c, sizeof *w);
    w->band_rows = band_rows;
    memset(w->levels, 0, sizeof w->levels);
    memset(w->source_colour, 0, sizeof w->source_colour);
    memset(w->fill_row, 0, sizeof w->fill_row);
    w->source_alpha = w->mask_band = nullptr;
    w->coverage_row = nullptr;
    w->raw = w->scratch = nullptr;
    w->cursors = nullptr;
    w->sources = nullptr;
    w->windows = nullptr;
    w->band_pool = nullptr;
    w->folder_shapes = nullptr;
    memset(&w->effect_scratch, 0, sizeof w->effect_scratch);
    w->own_stream.buffer = nullptr;
    w->log = (DiagLog *)module_alloc(sizeof(DiagLog));
    int32_t layers = c->document->layer_count;
    w->sources = (LayerSource *)module_alloc((uint64_t)layers * sizeof(LayerSource));
    w->cursors = (ChannelCursor *)module_alloc_zeroed((uint64_t)(c->cursor_count > 0 ? c->cursor_count : 1),
                                                      sizeof(ChannelCursor));
    w->cursor_count = 0;
    if (!w->log || !w->sources || !w->cursors) {
        release_band_worker(w);
        return nullptr;
    }
    w->log->count = 0;
    w->log->overflowed = false;
    w->log->tag = -1;
    memcpy(w->sources, c->sources, (size_t)layers * sizeof(LayerSource));
    for (int32_t i = 0; i < layers; i++)
        w->sources[i].path_mask = nullptr;
    bool ready = true;
    for (int32_t k = 0; k < c->cursor_count && ready; k++, w->cursor_count++)
        ready = cursor_open_like(&w->cursors[k], &c->cursors[k]);
    for (int32_t i = 0; i < layers && ready; i++) {
        const VectorMask *mask = c->sources[i].path_mask;
        if (!mask)
            continue;
        VectorMask *copy = (VectorMask *)module_alloc(sizeof(VectorMask));
        if (copy) {
            *copy = *mask;
            copy->scan = path_scan_create(copy);
        }
        w->sources[i].path_mask = copy;
        ready = copy && copy->scan;
    }
    stream_open_positional(&w->own_stream, c->stream->file, 256 * 1024, c->stream->size);
    w->stream = &w->own_stream;
    ready = ready && w->own_stream.buffer != w->own_stream.spare && allocate_band_buffers(w);
    if (!ready) {
        release_band_worker(w);
        return nullptr;
    }
    return w;
}

// A folder's contents composed alone over rows [first, first + count), on
// a compositor of its own whose cursors go on from its last rows; what it
// has to say the main walk says when it reads the same layers.
bool read_folder_shape(Compositor *c, int32_t record, int32_t first, int32_t count, uint16_t *out)
{
    const LayerSource *s = &c->sources[record];
    if (first >= s->bottom || first + count <= s->top) {
        memset(out, 0, (size_t)count * (size_t)c->cols * sizeof(uint16_t));
        return false;
    }
    if (!c->folder_shapes) {
        c->folder_shapes = (Compositor **)module_alloc_zeroed((uint64_t)c->document->layer_count,
                                                              sizeof(Compositor *));
        if (!c->folder_shapes) {
            log_text(c->log, "can't get memory");
            return false;
        }
    }
    Compositor *f = c->folder_shapes[record];
    if (!f) {
        if (!(f = make_band_worker(c, folder_band_rows(c)))) {
            log_text(c->log, "can't get memory");
            return false;
        }
        f->root = s->styled_folder;
        c->folder_shapes[record] = f;
    }
    for (int32_t done = 0; done < count; done += f->band_count) {
        f->band_first = first + done;
        f->band_count = count - done < f->band_rows ? count - done : f->band_rows;
        compose_band(f);
        Level *contents = &f->levels[0];
        size_t bytes = (size_t)f->band_count * (size_t)c->cols * sizeof(uint16_t);
        uint16_t *to = out + (int64_t)done * c->cols;
        if (!contents->alpha) {
            memset(to, 0, bytes);
            continue;
        }
        apply_folder_mask<uint16_t>(f, record, contents);
        memcpy(to, contents->alpha, bytes);
    }
    return true;
}

// What each thread composes: its share of the bands of rows [first, first
// + rows), one band after another, into the planes.
struct BandShares {
    Compositor *workers[64];
    int32_t count;
    int32_t first, rows;
    int32_t bands;
    uint8_t *const *planes;
    int32_t plane_count;
    int64_t row_bytes;
};

static void compose_rows(Compositor *c, int32_t first, int32_t count, uint8_t *const *planes,
                         int32_t plane_count, int64_t row_bytes, int32_t out_row)
{
    for (int32_t done = 0; done < count; done += c->band_count) {
        c->band_first = first + done;
        c->band_count = count - done < c->band_rows ? count - done : c->band_rows;
        compose_band(c);
        write_band(c, planes, plane_count, row_bytes, out_row + done);
    }
}

static void compose_share(void *context, int32_t t)
{
    BandShares *shares = (BandShares *)context;
    Compositor *w = shares->workers[t];
    int32_t from = (int32_t)((int64_t)shares->bands * t / shares->count) * w->band_rows;
    int32_t to = (int32_t)((int64_t)shares->bands * (t + 1) / shares->count) * w->band_rows;
    if (to > shares->rows)
        to = shares->rows;
    if (to > from)
        compose_rows(w, shares->first + from, to - from, shares->planes, shares->plane_count,
                     shares->row_bytes, from);
}

// A ZIP stream that ended early is said once, by the thread whose rows
// reached its end; the threads after it, which inflate from its start to
// reach their own rows, find the same end and say nothing more. In bands
// asked for one at a time, once until the rows go back to an earlier band,
// as one thread says it once per pass over the rows.
struct ReplayState {
    const BandShares *shares;
    int32_t thread;
    const bool *said;           // by cursor, in earlier bands of this pass; null: none
};

static const char zip_end[] = "ZIP data end at channel";

static bool is_zip_end(const DiagLogEntry *entry)
{
    return entry->kind == diag_kind_warning && strncmp(entry->text, zip_end, sizeof zip_end - 1) == 0;
}

static bool said_before(void *context, const DiagLogEntry *entry)
{
    const ReplayState *r = (const ReplayState *)context;
    if (!is_zip_end(entry))
        return false;
    if (r->said && entry->tag >= 0 && r->said[entry->tag])
        return true;
    for (int32_t t = 0; t < r->thread; t++) {
        const DiagLog *earlier = r->shares->workers[t]->log;
        for (int32_t k = 0; k < earlier->count; k++)
            if (earlier->entries[k].tag == entry->tag
                && strncmp(earlier->entries[k].text, zip_end, sizeof zip_end - 1) == 0)
                return true;
    }
    return false;
}

// How many threads' compositors the budget and the bands allow: 0 for
// fewer than 2.
static int32_t affordable_workers(const Compositor *c, int32_t bands)
{
    int64_t per_worker = bytes_per_band_row(c) * c->band_rows + (int64_t)c->cursor_count * 512
                       + c->folder_shape_bytes;
    int64_t affordable = per_worker > 0 ? c->budget / 2 / per_worker : 1;
    int32_t count = c->threads < bands ? c->threads : bands;
    if (count > affordable)
        count = (int32_t)affordable;
    if (count > 64)
        count = 64;
    return count < 2 ? 0 : count;
}

// The threads' compositors; false when one can't be had, and the caller
// releases those made.
static bool make_workers(const Compositor *c, BandShares *shares, int32_t count)
{
    bool ready = true;
    for (; shares->count < count && ready; shares->count++)
        ready = (shares->workers[shares->count] = make_band_worker(c, c->band_rows)) != nullptr;
    return ready;
}

static void release_workers(BandShares *shares)
{
    for (int32_t t = 0; t < shares->count; t++)
        release_band_worker(shares->workers[t]);
    shares->count = 0;
}

// Composes the shares' rows on the threads, then writes what they said in
// row order; false, having written nothing, when a thread had more to say
// than its log holds. `said` (null: none) marks the cursors whose ZIP end
// was said, and gains those said now.
static bool run_shares(BandShares *shares, bool *said)
{
    run_in_parallel(shares->count, shares->count, compose_share, shares);
    bool ready = true;
    for (int32_t t = 0; t < shares->count && ready; t++)
        ready = !shares->workers[t]->log->overflowed;
    for (int32_t t = 0; t < shares->count && ready; t++) {
        ReplayState replay = {shares, t, said};
        diag_replay(shares->workers[t]->log, said_before, &replay);
    }
    for (int32_t t = 0; t < shares->count; t++) {
        DiagLog *log = shares->workers[t]->log;
        for (int32_t k = 0; said && ready && k < log->count; k++)
            if (is_zip_end(&log->entries[k]) && log->entries[k].tag >= 0)
                said[log->entries[k].tag] = true;
        log->count = 0;
        log->overflowed = false;
    }
    return ready;
}

// The whole picture on several threads, each composing a run of bands with
// a compositor of its own; false when the threads' memory can't be had or a
// thread had more to say than its log holds: the caller composes it then.
static bool compose_in_parallel(Compositor *c, uint8_t *const *planes, int32_t plane_count,
                                int64_t row_bytes)
{
    int32_t bands = (c->rows + c->band_rows - 1) / c->band_rows;
    int32_t count = affordable_workers(c, bands);
    if (count == 0)
        return false;
    BandShares shares;
    memset(&shares, 0, sizeof shares);
    shares.rows = c->rows;
    shares.bands = bands;
    shares.planes = planes;
    shares.plane_count = plane_count;
    shares.row_bytes = row_bytes;
    bool ready = make_workers(c, &shares, count) && run_shares(&shares, nullptr);
    release_workers(&shares);
    return ready;
}

// Bands asked for one at a time, as a host takes a picture larger than its
// memory, plane after plane: each request's bands are shared out among
// threads whose compositors live as long as this one, so that their
// cursors go on from their last rows as the one thread's would.
struct BandPool {
    BandShares shares;
    bool tried;                 // the threads' compositors were asked for
    int32_t next_row;           // where the last request ended
    bool *said;                 // by cursor: its ZIP end was said in this pass
};

// The pool, made at the start of the first pass whose requests hold more
// than one band; null when it can't be had or the budget affords no
// threads. Once it is made, every band of every pass is composed in it:
// the cursors' state, and with it what they say, stays the threads'.
static BandPool *band_pool_for(Compositor *c, int32_t first, int32_t count)
{
    if (!c->band_pool) {
        if (c->threads < 2 || first != 0 || count <= c->band_rows)
            return nullptr;
        BandPool *pool = (BandPool *)module_alloc_zeroed(1, sizeof(BandPool));
        if (!pool)
            return nullptr;
        c->band_pool = pool;
        int32_t bands = (c->rows + c->band_rows - 1) / c->band_rows;
        int32_t workers = affordable_workers(c, bands);
        pool->said = (bool *)module_alloc_zeroed((uint64_t)(c->cursor_count > 0 ? c->cursor_count : 1),
                                                 sizeof(bool));
        if (workers == 0 || !pool->said || !make_workers(c, &pool->shares, workers))
            release_workers(&pool->shares);
    }
    return c->band_pool->shares.count > 0 ? c->band_pool : nullptr;
}

static void release_band_pool(Compositor *c)
{
    if (!c->band_pool)
        return;
    release_workers(&c->band_pool->shares);
    module_free(c->band_pool->said);
    module_free(c->band_pool);
    c->band_pool = nullptr;
}

// Rows of a band request on the pool's threads; false when it is composed
// here instead.
static bool compose_request_in_pool(Compositor *c, int32_t first, int32_t count,
                                    uint8_t *const *planes, int32_t plane_count, int64_t row_bytes)
{
    BandPool *pool = band_pool_for(c, first, count);
    if (!pool)
        return false;
    // Rows that go back start a pass, as a host's next plane does: the one
    // thread inflates its ZIP streams afresh then, and may say their end again.
    if (first < pool->next_row)
        memset(pool->said, 0, (size_t)(c->cursor_count > 0 ? c->cursor_count : 1) * sizeof(bool));
    pool->next_row = first + count;
    BandShares *shares = &pool->shares;
    shares->first = first;
    shares->rows = count;
    shares->bands = (count + c->band_rows - 1) / c->band_rows;
    shares->planes = planes;
    shares->plane_count = plane_count;
    shares->row_bytes = row_bytes;
    return run_shares(shares, pool->said);
}

int32_t compositor_open(Stream *stream, const DocumentHeader *document, int64_t budget,
                        int32_t threads, Compositor **out)
{
    *out = nullptr;
    if (!document_composes(document))
        return compose_not_composable;
    Compositor *c = (Compositor *)alloc_or_report(sizeof(Compositor));
    if (!c)
        return compose_no_memory;
    memset(c, 0, sizeof *c);
    *out = c;
    c->document = document;
    c->channels = mode_colour_channels(document->mode);
    c->rows = document->rows;
    c->cols = document->cols;
    c->depth = document->depth;
    c->max = document->depth == 16 ? 65535 : 255;
    c->sample_bytes = document->depth == 32 ? 4 : 2;
    c->band_rows = most_rows_for(c->cols);
    if (!layer_tree_build(document, &c->tree))
        return compose_no_memory;
    c->sources = (LayerSource *)alloc_or_report((uint64_t)document->layer_count * sizeof(LayerSource));
    if (!c->sources)
        return compose_no_memory;
    memset(c->sources, 0, (size_t)document->layer_count * sizeof(LayerSource));
    // Room for the cursors of every channel, and again for the shapes that
    // layers' effects read apart from their bands.
    int32_t channels = count_needed_channels(c);
    c->cursors = (ChannelCursor *)alloc_or_report((uint64_t)(2 * channels + 1) * sizeof(ChannelCursor));
    if (!c->cursors)
        return compose_no_memory;
    c->text_space = text_space_open(stream, document);
    int32_t located = locate_layers(c, stream);
    if (located != compose_ok)
        return located;
    // As many rows at once as a share of the budget holds.
    int64_t per_row = bytes_per_band_row(c);
    int32_t most = most_rows_for(c->cols);
    int64_t fit = per_row > 0 ? budget / 4 / per_row : most;
    c->band_rows = fit < 1 ? 1 : fit < most ? (int32_t)fit : most;
    for (int32_t k = 0; k < c->cursor_count; k++)
        if (c->cursors[k].window_rows > c->band_rows)
            c->cursors[k].window_rows = c->band_rows;
    if (!allocate_band_buffers(c))
        return compose_no_memory;
    c->budget = budget;
    c->threads = threads < 1 ? 1 : threads;
    c->opaque_background = has_opaque_background(c);
    for (int32_t i = 0; i < document->layer_count; i++)
        if (c->sources[i].located && c->sources[i].drawn)
            c->counts.layers++;
    prepare_effects(c, stream);
    return compose_ok;
}

void compositor_rows(Compositor *c, Stream *stream, int32_t first, int32_t count,
                     uint8_t *const *planes, int32_t plane_count, int64_t row_bytes)
{
    c->stream = stream;
    // The whole picture at once, as one pass from top to bottom: threads
    // share it. Bands asked for one at a time go on from the last.
    bool whole = first == 0 && count == c->rows;
    if (whole && c->threads > 1 && !c->band_pool && compose_in_parallel(c, planes, plane_count, row_bytes))
        return;
    // A request whose threads had more to say than their logs hold is
    // composed again here, its messages written at once.
    if (!whole && compose_request_in_pool(c, first, count, planes, plane_count, row_bytes))
        return;
    compose_rows(c, first, count, planes, plane_count, row_bytes, 0);
}

bool compositor_may_be_transparent(const Compositor *c)
{
    return !c->opaque_background;
}

int32_t compositor_colour_planes(const Compositor *c)
{
    return c->channels;
}

const ComposeCounts *compositor_counts(const Compositor *c)
{
    return &c->counts;
}

void compositor_close(Compositor *c)
{
    if (!c)
        return;
    for (int32_t k = 0; k < c->cursor_count; k++)
        cursor_close(&c->cursors[k]);
    module_free(c->cursors);
    for (int32_t i = 0; c->sources && i < c->document->layer_count; i++) {
        LayerSource *s = &c->sources[i];
        if (s->path_mask)
            vector_mask_release(s->path_mask);
        if (s->fill)
            fill_layer_release(s->fill);
        if (s->adjustment)
            adjustment_release(s->adjustment);
        release_effects_of(s);
        module_free(s->path_mask);
        module_free(s->fill);
        module_free(s->adjustment);
    }
    release_band_pool(c);
    release_folder_shapes(c);
    release_windows(c);
    text_space_close(c->text_space);
    module_free(c->sources);
    layer_tree_release(&c->tree);
    release_band_buffers(c);
    module_free(c);
}
