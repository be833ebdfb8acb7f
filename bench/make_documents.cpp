// Writes the documents of the side-by-side benchmark into a folder:
//
//   laminor_make_documents FOLDER [NAME...]
//
// Without names it writes them all. For each one it prints a line of
// documents.tsv: name, rows, cols, compression, file size, and for RLE
// the packed size over the unpacked size and the share of unpacked bytes
// that came from runs. For the layered document it also writes NAME.ends:
// one line per layer, its number and the offset where its channel data ends.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/document_writer.h"

namespace {

struct Recipe {
    const char *name;
    bench::ContentKind kind;
    uint32_t side;
    bool rle;
    int layers;                 // layers of side x side over the canvas
};

const Recipe recipes[] = {
    {"photo-4000-rle.psd", bench::content_photo, 4000, true, 0},
    {"flat-4000-rle.psd", bench::content_flat, 4000, true, 0},
    {"photo-10000-rle.psd", bench::content_photo, 10000, true, 0},
    {"flat-10000-rle.psd", bench::content_flat, 10000, true, 0},
    {"photo-10000-raw.psd", bench::content_photo, 10000, false, 0},
    {"layers-20x2000-rle.psd", bench::content_photo, 2000, true, 20},
};

bench::DocumentPlan plan_for(const Recipe &recipe)
{
    bench::DocumentPlan plan;
    plan.rows = plan.cols = recipe.side;
    plan.merged = {recipe.kind, recipe.side, recipe.side, 1};
    plan.merged_rle = recipe.rle;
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
