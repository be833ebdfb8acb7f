/*
 * Turns descriptions of layers into the bytes of a document and brings the module's composite of
 * it back as plain numbers. Samples come from callbacks in canvas coordinates, are packed row by
 * row at the canvas's depth and stored as RLE channels; masks, folder dividers and fill settings
 * are then appended to the layer's record. The finished list, bottom layer first, goes to the
 * document builder. Composite::compose runs those bytes through a whole host read and unpacks the
 * delivered planes. One Canvas has to serve a document and its layers, since it decides the
 * channel count, sample width and RLE version.
 */
#include "tests/compose/composite_fixture.h"

#include <cstring>

#include "psd/big_endian.h"

namespace compose_test {

// Modes other than 1 and 4 count as three channels, which covers both RGB and Lab. Transparency is
// not included.
uint32_t Canvas::channels() const
{
    return mode == 4 ? 4 : mode == 1 ? 1 : 3;
}

static Bytes sample_row(const Canvas &canvas, Rect r, int32_t y,
                        const std::function<uint32_t(int32_t, int32_t)> &value)
{
    Bytes row;
    for (int32_t x = r.left; x < r.right; x++) {
        uint32_t v = value(y, x);
        if (canvas.depth == 32) {
            // Values stay on the 0 to 255 scale at 32 bits, so 255 is stored as 1.0. The float's
            // bits are copied out to be written as a big-endian word.
            float f = (float)v / 255.0f;
            uint32_t bits;
            memcpy(&bits, &f, sizeof bits);
            psdb::put_u32(row, bits);
        } else if (canvas.depth == 16)
            psdb::put_u16(row, v);
        else
            psdb::put_u8(row, v);
    }
    return row;
}

std::vector<Bytes> rows_over(const Canvas &canvas, Rect r,
                             const std::function<uint32_t(int32_t, int32_t)> &value)
{
    std::vector<Bytes> rows;
    // Bottom and right are exclusive, and an empty rectangle gives no rows. Coordinates are the
    // canvas's own and may be negative.
    for (int32_t y = r.top; y < r.bottom; y++)
        rows.push_back(sample_row(canvas, r, y, value));
    return rows;
}

ChannelSpec channel_over(const Canvas &canvas, int32_t id, Rect r,
                         const std::function<uint32_t(int32_t, int32_t)> &value)
{
    ChannelSpec channel;
    channel.id = id;
    channel.data = psdb::channel_rle((int)canvas.version, rows_over(canvas, r, value));
    return channel;
}

LayerSpec painted(const Canvas &canvas, Rect r, const Paint &paint, bool with_alpha)
{
    LayerSpec layer;
    layer.top = r.top;
    layer.left = r.left;
    layer.bottom = r.bottom;
    layer.right = r.right;
    layer.name = "layer";
    // The transparency channel, when there is one, is stored first, followed by the colour
    // channels in order.
    int32_t first = with_alpha ? -1 : 0;
    for (int32_t id = first; id < (int32_t)canvas.channels(); id++)
        layer.channels.push_back(
            channel_over(canvas, id, r, [&](int32_t y, int32_t x) { return paint(id, y, x); }));
    return layer;
}

LayerSpec solid(const Canvas &canvas, Rect r, const std::vector<uint32_t> &colour, int32_t alpha)
{
    return painted(
        canvas, r,
        [&](int32_t channel, int32_t, int32_t) {
            // An alpha of 0 still writes a transparency channel; only a negative one leaves it
            // out. `colour` needs an entry for each channel of the canvas.
            return channel < 0 ? (uint32_t)alpha : colour[(size_t)channel];
        },
        alpha >= 0);
}

void add_mask(LayerSpec &layer, const Canvas &canvas, Rect r, uint8_t default_colour,
              uint8_t flags, const std::function<uint32_t(int32_t, int32_t)> &value)
{
    // Appends a channel on each call, so it is meant for one call per layer. mask.extras is left
    // as it is, and callers can set it before or after.
    layer.channels.push_back(channel_over(canvas, -2, r, value));
    layer.mask.present = true;
    layer.mask.top = r.top;
    layer.mask.left = r.left;
    layer.mask.bottom = r.bottom;
    layer.mask.right = r.right;
    layer.mask.default_color = default_colour;
    layer.mask.flags = flags;
}

void add_block(LayerSpec &layer, const Bytes &block)
{
    psdb::put_bytes(layer.additional_info, block);
}

LayerSpec folder_end(const Canvas &canvas)
{
    LayerSpec layer = psdb::empty_record("</Layer group>", (int32_t)canvas.channels());
    add_block(layer, psdb::section_divider((int)canvas.version, 3));
    return layer;
}

LayerSpec folder(const Canvas &canvas, const std::string &blend_key, uint8_t opacity,
                 uint8_t flags, uint32_t type)
{
    LayerSpec layer = psdb::empty_record("Group", (int32_t)canvas.channels());
    // Photoshop keeps a pass-through folder's record at normal: only its
    // divider says pass-through.
    layer.blend_key = blend_key == "pass" ? "norm" : blend_key;
    layer.opacity = opacity;
    layer.flags = flags;
    // The divider gets the key as passed, so "pass" survives here although the record says "norm".
    add_block(layer, psdb::section_divider((int)canvas.version, type, blend_key));
    return layer;
}

LayerSpec fill_layer(const Canvas &canvas, const std::string &key, const Bytes &data)
{
    LayerSpec layer = psdb::empty_record("Fill", (int32_t)canvas.channels());
    add_block(layer, psdb::tagged_block((int)canvas.version, key, data));
    return layer;
}

Bytes document(const Canvas &canvas, const std::vector<LayerSpec> &layers,
               const std::vector<psdb::ResourceBlock> &resources)
{
    DocSpec spec;
    spec.version = canvas.version;
    spec.mode = canvas.mode;
    spec.depth = canvas.depth;
    spec.channels = canvas.channels();
    spec.rows = (uint32_t)canvas.rows;
    spec.cols = (uint32_t)canvas.cols;
    spec.layers = layers;
    spec.resources = resources;
    if (canvas.depth == 16 || canvas.depth == 32)
        spec.layer_block_key = canvas.depth == 16 ? "Lr16" : "Lr32";
    return psdb::build_document(spec).bytes;
}

std::vector<uint32_t> samples_of(const Bytes &plane, int32_t depth)
{
    std::vector<uint32_t> out;
    if (depth == 32) {
        // Bytes that don't fill a whole sample at the end are dropped; compose then notices the
        // short plane by its count.
        for (size_t i = 0; i + 3 < plane.size(); i += 4)
            out.push_back(big_endian_u32(plane.data() + i));
    } else if (depth == 16) {
        for (size_t i = 0; i + 1 < plane.size(); i += 2)
            out.push_back((uint32_t)plane[i] << 8 | plane[i + 1]);
    } else {
        out.assign(plane.begin(), plane.end());
    }
    return out;
}

Picture Composite::compose(const Bytes &bytes)
{
    plugin_test::Document doc(bytes, "compose.psd");
    plugin_test::Read read = plugin_test::read_choosing(module, doc.host, &user, -1);
    EXPECT_FALSE(user.rows.empty());
    if (!user.rows.empty()) {
        EXPECT_EQ(user.rows.back(), composite_row_text);
    }
    const FormatRecord &record = doc.host.record;
    Picture picture;
    picture.start = read.start;
    picture.out = read.out;
    picture.err = read.err;
    picture.rows = record.imageSize.v;
    picture.cols = record.imageSize.h;
    picture.depth = record.depth;
    picture.planes = record.planes;
    // The host's own marker for no transparency plane becomes -1, which tests can compare
    // directly.
    picture.transparency =
        record.transparencyPlane == plugin_test::host_transparency ? -1 : record.transparencyPlane;
    for (const Bytes &plane : read.planes) {
        picture.samples.push_back(samples_of(plane, picture.depth));
        // Picture::at indexes without bounds checks and relies on this size.
        EXPECT_EQ(picture.samples.back().size(), (size_t)picture.rows * (size_t)picture.cols);
    }
    EXPECT_EQ(read.finish, noErr);
    // The summary is asked of the module after the read, when it describes this document.
    module.composite_summary(&picture.summary);
    return picture;
}

double over(double backdrop, double source, double share)
{
    // For example, half of 200 over 100 gives 150.
    return backdrop + (source - backdrop) * share;
}

}  // namespace compose_test
