// The PNG and TIFF writers, read back with libpng and libtiff, for every
// mode and depth in the corpus: the pixels against the planes the module
// delivered (--planes), the palette, alpha, extra samples and resolution.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "tests/host/host_runner.h"
#include "tests/host/picture_readers.h"

using namespace host_test;

namespace {

// One row drives two runs of the host on the same document and layer, one to PNG and one to TIFF.
// A false png or tiff means that run must end with status 2.
struct ReadbackCase {
    const char *document;
    int layer;          // 0: the merged image
    bool png;           // PNG can hold it; otherwise PNG is refused
    bool tiff;          // TIFF can hold it
    // The exit status expected of each run whose format can hold the picture; rows that leave it
    // out expect 0.
    int read_status = 0;    // 5: read, but damaged
};

const ReadbackCase readback_cases[] = {
    {"bitmap-4x4.psd", 0, true, true},
    {"gray8-pattern-rle.psd", 0, true, true},
    {"gray8-layers.psb", 1, true, true},                        // with transparency
    {"gray16-4x4.psd", 0, true, true},
    {"gimp-gray16-bg-3layers-rle.psd", 4, true, true},          // with transparency
    {"gray32-4x4.psd", 0, false, true},
    {"indexed-4x4.psd", 0, true, true},
    {"duotone-4x4.psd", 0, true, true},
    {"duotone-4x4.psd", 2, true, true},                         // with transparency
    {"ag-rgb8-bg-2layers-group2-rle.psd", 0, true, true},
    {"ag-rgb8-bg-2layers-group2-rle.psd", 2, true, true},       // with transparency
    {"gimp-rgb8-021_byte1_colormode_at29.psd", 0, true, true, 5},   // index beyond the planes
    {"short-packbits.psd", 0, true, true, 5},                   // an extra plane
    {"crash-rowbounds.psd", 0, false, true},                    // RGB at 1 bit
    {"rgb16-zip-prediction-layers.psd", 0, true, true},
    {"rgb32-5x5.psb", 0, false, true},
    {"cmyk16-4x4.psd", 0, false, true},
    {"im-cmyk8-bg-3layers-rle.psd", 4, false, true},
    {"im-cmyk8-bg-3layers-rle.psd", 3, false, true},            // with transparency
    {"lab8-pattern-rle.psd", 0, false, true},
    {"lab16-4x4.psd", 0, false, true},
    {"multichannel8-pattern-rle.psd", 0, false, true},
    {"multichannel16-4x4.psd", 0, false, true},
};

// The delivered picture, from the record and plane files.
struct Delivered {
    // row_bytes is the distance in bytes between two rows of a plane file. transparency and
    // lut_entries are -1 where the record holds null.
    int mode, depth, rows, cols, row_bytes, transparency, lut_entries;
    std::vector<std::string> planes;
    Record record;
    int colour;                 // colour samples before alpha and extras
    int alpha = -1;             // the plane that becomes alpha
    // Shared by both checks: output sample s must equal plane order[s]. The PNG check uses only
    // the front of it, the TIFF check all of it.
    std::vector<int> order;     // the plane of each output sample
    // load() leaves this at 72; the test overwrites it before either check when the document has
    // the resource.
    double ppi = 72;            // the document's resolution (resource 1005)

    // Reads one sample of a plane file, whose 16 and 32 bit samples have the high byte first. At 1
    // bit the leftmost pixel is the top bit: x = 10 is byte 1 shifted right by 5. 32 bit samples
    // come back as their raw bits, not as a number. The caller keeps plane, x and y in range;
    // nothing here checks them.
    uint32_t value(int plane, int x, int y) const
    {
        const uint8_t *row = (const uint8_t *)planes[(size_t)plane].data() + (size_t)y * row_bytes;
        switch (depth) {
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 8: return row[x];
        case 16: return (uint32_t)row[2 * x] << 8 | row[2 * x + 1];
        default:
            return (uint32_t)row[4 * x] << 24 | (uint32_t)row[4 * x + 1] << 16 |
                   (uint32_t)row[4 * x + 2] << 8 | row[4 * x + 3];
        }
    }
};

// Rebuilds from the record and the plane files what a writer was given, and works out the order in
// which the planes should appear as samples. The host must already have run with --planes into
// dir.
Delivered load(const std::string &dir)
{
    Delivered d;
    d.record = parse_record(read_file(dir + "/record.json"));
    auto &n = d.record.numbers;
    d.mode = (int)n["imageMode"];
    d.depth = (int)n["depth"];
    d.rows = (int)n["rows"];
    d.cols = (int)n["cols"];
    d.row_bytes = (int)n["rowBytes"];
    // -1 is below every colour count, so a null field can never pass the test for alpha below.
    d.transparency = n["transparency_plane"] == null_field ? -1 : (int)n["transparency_plane"];
    d.lut_entries = n["lut_entries"] == null_field ? -1 : (int)n["lut_entries"];
    for (int64_t k = 0; k < n["planes_delivered"]; ++k)
        d.planes.push_back(read_file(dir + "/plane_" + std::to_string(k) + ".raw"));
    int count = (int)d.planes.size();
    // Indexed by imageMode, so the mode must be 0 to 9. Multichannel (7) counts one colour; its
    // other planes become extras.
    const int colour_of_mode[] = {1, 1, 1, 3, 4, 3, 3, 1, 1, 3};
    d.colour = colour_of_mode[d.mode];
    // Transparency becomes alpha only if it is a delivered plane after the colours: for RGB with
    // planes 0 to 3, plane 3 qualifies. Multichannel never gets alpha.
    if (d.mode != 7 && d.transparency >= d.colour && d.transparency < count)
        d.alpha = d.transparency;
    for (int p = 0; p < d.colour; ++p)
        d.order.push_back(p);
    // Alpha goes straight after the colours, where PNG has it, even if its plane comes later. RGB
    // with five planes and transparency 4 gives the order 0, 1, 2, 4, 3.
    if (d.alpha >= 0)
        d.order.push_back(d.alpha);
    for (int p = d.colour; p < count; ++p)
        if (p != d.alpha)
            d.order.push_back(p);
    return d;
}

// Checks the header, resolution and palette first, then reads the rows from the top and compares
// every sample with its plane. No libpng transformations are requested, so rows arrive as the file
// stores them: 1 bit samples packed, 16 bit ones high byte first.
void check_png(const Delivered &d, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failure in any later call becomes a test
    // failure instead of ending the whole program.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return;
    }
    png_init_io(png, file);
    // Reads everything up to the pixel data, which is where pHYs and PLTE must stand, so both can
    // be queried before the first row.
    png_read_info(png, info);
    EXPECT_EQ((int)png_get_image_width(png, info), d.cols);
    EXPECT_EQ((int)png_get_image_height(png, info), d.rows);
    EXPECT_EQ(png_get_bit_depth(png, info), d.depth);
    bool alpha = d.alpha >= 0;
    // Colour and alpha only: planes beyond those have no place in a PNG and are not compared here.
    // The bool adds 0 or 1.
    int samples = d.mode == 3 ? 3 + alpha : 1 + alpha;
    int colour_type = png_get_color_type(png, info);
    if (d.mode == 2)
        EXPECT_EQ(colour_type, PNG_COLOR_TYPE_PALETTE);
    else if (d.mode == 3)
        EXPECT_EQ(colour_type, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    else
        EXPECT_EQ(colour_type, alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY);
    png_uint_32 x_res = 0, y_res = 0;
    int unit = -1;
    ASSERT_TRUE(png_get_pHYs(png, info, &x_res, &y_res, &unit));
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    // An inch is 0.0254 m. 72 / 0.0254 is 2834.65, and adding a half before the cut makes it the
    // nearest whole number, not 2834.
    uint32_t per_metre = (uint32_t)(d.ppi / 0.0254 + 0.5);     // 2835 at 72 per inch
    EXPECT_EQ(x_res, per_metre);
    EXPECT_EQ(y_res, per_metre);
    if (d.mode == 2) {
        png_colorp palette = nullptr;
        int entries = 0;
        ASSERT_TRUE(png_get_PLTE(png, info, &palette, &entries));
        // The file may hold more entries than the document's table, but not fewer. The loop also
        // stops at entries, so a palette that is too short fails here without being read past its
        // end.
        EXPECT_GE(entries, d.lut_entries);
        for (int i = 0; i < d.lut_entries && i < entries; ++i) {
            EXPECT_EQ(palette[i].red, d.record.lut[0][(size_t)i]) << i;
            EXPECT_EQ(palette[i].green, d.record.lut[1][(size_t)i]) << i;
            EXPECT_EQ(palette[i].blue, d.record.lut[2][(size_t)i]) << i;
        }
    }
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    int mismatches = 0;
    for (int y = 0; y < d.rows; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < d.cols; ++x) {
            for (int s = 0; s < samples; ++s) {
                uint32_t want = d.value(d.order[(size_t)s], x, y);
                uint32_t got;
                if (d.depth == 1) {
                    // In the document 1 is black; in a gray PNG 0 is.
                    want = 1 - want;
                    got = (row[(size_t)x / 8] >> (7 - x % 8)) & 1;
                } else if (d.depth == 8) {
                    // Samples are interleaved: in an RGBA row, alpha of pixel 2 is byte 2 * 4 + 3
                    // = 11.
                    got = row[(size_t)x * samples + s];
                } else {
                    size_t at = 2 * ((size_t)x * samples + s);
                    got = (uint32_t)row[at] << 8 | row[at + 1];
                }
                // Only a mismatch raises the count, and only the first five are printed, so a
                // picture that is wrong throughout doesn't flood the log.
                if (got != want && ++mismatches <= 5)
                    ADD_FAILURE() << "sample " << s << " at " << x << "," << y << ": " << got
                                  << " for " << want;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
}

// The TIFF forms of the document's samples: CMYK stored as ink (the
// document stores 255 for no ink), Lab a and b signed.
uint32_t tiff_value(const Delivered &d, int sample, uint32_t value)
{
    uint32_t all = d.depth == 16 ? 0xffff : 0xff;
    // Only the four inks are inverted, so 255 becomes 0; alpha and extra samples stay as
    // delivered.
    if (d.mode == 4 && sample < 4)
        return all - value;
    // Flipping the top bit turns an offset value into two's complement: 128, the neutral colour,
    // becomes 0, and 0 becomes 0x80, which is -128.
    if (d.mode == 9 && (sample == 1 || sample == 2))
        return value ^ (d.depth == 16 ? 0x8000 : 0x80);
    return value;
}

// Checks the tags first, then every sample plane. Unlike the PNG check it covers the extra planes
// too, because TIFF can carry them all.
void check_tiff(const Delivered &d, const std::string &path)
{
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr) << path;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, format = SAMPLEFORMAT_UINT, planar = 0;
    uint16_t unit = 0;
    float x_res = 0, y_res = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The Defaulted calls fill in the standard's value when the tag is absent, so a file that
    // omits an optional tag is still judged by what it means.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ((int)width, d.cols);
    EXPECT_EQ((int)height, d.rows);
    EXPECT_EQ(bits, d.depth);
    EXPECT_EQ(samples, d.order.size());
    // Each sample in strips of its own, written as the module delivers them.
    EXPECT_EQ(planar, PLANARCONFIG_SEPARATE);
    EXPECT_EQ(format, d.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    // Indexed by imageMode like the colour table in load(); modes 5 and 6 are only placeholders
    // and no row of the table is meant to reach them.
    const uint16_t photometric_of_mode[] = {
        PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE,
        PHOTOMETRIC_RGB,        PHOTOMETRIC_SEPARATED,  0,
        0,                      PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISBLACK,
        PHOTOMETRIC_CIELAB};
    EXPECT_EQ(photometric, photometric_of_mode[d.mode]);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x_res));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y_res));
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_NEAR(x_res, d.ppi, 0.01);
    EXPECT_NEAR(y_res, d.ppi, 0.01);
    EXPECT_EQ(unit, RESUNIT_INCH);

    uint16_t extra_count = 0;
    uint16_t *extra_kinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
    // Whatever is not declared extra counts as colour: RGB with transparency has 4 samples, 1 of
    // them extra, which leaves 3.
    size_t colour = d.order.size() - extra_count;
    EXPECT_EQ(colour, (size_t)(d.mode == 7 ? 1 : d.colour));
    // Alpha must be marked unassociated, meaning that the colours are not multiplied by it; every
    // other extra is unspecified.
    for (size_t e = 0; e < extra_count; ++e)
        EXPECT_EQ(extra_kinds[e], d.order[colour + e] == d.alpha ? EXTRASAMPLE_UNASSALPHA
                                                                 : EXTRASAMPLE_UNSPECIFIED);
    if (d.mode == 2) {
        uint16_t *red, *green, *blue;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue));
        for (int i = 0; i < d.lut_entries; ++i) {
            // TIFF colour maps have 16 bits per entry. Multiplying by 257 repeats the byte, so 255
            // becomes 65535 and 128 becomes 0x8080.
            EXPECT_EQ(red[i], d.record.lut[0][(size_t)i] * 257);
            EXPECT_EQ(green[i], d.record.lut[1][(size_t)i] * 257);
            EXPECT_EQ(blue[i], d.record.lut[2][(size_t)i] * 257);
        }
    }
    std::vector<uint8_t> row((size_t)TIFFScanlineSize(tif));
    int mismatches = 0;
    // With separate planes a scanline holds one sample only, so the sample number goes into each
    // read and x alone indexes the row.
    for (size_t s = 0; s < d.order.size(); ++s) {
        for (int y = 0; y < d.rows; ++y) {
            ASSERT_GE(TIFFReadScanline(tif, row.data(), (uint32_t)y, (uint16_t)s), 0);
            for (int x = 0; x < d.cols; ++x) {
                uint32_t want = tiff_value(d, (int)s, d.value(d.order[s], x, y));
                size_t at = (size_t)x;
                uint32_t got;
                if (d.depth == 1) {
                    // No inversion as in the PNG check: a bitmap is MINISWHITE here, so 1 is black
                    // in the file as in the document.
                    got = (row[at / 8] >> (7 - at % 8)) & 1;
                } else if (d.depth == 8) {
                    got = row[at];
                } else if (d.depth == 16) {
                    // libtiff hands over 16 and 32 bit samples in the machine's own byte order,
                    // whatever the file's, so they are copied whole and not put together from
                    // bytes.
                    uint16_t v;
                    memcpy(&v, &row[2 * at], 2);
                    got = v;
                } else {
                    // Floats are compared as bit patterns, so they must match exactly.
                    memcpy(&got, &row[4 * at], 4);
                }
                if (got != want && ++mismatches <= 5)
                    ADD_FAILURE() << "sample " << s << " at " << x << "," << y << ": " << got
                                  << " for " << want;
            }
        }
    }
    TIFFClose(tif);
}

// The first run supplies the plane files, and both pictures are checked against them. They are
// needed even where PNG is refused, since the TIFF check still uses them.
TEST(Readback, EveryModeAndDepth)
{
    for (const ReadbackCase &c : readback_cases) {
        SCOPED_TRACE(std::string(c.document) + " layer " + std::to_string(c.layer));
        TempDir dir;
        std::string document = corpus_path(c.document);
        std::string layer = std::to_string(c.layer);
        // As stored: PNG would take CMYK and Lab converted.
        std::vector<std::string> args = {"--layer", layer, "--planes", dir / "planes", "-o",
                                         dir / "picture.png", document};
        if (!c.png)
            args.insert(args.begin(), "--as-stored");
        HostRun png = run_laminor(args);
        Delivered d = load(dir / "planes");
        // The resolution in pixels per inch (16.16 fixed), whatever unit it is shown in.
        Blob resolution = document_resource(document, 1005);
        // The first four bytes are the horizontal resolution, high byte first: 0x012C0000 / 65536
        // is 300. The checks expect it for both directions. A missing or shorter resource leaves
        // 72.
        if (resolution.size() >= 16)
            d.ppi = ((uint32_t)resolution[0] << 24 | resolution[1] << 16 | resolution[2] << 8 |
                     resolution[3]) / 65536.0;
        if (c.png) {
            EXPECT_EQ(png.status, c.read_status) << png.err;
            check_png(d, dir / "picture.png");
        } else {
            // A refusal must leave no picture behind and say one line, which points the user to
            // TIFF.
            EXPECT_EQ(png.status, 2);
            EXPECT_FALSE(file_exists(dir / "picture.png"));
            std::vector<std::string> said = host_lines(png.err);
            // This has to stop the test on a failure, because the next line reads said[0].
            ASSERT_EQ(said.size(), 1u) << png.err;
            EXPECT_NE(said[0].find("TIFF"), std::string::npos) << said[0];
        }
        HostRun tiff = run_laminor({"--layer", layer, "-o", dir / "picture.tif", document});
        EXPECT_EQ(tiff.status, c.tiff ? c.read_status : 2) << tiff.err;
        if (c.tiff)
            check_tiff(d, dir / "picture.tif");
    }
}

}  // namespace
