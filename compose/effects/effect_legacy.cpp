// lrFX records to Effect records. Every field is read through a bounded
// reader over its record: a record cut short reads as zeros from its end
// and is dropped.
#include "compose/effects/effect_legacy.h"

#include <cstring>

#include "compose/det_math.h"
#include "compose/effects/effect_contour.h"
#include "compose/effects/effect_read.h"
#include "psd/format.h"

namespace {

struct Reader {
    const uint8_t *data;
    uint32_t length;
    uint32_t at;
    bool short_read;
};

uint32_t read_be(Reader *r, uint32_t size)
{
    if (r->short_read || size > r->length - r->at) {
        r->short_read = true;
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; i++)
        value = value << 8 | r->data[r->at + i];
    r->at += size;
    return value;
}

// A 16.16 fixed-point number.
double read_fixed(Reader *r)
{
    return (int32_t)read_be(r, 4) / 65536.0;
}

// A colour: its space and components, into the document's samples. RGB
// comes over to gray by luminance; a space neither gray nor RGB is black.
void read_colour(Reader *r, const EffectGlobals *g, uint16_t colour[4])
{
    uint32_t space = read_be(r, 2);
    uint32_t c[4];
    for (uint32_t &v : c)
        v = read_be(r, 2);
    memset(colour, 0, 4 * sizeof(uint16_t));
    bool gray_document = g->channels == 1;
    double rgb[3] = {c[0] / 65535.0, c[1] / 65535.0, c[2] / 65535.0};
    if (space == 8) {
        double white = 1 - (c[0] > 10000 ? 10000 : c[0]) / 10000.0;
        rgb[0] = rgb[1] = rgb[2] = white;
    } else if (space != 0) {
        return;
    }
    if (g->mode != mode_rgb && !gray_document)
        return;
    if (gray_document) {
        double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        colour[0] = (uint16_t)det_clamp_round(y * g->max, 0, (int32_t)g->max);
        return;
    }
    for (int32_t k = 0; k < 3; k++)
        colour[k] = (uint16_t)det_clamp_round(rgb[k] * g->max, 0, (int32_t)g->max);
}

BlendMode read_mode(Reader *r, const EffectGlobals *g)
{
    read_be(r, 4);      // '8BIM'
    char key[4];
    uint32_t k = read_be(r, 4);
    for (int32_t i = 0; i < 4; i++)
        key[i] = (char)(k >> (24 - 8 * i));
    BlendMode mode = blend_mode_of_key(key);
    return effect_mode_in_effect(mode == blend_unknown ? blend_normal : mode, g);
}

// The record stores no range: its glows are drawn at Photoshop's default,
// which is what the corpus's files that hold both forms say in lfx2.
const int32_t legacy_glow_range = 50;

// Blur in pixels and spread in percent to the size's two shares.
void set_size(Effect *e, double blur, double intensity)
{
    e->size = det_clamp_round(blur, 0, 250);
    int32_t percent = det_clamp_round(intensity, 0, 100);
    e->spread = (e->size * percent + 50) / 100;
    e->blur = e->size - e->spread;
}

bool read_shadow(Reader *r, const EffectGlobals *g, Effect *e)
{
    read_be(r, 4);      // version
    double blur = read_fixed(r);
    double intensity = read_fixed(r);
    double angle = read_fixed(r);
    double distance = read_fixed(r);
    read_colour(r, g, e->colour);
    e->mode = read_mode(r, g);
    bool enabled = read_be(r, 1) != 0;
    bool global = read_be(r, 1) != 0;
    e->opacity = read_be(r, 1);
    set_size(e, blur, intensity);
    if (!(distance >= 0))
        distance = 0;
    effect_offset(global ? g->angle : angle, distance > 30000 ? 30000 : distance, &e->offset_x,
                  &e->offset_y);
    e->knocks_out = true;
    return enabled;
}

bool read_glow(Reader *r, const EffectGlobals *g, Effect *e)
{
    uint32_t version = read_be(r, 4);
    double blur = read_fixed(r);
    double intensity = read_fixed(r);
    read_colour(r, g, e->colour);
    e->mode = read_mode(r, g);
    bool enabled = read_be(r, 1) != 0;
    e->opacity = read_be(r, 1);
    if (e->kind == effect_inner_glow && version >= 2)
        e->from_centre = read_be(r, 1) != 0;
    set_size(e, blur, intensity);
    e->range = legacy_glow_range;
    return enabled;
}

bool read_fill(Reader *r, const EffectGlobals *g, Effect *e)
{
    read_be(r, 4);      // version
    e->mode = read_mode(r, g);
    read_colour(r, g, e->colour);
    e->opacity = read_be(r, 1);
    return read_be(r, 1) != 0;
}

struct Record {
    const char *key;
    int32_t kind;
};

const Record records[] = {
    {"dsdw", effect_drop_shadow}, {"oglw", effect_outer_glow}, {"isdw", effect_inner_shadow},
    {"iglw", effect_inner_glow},  {"sofi", effect_colour_overlay}, {"bevl", effect_bevel},
};

// The slot of `records` a key names; -1 for a key not drawn (such as 'cmnS').
int32_t slot_of(const uint8_t *key)
{
    int32_t slot = 0;
    for (const Record &r : records) {
        if (memcmp(key, r.key, 4) == 0)
            return slot;
        slot++;
    }
    return -1;
}

// One record's effect, if enabled and whole.
bool read_record(const uint8_t *data, uint32_t length, int32_t kind, const EffectGlobals *g,
                 Effect *e)
{
    Reader r = {data, length, 0, false};
    *e = effect_blank(kind);
    if (kind == effect_bevel) {
        const uint32_t enabled_at = 55;
        return length > enabled_at && data[enabled_at] != 0;
    }
    bool enabled = kind == effect_drop_shadow || kind == effect_inner_shadow ? read_shadow(&r, g, e)
                 : kind == effect_colour_overlay                           ? read_fill(&r, g, e)
                                                                           : read_glow(&r, g, e);
    e->paint = paint_colour;
    return enabled && !r.short_read;
}

}  // namespace

int32_t effects_from_legacy(const uint8_t *data, uint32_t length, const EffectGlobals *g,
                            LayerEffects *out)
{
    Reader r = {data, length, 0, false};
    read_be(&r, 2);     // version
    uint32_t count = read_be(&r, 2);
    if (r.short_read)
        return effects_bad_block;
    // Found in the order they are stored, one of each kind (the last wins),
    // drawn in the order `records` lists them, which is how they stack.
    const int32_t kinds = (int32_t)(sizeof records / sizeof records[0]);
    Effect found[sizeof records / sizeof records[0]];
    bool have[sizeof records / sizeof records[0]] = {false};
    for (uint32_t i = 0; i < count && !r.short_read; i++) {
        read_be(&r, 4);     // '8BIM'
        uint32_t key_at = r.at;
        read_be(&r, 4);
        uint32_t size = read_be(&r, 4);
        if (r.short_read || size > length - r.at)
            break;
        int32_t slot = slot_of(data + key_at);
        if (slot >= 0)
            have[slot] = read_record(data + r.at, size, records[slot].kind, g, &found[slot]);
        r.at += size;
    }
    bool any = false;
    for (int32_t slot = 0; slot < kinds; slot++) {
        if (!have[slot])
            continue;
        any = true;
        if (records[slot].kind == effect_bevel || !effects_append(out, &found[slot]))
            out->left_out[records[slot].kind]++;
    }
    return any ? effects_ok : effects_none;
}
