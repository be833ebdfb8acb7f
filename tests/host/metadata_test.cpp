// The pictures keep the document's colour and metadata: the profile in
// every PNG and TIFF, CMYK and Lab converted to sRGB for PNG (checked
// against LittleCMS's own tools and ImageMagick), XMP, EXIF and IPTC read
// back with libpng, libtiff and exiftool, damaged resources left out with a
// note, the embedded preview, and the resources' checks on bytes made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/document_metadata.h"
#include "host/exif_directory.h"
#include "host/srgb_conversion.h"
#include "tests/host/host_runner.h"
#include "tests/host/picture_readers.h"
#include "tests/support/psd_builder.h"

using namespace host_test;

namespace {

// Kept apart from corpus_path() because the file lies in a compose/effects folder under the corpus
// root. The Profile and resolution tests both read it.
std::string distance_psd()
{
    return std::string(LAMINOR_CORPUS) + "/compose/effects/distance.psd";
}

// Lets a table of cases name each document by file name alone: "distance.psd" goes to its own
// folder, every other name through corpus_path().
std::string document(const std::string &name)
{
    return name == "distance.psd" ? distance_psd() : corpus_path(name);
}

// The tests look for a part of the program's error text, so words around the expected phrase may
// change without failing them.
bool mentions(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// --- the colour profile -----------------------------------------------------

enum ProfileWanted { profile_document, profile_srgb, profile_none };

// Each case writes the same picture as PNG and as TIFF. The PNG's profile is compared with what
// the case wants, the TIFF's with the resource in the document.
TEST(Profile, EveryPictureCarriesTheDocumentsOrTheOneItWasConvertedTo)
{
    const struct {
        const char *document;
        // 0 stands for the merged image and leaves --layer out; any other number is passed on to
        // --layer.
        int layer;
        ProfileWanted png;
    } cases[] = {
        {"rgb8-hopper.psd", 0, profile_document},
        {"distance.psd", 0, profile_document},          // Adobe RGB (1998)
        {"rgb16-zip-prediction-layers.psd", 2, profile_document},   // a layer
        {"gray16-4x4.psd", 0, profile_document},        // a gray profile
        {"indexed-4x4.psd", 0, profile_document},       // sRGB, on a palette
        {"cmyk8-layers.psd", 0, profile_srgb},          // Japan Color 2001 Coated
        {"cmyk8-layers.psd", 2, profile_srgb},          // a CMYK layer with alpha
        {"cmyk16-4x4.psd", 0, profile_srgb},
        {"lab8-pattern-rle.psd", 0, profile_srgb},      // Lab has none of its own
        {"duotone-4x4.psd", 0, profile_none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.document) + " layer " + std::to_string(c.layer));
        TempDir dir;
        std::string path = document(c.document);
        // The expected bytes come straight from the document's resource, not from the program
        // under test, so a profile altered on its way to the picture shows up as a difference.
        Blob resource = document_resource(path, resource_icc_profile);
        std::vector<std::string> layer;
        if (c.layer > 0)
            layer = {"--layer", std::to_string(c.layer)};
        std::vector<std::string> png_args = layer, tiff_args = layer;
        png_args.insert(png_args.end(), {"-q", "-o", dir / "p.png", path});
        tiff_args.insert(tiff_args.end(), {"-q", "-o", dir / "p.tif", path});
        HostRun png = run_laminor(png_args);
        HostRun tiff = run_laminor(tiff_args);
        ASSERT_EQ(png.status, 0) << png.err;
        ASSERT_EQ(tiff.status, 0) << tiff.err;
        PngExtras p = png_extras(dir / "p.png");
        ASSERT_TRUE(p.read);
        switch (c.png) {
        case profile_document:
            // Without this check a document lacking a profile would pass, since an empty resource
            // equals an empty profile in the PNG.
            ASSERT_FALSE(resource.empty());
            EXPECT_EQ(p.icc_profile, resource);
            break;
        case profile_srgb: EXPECT_EQ(p.icc_profile, srgb_profile()); break;
        case profile_none: EXPECT_TRUE(p.icc_profile.empty()); break;
        }
        // TIFF keeps the stored colours, and so the document's profile.
        EXPECT_EQ(tiff_extras(dir / "p.tif").icc_profile, resource);
    }
}

TEST(Profile, OneThatDoesNotDescribeThePngsColoursIsLeftOutWithANote)
{
    // An RGB profile on a grayscale document.
    Blob rgb = document_resource(corpus_path("rgb8-hopper.psd"), resource_icc_profile);
    // The borrowed profile must exist, or the built document would carry an empty resource and the
    // note expected below would have another cause.
    ASSERT_FALSE(rgb.empty());
    psdb::DocSpec spec;
    // Mode 1 is grayscale in the PSD header, with one channel to match, so the RGB profile added
    // below contradicts the picture's colours.
    spec.mode = 1;
    spec.channels = 1;
    spec.resources = {{"8BIM", resource_icc_profile, "", rgb}};
    TempDir dir;
    ASSERT_TRUE(write_document(dir / "g.psd", psdb::build_document(spec).bytes));
    HostRun run = run_laminor({"-q", "-o", dir / "g.png", dir / "g.psd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(mentions(run.err, "its colour profile describes 'RGB ' colours, not the PNG's "
                                  "'GRAY'; left out"))
        << run.err;
    EXPECT_TRUE(png_extras(dir / "g.png").icc_profile.empty());
    // The TIFF of the same document still receives the RGB profile, byte for byte: the check
    // against the picture's colours applies to the PNG alone.
    HostRun tiff = run_laminor({"-q", "-o", dir / "g.tif", dir / "g.psd"});
    EXPECT_EQ(tiff_extras(dir / "g.tif").icc_profile, rgb);
}

// --- CMYK and Lab as sRGB ---------------------------------------------------

// Every sample of two RGB pictures within one step of 8 bits; the first
// differing sample otherwise.
std::string within_one_step(const Pixels &ours, const Pixels &theirs)
{
    // The zero width matters: two pictures that both failed to read would have equal sizes and no
    // samples, and would otherwise count as agreeing.
    if (ours.width != theirs.width || ours.height != theirs.height || ours.width == 0)
        return "the sizes differ";
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Samples come on a 16-bit scale whatever the file's depth. As 255 * 257 = 65535,
                // dividing by 257 gives steps of 8 bits, with fractions for 16-bit pictures. Only
                // the three colours are compared, so alpha is not looked at.
                double a = ours.at(x, y, c) / 257.0, b = theirs.at(x, y, c) / 257.0;
                // The small addition absorbs rounding in the two divisions, so samples exactly 257
                // apart on the 16-bit scale, one whole step, still pass.
                if (std::fabs(a - b) > 1.0 + 1e-9)
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " sample " +
                           std::to_string(c) + ": " + std::to_string(a) + " against " +
                           std::to_string(b);
            }
    // An empty string means agreement, so callers compare with "" and a failure prints the first
    // differing pixel by itself.
    return "";
}

struct ConversionCase {
    const char *document;
    // As in the profile cases, 0 is the merged image, without --layer.
    int layer;
    // Bits per sample in the document. It sets the output depth asked of the outside tools and,
    // for Lab, how the raw plane bytes are decoded.
    int depth;
};

const ConversionCase cmyk_cases[] = {
    {"cmyk8-layers.psd", 0, 8},
    {"cmyk8-layers.psd", 2, 8},     // with alpha
    {"cmyk16-4x4.psd", 0, 16},
};

const ConversionCase lab_cases[] = {
    {"lab8-pattern-rle.psd", 0, 8},
    {"lab16-4x4.psd", 0, 16},
};

// The same read as PNG (converted) and as TIFF (as stored).
void write_both(const TempDir &dir, const ConversionCase &c)
{
    // Both files come from one document and layer, so the TIFF can serve as input to another
    // converter whose result is then held against the PNG.
    for (const char *name : {"c.png", "c.tif"}) {
        std::vector<std::string> args = {"-q", "-o", dir / name};
        if (c.layer > 0)
            args.insert(args.end(), {"--layer", std::to_string(c.layer)});
        args.push_back(corpus_path(c.document));
        HostRun run = run_laminor(args);
        // ASSERT_EQ returns from the enclosing function without a value, so this helper has to be
        // void. It ends the helper, not the test that called it.
        ASSERT_EQ(run.status, 0) << run.err;
    }
}

TEST(Conversion, CmykAgreesWithTificcWithinOneStep)
{
    // The outside tools are optional: where one is not installed its test is reported as skipped,
    // not failed.
    if (!have_tool("tificc"))
        GTEST_SKIP() << "no tificc (liblcms2-utils)";
    for (const auto &c : cmyk_cases) {
        SCOPED_TRACE(c.document);
        TempDir dir;
        write_both(dir, c);
        // The TIFF's embedded profile to sRGB, relative colorimetric with
        // black point compensation, every pixel through the profiles.
        int status = -1;
        // -t1 asks for relative colorimetric, -b for black point compensation, and -c0 turns off
        // the precalculated table that would add its own error. With no output profile named,
        // tificc writes sRGB. -w takes the case's depth, so 16-bit pictures are not rounded to 8
        // bits before the comparison.
        run_command("tificc -t1 -b -c0 -w" + std::to_string(c.depth) + " '" + dir / "c.tif" +
                        "' '" + dir / "t.tif" + "' 2>&1",
                    &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(within_one_step(png_pixels(dir / "c.png"), tiff_pixels(dir / "t.tif")), "");
    }
}

// ImageMagick reads a Lab TIFF into its own Lab, which it takes to sRGB by
// its own formulas with a D65 white, whatever profiles it is given: Lab is
// held to transicc alone (below).
TEST(Conversion, CmykAgreesWithImageMagickWithinOneStep)
{
    if (!have_tool("convert"))
        GTEST_SKIP() << "no ImageMagick";
    TempDir profiles;
    // ImageMagick is given the very profile the program embeds in converted PNGs, so both results
    // are in the same sRGB and differ only by the conversion.
    const std::vector<uint8_t> &srgb = srgb_profile();
    FILE *file = fopen((profiles / "srgb.icc").c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(srgb.data(), 1, srgb.size(), file);
    // The file must be closed before convert runs, or the profile might still sit in the stream's
    // buffer.
    fclose(file);
    for (const auto &c : cmyk_cases) {
        SCOPED_TRACE(c.document);
        TempDir dir;
        write_both(dir, c);
        int status = -1;
        // The intent and black point settings stand before -profile because they affect the
        // conversion it starts. The source profile is the one embedded in the TIFF, so a single
        // -profile is enough. Error output joins the captured text and appears if the status is
        // not 0.
        std::string said = run_command(
            "/usr/bin/convert '" + dir / "c.tif" +
                "' -intent relative -black-point-compensation -profile '" +
                profiles / "srgb.icc" + "' -depth " + std::to_string(c.depth) + " '" +
                dir / "m.png" + "' 2>&1",
            &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(within_one_step(png_pixels(dir / "c.png"), png_pixels(dir / "m.png")), "");
    }
}

// Lab through transicc, value by value: L from 0 to 100, a and b from the
// stored samples, as the document means them.
TEST(Conversion, LabAgreesWithTransiccWithinOneStep)
{
    if (!have_tool("transicc"))
        GTEST_SKIP() << "no transicc (liblcms2-utils)";
    for (const auto &c : lab_cases) {
        SCOPED_TRACE(c.document);
        TempDir dir;
        write_both(dir, c);
        // The stored samples are taken from --planes, before any conversion, so the values given
        // to transicc do not depend on the code that made the PNG.
        HostRun planes = run_laminor({"-q", "--planes", dir / "planes", corpus_path(c.document)});
        ASSERT_EQ(planes.status, 0);
        Record record = parse_record(read_file(dir / "planes/record.json"));
        int cols = (int)record.numbers["cols"], rows = (int)record.numbers["rows"];
        std::string plane[3];
        // Planes 0, 1 and 2 are L, a and b, each a raw run of samples in row order without a
        // header.
        for (int k = 0; k < 3; ++k)
            plane[k] = read_file(dir / ("planes/plane_" + std::to_string(k) + ".raw"));
        std::string input;
        char line[96];
        for (int i = 0; i < rows * cols; ++i) {
            double v[3];
            // 16-bit samples are stored high byte first: bytes 0x80 0x00 make 32768. The casts to
            // uint8_t are needed because char may be signed, and a byte of 0x80 or more would then
            // turn negative.
            for (int k = 0; k < 3; ++k)
                v[k] = c.depth == 8 ? (uint8_t)plane[k][(size_t)i]
                                    : ((uint8_t)plane[k][2 * (size_t)i] << 8 |
                                       (uint8_t)plane[k][2 * (size_t)i + 1]);
            // L fills the whole range, so 255 or 65535 becomes 100. The a and b samples are offset
            // so that 128 or 32768 means zero.
            double top = c.depth == 8 ? 255.0 : 65535.0, zero = c.depth == 8 ? 128.0 : 32768.0;
            // One unit of a or b is one step in 8 bits and 256 steps in 16: a stored 33024 gives
            // (33024 - 32768) / 256 = 1.
            double step = c.depth == 8 ? 1.0 : 256.0;
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", v[0] * 100.0 / top,
                     (v[1] - zero) / step, (v[2] - zero) / step);
            input += line;
        }
        // The values go through a file and the shell's redirection, one pixel to a line, since
        // transicc reads them from its standard input.
        std::string values = dir / "lab.txt";
        FILE *file = fopen(values.c_str(), "w");
        ASSERT_TRUE(file);
        fputs(input.c_str(), file);
        fclose(file);
        int status = -1;
        // -n makes the output terse, so it can be read back as plain numbers. The quotes keep the
        // shell from expanding the asterisks in the built-in profile names.
        std::string out = run_command("transicc -t1 -i'*Lab' -o'*sRGB' -n < '" + values + "'",
                                      &status);
        ASSERT_EQ(status, 0);
        Pixels ours = png_pixels(dir / "c.png");
        ASSERT_EQ(ours.width, cols);
        // A single pointer walks through all the output, three numbers for each pixel in the order
        // they were sent, so one missing value would shift all that follow.
        const char *at = out.c_str();
        for (int i = 0; i < rows * cols; ++i)
            for (int k = 0; k < 3; ++k) {
                char *end = nullptr;
                double theirs = strtod(at, &end);
                // strtod leaves end at the start when it finds no number. Without this stop,
                // output that is too short would be read as zeros.
                ASSERT_NE(end, at) << "transicc gave " << i << " values";
                at = end;
                // A Lab colour outside sRGB can give values below 0 or above 255, which a PNG
                // sample cannot hold, so the expected value is clipped first.
                theirs = theirs < 0 ? 0 : theirs > 255 ? 255 : theirs;
                // The running index turns back into a position row by row: with 4 columns, index 6
                // is x = 2, y = 1.
                EXPECT_NEAR(ours.at(i % cols, i / cols, k) / 257.0, theirs, 1.0)
                    << "pixel " << i << " sample " << k;
            }
    }
}

TEST(Conversion, SaysHowAndKeepsDepthAndAlpha)
{
    const struct {
        const char *document;
        int layer;
        const char *said;
        // Four channels are expected for the layer with alpha, three for the merged CMYK and Lab
        // pictures, and one for the duotone, which stays gray.
        int depth, channels;
    } cases[] = {
        {"cmyk8-layers.psd", 0, "CMYK converted to sRGB through the document's profile", 8, 3},
        {"cmyk8-layers.psd", 2, "CMYK converted to sRGB through the document's profile", 8, 4},
        {"cmyk16-4x4.psd", 0, "CMYK converted to sRGB through the document's profile", 16, 3},
        {"lab16-4x4.psd", 0, "Lab converted to sRGB from Lab D50", 16, 3},
        {"duotone-4x4.psd", 0, "duotone written as its stored grayscale", 8, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        TempDir dir;
        std::vector<std::string> args = {"-q", "-o", dir / "c.png"};
        if (c.layer > 0)
            args.insert(args.end(), {"--layer", std::to_string(c.layer)});
        args.push_back(corpus_path(c.document));
        HostRun run = run_laminor(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // The conversion note is printed even under -q, and it must be the only line: a second
        // note would mean something else was lost or changed.
        EXPECT_EQ(host_lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(mentions(run.err, c.said)) << run.err;
        Pixels p = png_pixels(dir / "c.png");
        EXPECT_EQ(p.depth, c.depth);
        EXPECT_EQ(p.channels, c.channels);
    }
}

TEST(Conversion, CmykWithoutAProfileByThePlainFormula)
{
    // Stored C, M, Y, K of (255 - ink): R = C * K / 255.
    psdb::DocSpec spec;
    // Mode 4 is CMYK. The spec names no resources, so there is no profile to convert through and
    // the plain formula has to be used.
    spec.mode = 4;
    spec.channels = 4;
    spec.rows = 1;
    spec.cols = 2;
    // One inner list for each plane, in the order C, M, Y, K, each with a single row of two
    // pixels.
    spec.merged = psdb::merged_raw({{{255, 128}}, {{0, 255}}, {{255, 128}}, {{255, 200}}});
    TempDir dir;
    ASSERT_TRUE(write_document(dir / "c.psd", psdb::build_document(spec).bytes));
    HostRun run = run_laminor({"-q", "-o", dir / "c.png", dir / "c.psd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(mentions(run.err, "by the plain formula R = (1 - C)(1 - K): the document has no "
                                  "colour profile"))
        << run.err;
    Pixels p = png_pixels(dir / "c.png");
    ASSERT_EQ(p.width, 2);
    // The first pixel has K = 255, so C, M and Y pass unchanged as 255, 0, 255. The second has K =
    // 200: 128 * 200 / 255 = 100.4, stored as 100, and 255 * 200 / 255 = 200.
    const int want[2][3] = {{255, 0, 255}, {100, 200, 100}};
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p.at(x, 0, c) / 257, want[x][c]) << x << "," << c;
}

TEST(Conversion, AsStoredKeepsTheRefusalAndAFolderKeepsTiff)
{
    TempDir dir;
    HostRun refused = run_laminor({"--as-stored", "-o", dir / "c.png", corpus_path("cmyk16-4x4.psd")});
    // Status 2 is a refusal, and the check below makes sure no empty or partial PNG is left
    // behind.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(mentions(refused.err, "PNG cannot hold CMYK pictures; write TIFF (.tif)"))
        << refused.err;
    EXPECT_FALSE(file_exists(dir / "c.png"));
    // The slash at the end makes the output a folder. The file is then named after the document
    // and the program picks the format, which for Lab is TIFF, not a converted PNG.
    HostRun folder = run_laminor({"-q", "-o", dir / "out/", corpus_path("lab16-4x4.psd")});
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_TRUE(file_exists(dir / "out/lab16-4x4.tif"));
}

// --- XMP, EXIF, IPTC and the resolution -------------------------------------

TEST(Metadata, XmpExifAndIptcReadBackWithLibpngAndLibtiff)
{
    for (const char *name : {"cmyk8-layers.psd", "rgb8-hopper.psd", "gray16-4x4.psd"}) {
        SCOPED_TRACE(name);
        std::string path = corpus_path(name);
        Blob xmp = document_resource(path, resource_xmp);
        Blob exif = document_resource(path, resource_exif);
        Blob iptc = document_resource(path, resource_iptc);
        // XMP and EXIF must be present for the comparisons to mean anything. IPTC has no such
        // check, so for a document without it the test only shows that the TIFF has none.
        ASSERT_FALSE(xmp.empty());
        ASSERT_FALSE(exif.empty());
        TempDir dir;
        ASSERT_EQ(run_laminor({"-q", "-o", dir / "m.png", path}).status, 0);
        ASSERT_EQ(run_laminor({"-q", "-o", dir / "m.tif", path}).status, 0);
        PngExtras p = png_extras(dir / "m.png");
        std::string text(xmp.begin(), xmp.end());
        EXPECT_EQ(p.xmp, text.c_str());     // the packet, without padding NULs
        // The PNG carries the EXIF resource unchanged, whole and byte for byte, while the TIFF's
        // is checked below through the fields libtiff reads.
        EXPECT_EQ(p.exif, exif);
        TiffExtras t = tiff_extras(dir / "m.tif");
        EXPECT_EQ(std::string(t.xmp.begin(), t.xmp.end()), text.c_str());
        EXPECT_EQ(t.iptc, iptc);
        // The EXIF directory's own entries, as libtiff reads them.
        ExifDirectory directory;
        ASSERT_EQ(read_exif_directory(exif.data(), exif.size(), &directory), "");
        EXPECT_TRUE(t.has_exif);
        Pixels pixels = png_pixels(dir / "m.png");
        // The size read from the PNG's own pixels is the measure for the width and height in the
        // TIFF's EXIF directory.
        EXPECT_EQ(t.exif_width, (uint32_t)pixels.width);
        EXPECT_EQ(t.exif_height, (uint32_t)pixels.height);
    }
}

TEST(Metadata, ExiftoolReadsWhatTheDocumentSays)
{
    if (!have_tool("exiftool"))
        GTEST_SKIP() << "no exiftool (libimage-exiftool-perl)";
    std::string path = corpus_path("cmyk8-layers.psd");
    TempDir dir;
    ASSERT_EQ(run_laminor({"-q", "-o", dir / "m.png", path}).status, 0);
    ASSERT_EQ(run_laminor({"-q", "-o", dir / "m.tif", path}).status, 0);
    // Three -s options print bare values, one to a line, so the two outputs can be compared as
    // text. The string begins and ends with a space because it is joined directly to the command
    // name and the quoted path.
    const char *tags = " -s -s -s -XMP:CreatorTool -ExifIFD:ExifImageWidth "
                       "-IPTC:ApplicationRecordVersion -ICC_Profile:ProfileDescription ";
    std::string document = run_command("exiftool" + std::string(tags) + "'" + path + "'");
    std::string tiff = run_command("exiftool" + std::string(tags) + "'" + dir / "m.tif" + "'");
    EXPECT_EQ(tiff, document);
    // IPTC is not asked for here. -warning would add a line if exiftool objected to the file, so
    // the exact match below also proves there was no warning.
    std::string png = run_command("exiftool -s -s -s -XMP:CreatorTool -ExifIFD:ExifImageWidth "
                                  "-ICC_Profile:ProfileDescription -warning '" +
                                  dir / "m.png" + "'");
    // The last line is the profile's name: the document is CMYK, so its PNG carries the sRGB
    // profile it was converted to and not the document's own.
    EXPECT_EQ(png, "Adobe Photoshop CS2 Windows\n64\nsRGB built-in\n");
}

TEST(Metadata, StripLeavesOutAllButTheProfile)
{
    std::string path = corpus_path("rgb8-hopper.psd");
    TempDir dir;
    ASSERT_EQ(run_laminor({"-q", "--strip", "-o", dir / "s.png", path}).status, 0);
    ASSERT_EQ(run_laminor({"-q", "--strip", "-o", dir / "s.tif", path}).status, 0);
    PngExtras p = png_extras(dir / "s.png");
    EXPECT_TRUE(p.xmp.empty());
    EXPECT_TRUE(p.exif.empty());
    // The profile stays because the colour values cannot be read correctly without it; --strip
    // removes only what describes the document.
    EXPECT_EQ(p.icc_profile, document_resource(path, resource_icc_profile));
    TiffExtras t = tiff_extras(dir / "s.tif");
    EXPECT_TRUE(t.xmp.empty());
    EXPECT_TRUE(t.iptc.empty());
    EXPECT_FALSE(t.has_exif);
    EXPECT_FALSE(t.icc_profile.empty());
}

TEST(Metadata, ResolutionFromTheDocument)
{
    // 300 pixels per inch, shown in centimetres.
    TempDir dir;
    ASSERT_EQ(run_laminor({"-q", "-o", dir / "r.png", distance_psd()}).status, 0);
    ASSERT_EQ(run_laminor({"-q", "-o", dir / "r.tif", distance_psd()}).status, 0);
    // PNG stores whole pixels per metre: 300 / 0.0254 = 11811.02, kept as 11811. TIFF can hold the
    // 300 itself, so it is compared within a small tolerance.
    EXPECT_EQ(png_extras(dir / "r.png").ppm_x, 11811u);
    EXPECT_NEAR(tiff_extras(dir / "r.tif").x_resolution, 300.0f, 0.01f);
}

// A document of the given resources: 4 x 4 RGB.
std::string built_document(const TempDir &dir, const std::vector<psdb::ResourceBlock> &blocks,
                           int64_t section_length = -1)
{
    psdb::DocSpec spec;
    spec.resources = blocks;
    psdb::Built built = psdb::build_document(spec);
    // A length of 0 or more overwrites the section's 32-bit length field after building. The
    // blocks stay in the file, but a reader that trusts the length stops early.
    if (section_length >= 0)
        psdb::set_u32(built.bytes, built.resources_pos, (uint32_t)section_length);
    write_document(dir / "d.psd", built.bytes);
    return dir / "d.psd";
}

psdb::Bytes text_bytes(const std::string &text)
{
    return psdb::Bytes(text.begin(), text.end());
}

TEST(Metadata, DamagedResourcesAreLeftOutWithANote)
{
    psdb::Bytes good_xmp = text_bytes("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    // A big-endian TIFF header whose directory, at offset 8, has no entries: 14 bytes in all. It
    // begins correctly, so in the last case it is the cut that damages it.
    psdb::Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    const struct {
        const char *what;
        std::vector<psdb::ResourceBlock> blocks;
        // -1 keeps the true length. In the last case a block spends 4 + 2 + 2 + 4 = 12 bytes on
        // signature, number, empty name and size, so two headers, the XMP and 4 more bytes end a
        // little way into the 14 bytes of EXIF.
        int64_t section_length;
        const char *note;           // null: none, and the XMP arrives
    } cases[] = {
        {"whole", {{"8BIM", resource_xmp, "", good_xmp}}, -1, nullptr},
        {"XMP not UTF-8", {{"8BIM", resource_xmp, "", {'<', 0xff, '>'}}}, -1,
         "its XMP metadata (resource 1060) is damaged: it is not UTF-8 text at byte 1; left out"},
        {"EXIF not TIFF", {{"8BIM", resource_exif, "", text_bytes("not a tiff")}}, -1,
         "its EXIF metadata (resource 1058) is damaged: it does not begin with a TIFF header"},
        {"IPTC that runs past its end", {{"8BIM", resource_iptc, "", {0x1c, 2, 0, 0, 9, 'a'}}},
         -1, "its IPTC metadata (resource 1028) is damaged: a data set runs past the end"},
        {"profile without its signature", {{"8BIM", resource_icc_profile, "", psdb::Bytes(200, 0)}},
         -1, "its colour profile (resource 1039) is damaged: its header claims 0 bytes"},
        // The section ends inside the EXIF data.
        {"past the section", {{"8BIM", resource_xmp, "", good_xmp}, {"8BIM", resource_exif, "", exif}},
         12 + (int64_t)good_xmp.size() + 12 + 4, "its EXIF metadata (resource 1058) is damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = built_document(dir, c.blocks, c.section_length);
        HostRun png = run_laminor({"-q", "-o", dir / "d.png", path});
        HostRun tiff = run_laminor({"-q", "-o", dir / "d.tif", path});
        // Either status will do, since what matters is that a damaged resource never costs the
        // picture: both files must exist in every case.
        EXPECT_TRUE(png.status == 0 || png.status == 5) << png.err;
        EXPECT_TRUE(file_exists(dir / "d.png"));
        EXPECT_TRUE(file_exists(dir / "d.tif"));
        PngExtras p = png_extras(dir / "d.png");
        TiffExtras t = tiff_extras(dir / "d.tif");
        // The whole document has a null note, so the loop must move on here: making a std::string
        // from a null pointer below would be undefined.
        if (!c.note) {
            EXPECT_EQ(host_lines(png.err).size(), 0u) << png.err;
            EXPECT_EQ(p.xmp, std::string(good_xmp.begin(), good_xmp.end()));
            continue;
        }
        EXPECT_TRUE(mentions(png.err, c.note)) << png.err;
        EXPECT_TRUE(mentions(tiff.err, c.note)) << tiff.err;
        EXPECT_TRUE(p.exif.empty() && p.icc_profile.empty());
        EXPECT_TRUE(t.iptc.empty() && t.icc_profile.empty() && !t.has_exif);
        // The shortened section still holds its XMP whole, ahead of the cut, so only the cases
        // with the true length must come out without XMP.
        if (c.section_length < 0) {
            EXPECT_TRUE(p.xmp.empty() && t.xmp.empty());
        }
    }
}

// --- the embedded preview ---------------------------------------------------

TEST(Thumbnail, TheJpegDataAsStored)
{
    std::string path = corpus_path("rgb8-hopper.psd");
    Blob resource = document_resource(path, resource_thumbnail);
    // The resource begins with 28 bytes of fields and the JPEG follows. The check also makes the
    // fixed indexes below valid.
    ASSERT_GT(resource.size(), 28u);
    TempDir dir;
    HostRun run = run_laminor({"-q", "--thumbnail", "-o", dir / "t.jpg", path});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string written = read_file(dir / "t.jpg");
    // The JPEG's length is the sixth 32-bit field, at byte 20, high byte first. It is used instead
    // of the resource's end, so any bytes after the JPEG are not expected in the file.
    uint32_t size = (uint32_t)resource[20] << 24 | resource[21] << 16 | resource[22] << 8 |
                    resource[23];
    EXPECT_EQ(written, std::string(resource.begin() + 28, resource.begin() + 28 + size));
    // Into a folder, under the document's name.
    HostRun folder = run_laminor({"-q", "--thumbnail", "-o", dir / "out/", path});
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(read_file(dir / "out/rgb8-hopper.jpg"), written);
}

// Builds the 28-byte header (six 32-bit fields, then two 16-bit ones) and the JPEG after it, in
// the layout the test above reads.
psdb::Bytes thumbnail_resource(uint32_t format, uint32_t width, uint32_t height,
                               const psdb::Bytes &jpeg)
{
    psdb::Bytes r;
    // The fourth field is the length of a row of 24-bit pixels rounded up to 4 bytes: 3 pixels
    // take 9 bytes and give (72 + 31) / 32 * 4 = 12. The fifth is that times the height, and the
    // sixth the JPEG's own length.
    for (uint32_t v : {format, width, height, (width * 24 + 31) / 32 * 4,
                       (width * 24 + 31) / 32 * 4 * height, (uint32_t)jpeg.size()})
        psdb::put_u32(r, v);
    // 24 bits for each pixel, in one plane.
    psdb::put_u16(r, 24);
    psdb::put_u16(r, 1);
    psdb::put_bytes(r, jpeg);
    return r;
}

TEST(Thumbnail, TheOlderKindAndNone)
{
    // Only the markers at the start and end are real JPEG. That is enough, as the preview is
    // copied out as stored and not decoded.
    psdb::Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9};
    const struct {
        const char *what;
        std::vector<psdb::ResourceBlock> blocks;
        int status;
        const char *said;
    } cases[] = {
        {"1033", {{"8BIM", resource_thumbnail_bgr, "", thumbnail_resource(1, 8, 6, jpeg)}}, 0,
         "whose JPEG data hold blue, green, red"},
        {"none", {}, 1, "has no embedded preview"},
        {"not JPEG", {{"8BIM", resource_thumbnail, "", thumbnail_resource(0, 8, 6, jpeg)}}, 1,
         "its embedded preview (resource 1036) is damaged: its format is 0, not JPEG (1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = built_document(dir, c.blocks);
        HostRun run = run_laminor({"-q", "--thumbnail", "-o", dir / "t.jpg", path});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(mentions(run.err, c.said)) << run.err;
        // The file exists exactly when the status is 0, so a missing or damaged preview must not
        // leave an empty t.jpg.
        EXPECT_EQ(file_exists(dir / "t.jpg"), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(read_file(dir / "t.jpg"), std::string(jpeg.begin(), jpeg.end()));
        }
    }
    // The same document gives its preview as .jpg in the test above, so it is the .png name that
    // is refused here, with status 2.
    HostRun png = run_laminor({"--thumbnail", "-o", "t.png", corpus_path("rgb8-hopper.psd")});
    EXPECT_EQ(png.status, 2);
}

TEST(Thumbnail, NamedWhenTheReadGivesNoPictureData)
{
    // The merged image's data are gone: the file ends at the compression word.
    psdb::Bytes jpeg = {0xff, 0xd8, 0xff, 0xd9};
    psdb::DocSpec spec;
    // The 160 x 120 in the expected message can only come from these header fields, since the four
    // bytes of JPEG hold no size.
    spec.resources = {{"8BIM", resource_thumbnail, "", thumbnail_resource(1, 160, 120, jpeg)}};
    psdb::Built built = psdb::build_document(spec);
    // The picture is 4 x 4 with three 8-bit channels stored raw, so its samples are the last 48
    // bytes of the file.
    psdb::cut(built.bytes, built.bytes.size() - 4 * 4 * 3);
    TempDir dir;
    ASSERT_TRUE(write_document(dir / "d.psd", built.bytes));
    HostRun run = run_laminor({"-q", "-o", dir / "d.png", dir / "d.psd"});
    EXPECT_EQ(run.status, 5) << run.err;
    // The suggested name d.jpg follows from the document or output name, so the hint can be used
    // as it stands.
    EXPECT_TRUE(mentions(run.err, "100% of rows had no data; a preview of 160 x 120 survives: "
                                  "--thumbnail -o d.jpg writes it"))
        << run.err;
}

TEST(List, ADocumentWithoutLayersSaysSo)
{
    std::string path = corpus_path("indexed-4x4.psd");
    // The list is the result asked for, so it goes to standard output, and -q does not silence it.
    HostRun run = run_laminor({"-q", "--list", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, path + " has no layers; the merged image is the only picture\n");
}

// --- the checks, on bytes made here ------------------------------------------

Blob profile_bytes(uint32_t declared, size_t length, uint32_t tags, uint32_t tag_end)
{
    Blob p(length, 0);
    // The declared size goes into the first four bytes, high byte first. It is separate from the
    // real length so that the two can disagree.
    for (int i = 0; i < 4; ++i)
        p[(size_t)i] = (uint8_t)(declared >> (24 - 8 * i));
    // Every ICC profile has this signature at byte 36, so length must be at least 40 here.
    memcpy(&p[36], "acsp", 4);
    // The tag count takes bytes 128 to 131, and only the lowest is written: 9000 is stored as 40,
    // whose entries of 12 bytes would reach 132 + 480 = 612, far past a 200-byte profile.
    if (length > 131)
        p[131] = (uint8_t)tags;
    if (tags > 0 && length >= 144) {
        // Fills the first tag's offset and size, with its data right after the table. One tag
        // ending at 200 gives offset 144 and size 56; ending at 230 gives size 86, which runs past
        // 200 bytes.
        p[139] = 132 + 12 * (uint8_t)tags;                  // offset
        p[143] = (uint8_t)(tag_end - (132 + 12 * tags));    // size
    }
    return p;
}

TEST(Checks, ProfileXmpExifIptcAndPreview)
{
    size_t size = 0, skip = 0;
    // The bytes are a temporary that lives until the end of this statement, so the check may use
    // the pointer but must not keep it.
    EXPECT_EQ(icc_profile_fault(profile_bytes(200, 200, 1, 200).data(), 200, &size), "");
    EXPECT_EQ(size, 200u);
    EXPECT_EQ(icc_profile_fault(profile_bytes(200, 210, 1, 200).data(), 210, &size), "");
    EXPECT_EQ(size, 200u) << "padding after the profile is not its own";
    // Four faults in turn: a declared size of 220 in 200 bytes, a tag that ends at 230, a tag
    // table too long for the data, and 100 bytes, less than the header alone.
    EXPECT_NE(icc_profile_fault(profile_bytes(220, 200, 1, 200).data(), 200, &size), "");
    EXPECT_NE(icc_profile_fault(profile_bytes(200, 200, 1, 230).data(), 200, &size), "");
    EXPECT_NE(icc_profile_fault(profile_bytes(200, 200, 9000, 200).data(), 200, &size), "");
    EXPECT_NE(icc_profile_fault(profile_bytes(200, 100, 0, 0).data(), 100, &size), "");

    // NULs at the end are padding and not counted in the size, but one inside the text is a fault,
    // as is text of nothing but NULs. The other bad cases are a character cut short and an
    // overlong form of NUL. Strings with NULs need their length given, or they would end at the
    // first.
    const struct {
        std::string text;
        bool good;
        size_t size;
    } xmp[] = {
        {"<x/>", true, 4},
        {std::string("<x/>\0\0", 6), true, 4},
        {"caf\xc3\xa9", true, 5},
        {"caf\xc3", false, 0},
        {std::string("a\0b", 3), false, 0},
        {"\xc0\x80", false, 0},
        {std::string("\0\0", 2), false, 0},
    };
    for (const auto &c : xmp) {
        // Reset for each case, so a size left by the one before cannot pass for this one's.
        size = 0;
        std::string fault = xmp_fault((const uint8_t *)c.text.data(), c.text.size(), &size);
        EXPECT_EQ(fault.empty(), c.good) << c.text << ": " << fault;
        if (c.good) {
            EXPECT_EQ(size, c.size);
        }
    }

    // The smallest good block: little-endian header, directory at offset 8, no entries. The second
    // has the 6-byte "Exif" prefix in front, which skip must report. The third puts its directory
    // at 256, beyond its 10 bytes.
    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    const uint8_t with_header[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    const uint8_t far[] = {'M', 'M', 0, 42, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(exif_fault(tiff, sizeof tiff, &skip), "");
    EXPECT_EQ(skip, 0u);
    EXPECT_EQ(exif_fault(with_header, sizeof with_header, &skip), "");
    EXPECT_EQ(skip, 6u);
    EXPECT_NE(exif_fault(far, sizeof far, &skip), "");
    // Six bytes end inside the 8-byte TIFF header.
    EXPECT_NE(exif_fault(tiff, 6, &skip), "");

    // Two data sets of 2 bytes and 1 byte, then two NULs, which are accepted as padding.
    const uint8_t iptc_good[] = {0x1c, 2, 0, 0, 2, 0, 4, 0x1c, 2, 5, 0, 1, 'a', 0, 0};
    // The top bit of the length 0x8002 marks the extended form: the next 2 bytes hold the real
    // length, here 1.
    const uint8_t iptc_extended[] = {0x1c, 2, 5, 0x80, 2, 0, 1, 'a'};
    // After an empty data set comes a 7, which is neither the 0x1c that starts another set nor
    // padding.
    const uint8_t iptc_junk[] = {0x1c, 2, 0, 0, 0, 7};
    EXPECT_EQ(iptc_fault(iptc_good, sizeof iptc_good), "");
    EXPECT_EQ(iptc_fault(iptc_extended, sizeof iptc_extended), "");
    EXPECT_NE(iptc_fault(iptc_junk, sizeof iptc_junk), "");
    EXPECT_NE(iptc_fault(iptc_good, 3), "");

    psdb::Bytes jpeg = {0xff, 0xd8, 0xff, 0xd9};
    Thumbnail t;
    psdb::Bytes good = thumbnail_resource(1, 160, 120, jpeg);
    EXPECT_EQ(thumbnail_fault(good.data(), good.size(), &t), "");
    EXPECT_EQ(t.width, 160);
    EXPECT_EQ(t.jpeg, jpeg);
    // One byte less cuts the JPEG short of the length its header gives, which must be caught
    // before anything is copied.
    EXPECT_NE(thumbnail_fault(good.data(), good.size() - 1, &t), "");
    psdb::Bytes empty = thumbnail_resource(1, 0, 120, jpeg);
    EXPECT_NE(thumbnail_fault(empty.data(), empty.size(), &t), "");
    psdb::Bytes not_jpeg = thumbnail_resource(1, 4, 4, {1, 2, 3, 4});
    EXPECT_NE(thumbnail_fault(not_jpeg.data(), not_jpeg.size(), &t), "");
}

TEST(Checks, TheExifDirectoryThroughItsPointer)
{
    // IFD0 with the EXIF pointer, then the EXIF directory: a SHORT held in
    // the entry, a RATIONAL and an ASCII beyond it, and one whose value
    // lies outside the bytes.
    psdb::Bytes b = {'M', 'M', 0, 42, 0, 0, 0, 8};
    psdb::put_u16(b, 1);
    // The pointer entry: tag, type 4 (LONG), count 1, and the EXIF directory's offset. Directory
    // one takes 2 + 12 + 4 bytes from offset 8, so the next starts at 26.
    psdb::put_u16(b, 34665), psdb::put_u16(b, 4), psdb::put_u32(b, 1), psdb::put_u32(b, 26);
    psdb::put_u32(b, 0);
    ASSERT_EQ(b.size(), 26u);
    psdb::put_u16(b, 4);
    // A value of 4 bytes or less sits in the entry itself, at the left. In big-endian order the
    // SHORT 0xffff is therefore written as 0xffff0000.
    psdb::put_u16(b, 0xa001), psdb::put_u16(b, 3), psdb::put_u32(b, 1), psdb::put_u32(b, 0xffff0000);
    // The directory takes 2 + 4 * 12 + 4 = 54 bytes and ends at 80, where this RATIONAL's two
    // numbers lie. The text follows their 8 bytes, at 88.
    psdb::put_u16(b, 0x829a), psdb::put_u16(b, 5), psdb::put_u32(b, 1), psdb::put_u32(b, 80);
    psdb::put_u16(b, 0x9003), psdb::put_u16(b, 2), psdb::put_u32(b, 5), psdb::put_u32(b, 88);
    psdb::put_u16(b, 0x9004), psdb::put_u16(b, 2), psdb::put_u32(b, 20), psdb::put_u32(b, 4000);
    psdb::put_u32(b, 0);
    ASSERT_EQ(b.size(), 80u);
    psdb::put_u32(b, 1), psdb::put_u32(b, 250);
    psdb::put_text(b, "2024");
    b.push_back(0);
    ExifDirectory d;
    ASSERT_EQ(read_exif_directory(b.data(), b.size(), &d), "");
    // The entry pointing to 4000 is dropped without a fault, and the three good ones are kept in
    // order.
    ASSERT_EQ(d.entries.size(), 3u);
    EXPECT_EQ(exif_integer(d, d.entries[0], 0), 0xffff);
    EXPECT_DOUBLE_EQ(exif_real(d, d.entries[1], 0), 1.0 / 250);
    EXPECT_EQ(std::string(d.entries[2].value.begin(), d.entries[2].value.end()),
              std::string("2024\0", 5));
    // Without the pointer there is no EXIF directory to carry.
    psdb::set_u16(b, 10, 274);
    EXPECT_EQ(read_exif_directory(b.data(), b.size(), &d), "it has no EXIF directory");
    psdb::set_u16(b, 10, 34665);
    // Byte 18 is the value field of the pointer entry. Offset 70 is inside the data, but the two
    // bytes there read as a count of 20, and 20 entries of 12 bytes run far past the 93 bytes
    // present.
    psdb::set_u32(b, 18, 70);
    EXPECT_EQ(read_exif_directory(b.data(), b.size(), &d), "its EXIF directory lies outside it");
}

}  // namespace
