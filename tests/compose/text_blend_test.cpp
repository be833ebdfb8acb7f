// Type layers mixed in the text gamma, against the merged images Photoshop
// stored, and the profile curves the text space is made from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compose/layer_blend.h"
#include "compose/profile_curve.h"
#include "compose/text_blend.h"

namespace {

// Photoshop 2023's merged image (sRGB) of antialiased text on white: at each
// of the 14 partial coverages its text engine stores (17, 34 .. 238), what
// the edge became. Black, grey and pink text.
struct OnWhite {
    // merged[i] belongs to coverage 17 * (i + 1), with one value per channel.
    uint16_t text[3];
    uint16_t merged[14][3];
};

// Black at coverage 17 shows why a text space is needed: a plain mix with white gives 255 - 17 =
// 238, while the stored edge is 244. At coverage 238 the plain mix gives 17 and the stored edge is
// 38.
const OnWhite photoshop_edges[] = {
    {{0, 0, 0},
     {{244, 244, 244}, {233, 233, 233}, {221, 221, 221}, {209, 209, 209}, {197, 197, 197},
      {184, 184, 184}, {170, 170, 170}, {156, 156, 156}, {141, 141, 141}, {125, 125, 125},
      {107, 107, 107}, {88, 88, 88}, {66, 66, 66}, {38, 38, 38}}},
    {{47, 47, 47},
     {{245, 245, 245}, {235, 235, 235}, {224, 224, 224}, {213, 213, 213}, {202, 202, 202},
      {190, 190, 190}, {178, 178, 178}, {166, 166, 166}, {152, 152, 152}, {138, 138, 138},
      {124, 124, 124}, {108, 108, 108}, {90, 90, 90}, {70, 70, 70}}},
    {{247, 66, 114},
     {{254, 246, 247}, {254, 236, 239}, {253, 226, 231}, {253, 216, 223}, {252, 205, 215},
      {252, 194, 206}, {251, 183, 197}, {251, 171, 188}, {250, 159, 179}, {250, 146, 169},
      {249, 132, 159}, {249, 118, 148}, {248, 102, 138}, {248, 85, 126}}},
};

// Owns the samples of one row. row() hands out raw pointers into these vectors, so a ColourRow is
// valid only while its Pixels lives and its vectors are not resized.
struct Pixels {
    std::vector<uint16_t> c[3];
    std::vector<uint16_t> alpha;
    ColourRow row(uint32_t max)
    {
        ColourRow r;
        r.mode = 3;
        r.channels = 3;
        r.max = max;
        // The count is taken from the alpha, so the colour vectors must be at least as long.
        // filled() makes all four the same length.
        r.count = (int32_t)alpha.size();
        for (int k = 0; k < 3; k++)
            r.c[k] = c[k].data();
        // Three channels are declared, so the fourth pointer is null and must not be read.
        r.c[3] = nullptr;
        return r;
    }
};

Pixels filled(size_t n, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    Pixels p;
    p.c[0].assign(n, r);
    p.c[1].assign(n, g);
    p.c[2].assign(n, b);
    p.alpha.assign(n, a);
    return p;
}

// Passing no profile makes tone_curve_of_profile fall back to the sRGB curve. Its false return is
// expected here and is not checked.
TextSpace srgb_space()
{
    ToneCurve curve;
    tone_curve_of_profile(nullptr, 0, &curve);
    TextSpace space;
    text_space_fill(&space, &curve);
    return space;
}

TEST(TextBlend, EdgesOnWhiteAsPhotoshopMixedThem)
{
    TextSpace space = srgb_space();
    for (const OnWhite &c : photoshop_edges) {
        Pixels backdrop = filled(14, 255, 255, 255, 255);
        // The alpha starts at zero and is replaced below by the 14 coverages, 17 to 238. Uncovered
        // and fully covered pixels are left to the next test.
        Pixels text = filled(14, c.text[0], c.text[1], c.text[2], 0);
        for (int i = 0; i < 14; i++)
            text.alpha[i] = (uint16_t)(17 * (i + 1));
        ColourRow b = backdrop.row(255), s = text.row(255);
        // The backdrop row is both input and output, so a fresh one is filled for each text
        // colour.
        blend_text_row(&space, 255, 255, &b, backdrop.alpha.data(), &s, text.alpha.data());
        for (int i = 0; i < 14; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(backdrop.c[k][i], c.merged[i][k])
                    << "text " << c.text[0] << "," << c.text[1] << "," << c.text[2] << " coverage "
                    << 17 * (i + 1) << " channel " << k;
    }
}

// Where colours don't mix, the text space changes nothing: the alphas are
// the normal composite's, and so are uncovered, fully covered and
// transparent-backdrop pixels.
TEST(TextBlend, AlphaAndTheUnmixedPixelsAsNormal)
{
    TextSpace space = srgb_space();
    // Read with the line below as six pixels: 0 is empty on both sides, 1 is uncovered, 2 is fully
    // covered, 3 has a transparent backdrop, and 4 and 5 really mix two colours.
    const uint16_t source_alpha[] = {0, 0, 255, 120, 200, 64};
    const uint16_t backdrop_alpha[] = {0, 90, 30, 0, 128, 255};
    for (uint32_t opacity : {255u, 128u}) {
        Pixels text = filled(6, 20, 140, 220, 0), plain_b = filled(6, 200, 60, 10, 0);
        for (int i = 0; i < 6; i++) {
            text.alpha[i] = source_alpha[i];
            plain_b.alpha[i] = backdrop_alpha[i];
        }
        // The copy must be made before either blend, since both write into their backdrop. The
        // rows are taken after it so that each points at its own buffers.
        Pixels gamma_b = plain_b;
        ColourRow s = text.row(255), pb = plain_b.row(255), gb = gamma_b.row(255);
        blend_layer_row(blend_normal, opacity, 255, &pb, plain_b.alpha.data(), &s, text.alpha.data(), 0, 0);
        blend_text_row(&space, opacity, 255, &gb, gamma_b.alpha.data(), &s, text.alpha.data());
        EXPECT_EQ(gamma_b.alpha, plain_b.alpha) << "opacity " << opacity;
        // Pixels 0, 1 and 3 have at most one colour taking part, whatever the opacity, so they
        // must equal the normal composite at both settings.
        for (int i : {0, 1, 3})
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(gamma_b.c[k][i], plain_b.c[k][i]) << "pixel " << i << " opacity " << opacity;
        // Pixel 2 is fully covered at opacity 255 alone. At 128 its text lets the backdrop
        // through, so the two colours mix and the text colour is no longer the expected result.
        if (opacity == 255) {
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(gamma_b.c[k][2], text.c[k][2]);
        }
        // Dark text over a light part-covered ground comes out lighter.
        EXPECT_GT(gamma_b.c[1][4] + 0, plain_b.c[1][4] + 0) << "opacity " << opacity;
    }
}

TEST(TextBlend, SixteenBitsAgreeWithEightAndRowsThatDontFitAreLeftAlone)
{
    TextSpace space = srgb_space();
    Pixels b8 = filled(14, 255, 255, 255, 255), s8 = filled(14, 0, 47, 247, 0);
    // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 255 becomes 65535 and 47
    // becomes 12079. Both rows thus describe the same colours and coverages.
    Pixels b16 = filled(14, 65535, 65535, 65535, 65535), s16 = filled(14, 0, 47 * 257, 247 * 257, 0);
    for (int i = 0; i < 14; i++) {
        s8.alpha[i] = (uint16_t)(17 * (i + 1));
        s16.alpha[i] = (uint16_t)(17 * 257 * (i + 1));
    }
    ColourRow rb8 = b8.row(255), rs8 = s8.row(255), rb16 = b16.row(65535), rs16 = s16.row(65535);
    blend_text_row(&space, 255, 255, &rb8, b8.alpha.data(), &rs8, s8.alpha.data());
    blend_text_row(&space, 255, 255, &rb16, b16.alpha.data(), &rs16, s16.alpha.data());
    for (int i = 0; i < 14; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR((b16.c[k][i] + 128) / 257.0, b8.c[k][i], 1.0) << i << " " << k;

    // This backdrop has a maximum of 255 and the source 65535, while the counts and channels
    // agree. A differing maximum alone must make the blend return without writing.
    Pixels kept = filled(14, 255, 255, 255, 255);
    ColourRow mismatched = kept.row(255);
    blend_text_row(&space, 255, 255, &mismatched, kept.alpha.data(), &rs16, s16.alpha.data());
    EXPECT_EQ(kept.c[0], std::vector<uint16_t>(14, 255));
}

TEST(TextBlend, WritersThatBlendTextInGamma)
{
    // The words after "Adobe Photoshop" decide. "CC" passes with or without a year but must stand
    // as a whole word, so CCX fails. A bare year must have four digits and be recent enough: 2022
    // passes, 2012 and 20221 do not. Another word before the year, as in Elements 2020, fails too.
    const struct {
        const char *reader;
        bool gamma;
    } cases[] = {
        {"Adobe Photoshop 2023", true},       {"Adobe Photoshop 2022", true},
        {"Adobe Photoshop CC 2018", true},    {"Adobe Photoshop CC", true},
        {"Adobe Photoshop CS6", false},       {"Adobe Photoshop CS5.1", false},
        {"Adobe Photoshop 7.0", false},       {"Adobe Photoshop 2012", false},
        {"Adobe Photoshop CCX", false},       {"Adobe Photoshop 20221", false},
        {"Adobe Photoshop Elements 2020", false}, {"Adobe Photoshop", false},
        {"GIMP 2.10", false},                 {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reader_blends_text_in_gamma(c.reader), c.gamma) << c.reader;
    EXPECT_FALSE(reader_blends_text_in_gamma(nullptr));
}

// A minimal ICC profile of `space` whose only tag is gTRC, holding `tag`.
std::vector<uint8_t> profile_with(const char *space, const std::vector<uint8_t> &tag)
{
    // A 128-byte header, a 4-byte tag count and one 12-byte tag entry make 144 bytes. The profile
    // size field at the start of the header stays zero, so the reader cannot be relying on it.
    std::vector<uint8_t> p(128 + 4 + 12, 0);
    // In the ICC header the colour space sits at byte 16 and the "acsp" signature at byte 36.
    memcpy(&p[16], space, 4);
    memcpy(&p[36], "acsp", 4);
    // The tag count is a big-endian word at bytes 128 to 131, so setting its last byte makes it 1.
    p[131] = 1;
    memcpy(&p[132], "gTRC", 4);
    // The offset must be taken before the tag is appended. It comes to 144, right behind the tag
    // entry.
    uint32_t offset = (uint32_t)p.size(), size = (uint32_t)tag.size();
    for (int k = 0; k < 4; k++) {
        // Writes both words high byte first: for an offset of 144, k = 0 to 2 give 0 and k = 3
        // gives 144.
        p[136 + k] = (uint8_t)(offset >> (24 - 8 * k));
        p[140 + k] = (uint8_t)(size >> (24 - 8 * k));
    }
    p.insert(p.end(), tag.begin(), tag.end());
    return p;
}

std::vector<uint8_t> curv(const std::vector<uint16_t> &entries)
{
    // Just the low byte of the 32-bit entry count is filled, so this helper can hold at most 255
    // entries. No entries mean identity, one is a gamma in 8.8 fixed point, and more form a table.
    std::vector<uint8_t> t = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, (uint8_t)entries.size()};
    for (uint16_t e : entries) {
        t.push_back((uint8_t)(e >> 8));
        t.push_back((uint8_t)e);
    }
    return t;
}

std::vector<uint8_t> para(uint16_t function, const std::vector<double> &parameters)
{
    std::vector<uint8_t> t = {'p', 'a', 'r', 'a', 0, 0, 0, 0, (uint8_t)(function >> 8), (uint8_t)function, 0, 0};
    for (double v : parameters) {
        // Parameters are stored as signed 16.16 fixed point. The cast truncates toward zero, so
        // half is added with the sign of the value to round to nearest: 2.4 * 65536 = 157286.4 is
        // stored as 157286.
        int32_t f = (int32_t)(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
        for (int k = 0; k < 4; k++)
            t.push_back((uint8_t)((uint32_t)f >> (24 - 8 * k)));
    }
    return t;
}

// Evaluates the fallback curve, which is the expected value for each profile that is refused and
// the reference for the parametric form of sRGB.
double srgb(double v)
{
    ToneCurve c;
    tone_curve_of_profile(nullptr, 0, &c);
    return tone_curve_linear(&c, v);
}

TEST(ProfileCurve, CurvesTheProfileHolds)
{
    const struct {
        const char *name;
        std::vector<uint8_t> profile;
        // False where the curve cannot be used: a gray profile, a tag of another type, a function
        // above ICC's 0 to 4, or a = 0, where the breakpoint -b / a does not exist. The expected
        // values are then those of sRGB.
        bool read;
        // Tables are interpolated linearly. With three points, 0.1 lies a fifth of the way along
        // the first segment, giving 0.2 * 16384 / 65535, while 0.5 falls exactly on the middle
        // entry. One entry of 0x0233 is 563 / 256, about 2.199.
        double at_half, at_tenth;
    } cases[] = {
        {"identity curv", profile_with("RGB ", curv({})), true, 0.5, 0.1},
        {"gamma 2.2 (Adobe RGB's 0x0233)", profile_with("RGB ", curv({0x0233})), true,
         0.2177555, 0.0063209},
        {"a table of two points", profile_with("RGB ", curv({0, 65535})), true, 0.5, 0.1},
        {"a table of three points", profile_with("RGB ", curv({0, 16384, 65535})), true,
         16384 / 65535.0, 0.2 * 16384 / 65535.0},
        {"para, function 0", profile_with("RGB ", para(0, {2.0})), true, 0.25, 0.01},
        {"para, function 3: sRGB",
         profile_with("RGB ", para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})), true,
         srgb(0.5), srgb(0.1)},
        {"a gray profile", profile_with("GRAY", curv({0x0233})), false, srgb(0.5), srgb(0.1)},
        {"a tag of another type", profile_with("RGB ", {'s', 'f', '3', '2', 0, 0, 0, 0, 0, 0, 0, 0}),
         false, srgb(0.5), srgb(0.1)},
        {"para, function 5", profile_with("RGB ", para(5, {1, 1, 1, 1, 1, 1, 1})), false, srgb(0.5),
         srgb(0.1)},
        {"para with a = 0", profile_with("RGB ", para(1, {2.0, 0.0, 0.0})), false, srgb(0.5), srgb(0.1)},
    };
    for (const auto &c : cases) {
        ToneCurve curve;
        EXPECT_EQ(tone_curve_of_profile(c.profile.data(), (int64_t)c.profile.size(), &curve), c.read) << c.name;
        // The tolerance leaves room for parameters rounded to steps of 1 / 65536, about 1.5e-5.
        EXPECT_NEAR(tone_curve_linear(&curve, 0.5), c.at_half, 2e-5) << c.name;
        EXPECT_NEAR(tone_curve_linear(&curve, 0.1), c.at_tenth, 2e-5) << c.name;
        EXPECT_EQ(tone_curve_linear(&curve, 0.0), 0.0) << c.name;
        // The tight bound holds for the rounded sRGB parameters too: a is stored as 62119 and b as
        // 3417, which add up to exactly 65536, so the base at 1.0 is 1.
        EXPECT_NEAR(tone_curve_linear(&curve, 1.0), 1.0, 1e-9) << c.name;
    }
}

// Every cut of a profile is read within its bytes, and gives sRGB's curve
// or the profile's.
TEST(ProfileCurve, EveryCutOfAProfile)
{
    std::vector<uint8_t> whole = profile_with("RGB ", curv({0, 100, 30000, 65535}));
    // The tag is the last thing in the profile, so even a cut of one byte leaves its entry
    // pointing past the end. The full length is left out because that one would be read. Length 0
    // also covers an empty buffer.
    for (size_t length = 0; length < whole.size(); length++) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + (long)length);
        ToneCurve curve;
        EXPECT_FALSE(tone_curve_of_profile(cut.data(), (int64_t)cut.size(), &curve)) << length;
        // A refused profile must still leave a usable curve behind, since callers such as
        // srgb_space() go on with it without checking the return.
        EXPECT_EQ(curve.kind, tone_srgb) << length;
    }
    std::vector<uint8_t> huge_count = whole;
    // Makes the tag count 65535, whose entries would take 786420 bytes in a profile of 164. It
    // must be refused even though the first entry is intact and points at a good curve.
    huge_count[131] = 0xff;
    huge_count[130] = 0xff;
    ToneCurve curve;
    EXPECT_FALSE(tone_curve_of_profile(huge_count.data(), (int64_t)huge_count.size(), &curve));
}

}  // namespace
