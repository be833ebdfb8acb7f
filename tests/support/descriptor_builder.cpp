// The descriptor writer of the tests.
#include "tests/support/descriptor_builder.h"

#include <cstring>

namespace psdb {

// The length must be tested on the padded ID: "Rd  " is four characters and gets a 0, while
// "classFloatRect" gets 14. A reader takes 0 to mean four bytes, so writing 4 here would not be
// the short form.
void put_id(Bytes &out, const std::string &id)
{
    put_u32(out, id.size() == 4 ? 0 : (uint32_t)id.size());
    put_text(out, id);
}

// The count is in units, not bytes, and includes the zero unit: "test" gives 5 and then ten bytes.
// An empty terminated string is a count of 1 and one zero unit.
void put_unicode(Bytes &out, const std::string &text, bool terminated)
{
    put_u32(out, (uint32_t)(text.size() + (terminated ? 1 : 0)));
    // Going through uint8_t keeps a char above 127 from being sign-extended where char is signed.
    for (char c : text)
        put_u16(out, (uint8_t)c);
    if (terminated)
        put_u16(out, 0);
}

// Shared by descriptors and lists, which differ only in the key. The value was encoded when the
// item was made, so it is copied as it stands.
static void put_item(Bytes &out, const DescItem &item, bool keyed)
{
    if (keyed)
        put_id(out, item.key);
    put_text(out, item.type);
    put_bytes(out, item.value);
}

// The result carries no total length. d_object uses it as an item's value, which is how
// descriptors nest. With the default name it still starts with a count of 1 and a zero unit.
Bytes descriptor_body(const std::string &class_id, const std::vector<DescItem> &items,
                      const std::string &name)
{
    Bytes out;
    put_unicode(out, name);
    put_id(out, class_id);
    put_u32(out, (uint32_t)items.size());
    for (const DescItem &item : items)
        put_item(out, item, true);
    return out;
}

DescItem d_double(const std::string &key, double value)
{
    uint64_t bits;
    // Takes the bit pattern, not the rounded number: 1.0 is written as 0x3FF0000000000000.
    memcpy(&bits, &value, sizeof bits);
    Bytes out;
    put_u64(out, bits);
    return {key, "doub", out};
}

DescItem d_unit(const std::string &key, const std::string &unit, double value)
{
    Bytes out;
    put_text(out, unit);
    // Borrows only the eight encoded bytes of d_double; the empty key goes no further. The unit
    // before them has no length, so it must be four characters.
    put_bytes(out, d_double("", value).value);
    return {key, "UntF", out};
}

DescItem d_long(const std::string &key, int32_t value)
{
    Bytes out;
    // Negative values keep their two's complement bits: -1 becomes 0xFFFFFFFF.
    put_u32(out, (uint32_t)value);
    return {key, "long", out};
}

DescItem d_comp(const std::string &key, int64_t value)
{
    Bytes out;
    put_u64(out, (uint64_t)value);
    return {key, "comp", out};
}

DescItem d_bool(const std::string &key, bool value)
{
    return {key, "bool", Bytes(1, value ? 1 : 0)};
}

DescItem d_enum(const std::string &key, const std::string &type, const std::string &value)
{
    Bytes out;
    // Both parts are IDs, so either may be four characters or a longer name such as
    // "colorLookupType".
    put_id(out, type);
    put_id(out, value);
    return {key, "enum", out};
}

DescItem d_text(const std::string &key, const std::string &text)
{
    Bytes out;
    put_unicode(out, text);
    return {key, "TEXT", out};
}

DescItem d_object(const std::string &key, const std::string &class_id,
                  const std::vector<DescItem> &items)
{
    return {key, "Objc", descriptor_body(class_id, items)};
}

// Each entry has its own type, so a list may mix types. The entries' keys are ignored, and callers
// leave them empty.
DescItem d_list(const std::string &key, const std::vector<DescItem> &entries)
{
    Bytes out;
    put_u32(out, (uint32_t)entries.size());
    for (const DescItem &entry : entries)
        put_item(out, entry, false);
    return {key, "VlLs", out};
}

DescItem d_raw(const std::string &key, const std::string &type, const Bytes &value)
{
    return {key, type, value};
}

// The components are doubles on a scale of 0 to 255, not 0 to 1.
DescItem d_rgb(const std::string &key, double red, double green, double blue)
{
    return d_object(key, "RGBC", {d_double("Rd  ", red), d_double("Grn ", green),
                                  d_double("Bl  ", blue)});
}

DescItem d_gray(const std::string &key, double gray_percent)
{
    return d_object(key, "Grsc", {d_double("Gry ", gray_percent)});
}

Bytes fill_block(const std::vector<DescItem> &items)
{
    Bytes out;
    put_u32(out, 16);
    put_bytes(out, descriptor_body("null", items));
    return out;
}

// The rectangle is left out as a whole item, so the count in the descriptor drops from 3 to 2. The
// colour is written under the key it came with, whatever the background type.
Bytes artboard_data(double top, double left, double bottom, double right, int32_t type,
                    const DescItem &colour, bool with_rect)
{
    std::vector<DescItem> items;
    if (with_rect)
        items.push_back(d_object("artboardRect", "classFloatRect",
                                 {d_double("Top ", top), d_double("Left", left), d_double("Btom", bottom),
                                  d_double("Rght", right)}));
    items.push_back(colour);
    items.push_back(d_long("artboardBackgroundType", type));
    return fill_block(items);
}

DescItem d_colour_stop(DescItem colour, const char *type, int32_t location, int32_t midpoint)
{
    std::vector<DescItem> items = {d_enum("Type", "Clry", type), d_long("Lctn", location),
                                   d_long("Mdpn", midpoint)};
    if (!colour.key.empty())
        items.insert(items.begin(), colour);
    return d_object("", "Clrt", items);
}

DescItem d_opacity_stop(double percent, int32_t location)
{
    return d_object("", "TrnS", {d_unit("Opct", "#Prc", percent), d_long("Lctn", location),
                                 d_long("Mdpn", 50)});
}

}  // namespace psdb
