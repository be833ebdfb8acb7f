// Writes layer effect blocks as Photoshop stores them: the descriptor of
// an 'lfx2' or 'lmfx' block and the objects of its effects, for the tests
// of the effects and the fuzzer's seeds.
#pragma once
#include <string>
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

}  // namespace psdb
