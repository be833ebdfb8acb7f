// Writes action descriptors as Photoshop stores them in tagged blocks, for
// the tests of the descriptor reader and of the fills that hold them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/psd_builder.h"

namespace psdb {

// An ID in class-ID form: four characters as a 0 length and the ID, any
// other length as that length and the string.
void put_id(Bytes &out, const std::string &id);
// A Unicode string of ASCII text: the unit count, then UTF-16BE units;
// Photoshop ends most with a zero unit, which `terminated` adds.
void put_unicode(Bytes &out, const std::string &text, bool terminated = true);

// An item: its key, its four-character type and the bytes of its value.
// List entries are items whose key is not written.
struct DescItem {
    std::string key;
    std::string type;
    Bytes value;
};

// A descriptor: Unicode name, class ID, item count and items.
Bytes descriptor_body(const std::string &class_id, const std::vector<DescItem> &items,
                      const std::string &name = "");

DescItem d_double(const std::string &key, double value);
DescItem d_unit(const std::string &key, const std::string &unit, double value);
DescItem d_long(const std::string &key, int32_t value);
DescItem d_comp(const std::string &key, int64_t value);
DescItem d_bool(const std::string &key, bool value);
DescItem d_enum(const std::string &key, const std::string &type, const std::string &value);
DescItem d_text(const std::string &key, const std::string &text);
DescItem d_object(const std::string &key, const std::string &class_id,
                  const std::vector<DescItem> &items);
DescItem d_list(const std::string &key, const std::vector<DescItem> &entries);
// Any other type with its value's bytes as given.
DescItem d_raw(const std::string &key, const std::string &type, const Bytes &value);

// 'Clr ' objects of the colour classes, components as Photoshop stores them.
DescItem d_rgb(const std::string &key, double red, double green, double blue);
DescItem d_gray(const std::string &key, double gray_percent);

// A gradient's stops: a colour stop ('Clrt') of `type` ("UsrS" with its
// colour, "FrgC" or "BckC" without: an empty key leaves it out), and an
// opacity stop ('TrnS') at midpoint 50; locations 0 .. 4096.
DescItem d_colour_stop(DescItem colour, const char *type, int32_t location, int32_t midpoint);
DescItem d_opacity_stop(double percent, int32_t location);

// A fill block's data: version 16, then the descriptor of class 'null'.
Bytes fill_block(const std::vector<DescItem> &items);

// An artboard block's data ('artb'), as a fill block's: its rectangle (left
// out when `with_rect` is false), its 'Clr ' and its background type (1
// white, 2 black, 3 transparent, 4 that colour).
Bytes artboard_data(double top, double left, double bottom, double right, int32_t type,
                    const DescItem &colour, bool with_rect = true);

}  // namespace psdb
