// Layer effects read from whichever block a layer has, and drawn band by
// band into passes: each effect's matte (compose/effects/effect_matte.h)
// with its paint, knocked out where the layer hides it.
#include "compose/layer_effects.h"

#include <climits>
#include <cstring>

#include "compose/effects/effect_legacy.h"
#include "compose/effects/effect_matte.h"
#include "compose/effects/effect_paint.h"
#include "compose/effects/effect_read.h"
#include "compose/layer_blend.h"
#include "platform/module_memory.h"
#include "psd/big_endian.h"
#include "psd/descriptor.h"

namespace {

// An lfx2 or lmfx block: object effects version 0, descriptor version 16,
// the descriptor.
int32_t read_descriptor_block(const uint8_t *data, uint32_t length, const EffectGlobals *g,
                              LayerEffects *out)
{
    // The length is tested first, so a block shorter than the eight header bytes is turned away
    // before either word is read, and length - 8 below can't wrap.
    if (length < 8 || big_endian_u32(data) != 0 || big_endian_u32(data + 4) != 16)
        return effects_bad_block;
    Descriptor d;
    int32_t read = descriptor_read(data + 8, length - 8, &d);
    // Lack of memory is told apart from damage because read_blocks falls back to an older block on
    // effects_bad_block but not on effects_no_memory.
    if (read == descriptor_no_memory)
        return effects_no_memory;
    if (read != descriptor_ok)
        return effects_bad_block;
    // The descriptor is released right after the effects are read from it, whatever the result, so
    // nothing kept in `out` may point into it.
    int32_t result = effects_from_descriptor(&d, g, out);
    descriptor_release(&d);
    return result;
}

// Four channels is the most the fixed colour arrays of a pass hold, and max is what the alphas are
// divided by, so both must hold before any block is read.
bool usable_globals(const EffectGlobals *g)
{
    return g && g->channels >= 1 && g->channels <= 4 && (g->max == 255 || g->max == 65535)
        && (g->depth == 8 || g->depth == 16) && g->canvas_rows >= 0 && g->canvas_cols >= 0;
}

// Puts back just the effects and the left_out tallies. The mode, channels, max and canvas size
// copied from the globals stay, so read_blocks can try another block into the same record. With
// count at 0 a second call releases nothing.
void clear_effects(LayerEffects *effects)
{
    for (int32_t i = 0; i < effects->count; i++)
        paint_release(&effects->effects[i]);
    effects->count = 0;
    memset(effects->left_out, 0, sizeof effects->left_out);
}

// The first block that reads decides: a damaged lmfx gives way to lfx2,
// and that to lrFX, so that a layer keeps what can be read of its style.
int32_t read_blocks(const uint8_t *lfx2, uint32_t lfx2_length, const uint8_t *lmfx,
                    uint32_t lmfx_length, const uint8_t *lrfx, uint32_t lrfx_length,
                    const EffectGlobals *g, LayerEffects *out)
{
    // Stays the answer when no block has any bytes.
    int32_t result = effects_none;
    bool tried = false;
    if (lmfx && lmfx_length > 0) {
        result = read_descriptor_block(lmfx, lmfx_length, g, out);
        tried = true;
    }
    // A damaged lmfx leads here, but one that read well and held no effects, or ran out of memory,
    // has settled the result and lfx2 is not looked at.
    if ((!tried || result == effects_bad_block) && lfx2 && lfx2_length > 0) {
        // The failed block may have left some effects behind; they must go, or the next block's
        // effects would mix with them.
        clear_effects(out);
        result = read_descriptor_block(lfx2, lfx2_length, g, out);
        tried = true;
    }
    if ((!tried || result == effects_bad_block) && lrfx && lrfx_length > 0) {
        clear_effects(out);
        result = effects_from_legacy(lrfx, lrfx_length, g, out);
    }
    return result;
}

// A stroke's gradient spans the layer's box grown by the stroke's reach
// outside it.
double stroke_box_growth(const Effect *e)
{
    // For a stroke of size 6 the box grows by 0 inside, 3 about the edge and 6 outside, on all
    // four sides.
    if (e->kind != effect_stroke || e->position == stroke_inside)
        return 0;
    return e->position == stroke_centre ? e->size / 2 : e->size;
}

// Must agree with draws_ring: a stroke counted here as two parts has to be the one for which both
// rings are drawn, since this count sizes the scratch.
bool has_two_parts(const Effect *e)
{
    return e->kind == effect_stroke && e->position == stroke_centre;
}

// Takes the largest reach in each direction on its own, so the result may join one effect's reach
// upwards with another's downwards. Starting from 0 keeps an effect with a negative reach from
// shrinking the window below the band itself.
void find_reach(LayerEffects *effects)
{
    int32_t above = 0, below = 0, across = 0;
    for (int32_t i = 0; i < effects->count; i++) {
        int32_t a, b, w;
        matte_reach(&effects->effects[i], &a, &b, &w);
        above = a > above ? a : above;
        below = b > below ? b : below;
        int32_t x = matte_reach_across(&effects->effects[i]);
        across = x > across ? x : across;
    }
    effects->reach_above = above;
    effects->reach_below = below;
    effects->reach_across = across;
}

// The largest need and not the sum, because the effects are drawn one after another in the same
// working planes.
int32_t working_rows(const LayerEffects *effects)
{
    int32_t most = 0;
    for (int32_t i = 0; i < effects->count; i++) {
        int32_t a, b, w;
        matte_reach(&effects->effects[i], &a, &b, &w);
        most = w > most ? w : most;
    }
    return most;
}

// The layout of the scratch for a band: the passes' planes, then the
// working planes.
struct Layout {
    int64_t pass_plane;         // bytes of one band plane
    int32_t passes;
    int32_t plane_rows;         // rows of the working planes
    int64_t bytes;
};

// Sizes the scratch for exactly the pieces that set_up_draw and layer_effects_draw carve. A plane
// added there has to be added here, in the bytes and in `pieces`, or the last pass runs past the
// end.
Layout layout_of(const LayerEffects *effects, int32_t band_rows, int32_t cols)
{
    Layout l;
    // Widened to 64 bits before multiplying. A band of 64 rows by 1000 columns gives 128000 bytes,
    // so a pass of three channels and its alpha takes 512000.
    l.pass_plane = (int64_t)band_rows * cols * (int64_t)sizeof(uint16_t);
    l.passes = layer_effects_pass_count(effects);
    l.plane_rows = band_rows + working_rows(effects);
    int64_t plane = (int64_t)l.plane_rows * cols;
    int64_t per_pass = (effects->channels + 1) * l.pass_plane;
    // The passes, the paint's opacity over the band, a satin's second copy
    // over it, a row of the shape, and the working planes: coverage,
    // distances, blurred rows, a row, sums; and up to 8 bytes of alignment
    // for each.
    int64_t pieces = l.passes * (int64_t)(effects->channels + 1) + 8;
    // The two extra pass planes are paint_opacity and work.second. The 8 in `pieces` stands for
    // the eight carvings of set_up_draw: one three-channel pass makes 12 pieces, hence 96 bytes of
    // slack for rounding.
    l.bytes = l.passes * per_pass + 2 * l.pass_plane + cols * (int64_t)sizeof(uint16_t)
            + plane * (int64_t)(sizeof(uint16_t) + sizeof(int32_t) + sizeof(uint32_t))
            + (cols + matte_largest_blur) * (int64_t)sizeof(uint32_t)
            + cols * (int64_t)sizeof(uint64_t) + 8 * pieces;
    return l;
}

// Takes `bytes` from the scratch, 8-byte aligned.
uint8_t *carve(uint8_t **at, int64_t bytes)
{
    // Sizes are rounded up to a multiple of 8, 10 bytes taking 16, so a piece is aligned as long
    // as the block's start is. There is no test against the end here: layout_of has to have
    // counted the piece.
    uint8_t *p = *at;
    *at += (bytes + 7) & ~(int64_t)7;
    return p;
}

// The budget limits growth alone: a scratch that is already large enough is used as it is, even if
// the budget is now smaller.
bool grow_scratch(EffectScratch *scratch, int64_t bytes, int64_t budget)
{
    if (scratch->size >= bytes)
        return true;
    if (bytes > budget)
        return false;
    // The old block goes before the new one is taken, so the two are not held at once. Its
    // contents are lost, and with them the planes of passes drawn earlier from this scratch.
    module_free(scratch->bytes);
    // Zeroed before the allocation, so that a failure leaves size 0 beside the null pointer and a
    // later call tries again.
    scratch->size = 0;
    scratch->bytes = (uint8_t *)module_alloc((uint64_t)bytes);
    if (!scratch->bytes)
        return false;
    scratch->size = bytes;
    return true;
}

// What a draw works with.
struct Draw {
    const LayerEffects *effects;
    const EffectInput *input;
    ShapeView shape;
    // Shared by all the passes of a draw, which is why a pass must be finished before the next
    // begins.
    MatteWork work;
    uint16_t *paint_opacity;    // band plane
    uint16_t *shape_row;        // one row
};

// The matte knocked out under the shape: blended under the content at fill
// f it shows (1 - s) of itself, all it shows where the layer is absent.
void knock_out(Draw *d, uint16_t *alpha)
{
    // Works on the full 0 .. 65535 range, whatever the document's depth, and so has to run before
    // to_document_alpha. The product of alpha and room needs 64 bits.
    const int32_t cols = d->work.cols;
    const uint64_t f = d->input->fill > 255 ? 255 : d->input->fill;
    for (int32_t r = 0; r < d->input->band_rows; r++) {
        shape_row(&d->shape, d->input->band_top + r, d->shape_row);
        uint16_t *a = alpha + (int64_t)r * cols;
        for (int32_t x = 0; x < cols; x++) {
            uint64_t s = d->shape_row[x];
            if (s == 0)
                continue;
            // At fill 255 room equals under and the alpha stays as it was, the content drawn over
            // it doing the hiding. At fill 0 under is 65535 x 255, so where s is 13107, a fifth,
            // an alpha of 65535 falls to 52428.
            uint64_t room = (65535 - s) * 255, under = 65535 * 255 - s * f;
            // under is 0 just where the shape is opaque and fill is 255; nothing shows there, and
            // the test avoids dividing by zero.
            a[x] = under == 0 ? 0 : (uint16_t)((a[x] * room + under / 2) / under);
        }
    }
}

// Glows painted with a gradient take it along the matte.
bool is_glow_gradient(const Effect *e)
{
    return (e->kind == effect_outer_glow || e->kind == effect_inner_glow) && e->paint == paint_gradient;
}

// Expects the matte in pass->alpha already. Fills the colour planes, then multiplies the matte by
// the paint's opacity; without e->fill the matte is left as drawn.
void paint_pass(Draw *d, const Effect *e, EffectPass *pass)
{
    const LayerEffects *fx = d->effects;
    const int32_t cols = d->work.cols, rows = d->input->band_rows;
    const int64_t n = (int64_t)rows * cols;
    if (e->fill && is_glow_gradient(e)) {
        for (int64_t i = 0; i < n; i++) {
            uint16_t colour[4] = {0, 0, 0, 0}, opacity;
            paint_along_matte(e, fx->channels, pass->alpha[i], colour, &opacity);
            for (int32_t c = 0; c < fx->channels; c++)
                pass->colour[c][i] = colour[c];
            // Scaled after paint_along_matte has read it, since the matte's own value picks the
            // place in the gradient.
            pass->alpha[i] = (uint16_t)((pass->alpha[i] * (uint64_t)opacity + fx->max / 2) / fx->max);
        }
        return;
    }
    paint_band(e, fx->channels, fx->max, d->input->band_top, rows, cols, pass->colour,
               d->paint_opacity);
    if (!e->fill)
        return;
    // The opacity runs to max while the matte runs to 65535, so dividing by max keeps the matte's
    // range: at 8 bits, 65535 under opacity 128 becomes 32896.
    for (int64_t i = 0; i < n; i++)
        pass->alpha[i] = (uint16_t)((pass->alpha[i] * (uint64_t)d->paint_opacity[i] + fx->max / 2)
                                    / fx->max);
}

// Rounds to nearest: at max 255, 32768 becomes 128 and 65535 becomes 255. The product stays within
// 32 bits because a max of 65535 has already returned.
void to_document_alpha(uint16_t *alpha, int64_t n, uint32_t max)
{
    if (max == 65535)
        return;
    for (int64_t i = 0; i < n; i++)
        alpha[i] = (uint16_t)((alpha[i] * max + 32767) / 65535);
}

// The order matters: the matte is drawn first, the paint reads and scales it, the knock-out needs
// its full range, and the change to the document's range comes last so that precision is dropped
// once.
void draw_pass(Draw *d, const Effect *e, int32_t ring, EffectPlace place, EffectPass *pass)
{
    pass->place = place;
    pass->mode = e->mode;
    pass->opacity = e->opacity;
    pass->kind = e->kind;
    draw_matte(e, ring, &d->shape, d->input->band_top, d->input->band_rows, &d->work, pass->alpha);
    paint_pass(d, e, pass);
    // Both cases are passes placed below the content. An outer glow lies there too but isn't
    // knocked out at this step.
    bool knocked = (e->kind == effect_drop_shadow && e->knocks_out)
                || (e->kind == effect_stroke && ring == ring_outside);
    if (knocked)
        knock_out(d, pass->alpha);
    to_document_alpha(pass->alpha, (int64_t)d->input->band_rows * d->work.cols, d->effects->max);
}

// A stroke about the edge draws both rings; any other effect one.
bool draws_ring(const Effect *e, int32_t ring)
{
    // An effect without rings is given the outside one, so that the loop over both rings in
    // layer_effects_draw makes a single pass of it.
    if (e->kind != effect_stroke)
        return ring == ring_outside;
    if (e->position == stroke_centre)
        return true;
    // True when both sides agree: the outside ring for an outside stroke, the inside ring for any
    // other position left here.
    return (ring == ring_outside) == (e->position == stroke_outside);
}

// The working planes and rows of a draw, carved from the scratch.
void set_up_draw(Draw *d, const LayerEffects *effects, const EffectInput *input, const Layout &l,
                 uint8_t **at)
{
    // Leaves `at` just past the working planes, where layer_effects_draw goes on to carve the
    // passes.
    d->effects = effects;
    d->input = input;
    d->shape = ShapeView{input->alpha, input->window_top, input->window_rows, input->cols,
                         effects->max};
    const int64_t plane = (int64_t)l.plane_rows * input->cols;
    d->work.rows = l.plane_rows;
    d->work.cols = input->cols;
    d->work.plane = (uint16_t *)carve(at, plane * (int64_t)sizeof(uint16_t));
    d->work.distance = (int32_t *)carve(at, plane * (int64_t)sizeof(int32_t));
    d->work.blurred = (uint32_t *)carve(at, plane * (int64_t)sizeof(uint32_t));
    // Longer than a row by matte_largest_blur, as layout_of reckons it.
    d->work.row = (uint32_t *)carve(at, (input->cols + matte_largest_blur) * (int64_t)sizeof(uint32_t));
    d->work.sums = (uint64_t *)carve(at, input->cols * (int64_t)sizeof(uint64_t));
    d->paint_opacity = (uint16_t *)carve(at, l.pass_plane);
    d->work.second = (uint16_t *)carve(at, l.pass_plane);
    d->shape_row = (uint16_t *)carve(at, input->cols * (int64_t)sizeof(uint16_t));
}

// A stroke about the edge is split by this: its outside ring goes under the content and its inside
// ring onto it.
EffectPlace place_of(const Effect *e, int32_t ring)
{
    if (e->kind == effect_stroke)
        return ring == ring_outside ? effect_below : effect_interior;
    bool below = e->kind == effect_drop_shadow || e->kind == effect_outer_glow;
    return below ? effect_below : effect_interior;
}

}  // namespace

int32_t layer_effects_read(const uint8_t *lfx2, uint32_t lfx2_length, const uint8_t *lmfx,
                           uint32_t lmfx_length, const uint8_t *lrfx, uint32_t lrfx_length,
                           const EffectGlobals *globals, LayerEffects *out)
{
    // Overwrites `out` without releasing it, so effects from an earlier read must be released
    // first. It also means that every failure below leaves a record with no effects, which can be
    // released or drawn without harm.
    memset(out, 0, sizeof *out);
    if (!usable_globals(globals))
        return effects_bad_block;
    out->mode = globals->mode;
    out->channels = globals->channels;
    out->max = globals->max;
    out->canvas_rows = globals->canvas_rows;
    out->canvas_cols = globals->canvas_cols;
    int32_t result = read_blocks(lfx2, lfx2_length, lmfx, lmfx_length, lrfx, lrfx_length,
                                 globals, out);
    if (result != effects_ok) {
        clear_effects(out);
        return result;
    }
    // Worked out once and stored; the window and the span rely on it, so a change to an effect's
    // size or distance afterwards would need it again.
    find_reach(out);
    return effects_ok;
}

void layer_effects_place(LayerEffects *effects, int32_t top, int32_t left, int32_t bottom,
                         int32_t right)
{
    // For a layer from 100 to 200 with an outside stroke of size 6, the stroke's paint is laid
    // over 94 to 206, while the other effects take the box unchanged.
    for (int32_t i = 0; i < effects->count; i++) {
        Effect *e = &effects->effects[i];
        double grow = stroke_box_growth(e);
        FillBox box = {top - grow, left - grow, bottom + grow, right + grow};
        paint_place(e, &box, effects->canvas_rows, effects->canvas_cols);
    }
}

// Comes after layer_effects_read, which clears both fields. If some effect draws where the shape
// is absent, bounded stays false and layer_effects_span gives the full width.
void layer_effects_bound(LayerEffects *effects, const EffectBox *extent)
{
    effects->extent = *extent;
    effects->bounded = !layer_effects_draw_anywhere(effects);
}

bool layer_effects_draw_anywhere(const LayerEffects *effects)
{
    // A contour that lifts the shape's absence draws where there is none;
    // a satin's lifts both its copies alike.
    for (int32_t i = 0; i < effects->count; i++) {
        const Effect &e = effects->effects[i];
        if (e.shaped && e.contour[0] != 0 && e.kind != effect_satin)
            return true;
    }
    return false;
}

// Finds the columns the band's effects can touch, x0 up to but not including x1. Use them only
// when the result is true: content wholly to the left of the canvas can leave x1 negative.
bool layer_effects_span(const LayerEffects *effects, int32_t band_top, int32_t band_rows, int32_t cols,
                        int32_t *x0, int32_t *x1)
{
    *x0 = 0;
    *x1 = cols;
    if (!effects->bounded)
        return true;
    const EffectBox &e = effects->extent;
    // The band reads the content's rows from reach_above above it to
    // reach_below below it.
    int64_t first = (int64_t)band_top - effects->reach_above;
    int64_t end = (int64_t)band_top + band_rows + effects->reach_below;
    // A box fresh from effect_box_start counts as empty here. With reaches of 10 above and 5
    // below, a band of rows 100 to 163 reads rows 90 to 168, so content whose bottom is 90 leaves
    // it nothing to draw.
    if (e.bottom <= e.top || e.right <= e.left || end <= e.top || first >= e.bottom)
        return false;
    int64_t left = (int64_t)e.left - effects->reach_across, right = (int64_t)e.right + effects->reach_across;
    *x0 = left > 0 ? (int32_t)left : 0;
    *x1 = right < cols ? (int32_t)right : cols;
    // Content too far to either side leaves x0 at or past x1, and so nothing to draw.
    return *x0 < *x1;
}

void layer_effects_release(LayerEffects *effects)
{
    clear_effects(effects);
}

void layer_effects_window(const LayerEffects *effects, int32_t band_top, int32_t band_rows,
                          int32_t *window_top, int32_t *window_rows)
{
    // The reaches are ignored once there are no effects, because clear_effects doesn't reset them.
    int64_t above = effects->count > 0 ? effects->reach_above : 0;
    int64_t below = effects->count > 0 ? effects->reach_below : 0;
    int64_t top = (int64_t)band_top - above;
    // A band of 64 rows at 100 with reaches of 10 and 5 gives a window of 79 rows from row 90.
    int64_t rows = (int64_t)(band_rows > 0 ? band_rows : 0) + above + below;
    // Holding both values within 2^30 keeps the casts to 32 bits from overflowing.
    const int64_t limit = (int64_t)1 << 30;
    *window_top = (int32_t)(top < -limit ? -limit : top > limit ? limit : top);
    *window_rows = (int32_t)(rows > limit ? limit : rows);
}

int32_t layer_effects_pass_count(const LayerEffects *effects)
{
    int32_t n = 0;
    for (int32_t i = 0; i < effects->count; i++)
        n += has_two_parts(&effects->effects[i]) ? 2 : 1;
    return n;
}

// Goes through the same layout_of as the draw, so a budget of this many bytes is enough for
// grow_scratch.
int64_t layer_effects_bytes(const LayerEffects *effects, int32_t band_rows, int32_t cols)
{
    if (band_rows <= 0 || cols <= 0)
        return 0;
    return layout_of(effects, band_rows, cols).bytes;
}

// Ends the life of the passes drawn from this scratch too. The cleared fields let grow_scratch
// start afresh with it.
void effect_scratch_release(EffectScratch *scratch)
{
    module_free(scratch->bytes);
    scratch->bytes = nullptr;
    scratch->size = 0;
}

// Returns the number of passes made, or an error code. Their planes lie in the scratch and last
// until it is released or has to grow, and the next draw with it writes over them.
int32_t layer_effects_draw(const LayerEffects *effects, const EffectInput *input,
                           EffectScratch *scratch, int64_t budget, EffectPass *passes,
                           int32_t capacity)
{
    // Tested before the input, so a layer without effects may pass a null one.
    if (effects->count == 0)
        return 0;
    if (!input || input->cols <= 0 || input->band_rows <= 0 || input->window_rows < 0)
        return effects_bad_block;
    Layout l = layout_of(effects, input->band_rows, input->cols);
    if (!grow_scratch(scratch, l.bytes, budget))
        return effects_no_memory;
    uint8_t *at = scratch->bytes;
    Draw d;
    set_up_draw(&d, effects, input, l, &at);
    int32_t made = 0;
    // Below the content first, then on it, each in the order they stack.
    const EffectPlace places[] = {effect_below, effect_interior};
    const int32_t rings[] = {ring_outside, ring_inside};
    for (EffectPlace place : places) {
        for (int32_t i = 0; i < effects->count; i++) {
            const Effect *e = &effects->effects[i];
            for (int32_t ring : rings) {
                // Passes beyond the capacity are not drawn, and the count returned stops at it;
                // layer_effects_pass_count gives the capacity that holds them all.
                if (!draws_ring(e, ring) || place_of(e, ring) != place || made >= capacity)
                    continue;
                EffectPass *pass = &passes[made++];
                // All four pointers are set, those past the channel count to null, which
                // effect_blend_interior passes on as missing channels.
                for (int32_t c = 0; c < 4; c++)
                    pass->colour[c] = c < effects->channels ? (uint16_t *)carve(&at, l.pass_plane) : nullptr;
                pass->alpha = (uint16_t *)carve(&at, l.pass_plane);
                draw_pass(&d, e, ring, place, pass);
            }
        }
    }
    return made;
}

void effect_blend_interior(const EffectPass *pass, int32_t cols, int32_t row, int32_t x0,
                           ColourRow *content, int32_t canvas_y)
{
    // Against an opaque backdrop the blend keeps nothing of the backdrop's
    // transparency: Cr = (1 - as) Cb + as B(Cb, Cs).
    enum { chunk = 64 };
    uint16_t opaque[chunk];
    // Filled once for all the chunks: over an opaque backdrop blend_layer_row gives back max as
    // the alpha, in dissolve as well, so the values still hold for the next chunk. The content's
    // real alpha isn't touched.
    for (int32_t i = 0; i < chunk; i++)
        opaque[i] = (uint16_t)content->max;
    if (x0 < 0 || row < 0 || cols <= 0 || x0 >= cols)
        return;
    int32_t count = content->count < cols - x0 ? content->count : cols - x0;
    for (int32_t done = 0; done < count; done += chunk) {
        int32_t n = count - done < chunk ? count - done : chunk;
        // The pass's planes begin at column 0, whereas the content's row begins at column x0;
        // hence x0 in this offset but not in the content's.
        int64_t at = (int64_t)row * cols + x0 + done;
        // The source starts as a copy of the content so that mode, channels and max agree;
        // blend_rows_in_common refuses rows whose channels or max differ.
        ColourRow backdrop = *content, source = *content;
        backdrop.count = source.count = n;
        for (int32_t c = 0; c < 4; c++) {
            backdrop.c[c] = content->c[c] ? content->c[c] + done : nullptr;
            source.c[c] = pass->colour[c] ? pass->colour[c] + at : nullptr;
        }
        // Fill is given as 255 so that it changes nothing, the pass's opacity being all that
        // weighs the blend. The canvas column moves on with each chunk, which keeps dissolve's
        // noise unbroken across them.
        blend_layer_row(pass->mode, pass->opacity, 255, &backdrop, opaque, &source,
                        pass->alpha + at, x0 + done, canvas_y);
    }
}

void effect_box_start(EffectBox *box)
{
    // An inside-out box: the first row added replaces all four sides, and until then
    // effect_box_found gives false.
    box->top = box->left = INT32_MAX;
    box->bottom = box->right = INT32_MIN;
}

// Row y into the box where its alpha is at least `least`.
static void add_row_from(EffectBox *box, int32_t y, const uint16_t *alpha, int32_t x0, int32_t count,
                         uint32_t least)
{
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < count; i++) {
        if (alpha[i] >= least) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    // The right and bottom sides are exclusive. With x0 at 10, first at 2 and last at 5, the row
    // covers 12 up to 16. Gaps between first and last count as covered.
    int64_t left = (int64_t)x0 + first, right = (int64_t)x0 + last + 1;
    box->top = y < box->top ? y : box->top;
    box->bottom = y + 1 > box->bottom ? y + 1 : box->bottom;
    box->left = left < box->left ? (int32_t)left : box->left;
    box->right = right > box->right ? (int32_t)right : box->right;
}

void effect_box_add_row(EffectBox *box, int32_t y, const uint16_t *alpha, int32_t x0, int32_t count,
                        uint32_t max)
{
    // Half coverage or more: 128 at 8 bits, 32768 at 16. Fainter edge pixels don't widen the box.
    add_row_from(box, y, alpha, x0, count, (max + 1) / 2);
}

void effect_extent_add_row(EffectBox *extent, int32_t y, const uint16_t *alpha, int32_t x0, int32_t count)
{
    // Any alpha above 0 counts, so bounding the effects by this extent leaves out no faint pixel.
    add_row_from(extent, y, alpha, x0, count, 1);
}

bool effect_box_found(const EffectBox *box)
{
    return box->bottom > box->top && box->right > box->left;
}

int32_t layer_effects_left_out(const LayerEffects *effects, int32_t kind)
{
    return kind >= 0 && kind < effect_kind_count ? effects->left_out[kind] : 0;
}

const char *effect_kind_name(int32_t kind, bool plural)
{
    // Indexed by the effect's kind, so the rows must stay in the order of the kinds' values. The
    // strings are static and not the caller's to free.
    static const char *const names[effect_kind_count][2] = {
        {"drop shadow", "drop shadows"},   {"outer glow", "outer glows"},
        {"inner shadow", "inner shadows"}, {"inner glow", "inner glows"},
        {"satin", "satins"},               {"colour overlay", "colour overlays"},
        {"gradient overlay", "gradient overlays"}, {"pattern overlay", "pattern overlays"},
        {"stroke", "strokes"},             {"bevel", "bevels"},
    };
    if (kind < 0 || kind >= effect_kind_count)
        return plural ? "effects" : "effect";
    return names[kind][plural ? 1 : 0];
}
