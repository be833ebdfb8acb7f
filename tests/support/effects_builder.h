// Writes layer effect blocks as Photoshop stores them: the descriptor of
// an 'lfx2' or 'lmfx' block and the objects of its effects, and the legacy
// records, for the tests of the effects and the fuzzer's seeds.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/support/descriptor_builder.h"

namespace psdb {

// An lfx2 or lmfx block: object effects version 0, descriptor version 16.
Bytes effects_block(const std::vector<DescItem> &items);

// Units and the blend mode as the effects' objects hold them.
DescItem d_pixels(const std::string &key, double value);
DescItem d_percent(const std::string &key, double value);
DescItem d_blend_mode(const std::string &id);

// An effect object: its defaults `items`, each replaced by an item of the
// same key in `extra`, which adds the rest.
DescItem effect(const std::string &key, const std::string &class_id, std::vector<DescItem> items,
                const std::vector<DescItem> &extra);

// A black multiplied drop shadow, 75% opaque, 4 pixels down, blurred by 3.
DescItem drop_shadow(std::vector<DescItem> extra = {});
// A red stroke of `size` pixels in style `style` ("OutF", "InsF", "CtrF").
DescItem stroke(double size, const char *style, std::vector<DescItem> extra = {},
                const std::string &key = "FrFX");
// A yellow screened glow of size 4; `key` "OrGl" outer, "IrGl" inner.
DescItem glow(const char *key, std::vector<DescItem> extra = {});
// Photoshop's default bevel: inner, smooth, 5 pixels, depth 100%, up, in
// the global light; white screened and black multiplied, 75% each.
DescItem bevel(std::vector<DescItem> extra = {});

// A contour object ('ShpC') of `key` through its points (input, output),
// 0 .. 255 each.
DescItem d_contour(const std::string &key, const std::vector<std::pair<double, double>> &points);

// The legacy 'lrFX' block: a record is '8BIM', its key, its length and
// its data; fixed point numbers have 16 fraction bits; a colour is a space
// and four components, here RGB of 0..255.
void put_legacy_record(Bytes &out, const char *key, const Bytes &data);
void put_fixed(Bytes &out, double value);
void put_legacy_colour(Bytes &out, uint32_t r, uint32_t g, uint32_t b);
// A drop shadow's record data, version 2, multiplied, in one reddish colour.
Bytes legacy_shadow(double blur, double angle, double distance, bool global, uint8_t opacity);

}  // namespace psdb
