// Writes seed documents for the fuzz target, made with the tests' document
// builder: every depth, mode family, compression (raw, RLE, ZIP with and
// without prediction) and layer feature the module reads, layers of 16- and
// 32-bit documents in their Lr16/Lr32 tagged block, in PSD and PSB, and the
// documents of the compositor (fuzz/compose_seeds.cpp). Each file starts with
// the chooser byte the target expects (see fuzz/read_driver.h), one file per
// answer.
//     laminor_fuzz_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/read_driver.h"
#include "fuzz/seeds.h"
#include "tests/support/psd_builder.h"

using namespace psdb;

namespace {

std::vector<Bytes> rows_of(uint32_t rows, size_t row_bytes, uint8_t first)
{
    std::vector<Bytes> out;
    for (uint32_t r = 0; r < rows; r++)
        out.push_back(ramp(row_bytes, (uint8_t)(first + 16 * r)));
    return out;
}

size_t row_bytes_of(uint32_t cols, uint32_t depth)
{
    return ((size_t)cols * depth + 7) / 8;
}

enum Packing { packed_raw, packed_rle, packed_zip, packed_zip_prediction };

Bytes merged_packed(const DocSpec &doc, Packing packing)
{
    std::vector<std::vector<Bytes>> channels;
    for (uint32_t c = 0; c < doc.channels; c++)
        channels.push_back(rows_of(doc.rows, row_bytes_of(doc.cols, doc.depth), (uint8_t)(40 * c)));
    switch (packing) {
    case packed_rle: return merged_rle((int)doc.version, channels);
    case packed_zip: return merged_zip(channels, doc.depth, false);
    case packed_zip_prediction: return merged_zip(channels, doc.depth, true);
    default: return merged_raw(channels);
    }
}

Bytes merged_for(const DocSpec &doc, bool rle)
{
    return merged_packed(doc, rle ? packed_rle : packed_raw);
}

ChannelSpec channel(int32_t id, Bytes data)
{
    ChannelSpec c;
    c.id = id;
    c.data = data;
    return c;
}

// A layer of the given rectangle with a transparency channel and `colours`
// colour channels, RLE or raw.
LayerSpec layer(const DocSpec &doc, int32_t top, int32_t left, int32_t bottom, int32_t right,
                int colours, bool rle, const std::string &name)
{
    LayerSpec l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    l.name = name;
    uint32_t rows = (uint32_t)(bottom - top);
    size_t row_bytes = row_bytes_of((uint32_t)(right - left), doc.depth);
    for (int id = -1; id < colours; id++) {
        std::vector<Bytes> data = rows_of(rows, row_bytes, (uint8_t)(7 * (id + 2)));
        l.channels.push_back(channel(id, rle ? channel_rle((int)doc.version, data) : channel_raw(data)));
    }
    return l;
}

// A layer as above with ZIP channels, with or without prediction.
LayerSpec zip_layer(const DocSpec &doc, int32_t top, int32_t left, int32_t bottom, int32_t right,
                    int colours, bool prediction, const std::string &name)
{
    LayerSpec l = layer(doc, top, left, bottom, right, colours, false, name);
    uint32_t rows = (uint32_t)(bottom - top);
    size_t row_bytes = row_bytes_of((uint32_t)(right - left), doc.depth);
    for (size_t k = 0; k < l.channels.size(); k++)
        l.channels[k].data = channel_zip(rows_of(rows, row_bytes, (uint8_t)(7 * (k + 1))), doc.depth,
                                         prediction);
    return l;
}

void add_mask(LayerSpec *l, const DocSpec &doc, int32_t rows, int32_t cols)
{
    l->mask.present = true;
    l->mask.top = 1;
    l->mask.left = 1;
    l->mask.bottom = 1 + rows;
    l->mask.right = 1 + cols;
    std::vector<Bytes> data = rows_of((uint32_t)rows, row_bytes_of((uint32_t)cols, doc.depth), 99);
    l->channels.push_back(channel(-2, channel_rle((int)doc.version, data)));
}

void add(std::vector<Seed> *seeds, const std::string &name, const DocSpec &doc)
{
    seeds->push_back({name, build_document(doc).bytes});
}

// A merged image of 5 x 7 without layers, in one mode, depth and packing.
struct FlatSeed {
    const char *name;
    uint32_t channels, depth, mode;
    Packing packing;
};

template <size_t N>
void add_flat_seeds(std::vector<Seed> *seeds, uint32_t version, const std::string &v,
                    const FlatSeed (&flats)[N])
{
    for (const FlatSeed &f : flats) {
        DocSpec doc;
        doc.version = version;
        doc.channels = f.channels;
        doc.depth = f.depth;
        doc.mode = f.mode;
        doc.rows = 5;
        doc.cols = 7;
        doc.merged = merged_packed(doc, f.packing);
        add(seeds, v + "-" + f.name, doc);
    }
}

// ZIP channel data and the Lr16/Lr32 block: merged images at every depth,
// layers in the block behind other blocks, and the damage ZIP meets.
void add_zip_seeds(std::vector<Seed> *seeds, uint32_t version, const std::string &v)
{
    const FlatSeed flats[] = {
        {"rgb8-zip", 3, 8, 3, packed_zip},
        {"rgb8-zip-prediction", 3, 8, 3, packed_zip_prediction},
        {"gray16-zip-prediction", 1, 16, 1, packed_zip_prediction},
        {"cmyk16-zip", 4, 16, 4, packed_zip},
        {"rgb32-zip-prediction", 3, 32, 3, packed_zip_prediction},
        {"bitmap1-zip", 1, 1, 0, packed_zip},
    };
    add_flat_seeds(seeds, version, v, flats);

    // 16- and 32-bit layers in their block, after a global layer mask info
    // and other blocks, one of them with an 8-byte length in PSB.
    struct Deep {
        const char *name, *key;
        uint32_t depth, mode, channels;
        int colours;
    } deeps[] = {{"rgb16-lr16", "Lr16", 16, 3, 3, 3}, {"gray32-lr32", "Lr32", 32, 1, 1, 1}};
    for (const Deep &d : deeps) {
        DocSpec doc;
        doc.version = version;
        doc.depth = d.depth;
        doc.mode = d.mode;
        doc.channels = d.channels;
        doc.rows = 6;
        doc.cols = 6;
        doc.layer_block_key = d.key;
        Bytes global;
        put_u32(global, 4);
        put_bytes(global, Bytes(4, 0));
        doc.global_tail = global;
        doc.blocks_before = tagged_block((int)version, "LMsk", Bytes(14, 0xFF));
        put_bytes(doc.blocks_before, tagged_block((int)version, "Patt", Bytes(6, 1)));
        LayerSpec first = zip_layer(doc, 0, 0, 6, 6, d.colours, true, "Background");
        LayerSpec second = zip_layer(doc, 1, 2, 4, 5, d.colours, false, "Layer 1");
        add_mask(&second, doc, 2, 2);
        doc.layers = {first, second};
        doc.merged = merged_packed(doc, packed_zip_prediction);
        add(seeds, v + "-" + d.name, doc);
    }

    // 8-bit ZIP layers in the layer info itself.
    DocSpec layered;
    layered.version = version;
    layered.rows = 6;
    layered.cols = 6;
    layered.layers = {zip_layer(layered, 0, 0, 6, 6, 3, false, "zip"),
                      zip_layer(layered, 2, 2, 5, 6, 3, true, "zip prediction")};
    layered.merged = merged_packed(layered, packed_zip);
    add(seeds, v + "-layers-zip", layered);

    // A stream cut short by its recorded length, one whose zlib header is
    // wrong, a merged stream cut by the end of the file.
    DocSpec damaged = layered;
    damaged.layers[0].channels[1].data.resize(damaged.layers[0].channels[1].data.size() / 2);
    damaged.layers[0].channels[2].data[2] ^= 0x01;
    damaged.layers[1].channels[0].data.push_back(0x42);   // data after a full stream
    Bytes cut = build_document(damaged).bytes;
    cut.resize(cut.size() - 10);
    seeds->push_back({v + "-zip-damaged", cut});
}

std::vector<Seed> make_seeds()
{
    std::vector<Seed> seeds;
    for (uint32_t version = 1; version <= 2; version++) {
        std::string v = version == 1 ? "psd" : "psb";
        const FlatSeed flats[] = {
            {"rgb8-raw", 3, 8, 3, packed_raw}, {"rgb8-rle", 3, 8, 3, packed_rle},
            {"rgba8-rle", 4, 8, 3, packed_rle}, {"gray16-raw", 1, 16, 1, packed_raw},
            {"gray16-rle", 1, 16, 1, packed_rle}, {"bitmap1-raw", 1, 1, 0, packed_raw},
            {"bitmap1-rle", 1, 1, 0, packed_rle}, {"cmyk32-raw", 4, 32, 4, packed_raw},
            {"lab8-rle", 3, 8, 9, packed_rle}, {"multi5-raw", 5, 8, 7, packed_raw},
        };
        add_flat_seeds(&seeds, version, v, flats);

        // Indexed colour with a full table and resources.
        DocSpec indexed;
        indexed.version = version;
        indexed.channels = 1;
        indexed.mode = 2;
        indexed.color_mode_data = ramp(768, 0);
        ResourceBlock resolution;
        resolution.data = Bytes(16, 1);
        ResourceBlock named;
        named.id = 1006;
        named.name = "alpha";
        named.data = Bytes(5, 2);
        indexed.resources = {resolution, named};
        indexed.merged = merged_for(indexed, true);
        add(&seeds, v + "-indexed8-rle", indexed);

        // Layers: RLE and raw, a layer mask, a dotted name, an empty layer.
        for (int rle = 0; rle <= 1; rle++) {
            DocSpec doc;
            doc.version = version;
            doc.rows = 6;
            doc.cols = 6;
            LayerSpec first = layer(doc, 0, 0, 6, 6, 3, rle, "Background");
            LayerSpec second = layer(doc, 1, 2, 4, 5, 3, rle, ".hidden");
            add_mask(&second, doc, 2, 2);
            LayerSpec empty;
            empty.name = "empty";
            LayerSpec third = layer(doc, 2, 1, 5, 3, 3, rle, "third");
            third.additional_info = Bytes(12, 0x38);
            doc.layers = {first, second, empty, third};
            doc.merged = merged_for(doc, rle);
            add(&seeds, v + (rle ? "-layers-rle" : "-layers-raw"), doc);

            // The merged image's transparency: the layer count stored negative.
            DocSpec alpha = doc;
            alpha.channels = 4;
            alpha.layers = {first};
            alpha.layer_count_given = true;
            alpha.layer_count = -1;
            alpha.merged = merged_for(alpha, rle);
            add(&seeds, v + (rle ? "-merged-alpha-rle" : "-merged-alpha-raw"), alpha);
        }

        // Gray 16-bit layers.
        DocSpec gray;
        gray.version = version;
        gray.channels = 1;
        gray.depth = 16;
        gray.mode = 1;
        gray.rows = 4;
        gray.cols = 4;
        gray.layers = {layer(gray, 0, 0, 4, 4, 1, true, "g")};
        gray.merged = merged_for(gray, true);
        add(&seeds, v + "-gray16-layer", gray);

        // Damage the module works around: a bad compression word in a layer
        // channel and in the merged image, channels too short, an unexpected id.
        DocSpec damaged;
        damaged.version = version;
        damaged.rows = 3;
        damaged.cols = 3;
        LayerSpec bad = layer(damaged, 0, 0, 3, 3, 3, false, "bad");
        bad.channels[1].data = channel_raw(rows_of(3, 3, 5), 3);
        bad.channels[2].length_given = true;
        bad.channels[2].length = 1;
        bad.channels[3].id = 7;
        damaged.layers = {bad, layer(damaged, 0, 0, 3, 3, 3, true, "after")};
        damaged.merged = merged_raw({rows_of(3, 3, 1), rows_of(3, 3, 2), rows_of(3, 3, 3)}, 2);
        add(&seeds, v + "-damaged", damaged);

        add_zip_seeds(&seeds, version, v);
    }
    add_compose_seeds(&seeds);
    return seeds;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: laminor_fuzz_seeds DIR\n");
        return 2;
    }
    // The first rows, the last row (the composite where the layers compose)
    // at the host's budget and in bands, and Cancel.
    const uint8_t choices[] = {0, 1, 2, 3, 4, choice_last_row, choice_last_row | choice_bands,
                               choice_cancel};
    for (const Seed &seed : make_seeds()) {
        for (uint8_t choice : choices) {
            std::string path = std::string(argv[1]) + "/builder-" + seed.name + "-" + std::to_string(choice);
            FILE *f = fopen(path.c_str(), "wb");
            if (!f || fputc(choice, f) == EOF
                || fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size()) {
                perror(path.c_str());
                return 1;
            }
            fclose(f);
        }
    }
    return 0;
}
