// Effect objects to Effect records. Every number is checked for its range
// before it is used: a damaged value takes its default.
#include "compose/effects/effect_read.h"

#include <cstring>

#include "compose/det_math.h"
#include "compose/effects/effect_contour.h"
#include "compose/effects/effect_paint.h"
#include "psd/format.h"

namespace {

// Limits of Photoshop's dialogs: sizes and spreads are 0 .. 250 pixels,
// distances up to 30000.
const int32_t largest_size = 250;
const int32_t farthest = 30000;

int32_t whole_or(const Descriptor *d, int32_t node, const char *key, int32_t fallback, int32_t lo,
                 int32_t hi)
{
    return det_clamp_round(descriptor_number_or(d, node, key, fallback), lo, hi);
}

uint32_t opacity_of(const Descriptor *d, int32_t node, const char *key)
{
    double percent = descriptor_number_or(d, node, key, 100);
    return (uint32_t)det_clamp_round(percent * 255 / 100, 0, 255);
}

struct ModeName {
    const char *id;
    BlendMode mode;
};

// The 'BlnM' values of effect objects.
const ModeName mode_names[] = {
    {"Nrml", blend_normal},          {"Dslv", blend_dissolve},
    {"Drkn", blend_darken},          {"Mltp", blend_multiply},
    {"CBrn", blend_colour_burn},     {"linearBurn", blend_linear_burn},
    {"darkerColor", blend_darker_colour}, {"Lghn", blend_lighten},
    {"Scrn", blend_screen},          {"CDdg", blend_colour_dodge},
    {"linearDodge", blend_linear_dodge}, {"lighterColor", blend_lighter_colour},
    {"Ovrl", blend_overlay},         {"SftL", blend_soft_light},
    {"HrdL", blend_hard_light},      {"vividLight", blend_vivid_light},
    {"linearLight", blend_linear_light}, {"pinLight", blend_pin_light},
    {"hardMix", blend_hard_mix},     {"Dfrn", blend_difference},
    {"Xclu", blend_exclusion},       {"blendSubtraction", blend_subtract},
    {"blendDivide", blend_divide},   {"H   ", blend_hue},
    {"Strt", blend_saturation},      {"Clr ", blend_colour},
    {"Lmns", blend_luminosity},
};

BlendMode mode_of(const Descriptor *d, int32_t node, const char *key, const EffectGlobals *g)
{
    for (const ModeName &m : mode_names)
        if (descriptor_enum_is(d, node, key, m.id))
            return effect_mode_in_effect(m.mode, g);
    return effect_mode_in_effect(blend_normal, g);
}

bool switched_on(const Descriptor *d, int32_t node)
{
    return descriptor_bool_or(d, node, "enab", true) && descriptor_bool_or(d, node, "present", true);
}

// Spread (or choke) and size: the share of the size that spreads the
// shape, and the rest that blurs it.
void read_spread_and_size(const Descriptor *d, int32_t node, Effect *e)
{
    e->size = whole_or(d, node, "blur", 5, 0, largest_size);
    int32_t percent = whole_or(d, node, "Ckmt", 0, 0, 100);
    e->spread = det_clamp_round(e->size * percent / 100.0, 0, e->size);
    e->blur = e->size - e->spread;
}

void read_contour(const Descriptor *d, int32_t node, const char *key, Effect *e)
{
    e->shaped = contour_read(d, descriptor_object(d, node, key), e->contour);
}

// How far a shadow or a satin's copies move: 0 .. farthest pixels.
double distance_of(const Descriptor *d, int32_t node, double fallback)
{
    double distance = descriptor_number_or(d, node, "Dstn", fallback);
    if (!(distance >= 0))
        return 0;
    return distance > farthest ? farthest : distance;
}

// The light of a shadow or bevel, in degrees: the document's global light,
// or its own.
double light_angle(const Descriptor *d, int32_t node, const EffectGlobals *g)
{
    return descriptor_bool_or(d, node, "uglg", true) ? g->angle : descriptor_number_or(d, node, "lagl", 120);
}

double light_altitude(const Descriptor *d, int32_t node, const EffectGlobals *g)
{
    return descriptor_bool_or(d, node, "uglg", true) ? g->altitude : descriptor_number_or(d, node, "Lald", 30);
}

void read_shadow(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    e->mode = mode_of(d, node, "Md  ", g);
    e->opacity = opacity_of(d, node, "Opct");
    paint_read_colour(d, node, g, e);
    effect_offset(light_angle(d, node, g), distance_of(d, node, 5), &e->offset_x, &e->offset_y);
    read_spread_and_size(d, node, e);
    read_contour(d, node, "TrnS", e);
    e->knocks_out = descriptor_bool_or(d, node, "layerConceals", true);
}

int32_t read_glow(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    e->mode = mode_of(d, node, "Md  ", g);
    e->opacity = opacity_of(d, node, "Opct");
    int32_t read = paint_ok;
    if (descriptor_object(d, node, "Clr ") < 0 && descriptor_object(d, node, "Grad") >= 0)
        read = paint_read_gradient(d, node, g, e);
    else
        paint_read_colour(d, node, g, e);
    e->precise = descriptor_enum_is(d, node, "GlwT", "PrBL");
    e->from_centre = descriptor_enum_is(d, node, "glwS", "SrcC");
    read_spread_and_size(d, node, e);
    e->range = whole_or(d, node, "Inpr", 50, 1, 100);
    read_contour(d, node, "TrnS", e);
    return read;
}

int32_t read_overlay(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    e->mode = mode_of(d, node, "Md  ", g);
    e->opacity = opacity_of(d, node, "Opct");
    if (e->kind == effect_gradient_overlay)
        return paint_read_gradient(d, node, g, e);
    if (e->kind == effect_pattern_overlay)
        return paint_read_pattern(d, node, g, e);
    paint_read_colour(d, node, g, e);
    return paint_ok;
}

int32_t read_stroke(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    e->mode = mode_of(d, node, "Md  ", g);
    e->opacity = opacity_of(d, node, "Opct");
    e->size = whole_or(d, node, "Sz  ", 3, 0, largest_size);
    e->position = descriptor_enum_is(d, node, "Styl", "InsF")   ? stroke_inside
                : descriptor_enum_is(d, node, "Styl", "CtrF") ? stroke_centre
                                                              : stroke_outside;
    if (descriptor_enum_is(d, node, "PntT", "GrFl"))
        return paint_read_gradient(d, node, g, e);
    if (descriptor_enum_is(d, node, "PntT", "Ptrn"))
        return paint_read_pattern(d, node, g, e);
    paint_read_colour(d, node, g, e);
    return paint_ok;
}

// A satin: its own light's angle (satins have no global light), the
// distance each copy of the shape moves, and its size blurs them.
void read_satin(const Descriptor *d, int32_t node, const EffectGlobals *g, Effect *e)
{
    e->mode = mode_of(d, node, "Md  ", g);
    e->opacity = opacity_of(d, node, "Opct");
    paint_read_colour(d, node, g, e);
    effect_offset(descriptor_number_or(d, node, "lagl", 19), distance_of(d, node, 11), &e->offset_x,
                  &e->offset_y);
    e->size = whole_or(d, node, "blur", 14, 0, largest_size);
    e->blur = e->size;
    read_contour(d, node, "MpgS", e);
    e->inverted = descriptor_bool_or(d, node, "Invr", true);
}

// Bevels drawn are the inner ones of the smooth technique, unsoftened,
// with a linear gloss and neither contour nor texture: the kind the corpus
// shows (Photoshop's default). Other styles and techniques are counted.
bool drawable_bevel(const Descriptor *d, int32_t node)
{
    Effect gloss = effect_blank(effect_bevel);
    read_contour(d, node, "TrnS", &gloss);
    return descriptor_enum_is(d, node, "bvlS", "InrB") && descriptor_enum_is(d, node, "bvlT", "SfBL")
        && whole_or(d, node, "Sftn", 0, 0, largest_size) == 0 && !gloss.shaped
        && !descriptor_bool_or(d, node, "useShape", false)
        && !descriptor_bool_or(d, node, "useTexture", false);
}

// A bevel as two records, its highlight and its shadow, which stack in
// that order; false when it isn't drawn.
bool read_bevel(const Descriptor *d, int32_t node, const EffectGlobals *g, LayerEffects *out)
{
    if (!drawable_bevel(d, node) || out->count > effects_most - 2)
        return false;
    double angle = light_angle(d, node, g) * (det_pi / 180);
    double altitude = light_altitude(d, node, g) * (det_pi / 180);
    Effect e = effect_blank(effect_bevel);
    e.size = whole_or(d, node, "blur", 5, 0, largest_size);
    e.blur = e.size;
    int32_t depth = whole_or(d, node, "srgR", 100, 1, 1000);
    e.height = e.size * (depth / 100.0) * (descriptor_enum_is(d, node, "bvlD", "Out ") ? -1 : 1);
    e.light[0] = det_cos(altitude) * det_cos(angle);
    e.light[1] = det_cos(altitude) * det_sin(angle);
    e.light[2] = det_sin(altitude);
    const char *const keys[2][3] = {{"hglM", "hglO", "hglC"}, {"sdwM", "sdwO", "sdwC"}};
    for (int32_t facet = bevel_highlight; facet <= bevel_shadow; facet++) {
        e.facet = facet;
        e.mode = mode_of(d, node, keys[facet][0], g);
        e.opacity = opacity_of(d, node, keys[facet][1]);
        paint_read_colour_of(d, node, keys[facet][2], g, &e);
        effects_append(out, &e);
    }
    return true;
}

// One effect object of `kind`; drawn kinds are appended, the rest counted.
int32_t read_one(const Descriptor *d, int32_t node, int32_t kind, const EffectGlobals *g,
                 LayerEffects *out)
{
    if (!switched_on(d, node))
        return effects_none;
    if (kind == effect_bevel) {
        if (!read_bevel(d, node, g, out))
            out->left_out[kind]++;
        return effects_ok;
    }
    Effect e = effect_blank(kind);
    int32_t read = paint_ok;
    if (kind == effect_drop_shadow || kind == effect_inner_shadow)
        read_shadow(d, node, g, &e);
    else if (kind == effect_outer_glow || kind == effect_inner_glow)
        read = read_glow(d, node, g, &e);
    else if (kind == effect_stroke)
        read = read_stroke(d, node, g, &e);
    else if (kind == effect_satin)
        read_satin(d, node, g, &e);
    else
        read = read_overlay(d, node, g, &e);
    if (read == paint_no_memory)
        return effects_no_memory;
    if (read != paint_ok || !effects_append(out, &e)) {
        paint_release(&e);
        out->left_out[kind]++;
    }
    return effects_ok;
}

struct KindKeys {
    int32_t kind;
    const char *single;
    const char *multiple;   // null: no list of this kind
};

// In the order Photoshop stacks them, bottom first: its list of effects
// read upwards. The corpus's satin lies over its gradient overlay.
const KindKeys kind_keys[] = {
    {effect_drop_shadow, "DrSh", "dropShadowMulti"},
    {effect_outer_glow, "OrGl", nullptr},
    {effect_pattern_overlay, "patternFill", nullptr},
    {effect_gradient_overlay, "GrFl", "gradientFillMulti"},
    {effect_colour_overlay, "SoFi", "solidFillMulti"},
    {effect_satin, "ChFX", nullptr},
    {effect_inner_glow, "IrGl", nullptr},
    {effect_inner_shadow, "IrSh", "innerShadowMulti"},
    {effect_stroke, "FrFX", "frameFXMulti"},
    {effect_bevel, "ebbl", nullptr},
};

// A list's entries bottom first: the list holds them top first.
int32_t read_kind(const Descriptor *d, const KindKeys &keys, const EffectGlobals *g,
                  LayerEffects *out, bool *any)
{
    int32_t list = keys.multiple ? descriptor_list(d, 0, keys.multiple) : -1;
    int32_t entries = list >= 0 ? d->nodes[list].child_count : 0;
    if (list < 0 || entries == 0) {
        int32_t node = descriptor_object(d, 0, keys.single);
        int32_t read = node >= 0 ? read_one(d, node, keys.kind, g, out) : effects_none;
        *any = *any || read == effects_ok;
        return read == effects_no_memory ? read : effects_ok;
    }
    for (int32_t i = entries - 1; i >= 0; i--) {
        int32_t node = descriptor_item(d, list, i);
        if (node < 0 || d->nodes[node].type != descriptor_type("Objc"))
            continue;
        int32_t read = read_one(d, node, keys.kind, g, out);
        if (read == effects_no_memory)
            return read;
        *any = *any || read == effects_ok;
    }
    return effects_ok;
}

}  // namespace

BlendMode effect_mode_in_effect(BlendMode mode, const EffectGlobals *g)
{
    return blend_mode_in_effect(mode, g->mode, false);
}

Effect effect_blank(int32_t kind)
{
    Effect e;
    memset(&e, 0, sizeof e);
    e.kind = kind;
    e.mode = blend_normal;
    e.opacity = 255;
    e.range = 100;
    contour_identity(e.contour);
    return e;
}

// Halves round away from zero, also where the cosine of 120 degrees misses
// -1/2 in its last bits: a shadow 5 pixels off at 120 degrees lands 3
// pixels right in Photoshop's merged images, not 2.
int32_t offset_round(double x)
{
    const double slack = 1e-9;
    return det_clamp_round(x < 0 ? x - slack : x + slack, -farthest, farthest);
}

void effect_offset(double angle, double distance, int32_t *x, int32_t *y)
{
    double radians = angle * (det_pi / 180);
    *x = offset_round(-distance * det_cos(radians));
    *y = offset_round(distance * det_sin(radians));
}

bool effects_append(LayerEffects *out, const Effect *e)
{
    if (out->count >= effects_most)
        return false;
    out->effects[out->count++] = *e;
    return true;
}

int32_t effects_from_descriptor(const Descriptor *d, const EffectGlobals *g, LayerEffects *out)
{
    if (!descriptor_bool_or(d, 0, "masterFXSwitch", true))
        return effects_none;
    bool any = false;
    for (const KindKeys &keys : kind_keys) {
        int32_t read = read_kind(d, keys, g, out, &any);
        if (read != effects_ok)
            return read;
    }
    return any ? effects_ok : effects_none;
}
