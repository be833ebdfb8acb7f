// Seeds for the compositor: small documents whose layers compose, each
// holding what steers the composite, so that the fuzzer starts from records
// the compositor takes up rather than from ones the parse already refuses.
#include <cstring>

#include "fuzz/seeds.h"
#include "tests/support/adjustment_builder.h"
#include "tests/support/descriptor_builder.h"
#include "tests/support/effects_builder.h"

using namespace psdb;

namespace {

const int32_t canvas_rows = 8, canvas_cols = 10;

const uint32_t mode_gray = 1, mode_rgb = 3, mode_cmyk = 4, mode_lab = 9;

// Every blend mode key the compositor knows, and one it doesn't.
const char *const blend_keys[] = {
    "pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn",
    "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit", "hMix",
    "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum ", "zzzz",
};

// The modes in which fill opacity acts otherwise than opacity.
const char *const special_eight[] = {"idiv", "lbrn", "div ", "lddg", "vLit", "lLit", "hMix",
                                     "diff"};

struct Rect {
    int32_t top, left, bottom, right;
};

const Rect whole = {0, 0, canvas_rows, canvas_cols};

uint32_t colours_of(uint32_t mode)
{
    return mode == mode_gray ? 1 : mode == mode_cmyk ? 4 : 3;
}

// A canvas of the mode and depth; at 16 and 32 bits the layers go into their
// Lr16/Lr32 block, as Photoshop stores them.
DocSpec canvas(uint32_t mode, uint32_t depth, uint32_t version = 1)
{
    DocSpec doc;
    doc.version = version;
    doc.mode = mode;
    doc.depth = depth;
    doc.channels = colours_of(mode);
    doc.rows = canvas_rows;
    doc.cols = canvas_cols;
    if (depth == 16)
        doc.layer_block_key = "Lr16";
    else if (depth == 32)
        doc.layer_block_key = "Lr32";
    return doc;
}

// One sample of a smooth picture with a little grain, from 0 to 1 in
// 1/65535 steps, and the same sample stored at the document's depth.
uint32_t sample_at(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t grain = (seed * 2654435761u + (uint32_t)(x * 31 + y * 17)) >> 27;
    uint32_t base = (uint32_t)(x * 5300 + y * 3100) + seed * 9001u;
    return (base + grain * 400) % 65536;
}

void put_sample(Bytes &row, uint32_t depth, uint32_t value)
{
    if (depth == 8) {
        put_u8(row, value >> 8);
    } else if (depth == 16) {
        put_u16(row, value);
    } else {
        float f = (float)value / 65535.0f;
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        put_u32(row, bits);
    }
}

std::vector<Bytes> sample_rows(const DocSpec &doc, int32_t rows, int32_t cols, uint32_t seed)
{
    std::vector<Bytes> out;
    for (int32_t y = 0; y < rows; y++) {
        Bytes row;
        for (int32_t x = 0; x < cols; x++)
            put_sample(row, doc.depth, sample_at(x, y, seed));
        out.push_back(row);
    }
    return out;
}

// Transparency that is opaque in the middle and fades to clear at the edges.
std::vector<Bytes> alpha_rows(const DocSpec &doc, int32_t rows, int32_t cols)
{
    std::vector<Bytes> out;
    for (int32_t y = 0; y < rows; y++) {
        Bytes row;
        for (int32_t x = 0; x < cols; x++) {
            int32_t edge = x < cols - 1 - x ? x : cols - 1 - x;
            int32_t v = y < rows - 1 - y ? y : rows - 1 - y;
            edge = edge < v ? edge : v;
            put_sample(row, doc.depth, edge >= 2 ? 65535 : (uint32_t)(edge * 30000 + 2000));
        }
        out.push_back(row);
    }
    return out;
}

// 32-bit channels are ZIP with prediction, as Photoshop writes them; others RLE.
Bytes packed(const DocSpec &doc, const std::vector<Bytes> &rows)
{
    if (doc.depth == 32)
        return channel_zip(rows, 32, true);
    return channel_rle((int)doc.version, rows);
}

ChannelSpec channel_of(int32_t id, const Bytes &data)
{
    ChannelSpec c;
    c.id = id;
    c.data = data;
    return c;
}

LayerSpec pixel_layer(const DocSpec &doc, Rect r, const std::string &name,
                      const std::string &blend = "norm", uint8_t opacity = 255, uint32_t seed = 1)
{
    LayerSpec l;
    l.top = r.top;
    l.left = r.left;
    l.bottom = r.bottom;
    l.right = r.right;
    l.name = name;
    l.blend_key = blend;
    l.opacity = opacity;
    int32_t rows = r.bottom - r.top, cols = r.right - r.left;
    l.channels.push_back(channel_of(-1, packed(doc, alpha_rows(doc, rows, cols))));
    for (uint32_t c = 0; c < colours_of(doc.mode); c++)
        l.channels.push_back(channel_of((int32_t)c, packed(doc, sample_rows(doc, rows, cols, seed * 7 + c))));
    return l;
}

// A record without pixels: each channel only its compression word.
LayerSpec empty_layer(const DocSpec &doc, const std::string &name)
{
    LayerSpec l;
    l.name = name;
    for (int32_t id = -1; id < (int32_t)colours_of(doc.mode); id++)
        l.channels.push_back(channel_of(id, channel_raw({})));
    return l;
}

void add_block(const DocSpec &doc, LayerSpec *l, const std::string &key, const Bytes &data)
{
    put_bytes(l->additional_info, tagged_block((int)doc.version, key, data));
}

Bytes u32_bytes(uint32_t value)
{
    Bytes b;
    put_u32(b, value);
    return b;
}

// A section divider: its type, and from 12 bytes on the folder's own blend
// mode; 16 bytes add the sub-type.
LayerSpec divider(const DocSpec &doc, uint32_t type, const std::string &name,
                  const std::string &own_blend = "", uint32_t sub_type = 0, bool with_sub = false)
{
    LayerSpec l = empty_layer(doc, name);
    Bytes data = u32_bytes(type);
    if (!own_blend.empty()) {
        put_text(data, "8BIM");
        put_text(data, own_blend);
        if (with_sub)
            put_u32(data, sub_type);
    }
    add_block(doc, &l, "lsct", data);
    if (!own_blend.empty())
        l.blend_key = own_blend;
    return l;
}

LayerSpec folder_end(const DocSpec &doc)
{
    return divider(doc, 3, "</Layer group>");
}

void add_user_mask(LayerSpec *l, const DocSpec &doc, Rect r, uint8_t default_colour, uint8_t flags,
                   uint32_t seed)
{
    l->mask.present = true;
    l->mask.top = r.top;
    l->mask.left = r.left;
    l->mask.bottom = r.bottom;
    l->mask.right = r.right;
    l->mask.default_color = default_colour;
    l->mask.flags = flags;
    l->channels.push_back(
        channel_of(-2, packed(doc, sample_rows(doc, r.bottom - r.top, r.right - r.left, seed))));
}

Bytes merged_of(const DocSpec &doc)
{
    std::vector<std::vector<Bytes>> channels;
    for (uint32_t c = 0; c < doc.channels; c++)
        channels.push_back(sample_rows(doc, (int32_t)doc.rows, (int32_t)doc.cols, 50 + c));
    if (doc.depth == 32)
        return merged_zip(channels, 32, true);
    return merged_rle((int)doc.version, channels);
}

// What follows a first mask's flags, written over the zeros that the
// builder stores for a longer mask length.
struct MaskTail {
    size_t layer;
    Bytes bytes;
};

void add(std::vector<Seed> *seeds, const std::string &name, DocSpec doc,
         const std::vector<MaskTail> &tails = {})
{
    if (doc.merged.empty())
        doc.merged = merged_of(doc);
    Built built = build_document(doc);
    for (const MaskTail &tail : tails) {
        size_t at = built.layers[tail.layer].mask_pos + 4 + 18;
        for (size_t k = 0; k < tail.bytes.size() && at + k < built.bytes.size(); k++)
            built.bytes[at + k] = tail.bytes[k];
    }
    seeds->push_back({name, built.bytes});
}

std::string mode_name(uint32_t mode, uint32_t depth)
{
    const char *m = mode == mode_gray ? "gray" : mode == mode_cmyk ? "cmyk" : mode == mode_lab ? "lab" : "rgb";
    return std::string(m) + std::to_string(depth);
}

// Folders open and closed, nested, pass-through and isolated, one with its
// own blend mode in its divider, a hidden one, and layers in each.
DocSpec folders(const DocSpec &base)
{
    DocSpec doc = base;
    LayerSpec hidden_folder = divider(doc, 1, "hidden folder", "norm");
    hidden_folder.flags = 2;
    doc.layers = {
        pixel_layer(doc, whole, "Background", "norm", 255, 1),
        folder_end(doc),
        pixel_layer(doc, {1, 1, 7, 9}, "in outer", "mul ", 230, 2),
        folder_end(doc),
        pixel_layer(doc, {0, 2, 6, 10}, "in nested", "scrn", 255, 3),
        pixel_layer(doc, {2, 0, 8, 6}, "clipped in nested", "over", 200, 4),
        divider(doc, 1, "nested, isolated", "mul "),
        divider(doc, 2, "outer, pass-through", "pass", 0, true),
        folder_end(doc),
        pixel_layer(doc, {3, 3, 5, 5}, "in hidden", "diff", 255, 5),
        hidden_folder,
        folder_end(doc),
        divider(doc, 1, "empty folder", "lite"),
        pixel_layer(doc, {-2, -3, 4, 5}, "over the edge", "norm", 128, 6),
    };
    doc.layers[5].clipping = 1;
    doc.layers[6].opacity = 180;
    doc.layers[7].opacity = 200;
    return doc;
}

// Two artboards side by side, one white and passing through, whose layer
// spills over its edge, one normal on a colour of its own with a folder
// inside; a layer outside both.
DocSpec artboards(const DocSpec &base)
{
    DocSpec doc = base;
    auto board = [&](const char *name, const char *blend, Rect r, int32_t type) {
        LayerSpec l = divider(doc, 1, name, blend);
        add_block(doc, &l, "artb",
                  artboard_data(r.top, r.left, r.bottom, r.right, type, d_rgb("Clr ", 30, 140, 90)));
        return l;
    };
    doc.layers = {
        pixel_layer(doc, {2, 2, 6, 8}, "outside", "norm", 255, 1),
        folder_end(doc),
        pixel_layer(doc, {1, 0, 7, 6}, "spills over", "mul ", 230, 2),
        board("white", "pass", {0, 0, 8, 5}, 1),
        folder_end(doc),
        folder_end(doc),
        pixel_layer(doc, {0, 4, 8, 10}, "in a folder", "scrn", 255, 3),
        divider(doc, 1, "folder", "norm"),
        board("its own colour", "norm", {1, 5, 7, 10}, 4),
    };
    return doc;
}

// Folders out of balance: an end without its folder, a folder without its end.
DocSpec unbalanced_folders(const DocSpec &base)
{
    DocSpec doc = base;
    doc.layers = {
        folder_end(doc),
        folder_end(doc),
        pixel_layer(doc, whole, "under", "norm", 255, 1),
        divider(doc, 1, "only folder", "norm"),
        divider(doc, 0, "plain divider"),
        divider(doc, 7, "unknown divider type", "scrn"),
        divider(doc, 2, "folder without end", "pass"),
        pixel_layer(doc, {1, 1, 6, 6}, "last", "lbrn", 255, 2),
    };
    return doc;
}

// Clipping: a base with two clipped layers, a base that blends its clipped
// layers one by one ('clbl' 0), a clipped layer over a folder, a clipped
// layer at the bottom, and a hidden base.
DocSpec clipping(const DocSpec &base)
{
    DocSpec doc = base;
    LayerSpec bottom_clipped = pixel_layer(doc, {0, 0, 4, 4}, "clipped at the bottom", "norm", 255, 9);
    bottom_clipped.clipping = 1;
    LayerSpec base1 = pixel_layer(doc, {1, 1, 7, 8}, "base", "norm", 255, 2);
    LayerSpec clip1 = pixel_layer(doc, whole, "clipped 1", "mul ", 255, 3);
    clip1.clipping = 1;
    LayerSpec clip2 = pixel_layer(doc, {0, 3, 8, 10}, "clipped 2", "scrn", 160, 4);
    clip2.clipping = 1;
    LayerSpec base2 = pixel_layer(doc, {2, 0, 6, 10}, "base, clipped one by one", "over", 255, 5);
    add_block(doc, &base2, "clbl", Bytes{0, 0, 0, 0});
    LayerSpec clip3 = pixel_layer(doc, whole, "clipped 3", "diff", 255, 6);
    clip3.clipping = 1;
    LayerSpec hidden = pixel_layer(doc, {0, 0, 5, 5}, "hidden base", "norm", 255, 7);
    hidden.flags = 2;
    LayerSpec clip4 = pixel_layer(doc, whole, "clipped to the hidden", "norm", 255, 8);
    clip4.clipping = 1;
    LayerSpec over_folder = pixel_layer(doc, whole, "clipped over a folder", "colr", 255, 10);
    over_folder.clipping = 1;
    doc.layers = {bottom_clipped, base1, clip1, clip2, base2, clip3, hidden, clip4,
                  folder_end(doc), pixel_layer(doc, {2, 2, 6, 6}, "in folder", "norm", 255, 11),
                  divider(doc, 1, "folder", "pass"), over_folder};
    return doc;
}

// Layer masks: default colours, disabled and inverted, a mask reaching
// outside its layer, a vector mask's rendering with the real user mask
// (mask length 36, channel -3), and densities and feathers.
DocSpec masks(const DocSpec &base, std::vector<MaskTail> *tails)
{
    DocSpec doc = base;
    LayerSpec white_outside = pixel_layer(doc, {1, 1, 7, 9}, "white outside", "norm", 255, 2);
    add_user_mask(&white_outside, doc, {2, 2, 5, 6}, 255, 0, 20);
    LayerSpec beyond = pixel_layer(doc, {2, 2, 6, 6}, "mask beyond", "mul ", 255, 3);
    add_user_mask(&beyond, doc, {0, 0, 8, 10}, 0, 0, 21);
    LayerSpec disabled = pixel_layer(doc, whole, "disabled mask", "scrn", 200, 4);
    add_user_mask(&disabled, doc, {1, 1, 3, 3}, 0, 2, 22);
    LayerSpec inverted = pixel_layer(doc, whole, "inverted mask", "over", 255, 5);
    add_user_mask(&inverted, doc, {0, 0, 4, 10}, 0, 4, 23);

    // The first mask is the vector mask's rendering, the real one follows it.
    LayerSpec both = pixel_layer(doc, whole, "vector and user mask", "norm", 255, 6);
    add_user_mask(&both, doc, {1, 2, 7, 8}, 0, 8, 24);
    both.mask.length = 36;
    Rect real = {0, 1, 5, 9};
    both.channels.push_back(
        channel_of(-3, packed(doc, sample_rows(doc, real.bottom - real.top, real.right - real.left, 25))));
    Bytes tail;
    put_u8(tail, 0);            // the real mask's flags
    put_u8(tail, 255);          // and its default colour
    for (int32_t v : {real.top, real.left, real.bottom, real.right})
        put_u32(tail, (uint32_t)v);

    // Densities and feathers of both masks, then the real mask.
    LayerSpec feathered = pixel_layer(doc, whole, "densities and feathers", "norm", 255, 7);
    add_user_mask(&feathered, doc, {0, 0, 8, 5}, 0, 8 | 0x10, 26);
    feathered.channels.push_back(channel_of(-3, packed(doc, sample_rows(doc, 5, 8, 27))));
    Bytes parameters;
    put_u8(parameters, 0x0F);
    put_u8(parameters, 160);
    put_bytes(parameters, d_double("", 1.5).value);
    put_u8(parameters, 90);
    put_bytes(parameters, d_double("", 0.25).value);
    put_u8(parameters, 0);
    put_u8(parameters, 0);
    for (int32_t v : {3, 1, 8, 9})
        put_u32(parameters, (uint32_t)v);
    feathered.mask.length = 18 + (int32_t)parameters.size();

    LayerSpec folder = divider(doc, 1, "masked folder", "pass");
    folder.mask.present = true;
    folder.mask.top = 0;
    folder.mask.left = 0;
    folder.mask.bottom = 4;
    folder.mask.right = 10;
    folder.channels.push_back(channel_of(-2, packed(doc, sample_rows(doc, 4, 10, 28))));

    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1),
                  white_outside, beyond, disabled, inverted, both, feathered,
                  folder_end(doc), pixel_layer(doc, whole, "in masked folder", "norm", 255, 8), folder};
    tails->push_back({5, tail});
    tails->push_back({6, parameters});
    return doc;
}

// "Blend if": ranges for the gray composite and each channel, with split
// ends, one layer with more ranges than channels.
DocSpec blending_ranges(const DocSpec &base)
{
    DocSpec doc = base;
    LayerSpec split = pixel_layer(doc, whole, "split ranges", "norm", 255, 2);
    for (uint32_t c = 0; c <= colours_of(doc.mode); c++) {
        const uint8_t ranges[8] = {(uint8_t)(20 * c), (uint8_t)(60 + 20 * c), 180, 240,
                                   10, 50, (uint8_t)(200 - 10 * c), 255};
        split.blending_ranges.insert(split.blending_ranges.end(), ranges, ranges + 8);
    }
    LayerSpec many = pixel_layer(doc, {1, 1, 7, 9}, "more ranges than channels", "mul ", 255, 3);
    for (int k = 0; k < 7; k++) {
        const uint8_t ranges[8] = {0, 0, 255, 255, 100, 100, 101, 101};
        many.blending_ranges.insert(many.blending_ranges.end(), ranges, ranges + 8);
    }
    LayerSpec odd = pixel_layer(doc, whole, "ranges of odd length", "scrn", 255, 4);
    odd.blending_ranges = Bytes(13, 0x80);
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1), split, many, odd};
    return doc;
}

// Fill opacity apart from opacity, in each of the eight modes where the two
// differ and in normal, knockout and channel restrictions beside.
DocSpec fill_opacity(const DocSpec &base)
{
    DocSpec doc = base;
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1)};
    uint32_t seed = 2;
    for (const char *key : special_eight) {
        LayerSpec l = pixel_layer(doc, whole, std::string("fill ") + key, key, 220, seed++);
        add_block(doc, &l, "iOpa", Bytes{(uint8_t)(40 + 20 * seed), 0, 0, 0});
        doc.layers.push_back(l);
    }
    LayerSpec plain = pixel_layer(doc, {1, 1, 7, 9}, "fill normal", "norm", 255, seed++);
    add_block(doc, &plain, "iOpa", Bytes{100, 0, 0, 0});
    LayerSpec knockout = pixel_layer(doc, {0, 0, 4, 10}, "knockout", "norm", 255, seed++);
    add_block(doc, &knockout, "knko", Bytes{1, 0, 0, 0});
    add_block(doc, &knockout, "infx", Bytes{1, 0, 0, 0});
    LayerSpec restricted = pixel_layer(doc, whole, "channels restricted", "norm", 255, seed++);
    add_block(doc, &restricted, "brst", u32_bytes(1));
    doc.layers.push_back(plain);
    doc.layers.push_back(knockout);
    doc.layers.push_back(restricted);
    return doc;
}

// Every blend mode key over a background, opacity varying.
DocSpec every_blend_mode(const DocSpec &base)
{
    DocSpec doc = base;
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1)};
    uint32_t seed = 2;
    for (const char *key : blend_keys) {
        uint8_t opacity = (uint8_t)(255 - 6 * seed);
        doc.layers.push_back(pixel_layer(doc, whole, key, key, opacity, seed++));
    }
    return doc;
}

// A pattern record of 3 x 2 in the document's mode at 8 bits, raw.
Bytes pattern_record(uint32_t mode, const std::string &id)
{
    const int32_t width = 3, height = 2;
    Bytes list;
    for (uint32_t v : {0u, 0u, (uint32_t)height, (uint32_t)width})
        put_u32(list, v);
    put_u32(list, 24);
    for (int32_t slot = 0; slot < 26; slot++) {
        bool written = slot < (int32_t)colours_of(mode) || slot == 25;
        put_u32(list, written ? 1 : 0);
        if (!written)
            continue;
        Bytes data;
        for (int32_t k = 0; k < width * height; k++)
            put_u8(data, (uint32_t)(slot * 40 + k * 30));
        put_u32(list, (uint32_t)(23 + data.size()));
        put_u32(list, 8);
        for (uint32_t v : {0u, 0u, (uint32_t)height, (uint32_t)width})
            put_u32(list, v);
        put_u16(list, 8);
        put_u8(list, 0);
        put_bytes(list, data);
    }
    Bytes body;
    put_u32(body, 1);
    put_u32(body, mode);
    put_u16(body, (uint32_t)height);
    put_u16(body, (uint32_t)width);
    put_unicode(body, "Seed pattern");
    put_u8(body, (uint32_t)id.size());
    put_text(body, id);
    put_u32(body, 3);
    put_u32(body, (uint32_t)list.size());
    put_bytes(body, list);
    Bytes record;
    put_u32(record, (uint32_t)body.size());
    put_bytes(record, body);
    while (record.size() % 4)
        put_u8(record, 0);
    return record;
}

// Three colour stops, one the foreground colour, and two opacity stops.
DescItem seed_gradient()
{
    return d_object(
        "Grad", "Grdn",
        {d_text("Nm  ", "Seed gradient"), d_enum("GrdF", "GrdF", "CstS"), d_double("Intr", 4096),
         d_list("Clrs", {d_colour_stop(d_rgb("Clr ", 255, 0, 0), "UsrS", 0, 50),
                         d_colour_stop(DescItem(), "FrgC", 1500, 30),
                         d_colour_stop(d_gray("Clr ", 40), "UsrS", 4096, 70)}),
         d_list("Trns", {d_opacity_stop(100, 0), d_opacity_stop(30, 4096)})});
}

Bytes gradient_fill(const char *style, double angle, bool reverse)
{
    DescItem gradient = seed_gradient();
    return fill_block({d_bool("Dthr", true), d_unit("Angl", "#Ang", angle),
                       d_enum("Type", "GrdT", style), d_bool("Rvrs", reverse),
                       d_unit("Scl ", "#Prc", 80), d_bool("Algn", true),
                       d_object("Ofst", "Pnt ", {d_unit("Hrzn", "#Prc", 10), d_unit("Vrtc", "#Prc", -5)}),
                       gradient});
}

Bytes pattern_fill(const std::string &id)
{
    return fill_block({d_object("Ptrn", "Ptrn", {d_text("Nm  ", "Seed pattern"), d_text("Idnt", id)}),
                       d_unit("Scl ", "#Prc", 200), d_bool("Algn", false),
                       d_object("phase", "Pnt ", {d_double("Hrzn", 1), d_double("Vrtc", 2)})});
}

// A path point: a fraction of the canvas in fixed point with 24 fraction
// bits, y first.
void put_point(Bytes &b, double x, double y)
{
    put_u32(b, (uint32_t)(int32_t)(y / canvas_rows * (1 << 24)));
    put_u32(b, (uint32_t)(int32_t)(x / canvas_cols * (1 << 24)));
}

// A vector mask block: version 3, flags, the fill rule, the initial fill,
// then a polygon and a curved subpath, each a length record and its knots.
Bytes vector_mask(uint32_t flags, uint32_t operation)
{
    Bytes b;
    put_u32(b, 3);
    put_u32(b, flags);
    put_u16(b, 6);
    put_bytes(b, Bytes(24, 0));
    put_u16(b, 8);
    put_u16(b, 0);
    put_bytes(b, Bytes(22, 0));
    const double corners[][2] = {{1, 1}, {8.5, 1.5}, {7, 6.5}, {1.5, 7}};
    put_u16(b, 0);
    put_u16(b, 4);
    put_u16(b, operation);
    put_u16(b, 1);
    put_bytes(b, Bytes(18, 0));
    for (const auto &p : corners) {
        put_u16(b, 2);
        for (int k = 0; k < 3; k++)
            put_point(b, p[0], p[1]);
    }
    // A circle of four linked knots, subtracted.
    const double cx = 5, cy = 4, r = 2.5, k = 0.5522847498 * r;
    const double knots[4][6] = {{cx - k, cy - r, cx, cy - r, cx + k, cy - r},
                                {cx + r, cy - k, cx + r, cy, cx + r, cy + k},
                                {cx + k, cy + r, cx, cy + r, cx - k, cy + r},
                                {cx - r, cy + k, cx - r, cy, cx - r, cy - k}};
    put_u16(b, 0);
    put_u16(b, 4);
    put_u16(b, 2);
    put_u16(b, 1);
    put_bytes(b, Bytes(18, 0));
    for (const auto &knot : knots) {
        put_u16(b, 1);
        for (int p = 0; p < 3; p++)
            put_point(b, knot[2 * p], knot[2 * p + 1]);
    }
    return b;
}

// The global layer mask info, then the pattern block, which holds the
// pattern "seed-pattern-id".
void add_patterns(DocSpec *doc)
{
    Bytes patterns = pattern_record(doc->mode, "seed-pattern-id");
    Bytes global;
    put_u32(global, 0);
    if (doc->layer_block_key.empty()) {
        put_bytes(global, tagged_block((int)doc->version, "Patt", patterns));
        doc->global_tail = global;
    } else {
        doc->global_tail = global;
        doc->blocks_before = tagged_block((int)doc->version, "Patt", patterns);
    }
}

// Fill layers without stored pixels, drawn from their descriptors: a solid
// colour, gradients of each style, a pattern from the document's pattern
// block; shapes (a fill with a vector mask); a pixel layer shaped by its
// vector mask, one whose mask is disabled, one in a 'vsms' block; an
// adjustment layer and effects, which are left out.
DocSpec fills(const DocSpec &base)
{
    DocSpec doc = base;
    LayerSpec solid = empty_layer(doc, "Color Fill 1");
    add_block(doc, &solid, "SoCo", fill_block({d_rgb("Clr ", 200, 40, 90)}));
    add_user_mask(&solid, doc, {1, 0, 7, 6}, 0, 0, 30);
    solid.opacity = 200;
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1), solid};
    const char *styles[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};
    double angle = 0;
    for (const char *style : styles) {
        LayerSpec g = empty_layer(doc, std::string("Gradient ") + style);
        add_block(doc, &g, "GdFl", gradient_fill(style, angle, angle > 100));
        g.blend_key = angle > 100 ? "mul " : "norm";
        g.opacity = 170;
        angle += 60;
        doc.layers.push_back(g);
    }
    LayerSpec pattern = empty_layer(doc, "Pattern Fill 1");
    add_block(doc, &pattern, "PtFl", pattern_fill("seed-pattern-id"));
    pattern.opacity = 150;
    doc.layers.push_back(pattern);
    LayerSpec missing = empty_layer(doc, "Pattern not in the block");
    add_block(doc, &missing, "PtFl", pattern_fill("no-such-pattern"));
    doc.layers.push_back(missing);

    LayerSpec shape = empty_layer(doc, "Shape 1");
    Bytes content = {'S', 'o', 'C', 'o'};
    put_bytes(content, fill_block({d_rgb("Clr ", 10, 200, 30)}));
    add_block(doc, &shape, "vscg", content);
    add_block(doc, &shape, "vmsk", vector_mask(0, 1));
    doc.layers.push_back(shape);
    LayerSpec gradient_shape = empty_layer(doc, "Gradient shape");
    add_block(doc, &gradient_shape, "GdFl", gradient_fill("Rdl ", 45, false));
    add_block(doc, &gradient_shape, "vsms", vector_mask(1, 3));
    doc.layers.push_back(gradient_shape);

    LayerSpec shaped = pixel_layer(doc, whole, "pixels in a vector mask", "over", 255, 2);
    add_block(doc, &shaped, "vmsk", vector_mask(0, 0));
    doc.layers.push_back(shaped);
    LayerSpec off = pixel_layer(doc, whole, "vector mask disabled", "scrn", 255, 3);
    add_block(doc, &off, "vmsk", vector_mask(2 | 4, 1));
    doc.layers.push_back(off);

    LayerSpec levels = empty_layer(doc, "Levels 1");
    add_block(doc, &levels, "levl", Bytes(40, 1));
    doc.layers.push_back(levels);
    LayerSpec effects = pixel_layer(doc, {2, 2, 6, 8}, "with effects", "norm", 255, 4);
    add_block(doc, &effects, "lfx2", Bytes(24, 0));
    doc.layers.push_back(effects);

    add_patterns(&doc);
    return doc;
}

// Adjustment layers of every kind over a pixel layer: at the top, in an
// isolated and a pass-through folder, clipped, masked and half opaque.
DocSpec adjustments(const DocSpec &base)
{
    DocSpec doc = base;
    const struct {
        const char *key;
        Bytes block;
    } kinds[] = {
        {"levl", levels_block({{20, 230, 10, 240, 140}, {0, 200, 30, 255, 80}})},
        {"curv", curves_block({{0, {{0, 0}, {90, 130}, {255, 255}}}, {2, {{30, 0}, {255, 220}}}})},
        {"brit", u16_block({40, 30, 127, 0})},
        {"CgEd", fill_block({d_long("Vrsn", 1), d_long("Brgh", 20), d_long("Cntr", 10),
                             d_bool("useLegacy", false)})},
        {"expA", exposure_block(0.8f, -0.05f, 0.8f)},
        {"hue2", hue_block(false, {0, 25, 0}, {40, 30, 10}, {{{315, 345, 15, 45}, 20, 0, -30}})},
        {"blnc", balance_block({{{30, -20, 10}, {-40, 50, 0}, {0, 0, 60}}}, true)},
        {"blwh", black_white_block({40, 60, 40, 60, 20, 80}, true, {225, 211, 179})},
        {"phfl", photo_filter_block({60000, 30000, 0}, 60, false)},
        {"mixr", mixer_block(false, {{60, 40, 0, 0, 0}, {0, 50, 50, 0, 10}, {100, 0, 0, 0, -5},
                                     {0, 0, 0, 100, 0}})},
        {"nvrt", Bytes()},
        {"post", u16_block({5, 0})},
        {"thrs", u16_block({120, 0})},
        {"grdm", gradient_map_block(3, false)},
        {"selc", selective_block(false, {{0, {-50, 30, 20, 10}}, {7, {20, 0, -20, 0}}})},
        {"vibA", fill_block({d_long("vibrance", 30), d_long("Strt", 10)})},
        {"clrL", lookup_block("LUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n")},
    };
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1),
                  pixel_layer(doc, {1, 1, 7, 9}, "base", "norm", 255, 2)};
    int n = 0;
    for (const auto &k : kinds) {
        LayerSpec a = empty_layer(doc, k.key);
        add_block(doc, &a, k.key, k.block);
        // Every third clipped to the layer below, every fourth masked, and
        // the opacities varied.
        a.clipping = n % 3 == 1 ? 1 : 0;
        if (n % 4 == 2)
            add_user_mask(&a, doc, {0, 2, 6, 10}, 0, 0, 40 + (uint32_t)n);
        a.opacity = (uint8_t)(255 - 20 * (n % 5));
        if (n == 6 || n == 12) {
            doc.layers.push_back(folder_end(doc));
            doc.layers.push_back(pixel_layer(doc, {2, 0, 6, 6}, "inside", "scrn", 200, 3 + (uint32_t)n));
            doc.layers.push_back(a);
            doc.layers.push_back(divider(doc, 1, "folder", n == 6 ? "pass" : "norm"));
        } else {
            doc.layers.push_back(a);
        }
        n++;
    }
    return doc;
}

// Effects of every kind on small shapes: shadows, glows of colour and of
// gradient, strokes at each position filled with colour, gradient and
// pattern, the overlays, bevels, satins and a bevel that is counted, an lmfx
// block of lists, folders with effects, the legacy records, a switched-off
// set, and the blocks that blend them as groups.
DocSpec effects(const DocSpec &base)
{
    DocSpec doc = base;
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1)};
    auto shape = [&](const std::string &name, const std::vector<DescItem> &fx, Rect r) {
        LayerSpec l = pixel_layer(doc, r, name, "norm", 255, (uint32_t)doc.layers.size() + 2);
        add_block(doc, &l, "lfx2", effects_block(fx));
        return l;
    };
    DescItem gradient = seed_gradient();
    DescItem pattern = d_object("Ptrn", "Ptrn", {d_text("Nm  ", "Seed pattern"), d_text("Idnt", "seed-pattern-id")});
    doc.layers.push_back(shape("shadows",
                               {d_percent("Scl ", 100), d_bool("masterFXSwitch", true),
                                drop_shadow({d_pixels("Dstn", 3), d_pixels("blur", 2), d_pixels("Ckmt", 30)}),
                                effect("IrSh", "IrSh",
                                       {d_bool("enab", true), d_blend_mode("Mltp"), d_rgb("Clr ", 0, 0, 80),
                                        d_percent("Opct", 60), d_bool("uglg", true), d_pixels("Dstn", 2),
                                        d_pixels("Ckmt", 10), d_pixels("blur", 3)},
                                       {})},
                               {1, 1, 6, 6}));
    doc.layers.push_back(shape("glows",
                               {glow("OrGl", {d_pixels("Ckmt", 20)}),
                                glow("IrGl", {d_enum("glwS", "BETE", "SrcC"), gradient}),
                                glow("OrGl", {d_enum("GlwT", "BETE", "PrBL")})},
                               {2, 3, 7, 8}));
    doc.layers.push_back(shape("strokes",
                               {stroke(2, "OutF"), stroke(1, "InsF", {d_enum("PntT", "FrFl", "GrFl"), gradient}),
                                stroke(3, "CtrF", {d_enum("PntT", "FrFl", "Ptrn"), pattern})},
                               {3, 2, 5, 9}));
    doc.layers.push_back(shape("overlays",
                               {effect("SoFi", "SoFi",
                                       {d_bool("enab", true), d_blend_mode("Ovrl"), d_rgb("Clr ", 10, 200, 90),
                                        d_percent("Opct", 70)},
                                       {}),
                                effect("GrFl", "GrFl",
                                       {d_bool("enab", true), d_blend_mode("Nrml"), d_percent("Opct", 50),
                                        d_enum("Type", "GrdT", "Rdl "), d_unit("Angl", "#Ang", 30), gradient},
                                       {}),
                                effect("patternFill", "patternFill",
                                       {d_bool("enab", true), d_blend_mode("Mltp"), d_percent("Opct", 40),
                                        pattern},
                                       {})},
                               {0, 4, 8, 10}));
    doc.layers.push_back(shape("satin and bevel",
                               {effect("ChFX", "ChFX", {d_bool("enab", true)}, {}),
                                effect("ebbl", "ebbl", {d_bool("enab", true)}, {}),
                                drop_shadow({d_bool("enab", false)})},
                               {1, 0, 4, 5}));
    doc.layers.push_back(shape("bevels", {bevel({d_pixels("blur", 3)})}, {2, 1, 7, 7}));
    doc.layers.push_back(shape("satin through a contour",
                               {effect("ChFX", "ChFX",
                                       {d_bool("enab", true), d_blend_mode("Mltp"), d_rgb("Clr ", 204, 92, 92),
                                        d_percent("Opct", 50), d_unit("lagl", "#Ang", 19), d_pixels("Dstn", 3),
                                        d_pixels("blur", 4), d_bool("Invr", false),
                                        d_contour("MpgS", {{0, 0}, {128, 200}, {255, 255}})},
                                       {}),
                                glow("IrGl"), d_object("SoFi", "SoFi", {d_bool("enab", true)})},
                               {1, 2, 6, 9}));
    doc.layers.push_back(shape("bevel pressed down",
                               {bevel({d_enum("bvlD", "BESs", "Out "), d_percent("srgR", 250), d_bool("uglg", false),
                                       d_unit("lagl", "#Ang", 45), d_unit("Lald", "#Ang", 60)})},
                               {4, 3, 8, 9}));
    doc.layers.push_back(shape("switched off", {d_bool("masterFXSwitch", false), drop_shadow()}, {4, 4, 8, 8}));

    // Lists of effects in an lmfx block; fill opacity and the group blocks.
    LayerSpec lists = pixel_layer(doc, {2, 2, 6, 8}, "lists", "norm", 230, 9);
    add_block(doc, &lists, "lmfx",
              effects_block({d_list("dropShadowMulti", {drop_shadow(), drop_shadow({d_pixels("Dstn", 1)})}),
                             d_list("frameFXMulti", {stroke(1, "OutF"), stroke(2, "InsF")}),
                             d_list("solidFillMulti", {effect("SoFi", "SoFi",
                                                              {d_bool("enab", true), d_blend_mode("Nrml"),
                                                               d_rgb("Clr ", 0, 0, 255), d_percent("Opct", 30)},
                                                              {})})}));
    add_block(doc, &lists, "iOpa", Bytes{100});
    add_block(doc, &lists, "infx", Bytes{1, 0, 0, 0});
    add_block(doc, &lists, "clbl", Bytes{0, 0, 0, 0});
    add_block(doc, &lists, "knko", Bytes{1, 0, 0, 0});
    doc.layers.push_back(lists);
    LayerSpec clipped = pixel_layer(doc, whole, "clipped", "mul ", 255, 10);
    clipped.clipping = 1;
    doc.layers.push_back(clipped);

    // Folders with effects, four deep (the inmost past the nesting that is
    // drawn), the outer one the base of a clipping run.
    auto styled = [&](const std::string &name, const std::string &mode, const std::vector<DescItem> &fx) {
        LayerSpec f = divider(doc, 1, name, mode);
        add_block(doc, &f, "lfx2", effects_block(fx));
        return f;
    };
    for (int k = 0; k < 4; k++)
        doc.layers.push_back(folder_end(doc));
    doc.layers.push_back(pixel_layer(doc, {3, 3, 6, 6}, "in folders", "norm", 255, 12));
    doc.layers.push_back(styled("inmost", "pass", {stroke(1, "OutF")}));
    doc.layers.push_back(styled("third", "norm", {glow("OrGl")}));
    doc.layers.push_back(styled("second", "mul ", {drop_shadow({d_pixels("Dstn", 2)})}));
    doc.layers.push_back(styled("outer", "pass",
                                {effect("SoFi", "SoFi",
                                        {d_bool("enab", true), d_blend_mode("Nrml"), d_rgb("Clr ", 90, 20, 20),
                                         d_percent("Opct", 80)},
                                        {})}));
    LayerSpec on_folder = pixel_layer(doc, whole, "clipped to a folder", "scrn", 200, 13);
    on_folder.clipping = 1;
    doc.layers.push_back(on_folder);

    // The legacy records: a version and a count, then the records.
    Bytes legacy;
    put_u16(legacy, 0);
    put_u16(legacy, 1);
    put_legacy_record(legacy, "dsdw", legacy_shadow(5, 90, 5, true, 0xBF));
    LayerSpec old = pixel_layer(doc, {5, 1, 8, 5}, "legacy", "norm", 255, 11);
    add_block(doc, &old, "lrFX", legacy);
    doc.layers.push_back(old);
    add_patterns(&doc);
    return doc;
}

// Version Info (1057): a version, the "has real merged data" byte, the
// writer's and reader's names, the file version.
ResourceBlock version_info(bool real)
{
    ResourceBlock block;
    block.id = 1057;
    put_u32(block.data, 1);
    put_u8(block.data, real ? 1 : 0);
    put_unicode(block.data, "Adobe Photoshop", false);
    put_unicode(block.data, "Adobe Photoshop CC", false);
    put_u32(block.data, 1);
    return block;
}

// A profile whose green tone curve is `curve` (a 'curv' or 'para' tag).
ResourceBlock profile_with_curve(const Bytes &curve)
{
    ResourceBlock block;
    block.id = 1039;
    Bytes &p = block.data;
    p.assign(128, 0);
    for (int k = 0; k < 4; k++) {
        p[16 + k] = (uint8_t)"RGB "[k];
        p[36 + k] = (uint8_t)"acsp"[k];
    }
    put_u32(p, 1);
    put_bytes(p, Bytes{'g', 'T', 'R', 'C'});
    put_u32(p, 144);
    put_u32(p, (uint32_t)curve.size());
    put_bytes(p, curve);
    for (int k = 0; k < 4; k++)     // the profile's size, in its header
        p[k] = (uint8_t)(p.size() >> (24 - 8 * k));
    return block;
}

// Type layers of a writer that mixes them in the text gamma, in the
// profile's linear light: a gamma, a table and a parametric curve.
DocSpec type_layers(const DocSpec &base, int curve)
{
    DocSpec doc = base;
    doc.layers = {pixel_layer(doc, whole, "Background", "norm", 255, 1)};
    const char *modes[] = {"norm", "norm", "mul "};
    for (int k = 0; k < 3; k++) {
        LayerSpec text = pixel_layer(doc, {k, k, 8 - k, 10 - k}, "type", modes[k], k == 1 ? 128 : 255,
                                     (uint32_t)(10 + k));
        add_block(doc, &text, "TySh", Bytes(16, 0));
        doc.layers.push_back(text);
    }
    doc.layers.back().clipping = 1;
    ResourceBlock info = version_info(true);
    const Bytes curves[] = {
        {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33},
        {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x40, 0, 0xff, 0xff},
        {'p', 'a', 'r', 'a', 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0x66, 0x66, 0, 0, 0xf2, 0xa7,
         0, 0, 0x0d, 0x59, 0, 0, 0x13, 0xd0, 0, 0, 0x0a, 0x5b},
    };
    doc.resources = {info, profile_with_curve(curves[curve % 3])};
    return doc;
}

// A merged image that isn't real, so that the chooser presets the composite.
DocSpec blank_merged(const DocSpec &base)
{
    DocSpec doc = folders(base);
    doc.resources = {version_info(false)};
    doc.merged = merged_raw({}, 0);
    for (uint32_t c = 0; c < doc.channels; c++) {
        Bytes white((size_t)doc.rows * doc.cols * doc.depth / 8, 255);
        put_bytes(doc.merged, white);
    }
    return doc;
}

}  // namespace

void add_compose_seeds(std::vector<Seed> *seeds)
{
    struct Canvas {
        uint32_t mode, depth, version;
    } canvases[] = {
        {mode_rgb, 8, 1}, {mode_rgb, 8, 2}, {mode_gray, 8, 1}, {mode_cmyk, 8, 1}, {mode_lab, 8, 1},
        {mode_rgb, 16, 1}, {mode_gray, 16, 2}, {mode_cmyk, 16, 1}, {mode_lab, 16, 1},
        {mode_rgb, 32, 1}, {mode_gray, 32, 1},
    };
    for (const Canvas &c : canvases) {
        DocSpec base = canvas(c.mode, c.depth, c.version);
        std::string prefix = std::string("compose-") + (c.version == 1 ? "psd-" : "psb-")
            + mode_name(c.mode, c.depth);
        add(seeds, prefix + "-blend-modes", every_blend_mode(base));
        add(seeds, prefix + "-folders", folders(base));
        add(seeds, prefix + "-artboards", artboards(base));
        add(seeds, prefix + "-fills", fills(base));
        add(seeds, prefix + "-adjustments", adjustments(base));
        add(seeds, prefix + "-effects", effects(base));
        std::vector<MaskTail> tails;
        DocSpec masked = masks(base, &tails);
        add(seeds, prefix + "-masks", masked, tails);
        if (c.depth == 32)
            continue;
        add(seeds, prefix + "-clipping", clipping(base));
        add(seeds, prefix + "-blending-ranges", blending_ranges(base));
        add(seeds, prefix + "-fill-opacity", fill_opacity(base));
    }
    DocSpec rgb = canvas(mode_rgb, 8);
    add(seeds, "compose-unbalanced-folders", unbalanced_folders(rgb));
    add(seeds, "compose-blank-merged", blank_merged(rgb));
    DocSpec real = folders(rgb);
    real.resources = {version_info(true)};
    add(seeds, "compose-real-merged", real);
    add(seeds, "compose-blank-merged-rgb16", blank_merged(canvas(mode_rgb, 16)));
    add(seeds, "compose-type-layers-gamma", type_layers(rgb, 0));
    add(seeds, "compose-type-layers-table", type_layers(canvas(mode_rgb, 8, 2), 1));
    add(seeds, "compose-type-layers-parametric-rgb16", type_layers(canvas(mode_rgb, 16), 2));
}
