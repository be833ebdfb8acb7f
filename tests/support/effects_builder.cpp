/*
 * Builds layer effect blocks in two forms, a modern one made of descriptors and a legacy one of
 * fixed binary records. In the modern form each effect function lists default items and hands them
 * to effect(), which merges in the caller's changes and wraps them as one object; effects_block
 * then puts such objects into a block. The legacy functions append to a buffer field by field, so
 * the order of their calls is the layout. put_legacy_record adds the header last, because it needs
 * the length of finished data.
 */
#include "tests/support/effects_builder.h"

namespace psdb {

Bytes effects_block(const std::vector<DescItem> &items)
{
    Bytes out;
    put_u32(out, 0);
    // fill_block writes this version too, but an effects block has another number before it, so
    // the two can't stand in for each other.
    put_u32(out, 16);
    put_bytes(out, descriptor_body("null", items));
    return out;
}

DescItem d_pixels(const std::string &key, double value)
{
    return d_unit(key, "#Pxl", value);
}

DescItem d_percent(const std::string &key, double value)
{
    return d_unit(key, "#Prc", value);
}

// The key is fixed, so an effect with two modes, as the bevel has, builds them with d_enum under
// keys of their own.
DescItem d_blend_mode(const std::string &id)
{
    return d_enum("Md  ", "BlnM", id);
}

// Works on its own copy of the defaults. A replaced item keeps its place: a "blur" passed to
// drop_shadow leaves nine items in the same order, while a key not among the defaults becomes a
// tenth at the end. If a key comes twice in extra, the later one wins, since it finds the earlier
// one already in the list.
DescItem effect(const std::string &key, const std::string &class_id, std::vector<DescItem> items,
                const std::vector<DescItem> &extra)
{
    for (const DescItem &e : extra) {
        bool replaced = false;
        for (DescItem &item : items)
            if (item.key == e.key) {
                item = e;
                replaced = true;
            }
        if (!replaced)
            items.push_back(e);
    }
    return d_object(key, class_id, items);
}

// With the global light off, the shadow uses its own angle. At 90 degrees the light comes from
// above, so the distance of 4 moves the shadow straight down.
DescItem drop_shadow(std::vector<DescItem> extra)
{
    return effect("DrSh", "DrSh",
                  {d_bool("enab", true), d_blend_mode("Mltp"), d_rgb("Clr ", 0, 0, 0),
                   d_percent("Opct", 75), d_bool("uglg", false), d_unit("lagl", "#Ang", 90),
                   d_pixels("Dstn", 4), d_pixels("Ckmt", 0), d_pixels("blur", 3)},
                  extra);
}

// The key changes only the name the object is stored under; its class stays "FrFX".
DescItem stroke(double size, const char *style, std::vector<DescItem> extra, const std::string &key)
{
    return effect(key, "FrFX",
                  {d_bool("enab", true), d_enum("Styl", "FStl", style), d_enum("PntT", "FrFl", "SClr"),
                   d_blend_mode("Nrml"), d_percent("Opct", 100), d_pixels("Sz  ", size),
                   d_rgb("Clr ", 255, 0, 0)},
                  extra);
}

// The key serves as the class ID as well, so outer and inner glow differ in nothing else.
DescItem glow(const char *key, std::vector<DescItem> extra)
{
    return effect(key, key,
                  {d_bool("enab", true), d_blend_mode("Scrn"), d_rgb("Clr ", 255, 255, 0),
                   d_percent("Opct", 100), d_enum("GlwT", "BETE", "SfBL"), d_pixels("Ckmt", 0),
                   d_pixels("blur", 4), d_percent("Inpr", 50)},
                  extra);
}

DescItem d_contour(const std::string &key, const std::vector<std::pair<double, double>> &points)
{
    std::vector<DescItem> entries;
    // List entries are written without keys, hence the empty one. The points are kept in the order
    // given.
    for (const auto &p : points)
        entries.push_back(d_object("", "CrPt", {d_double("Hrzn", p.first), d_double("Vrtc", p.second)}));
    return d_object(key, "ShpC", {d_list("Crv ", entries)});
}

// Uses the global light and therefore has no angle item; a test that turns "uglg" off can add
// "lagl" through extra.
DescItem bevel(std::vector<DescItem> extra)
{
    return effect("ebbl", "ebbl",
                  {d_bool("enab", true), d_enum("hglM", "BlnM", "Scrn"), d_rgb("hglC", 255, 255, 255),
                   d_percent("hglO", 75), d_enum("sdwM", "BlnM", "Mltp"), d_rgb("sdwC", 0, 0, 0),
                   d_percent("sdwO", 75), d_enum("bvlT", "bvlT", "SfBL"), d_enum("bvlS", "BESl", "InrB"),
                   d_bool("uglg", true), d_percent("srgR", 100), d_pixels("blur", 5),
                   d_enum("bvlD", "BESs", "In  "), d_pixels("Sftn", 0), d_bool("useShape", false),
                   d_bool("useTexture", false)},
                  extra);
}

// The length covers the data alone, not the 12 bytes of header. The key has no length or padding,
// so it must be exactly four characters.
void put_legacy_record(Bytes &out, const char *key, const Bytes &data)
{
    put_text(out, "8BIM");
    put_text(out, key);
    put_u32(out, (uint32_t)data.size());
    put_bytes(out, data);
}

void put_fixed(Bytes &out, double value)
{
    // 1.5 becomes 98304 (0x18000) and -1 becomes 0xFFFF0000. The step through int32_t matters, as
    // converting a negative double straight to unsigned is undefined. Extra fraction bits are cut
    // towards zero, and the value must lie within -32768 to just under 32768.
    put_u32(out, (uint32_t)(int32_t)(value * 65536));
}

void put_legacy_colour(Bytes &out, uint32_t r, uint32_t g, uint32_t b)
{
    put_u16(out, 0);
    // Multiplying by 257 spreads 0..255 over the full 16 bits: 255 gives 65535 and 144 gives
    // 37008.
    put_u16(out, r * 257);
    put_u16(out, g * 257);
    put_u16(out, b * 257);
    put_u16(out, 0);
}

// The fields have no tags, so only their order and widths identify them; together they make 51
// bytes. The opacity is a raw byte with 255 as opaque, unlike the percentages of the descriptor
// form.
Bytes legacy_shadow(double blur, double angle, double distance, bool global, uint8_t opacity)
{
    Bytes d;
    put_u32(d, 2);
    put_fixed(d, blur);
    put_fixed(d, 0);
    put_fixed(d, angle);
    put_fixed(d, distance);
    put_legacy_colour(d, 144, 58, 58);
    put_text(d, "8BIMmul ");
    put_u8(d, 1);
    put_u8(d, global ? 1 : 0);
    put_u8(d, opacity);
    put_legacy_colour(d, 144, 58, 58);
    return d;
}

}  // namespace psdb
