// Writes the documents of the side-by-side benchmark into a folder:
//
//   laminor_make_documents FOLDER [NAME...]
//
// Without names it writes them all. For each one it prints a line of
// documents.tsv: name, rows, cols, compression, file size, and for RLE
// the packed size over the unpacked size and the share of unpacked bytes
// that came from runs. For the layered document it also writes NAME.ends:
// one line per layer, its number and the offset where its channel data ends.
// The compose-* documents are the composite's: layers in assorted blend
// modes, opacities and sizes, some with layer masks, one clipped, two
// folders (one passing through, one isolated). compose-fx-20x10000.psd
// adds a drop shadow to every fourth of its layers and two adjustment
// layers, curves and a half-opaque invert; compose-fx-folders-20x4000.psd
// a drop shadow on both folders as well, about their contents composed
// alone; compose-bevels-20x4000.psd a bevel in place of each shadow.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/document_writer.h"
#include "tests/support/descriptor_builder.h"
#include "tests/support/effects_builder.h"

namespace {

struct Recipe {
    const char *name;
    bench::ContentKind kind;
    uint32_t side;
    bool rle;
    int layers;                 // layers of side x side over the canvas
    bool composed;              // the composite's arrangement of the layers
    int effects;                // 1: drop shadows and adjustment layers; 2: and on both folders;
                                // 3: bevels and adjustment layers
};

const Recipe recipes[] = {
    {"photo-4000-rle.psd", bench::content_photo, 4000, true, 0, false, 0},
    {"flat-4000-rle.psd", bench::content_flat, 4000, true, 0, false, 0},
    {"photo-10000-rle.psd", bench::content_photo, 10000, true, 0, false, 0},
    {"flat-10000-rle.psd", bench::content_flat, 10000, true, 0, false, 0},
    {"photo-10000-raw.psd", bench::content_photo, 10000, false, 0, false, 0},
    {"layers-20x2000-rle.psd", bench::content_photo, 2000, true, 20, false, 0},
    {"compose-12x2000.psd", bench::content_flat, 2000, true, 12, true, 0},
    {"compose-20x4000.psd", bench::content_flat, 4000, true, 20, true, 0},
    {"compose-20x10000.psd", bench::content_flat, 10000, true, 20, true, 0},
    {"compose-fx-20x10000.psd", bench::content_flat, 10000, true, 20, true, 1},
    {"compose-fx-folders-20x4000.psd", bench::content_flat, 4000, true, 20, true, 2},
    {"compose-bevels-20x4000.psd", bench::content_flat, 4000, true, 20, true, 3},
};

// The blend modes of the composite's layers, bottom first.
const char *const blend_modes[] = {
    "norm", "mul ", "scrn", "over", "sLit", "norm", "hLit", "dark", "lite", "diff",
    "lddg", "idiv", "div ", "lbrn", "vLit", "lLit", "pLit", "smud", "colr", "lum ",
};

bench::LayerPlan folder_record(const char *name, bench::Section section, const char *blend,
                               uint8_t opacity)
{
    bench::LayerPlan record;
    record.name = name;
    record.section = section;
    record.blend = blend;
    record.opacity = opacity;
    return record;
}

// Layer i of the composite's documents: the bottom one opaque over the
// canvas; every third one photo-like, the rest flat artwork; every other one
// over a smaller rectangle only, at another place each time; every fourth
// one with a mask that fades across it; opacity falling a little with each.
bench::LayerPlan composed_layer(uint32_t side, int i)
{
    bench::LayerPlan layer;
    layer.name = "Layer " + std::to_string(i + 1);
    layer.blend = blend_modes[i % 20];
    bench::ContentKind kind = i % 3 == 0 ? bench::content_photo : bench::content_flat;
    layer.color = {kind, 0, 0, (uint32_t)(300 + i)};
    layer.transparency = {i == 0 ? bench::content_opaque : bench::content_mask, 0, 0, (uint32_t)(300 + i)};
    layer.opacity = (uint8_t)(i == 0 ? 255 : 255 - 5 * (i % 8));
    if (i % 2 == 1) {
        int32_t s = (int32_t)side;
        layer.whole_canvas = false;
        layer.top = s / 10 * (i % 4);
        layer.left = s / 10 * ((i * 3) % 5);
        layer.bottom = layer.top + s * 3 / 5;
        layer.right = layer.left + s * 3 / 5;
    }
    if (i % 4 == 3) {
        bench::MaskPlan &m = layer.mask;
        m.present = true;
        m.top = layer.whole_canvas ? 0 : layer.top;
        m.left = layer.whole_canvas ? 0 : layer.left;
        m.bottom = (layer.whole_canvas ? (int32_t)side : layer.bottom) - (int32_t)side / 20;
        m.right = layer.whole_canvas ? (int32_t)side : layer.right;
        m.default_colour = i % 8 == 3 ? 0 : 255;
        m.content = {bench::content_ramp, 0, 0, (uint32_t)i};
    }
    return layer;
}

// The composite's layers in file order, bottom first: a folder that passes
// through around the layers of its second fifth, an isolated one (normal,
// not quite opaque) around those of its fourth, and the last layer but one
// clipped to the one below it.
std::vector<bench::LayerPlan> composed_layers(uint32_t side, int count)
{
    std::vector<bench::LayerPlan> layers;
    int pass_first = count / 5, pass_end = 2 * count / 5;
    int isolated_first = 3 * count / 5, isolated_end = 4 * count / 5;
    for (int i = 0; i < count; i++) {
        if (i == pass_first || i == isolated_first)
            layers.push_back(folder_record("</Layer group>", bench::section_folder_end, "norm", 255));
        bench::LayerPlan layer = composed_layer(side, i);
        if (i == count - 2)
            layer.clipping = 1;
        layers.push_back(layer);
        if (i == pass_end - 1)
            layers.push_back(folder_record("Passing through", bench::section_open_folder, "pass", 255));
        if (i == isolated_end - 1)
            layers.push_back(folder_record("Isolated", bench::section_closed_folder, "norm", 220));
    }
    return layers;
}

// A tagged block whole: signature, key, length and data padded to even.
psdb::Bytes tagged_block(const char *key, const psdb::Bytes &data)
{
    psdb::Bytes block;
    psdb::put_text(block, "8BIM");
    psdb::put_text(block, key);
    psdb::Bytes padded = data;
    if (padded.size() % 2 != 0)
        psdb::put_u8(padded, 0);
    psdb::put_u32(block, (uint32_t)padded.size());
    psdb::put_bytes(block, padded);
    return block;
}

// An 'lfx2' block of one effect, in the root Photoshop writes.
psdb::Bytes effects_of(const psdb::DescItem &effect)
{
    using namespace psdb;
    return tagged_block("lfx2", effects_block({d_percent("Scl ", 100), d_bool("masterFXSwitch", true), effect}));
}

// One drop shadow: black, multiplied, 75% opaque, 20 pixels away at 120
// degrees, its size 24 with a spread of 10%.
psdb::Bytes drop_shadow_block()
{
    using namespace psdb;
    return effects_of(drop_shadow({d_unit("lagl", "#Ang", 120), d_pixels("Dstn", 20), d_percent("Ckmt", 10),
                                   d_pixels("blur", 24)}));
}

// One bevel: Photoshop's default at size 10, in its own light of 120
// degrees and 30 up.
psdb::Bytes bevel_block()
{
    using namespace psdb;
    return effects_of(bevel({d_pixels("blur", 10), d_bool("uglg", false), d_unit("lagl", "#Ang", 120),
                             d_unit("Lald", "#Ang", 30)}));
}

// Curves ('curv') of the composite channel through three points, lifting the
// shadows.
psdb::Bytes curves_block()
{
    psdb::Bytes data;
    psdb::put_u8(data, 0);          // points, not a drawn map
    psdb::put_u16(data, 1);         // version
    psdb::put_u32(data, 1);         // the composite channel alone
    psdb::put_u16(data, 3);
    for (uint32_t v : {0u, 0u, 150u, 100u, 255u, 255u})     // (output, input) pairs
        psdb::put_u16(data, v);
    return tagged_block("curv", data);
}

bench::LayerPlan adjustment_layer(const char *name, const psdb::Bytes &block, uint8_t opacity)
{
    bench::LayerPlan layer;
    layer.name = name;
    layer.pixels = false;
    layer.opacity = opacity;
    layer.blocks = block;
    return layer;
}

// The composite's layers with effects: a drop shadow under every fourth,
// curves above the first third and an invert, half opaque, near the top.
void add_effects(std::vector<bench::LayerPlan> *layers, bool on_folders, bool bevels)
{
    int pixel_layers = 0;
    for (bench::LayerPlan &layer : *layers) {
        bool folder = layer.section == bench::section_open_folder || layer.section == bench::section_closed_folder;
        if ((layer.section == bench::section_none && pixel_layers++ % 4 == 1) || (folder && on_folders))
            layer.blocks = bevels ? bevel_block() : drop_shadow_block();
    }
    layers->insert(layers->begin() + (long)layers->size() / 3,
                   adjustment_layer("Curves", curves_block(), 255));
    layers->insert(layers->end() - 2, adjustment_layer("Invert", tagged_block("nvrt", {}), 128));
}

bench::DocumentPlan plan_for(const Recipe &recipe)
{
    bench::DocumentPlan plan;
    plan.rows = plan.cols = recipe.side;
    plan.merged = {recipe.kind, recipe.side, recipe.side, 1};
    plan.merged_rle = recipe.rle;
    if (recipe.composed) {
        plan.layers = composed_layers(recipe.side, recipe.layers);
        if (recipe.effects)
            add_effects(&plan.layers, recipe.effects == 2, recipe.effects == 3);
        return plan;
    }
    for (int i = 0; i < recipe.layers; i++) {
        bench::LayerPlan layer;
        layer.name = "Layer " + std::to_string(i + 1);
        layer.color = {recipe.kind, recipe.side, recipe.side, (uint32_t)(100 + i)};
        layer.transparency = {bench::content_mask, recipe.side, recipe.side, (uint32_t)(100 + i)};
        plan.layers.push_back(layer);
    }
    return plan;
}

int write_ends(const std::string &path, const bench::WriteTally &tally)
{
    FILE *file = fopen(path.c_str(), "w");
    if (!file)
        return -1;
    for (size_t i = 0; i < tally.layer_data_end.size(); i++)
        fprintf(file, "%d\t%" PRIu64 "\n", (int)(i + 1), (uint64_t)tally.layer_data_end[i]);
    return fclose(file) == 0 ? 0 : -1;
}

int make(const std::string &folder, const Recipe &recipe)
{
    std::string path = folder + "/" + recipe.name, why;
    bench::WriteTally tally;
    if (bench::write_document(path, plan_for(recipe), &tally, &why) != 0) {
        fprintf(stderr, "laminor_make_documents: %s\n", why.c_str());
        return -1;
    }
    if (recipe.layers > 0 && write_ends(path + ".ends", tally) != 0) {
        fprintf(stderr, "laminor_make_documents: %s.ends cannot be written\n", path.c_str());
        return -1;
    }
    double packed = tally.unpacked ? (double)tally.packed / (double)tally.unpacked : 0.0;
    double runs = tally.unpacked ? (double)tally.from_runs / (double)tally.unpacked : 0.0;
    printf("%s\t%u\t%u\t%s\t%" PRIu64 "\t%.3f\t%.3f\n", recipe.name, (unsigned)recipe.side,
           (unsigned)recipe.side, recipe.rle ? "rle" : "raw", (uint64_t)tally.file_size, packed,
           runs);
    fflush(stdout);
    return 0;
}

bool wanted(const Recipe &recipe, int argc, char **argv)
{
    if (argc <= 2)
        return true;
    for (int i = 2; i < argc; i++)
        if (strcmp(argv[i], recipe.name) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: laminor_make_documents FOLDER [NAME...]\n");
        return 2;
    }
    int status = 0;
    for (const Recipe &recipe : recipes)
        if (wanted(recipe, argc, argv) && make(argv[1], recipe) != 0)
            status = 1;
    return status;
}
