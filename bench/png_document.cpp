// Writes the photo-like RGB document that PNG writing is measured on
// (bench/png_speed.sh), with the side-by-side benchmark's document writer:
//
//   laminor_png_document PATH [SIDE]
//
// SIDE x SIDE pixels, 8000 by default, RLE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/document_writer.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: laminor_png_document PATH [SIDE]\n");
        return 2;
    }
    uint32_t side = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 8000;
    if (side < 1 || side > 30000) {
        fprintf(stderr, "laminor_png_document: a side of 1 to 30000 pixels\n");
        return 2;
    }
    bench::DocumentPlan plan;
    plan.rows = plan.cols = side;
    plan.merged = {bench::content_photo, side, side, 1};
    bench::WriteTally tally;
    std::string why;
    if (bench::write_document(argv[1], plan, &tally, &why) != 0) {
        fprintf(stderr, "laminor_png_document: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
