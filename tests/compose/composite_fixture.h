// Documents for the compositor's tests, made with the document builder, and
// their composite as the module delivers it to a host that picks the row
// "Composite of the layers" in the chooser.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/plugin/module_host.h"
#include "tests/support/descriptor_builder.h"
#include "tests/support/psd_builder.h"

namespace compose_test {

using psdb::Bytes;
using psdb::ChannelSpec;
using psdb::DocSpec;
using psdb::LayerSpec;

// The document every layer of a test is made for.
struct Canvas {
    uint32_t mode = 3;          // psd/format.h: 1 gray, 3 RGB, 4 CMYK, 9 Lab
    uint32_t depth = 8;         // 8, 16 or 32 (samples of 0 .. 255 stored as floats 0 .. 1)
    int32_t rows = 8, cols = 8;
    uint32_t version = 1;
    uint32_t channels() const;
    uint32_t max() const { return depth == 16 ? 65535 : 255; }
};

struct Rect {
    int32_t top, left, bottom, right;
};

// A sample of channel `channel` (-1: transparency) at canvas row y, column x.
using Paint = std::function<uint32_t(int32_t channel, int32_t y, int32_t x)>;

// A layer over `r` whose channels hold paint's samples (RLE), with a
// transparency channel when `with_alpha`.
LayerSpec painted(const Canvas &canvas, Rect r, const Paint &paint, bool with_alpha);
// A layer of one colour over `r`; a transparency channel of `alpha` when
// it is 0 or more.
LayerSpec solid(const Canvas &canvas, Rect r, const std::vector<uint32_t> &colour, int32_t alpha = -1);
// A layer mask (channel -2) over `r`, `value(y, x)` at canvas positions.
void add_mask(LayerSpec &layer, const Canvas &canvas, Rect r, uint8_t default_colour,
              uint8_t flags, const std::function<uint32_t(int32_t, int32_t)> &value);
// The rows of samples value(y, x) over `r`, at the canvas's depth.
std::vector<Bytes> rows_over(const Canvas &canvas, Rect r,
                             const std::function<uint32_t(int32_t, int32_t)> &value);
// A channel of `id` over `r` holding value(y, x), RLE.
ChannelSpec channel_over(const Canvas &canvas, int32_t id, Rect r,
                         const std::function<uint32_t(int32_t, int32_t)> &value);
void add_block(LayerSpec &layer, const Bytes &block);

// A folder's two records: the hidden one that ends it, below its contents,
// and its own record above them, with its blend mode, opacity and flags.
LayerSpec folder_end(const Canvas &canvas);
LayerSpec folder(const Canvas &canvas, const std::string &blend_key, uint8_t opacity = 255,
                 uint8_t flags = 0, uint32_t type = 1);
// A fill layer without stored pixels: empty bounds, empty channels and its block.
LayerSpec fill_layer(const Canvas &canvas, const std::string &key, const Bytes &data);

// The document of `canvas` with these layers, bottom first, and these
// image resources; 16- and 32-bit layers go into an Lr16 or Lr32 block as
// Photoshop writes them.
Bytes document(const Canvas &canvas, const std::vector<LayerSpec> &layers,
               const std::vector<psdb::ResourceBlock> &resources = {});

// The composite as the host received it: plane p, row y, column x.
struct Picture {
    int16_t start = plugin_test::no_answer;
    int32_t rows = 0, cols = 0, depth = 0;
    int32_t planes = 0;
    int32_t transparency = -1;      // the transparency plane, -1 when none was named
    std::vector<std::vector<uint32_t>> samples;
    std::string out, err;
    LaminorCompositeSummary summary = {};
    uint32_t at(int32_t plane, int32_t y, int32_t x) const
    {
        return samples[(size_t)plane][(size_t)y * (size_t)cols + (size_t)x];
    }
};

// Samples of delivered planes, 8 or 16 bits big-endian; at 32 bits, the
// words as they came.
std::vector<uint32_t> samples_of(const Bytes &plane, int32_t depth);

// The test's module reads documents for their composite.
class Composite : public plugin_test::ModuleTest {
protected:
    // A whole read choosing the composite's row, which must be the last.
    Picture compose(const Bytes &bytes);
    plugin_test::User user;
};

// What a layer over a backdrop makes of one sample: share (0..1) of the
// source over the backdrop, as an opaque backdrop sees it.
double over(double backdrop, double source, double share);

}  // namespace compose_test
