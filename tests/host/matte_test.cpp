// The white matte of a merged image with transparency is taken out by
// default, as ImageMagick takes it out; --as-stored keeps the stored values,
// and layers, stored straight, are left alone.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "host/matte.h"
#include "tests/host/host_runner.h"
#include "tests/support/psd_builder.h"

using namespace host_test;

namespace {

TEST(Matte, Arithmetic)
{
    const struct {
        uint32_t stored, alpha, colour;
        int depth;
    } cases[] = {
        {255, 0, 255, 8},           // no alpha: the colour is unknown, the value stays
        {50, 255, 50, 8},           // opaque: as stored
        {50, 205, 0, 8},            // the corpus's (50,255,50,205): black over white
        {255, 205, 255, 8},         // white stays white
        {153, 128, 52, 8},          // 255 * (153 - 127) / 128 = 51.8, rounded
        {10, 100, 0, 8},            // darker than the matte allows: black
        {0x8000, 0x8000, 0x0002, 16},     // 65535 * 1 / 32768 = 1.99997, rounded
        {0xffff, 0x1234, 0xffff, 16},
        {0x3000, 0xffff, 0x3000, 16},
        {0x1000, 0x0000, 0x1000, 16},
    };
    for (const auto &c : cases) {
        uint8_t colour[2], alpha[2];
        if (c.depth == 8) {
            colour[0] = (uint8_t)c.stored;
            alpha[0] = (uint8_t)c.alpha;
        } else {
            colour[0] = (uint8_t)(c.stored >> 8), colour[1] = (uint8_t)c.stored;
            alpha[0] = (uint8_t)(c.alpha >> 8), alpha[1] = (uint8_t)c.alpha;
        }
        remove_white_matte(colour, alpha, sizeof colour, 1, 1, c.depth);
        uint32_t got = c.depth == 8 ? colour[0] : (uint32_t)colour[0] << 8 | colour[1];
        EXPECT_EQ(got, c.colour) << c.stored << " at alpha " << c.alpha;
    }
}

// Rows lie row_bytes apart; only the given columns change.
TEST(Matte, RowsAndColumns)
{
    uint8_t colour[2][4] = {{153, 153, 153, 7}, {255, 50, 0, 7}};
    const uint8_t alpha[2][4] = {{128, 255, 0, 9}, {205, 205, 205, 9}};
    remove_white_matte(&colour[0][0], &alpha[0][0], 4, 2, 3, 8);
    const uint8_t want[2][4] = {{52, 153, 153, 7}, {255, 0, 0, 7}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(colour[y][x], want[y][x]) << x << "," << y;
}

TEST(Matte, OnlyRgbAt8And16Bits)
{
    EXPECT_TRUE(has_white_matte(3, 8));
    EXPECT_TRUE(has_white_matte(3, 16));
    EXPECT_FALSE(has_white_matte(3, 32));
    EXPECT_FALSE(has_white_matte(1, 8));    // grayscale: the other readers leave it
    EXPECT_FALSE(has_white_matte(4, 8));    // CMYK
    EXPECT_FALSE(has_white_matte(9, 8));    // Lab
}

struct Rgba {
    int cols = 0, rows = 0, depth = 0;
    std::vector<uint32_t> samples;      // r, g, b, a for each pixel
};

// libpng leaves by longjmp on failure: the file is the caller's to close.
bool read_png_file(FILE *file, Rgba *picture)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture->cols = (int)png_get_image_width(png, info);
    picture->rows = (int)png_get_image_height(png, info);
    picture->depth = png_get_bit_depth(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA) {
        size_t bytes = (size_t)picture->depth / 8;
        std::vector<uint8_t> row(png_get_rowbytes(png, info));
        for (int y = 0; y < picture->rows; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (size_t i = 0; i < (size_t)picture->cols * 4; ++i)
                picture->samples.push_back(bytes == 1 ? row[i]
                                                      : (uint32_t)row[2 * i] << 8 | row[2 * i + 1]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Rgba read_png(const std::string &path)
{
    Rgba picture;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return picture;
    if (!read_png_file(file, &picture))
        picture = Rgba();
    fclose(file);
    return picture;
}

// ImageMagick's decode of the document's merged image, as an RGBA PNG.
Rgba imagemagick_decode(const std::string &document, int depth, const std::string &png)
{
    std::string command = "convert '" + document + "[0]' -depth " + std::to_string(depth) +
                          " -define png:color-type=6 'PNG" + std::to_string(depth * 4) + ":" +
                          png + "' 2>/dev/null";
    if (system(command.c_str()) != 0)
        return Rgba();
    return read_png(png);
}

bool have_imagemagick()
{
    return system("convert -version >/dev/null 2>&1") == 0;
}

// Every sample within one step of ImageMagick's: it computes in floating
// point, and lands a step off where the exact colour is a half.
// Answers how many samples the matte's removal changed.
int expect_like_imagemagick(const std::string &document, int depth)
{
    TempDir dir;
    HostRun run = run_laminor({"-o", dir / "laminor.png", document});
    EXPECT_EQ(run.status, 0) << run.err;
    Rgba ours = read_png(dir / "laminor.png");
    Rgba theirs = imagemagick_decode(document, depth, dir / "imagemagick.png");
    EXPECT_FALSE(theirs.samples.empty()) << "ImageMagick gave no RGBA picture of " << document;
    EXPECT_EQ(ours.depth, depth);
    if (ours.samples.size() != theirs.samples.size() || ours.samples.empty()) {
        ADD_FAILURE() << ours.samples.size() << " samples for " << theirs.samples.size();
        return 0;
    }
    int mismatches = 0, unmatted = 0;
    HostRun stored_run = run_laminor({"--as-stored", "-o", dir / "stored.png", document});
    Rgba stored = read_png(dir / "stored.png");
    if (stored.samples.size() != ours.samples.size()) {
        ADD_FAILURE() << stored_run.err;
        return 0;
    }
    for (size_t i = 0; i < ours.samples.size(); ++i) {
        long a = ours.samples[i], b = theirs.samples[i];
        if (labs(a - b) > 1 && ++mismatches <= 5)
            ADD_FAILURE() << "sample " << i % 4 << " of pixel " << i / 4 << ": " << a << " for "
                          << b << " (stored " << stored.samples[i] << ")";
        if (ours.samples[i] != stored.samples[i])
            ++unmatted;
    }
    return unmatted;
}

TEST(Matte, LikeImageMagickOnTheCorpus)
{
    if (!have_imagemagick())
        GTEST_SKIP() << "no ImageMagick convert";
    // The first has semi-transparent edges whose colour changes; the others
    // are opaque or clear wherever they are not white.
    EXPECT_GT(expect_like_imagemagick(corpus_path("rgb8-groups.psd"), 8), 1000);
    for (const char *document : {"rgb8-layer-masks.psd", "rgba-zip-layers.psd",
                                 "rgb8-mask-white.psb", "rgb8-negative-layer-count.psd"}) {
        SCOPED_TRACE(document);
        expect_like_imagemagick(corpus_path(document), 8);
    }
}

// A 16-bit RGB document with a merged transparency plane (a negative layer
// count says so), its colours composited over white: every alpha from 0 to
// full in steps, over colours dark to light.
psdb::Bytes matted_rgb16()
{
    const int cols = 64, rows = 4;
    std::vector<std::vector<psdb::Bytes>> planes(4, std::vector<psdb::Bytes>(rows));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            uint32_t alpha = (uint32_t)(x * 65535 / (cols - 1));
            for (int c = 0; c < 4; ++c) {
                uint32_t colour = (uint32_t)((c * 20000 + y * 7000 + x * 311) % 65536);
                uint64_t value = c == 3 ? alpha
                                        : ((uint64_t)colour * alpha +
                                           (uint64_t)65535 * (65535 - alpha) + 32767) / 65535;
                psdb::put_u16(planes[(size_t)c][(size_t)y], (uint32_t)value);
            }
        }
    }
    psdb::DocSpec spec;
    spec.channels = 4;
    spec.rows = rows;
    spec.cols = cols;
    spec.depth = 16;
    psdb::LayerSpec layer;
    layer.bottom = rows;
    layer.right = cols;
    for (int id : {-1, 0, 1, 2}) {
        psdb::ChannelSpec channel;
        channel.id = id;
        channel.data = psdb::channel_raw(planes[(size_t)(id < 0 ? 3 : id)]);
        layer.channels.push_back(channel);
    }
    layer.name = "Layer 1";
    spec.layers.push_back(layer);
    spec.layer_count_given = true;
    spec.layer_count = -1;
    spec.merged = psdb::merged_raw(planes);
    return psdb::build_document(spec).bytes;
}

TEST(Matte, LikeImageMagickAt16Bits)
{
    if (!have_imagemagick())
        GTEST_SKIP() << "no ImageMagick convert";
    TempDir dir;
    psdb::Bytes bytes = matted_rgb16();
    std::string document = dir / "matted-rgb16.psd";
    FILE *file = fopen(document.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    EXPECT_GT(expect_like_imagemagick(document, 16), 100);
}

// TIFF, written as the planes arrive, keeps them until the alpha plane has
// come: its samples are the PNG's.
TEST(Matte, TiffLikePng)
{
    if (!have_imagemagick())
        GTEST_SKIP() << "no ImageMagick convert";
    TempDir dir;
    std::string document = corpus_path("rgb8-groups.psd");
    HostRun png = run_laminor({"-o", dir / "m.png", document});
    HostRun tiff = run_laminor({"-o", dir / "m.tif", document});
    ASSERT_EQ(png.status, 0) << png.err;
    ASSERT_EQ(tiff.status, 0) << tiff.err;
    std::string command = "convert '" + dir / "m.tif" + "' 'PNG32:" + dir / "t.png" + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    Rgba from_png = read_png(dir / "m.png"), from_tiff = read_png(dir / "t.png");
    EXPECT_FALSE(from_png.samples.empty());
    EXPECT_TRUE(from_png.samples == from_tiff.samples);
}

TEST(Matte, LayersAndAsStoredAreLeftAlone)
{
    // The planes as delivered against the PNG: equal for a layer, and for
    // the merged image with --as-stored.
    const struct {
        const char *layer;
        std::vector<std::string> options;
    } cases[] = {{"1", {}}, {"0", {"--as-stored"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layer);
        TempDir dir;
        std::vector<std::string> args = {"--layer", c.layer, "--planes", dir / "planes", "-o",
                                         dir / "picture.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(corpus_path("rgb8-groups.psd"));
        HostRun run = run_laminor(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Rgba picture = read_png(dir / "picture.png");
        ASSERT_FALSE(picture.samples.empty());
        for (int p = 0; p < 4; ++p) {
            std::string plane = read_file(dir / "planes" + "/plane_" + std::to_string(p) + ".raw");
            ASSERT_EQ(plane.size(), (size_t)picture.cols * picture.rows);
            int differ = 0;
            for (size_t i = 0; i < plane.size(); ++i)
                differ += picture.samples[i * 4 + (size_t)p] != (uint8_t)plane[i];
            EXPECT_EQ(differ, 0) << "plane " << p;
        }
    }
}

}  // namespace
