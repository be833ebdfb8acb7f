// Writer cases the corpus does not reach: palette indices past the entry
// count, indexed colour with transparency, refusals and unwritable paths.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "host/picture_writers.h"
#include "host/sha256.h"
#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

// Builds tiny pictures in memory, writes them as PNG and TIFF into a temporary directory, and
// reads them back with libpng and libtiff to compare types, palettes and samples. A Picture holds
// raw pointers into the vectors and tables it was built from, so those must outlive each write.
// The writers return an empty string on success and a message otherwise, and the refusal tests
// look for telling words in that message. The last tests check how a large TIFF is begun and the
// digests of known messages.
struct Tables {
    uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
};

// Makes a one-row picture from at least one plane: the first holds palette indices and sets the
// width, a second one the transparency. Planes and tables are pointed to, not copied.
Picture indexed_picture(const std::vector<std::vector<uint8_t>> &planes, int entries,
                        const Tables &tables)
{
    Picture p;
    p.mode = mode_indexed;
    p.depth = 8;
    p.rows = 1;
    p.cols = (int)planes[0].size();
    p.row_bytes = planes[0].size();
    for (const auto &plane : planes)
        p.planes.push_back(plane.data());
    // Planes are counted from 0, so a second plane is number 1; -1 says there is no transparency.
    p.transparency_plane = planes.size() > 1 ? 1 : -1;
    p.lut[0] = tables.red;
    p.lut[1] = tables.green;
    p.lut[2] = tables.blue;
    p.lut_entries = entries;
    p.ppi_x = p.ppi_y = 72;
    return p;
}

struct PngPixels {
    // Stays -1 when the file cannot be opened and becomes -2 when libpng meets an error; otherwise
    // it is the PNG colour type.
    int colour_type = -1;
    int palette_entries = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> row;
};

PngPixels read_png(const std::string &path)
{
    PngPixels out;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back here, so this must
    // stand before the first reading call. This branch then releases what the normal path would
    // have released at its end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        out.colour_type = -2;
        return out;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.colour_type = png_get_color_type(png, info);
    png_colorp palette;
    // The palette pointer leads into libpng's own memory, so the entries are copied before the
    // read struct is destroyed.
    if (png_get_PLTE(png, info, &palette, &out.palette_entries))
        out.palette.assign(palette, palette + out.palette_entries);
    out.row.resize(png_get_rowbytes(png, info));
    // One row is enough, since the PNG pictures read back here have a single row.
    png_read_row(png, out.row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return out;
}

TEST(WriterEdges, PaletteCoversEveryIndex)
{
    TempDir dir;
    Tables tables;
    tables.red[0] = 10, tables.red[1] = 20;
    std::vector<std::vector<uint8_t>> planes = {{0, 1, 5}};
    // Two entries, yet an index of 5: the file must stay readable.
    ASSERT_EQ(write_png(indexed_picture(planes, 2, tables), (dir / "p.png").c_str()), "");
    PngPixels got = read_png(dir / "p.png");
    ASSERT_EQ(got.colour_type, PNG_COLOR_TYPE_PALETTE);
    // The highest index is 5, so the palette needs 5 + 1 = 6 entries although the picture declares
    // 2.
    ASSERT_EQ(got.palette_entries, 6);
    EXPECT_EQ(got.palette[0].red, 10);
    EXPECT_EQ(got.palette[1].red, 20);
    EXPECT_EQ(got.palette[5].red, 0);
    EXPECT_EQ(got.row, planes[0]);
}

TEST(WriterEdges, IndexedWithTransparencyBecomesColourWithAlpha)
{
    TempDir dir;
    Tables tables;
    // Only entry 3 has a colour; index 0 gives black.
    tables.red[3] = 1, tables.green[3] = 2, tables.blue[3] = 3;
    std::vector<std::vector<uint8_t>> planes = {{3, 0}, {200, 7}};
    Picture picture = indexed_picture(planes, 256, tables);
    ASSERT_EQ(write_png(picture, (dir / "p.png").c_str()), "");
    PngPixels got = read_png(dir / "p.png");
    EXPECT_EQ(got.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
    // Index 3 with transparency 200 gives 1, 2, 3, 200; index 0 with 7 gives 0, 0, 0, 7.
    EXPECT_EQ(got.row, (std::vector<uint8_t>{1, 2, 3, 200, 0, 0, 0, 7}));

    ASSERT_EQ(write_tiff(picture, (dir / "p.tif").c_str()), "");
    TIFF *tif = TIFFOpen((dir / "p.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t photometric = 0, samples = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(samples, 4);
    // The samples are stored planar: red, green, blue, alpha.
    std::vector<uint8_t> pixels(8), row((size_t)TIFFScanlineSize(tif));
    // Each pass reads the two bytes of one sample plane and spreads them over both pixels, giving
    // the same order as the PNG row. For s = 3 the row is 200, 7 and goes to places 3 and 7.
    for (uint16_t s = 0; s < 4; ++s) {
        TIFFReadScanline(tif, row.data(), 0, s);
        pixels[s] = row[0];
        pixels[4 + s] = row[1];
    }
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 200, 0, 0, 0, 7}));
    TIFFClose(tif);
}

// Makes a picture of one pixel whose planes and palette all point at the same data, which must
// outlive it. The plane count is independent of the mode, so a case can ask for a combination that
// does not fit.
Picture plain(int mode, int depth, int planes, const std::vector<uint8_t> &data)
{
    Picture p;
    p.mode = mode;
    p.depth = depth;
    p.rows = 1;
    p.cols = 1;
    p.row_bytes = data.size();
    for (int i = 0; i < planes; ++i)
        p.planes.push_back(data.data());
    p.transparency_plane = -1;
    p.lut[0] = p.lut[1] = p.lut[2] = data.data();
    p.lut_entries = -1;
    p.ppi_x = p.ppi_y = 72;
    return p;
}

TEST(WriterEdges, RefusalsNameWhatCanHoldThePicture)
{
    // Four bytes hold one sample at the greatest depth used below, 32 bits.
    const std::vector<uint8_t> four(4, 0);
    const struct {
        const char *what;
        Picture picture;
        const char *png_says;       // in the PNG refusal
        const char *tiff_says;      // in the TIFF refusal, or null when TIFF holds it
    } cases[] = {
        {"CMYK", plain(mode_cmyk, 8, 4, four), "write TIFF", nullptr},
        {"32-bit gray", plain(mode_gray, 32, 1, four), "write TIFF", nullptr},
        {"HSL", plain(mode_hsl, 8, 3, four), "--planes", "--planes"},
        {"32-bit Lab", plain(mode_lab, 32, 3, four), "--planes", "--planes"},
        {"RGB with two planes", plain(mode_rgb, 8, 2, four), "needs 3 planes", "needs 3 planes"},
        {"depth 4", plain(mode_gray, 4, 1, four), "depth", "depth"},
        {"unknown mode", plain(42, 8, 1, four), "mode 42", "mode 42"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string png = write_png(c.picture, (dir / "x.png").c_str());
        EXPECT_NE(png.find(c.png_says), std::string::npos) << png;
        // PNG refuses every case in the table, and a refusal must not leave a file behind.
        EXPECT_FALSE(file_exists(dir / "x.png"));
        std::string tiff = write_tiff(c.picture, (dir / "x.tif").c_str());
        // The first two cases write x.tif into the folder shared by all cases, so whether that
        // file exists tells nothing about a later refusal.
        if (c.tiff_says)
            EXPECT_NE(tiff.find(c.tiff_says), std::string::npos) << tiff;
        else
            EXPECT_EQ(tiff, "");
    }
}

TEST(WriterEdges, UnwritablePathIsReported)
{
    const std::vector<uint8_t> one(1, 9);
    // An 8-bit gray picture is one both formats can hold, which leaves the path as the reason for
    // failure.
    Picture picture = plain(mode_gray, 8, 1, one);
    EXPECT_NE(write_png(picture, "/nonexistent/x.png"), "");
    EXPECT_NE(write_tiff(picture, "/nonexistent/x.tif"), "");
}

// A TIFF whose samples come near 4 GiB is begun as BigTIFF, before any row
// has come; a stream closed without keeping it leaves no file.
TEST(WriterEdges, TiffPastFourGigabytesIsBigTiff)
{
    const std::vector<uint8_t> none;
    // At three bytes a pixel, 30000 x 30000 makes 2.7 billion bytes and stays classic. 40000 x
    // 30000 makes 3.6 billion, still below 4 GiB (4,294,967,296), and already needs BigTIFF.
    const struct {
        int rows, cols;
        uint8_t version;        // the header's: 42 classic, 43 BigTIFF
    } cases[] = {{1000, 1000, 42}, {30000, 30000, 42}, {40000, 30000, 43}};
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        Picture picture = plain(mode_rgb, 8, 0, none);
        picture.rows = c.rows;
        picture.cols = c.cols;
        picture.row_bytes = (size_t)c.cols;
        // No plane data is attached, so the number of planes is given here instead.
        picture.plane_count = 3;
        TiffStream *stream = nullptr;
        ASSERT_EQ(tiff_open(picture, (dir / "big.tif").c_str(), &stream), "");
        // The header is read while the stream is still open, so it must have reached the file by
        // the time tiff_open returns.
        std::string header = read_file(dir / "big.tif");
        ASSERT_GE(header.size(), 4u);
        // In a little-endian TIFF the version's low byte follows the two byte-order letters, at
        // offset 2.
        EXPECT_EQ((uint8_t)header[2], c.version);
        tiff_close(stream, false);
        EXPECT_FALSE(file_exists(dir / "big.tif"));
    }
}

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(sha256_of("", 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_of("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the padding needs a block of its own.
    const char *two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256_of(two_blocks, 56),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Fed in pieces that straddle blocks, as planes are not.
    std::string million(1000000, 'a');
    Sha256 hash;
    sha256_begin(&hash);
    // 1001 pieces of 999 bytes make 999,999, and the last piece is the single byte left over. As
    // 999 = 15 * 64 + 39, the pieces end at shifting places within the 64-byte blocks.
    for (size_t at = 0; at < million.size(); at += 999)
        sha256_add(&hash, million.data() + at, std::min<size_t>(999, million.size() - at));
    EXPECT_EQ(sha256_hex(&hash),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
