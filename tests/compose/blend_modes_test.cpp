// Blend modes: every key, every mode's known values at 8 and 16 bits (ends,
// middles, branch points, and values read off Photoshop's merged images),
// the fill-inside modes, the channel-mixing modes, and the rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compose/blend_modes.h"
#include "psd/format.h"

namespace {

// Checks the blend arithmetic from single samples up to whole rows. Tables of known results pin
// down the sample and pixel functions at both integer depths. Those functions then serve as the
// expected values for blend_row, so a row failure while the tables still pass points at the
// dispatch and not at the formula. The fill tests work the same way: source_under_fill and
// sample_hard_mix_fill are checked alone first, then through the rows. The last tests repeat the
// scheme for 32-bit floats, where light above 1 is legal and fewer modes are offered.
typedef uint32_t (*SampleFn)(uint32_t b, uint32_t s, uint32_t max);

// One call and its expected result. The range maximum is left out because the looping test
// supplies it, so an 8-bit case must not be put in the 16-bit table.
struct SampleCase {
    const char *name;
    SampleFn fn;
    // Backdrop first, then source, and the order matters: overlay of (200, 100) is 188 while hard
    // light gives 157, and exchanging the two arguments turns one mode into the other.
    uint32_t b, s, want;
};

TEST(BlendModeKeys, EveryKeyNamesItsModeAndBack)
{
    // Each key is exactly four bytes, padded with spaces where the name is shorter, so "mul " and
    // "div " need their last blank.
    const char *keys[] = {"pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn",
                          "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit", "hMix",
                          "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum "};
    // The one value without a key is blend_unknown, hence the minus one: 28 keys against a count
    // of 29. A new mode breaks this line until its key is added to the list.
    ASSERT_EQ(sizeof keys / sizeof keys[0], (size_t)blend_mode_count - 1);
    for (const char *key : keys) {
        BlendMode mode = blend_mode_of_key(key);
        // This has to stop the test rather than just record a failure, because blend_mode_key
        // answers null for blend_unknown and the memcmp below would then read through it.
        ASSERT_NE(mode, blend_unknown) << key;
        EXPECT_EQ(memcmp(blend_mode_key(mode), key, 4), 0) << key;
    }
    // The round trip above would still pass if two keys had exchanged modes, so the keys whose
    // letters suggest another name are also tied to their modes directly.
    EXPECT_EQ(blend_mode_of_key("mul "), blend_multiply);
    EXPECT_EQ(blend_mode_of_key("idiv"), blend_colour_burn);
    EXPECT_EQ(blend_mode_of_key("div "), blend_colour_dodge);
    EXPECT_EQ(blend_mode_of_key("smud"), blend_exclusion);
    // The fourth byte is a zero here instead of a space. The lookup must compare all four bytes
    // and not stop at the end of a C string.
    EXPECT_EQ(blend_mode_of_key("mul\0"), blend_unknown);
    EXPECT_EQ(blend_mode_of_key("NORM"), blend_unknown);
    EXPECT_EQ(blend_mode_key(blend_unknown), nullptr);
    // One past the last mode and a negative value both have to give null, so the lookup needs a
    // bound at each end before it indexes anything.
    EXPECT_EQ(blend_mode_key((BlendMode)blend_mode_count), nullptr);
    EXPECT_EQ(blend_mode_key((BlendMode)-3), nullptr);
}

// Values marked "PS" are Photoshop's, read off gray-blend-modes.psd where the
// result does not depend on the backdrop (pin light's clamps).
const SampleCase cases_8[] = {
    {"multiply", sample_multiply, 255, 200, 200},
    {"multiply", sample_multiply, 128, 128, 64},
    {"multiply", sample_multiply, 200, 100, 78},
    {"multiply", sample_multiply, 0, 255, 0},
    {"screen", sample_screen, 0, 0, 0},
    {"screen", sample_screen, 0, 255, 255},
    {"screen", sample_screen, 128, 128, 192},
    {"screen", sample_screen, 200, 100, 222},
    {"colour burn", sample_colour_burn, 255, 0, 255},
    {"colour burn", sample_colour_burn, 254, 0, 0},
    {"colour burn", sample_colour_burn, 200, 100, 115},
    {"colour burn", sample_colour_burn, 100, 200, 57},
    {"colour burn", sample_colour_burn, 50, 127, 0},
    {"colour dodge", sample_colour_dodge, 0, 255, 0},
    {"colour dodge", sample_colour_dodge, 1, 255, 255},
    {"colour dodge", sample_colour_dodge, 50, 127, 100},
    {"colour dodge", sample_colour_dodge, 237, 17, 254},
    {"colour dodge", sample_colour_dodge, 30, 220, 219},
    {"linear burn", sample_linear_burn, 128, 128, 1},
    {"linear burn", sample_linear_burn, 100, 100, 0},
    {"linear burn", sample_linear_burn, 255, 255, 255},
    {"linear dodge", sample_linear_dodge, 50, 127, 177},
    {"linear dodge", sample_linear_dodge, 128, 128, 255},
    {"overlay", sample_overlay, 128, 128, 128},
    {"overlay", sample_overlay, 127, 100, 100},
    {"overlay", sample_overlay, 200, 100, 188},
    {"overlay", sample_overlay, 100, 200, 157},
    {"overlay", sample_overlay, 255, 0, 255},
    {"soft light", sample_soft_light, 200, 100, 191},
    {"soft light", sample_soft_light, 100, 200, 134},
    {"soft light", sample_soft_light, 30, 220, 69},     // the cubic below a quarter
    {"soft light", sample_soft_light, 128, 128, 128},
    {"soft light", sample_soft_light, 0, 255, 0},
    {"soft light", sample_soft_light, 255, 0, 255},
    {"hard light", sample_hard_light, 200, 100, 157},
    {"hard light", sample_hard_light, 100, 200, 188},
    {"hard light", sample_hard_light, 200, 127, 199},
    {"hard light", sample_hard_light, 200, 128, 200},   // 2(s - 128) = 0: the backdrop
    {"hard light", sample_hard_light, 0, 255, 254},
    {"vivid light", sample_vivid_light, 200, 100, 185},
    {"vivid light", sample_vivid_light, 100, 200, 232},
    {"vivid light", sample_vivid_light, 50, 128, 50},
    {"vivid light", sample_vivid_light, 50, 127, 48},
    {"vivid light", sample_vivid_light, 255, 0, 255},
    {"vivid light", sample_vivid_light, 0, 255, 0},
    {"linear light", sample_linear_light, 71, 191, 197},
    {"linear light", sample_linear_light, 50, 128, 50},
    {"linear light", sample_linear_light, 200, 63, 70},
    {"linear light", sample_linear_light, 255, 0, 0},
    {"pin light", sample_pin_light, 237, 17, 34},       // PS
    {"pin light", sample_pin_light, 200, 63, 126},      // 2s below 128
    {"pin light", sample_pin_light, 200, 64, 127},      // 2s - 1 from 128 on
    {"pin light", sample_pin_light, 71, 191, 126},      // PS: 2(s - 128)
    {"pin light", sample_pin_light, 71, 192, 129},      // PS: 2(s - 128) + 1 from 128 on
    {"pin light", sample_pin_light, 200, 100, 199},
    {"pin light", sample_pin_light, 0, 255, 255},
    {"hard mix", sample_hard_mix, 255, 0, 255},         // PS (hard-mix.psd)
    {"hard mix", sample_hard_mix, 0, 255, 0},           // PS (hard-mix.psd)
    {"hard mix", sample_hard_mix, 128, 128, 255},
    {"hard mix", sample_hard_mix, 50, 127, 0},
    {"hard mix", sample_hard_mix, 200, 64, 255},
    {"difference", sample_difference, 50, 128, 78},
    {"difference", sample_difference, 255, 0, 255},
    {"difference", sample_difference, 0, 255, 255},
    {"exclusion", sample_exclusion, 128, 128, 128},
    {"exclusion", sample_exclusion, 200, 100, 144},
    {"exclusion", sample_exclusion, 255, 255, 0},
    {"subtract", sample_subtract, 200, 64, 136},
    {"subtract", sample_subtract, 100, 200, 0},
    {"divide", sample_divide, 0, 0, 0},
    {"divide", sample_divide, 1, 0, 255},
    {"divide", sample_divide, 100, 200, 128},
    {"divide", sample_divide, 71, 191, 95},
    {"darken", sample_darken, 200, 63, 63},
    {"lighten", sample_lighten, 200, 63, 200},
    {"normal", sample_normal, 200, 63, 63},
};

// The same formulas with 65535 as white, rounded to nearest. Multiply: 50000 x 20000 / 65535 =
// 15259.02, so 15259. Hard light of (40000, 49152) is above the middle, so it screens with 2 x
// (49152 - 32768) = 32768: 40000 + 32768 - 20000.3 = 52767.7, so 52768. The middle is 32768, not
// 32767, which is why vivid light is tried on both sides of it.
const SampleCase cases_16[] = {
    {"multiply", sample_multiply, 32768, 32768, 16384},
    {"multiply", sample_multiply, 50000, 20000, 15259},
    {"multiply", sample_multiply, 65535, 65535, 65535},
    {"screen", sample_screen, 50000, 20000, 54741},
    {"screen", sample_screen, 1000, 16384, 17134},
    {"colour burn", sample_colour_burn, 50000, 20000, 14631},
    {"colour burn", sample_colour_burn, 40000, 49152, 31489},
    {"colour burn", sample_colour_burn, 65535, 0, 65535},
    {"colour dodge", sample_colour_dodge, 1000, 16384, 1333},
    {"colour dodge", sample_colour_dodge, 10000, 32768, 20000},
    {"colour dodge", sample_colour_dodge, 0, 65535, 0},
    {"linear burn", sample_linear_burn, 40000, 49152, 23617},
    {"linear dodge", sample_linear_dodge, 10000, 32768, 42768},
    {"overlay", sample_overlay, 50000, 20000, 43947},
    {"overlay", sample_overlay, 20000, 50000, 30518},
    {"soft light", sample_soft_light, 50000, 20000, 45382},
    {"soft light", sample_soft_light, 20000, 50000, 28522},
    {"soft light", sample_soft_light, 1000, 16384, 508},
    {"soft light", sample_soft_light, 65535, 65535, 65535},
    {"hard light", sample_hard_light, 50000, 20000, 30518},
    {"hard light", sample_hard_light, 40000, 49152, 52768},
    {"hard light", sample_hard_light, 10000, 32768, 10000},
    {"vivid light", sample_vivid_light, 50000, 20000, 40082},
    {"vivid light", sample_vivid_light, 10000, 32767, 9998},
    {"vivid light", sample_vivid_light, 10000, 32768, 10000},
    {"linear light", sample_linear_light, 20000, 50000, 54464},
    {"linear light", sample_linear_light, 10000, 32768, 10000},
    {"pin light", sample_pin_light, 50000, 20000, 39999},
    {"pin light", sample_pin_light, 20000, 50000, 34465},
    {"pin light", sample_pin_light, 0, 65535, 65535},
    {"hard mix", sample_hard_mix, 10000, 32768, 0},
    {"hard mix", sample_hard_mix, 40000, 49151, 65535},
    {"difference", sample_difference, 10000, 32768, 22768},
    {"exclusion", sample_exclusion, 50000, 20000, 39482},
    {"exclusion", sample_exclusion, 32768, 32768, 32768},
    {"subtract", sample_subtract, 50000, 20000, 30000},
    {"divide", sample_divide, 20000, 50000, 26214},
    {"divide", sample_divide, 40000, 49151, 53334},
    {"divide", sample_divide, 5, 0, 65535},
};

TEST(SeparableModes, KnownValuesAt8Bits)
{
    // Results round to nearest: colour burn of (200, 100) is 255 - 55 x 255 / 100 = 114.75, so
    // 115. The ends are where a division by zero has to be decided first: burn with source 0 keeps
    // a white backdrop at 255 but sends 254 to 0, and dodge with source 255 keeps black at 0 but
    // sends 1 to 255.
    for (const SampleCase &c : cases_8)
        EXPECT_EQ(c.fn(c.b, c.s, 255), c.want) << c.name << " b=" << c.b << " s=" << c.s;
}

TEST(SeparableModes, KnownValuesAt16Bits)
{
    for (const SampleCase &c : cases_16)
        EXPECT_EQ(c.fn(c.b, c.s, 65535), c.want) << c.name << " b=" << c.b << " s=" << c.s;
}

// Over the whole 8-bit square every mode stays in range, and those with a
// neutral source leave the backdrop exactly as it is.
TEST(SeparableModes, StayInRangeAndKeepTheBackdropUnderTheNeutralSource)
{
    // A mode paired with the source value that must give back each backdrop exactly, with no
    // rounding drift. For the light modes that value is 128, as 2 x (128 - 128) adds nothing.
    struct Neutral {
        SampleFn fn;
        uint32_t neutral;
    } neutrals[] = {
        {sample_multiply, 255},    {sample_screen, 0},         {sample_colour_burn, 255},
        {sample_colour_dodge, 0},  {sample_linear_burn, 255},  {sample_linear_dodge, 0},
        {sample_hard_light, 128},  {sample_vivid_light, 128},  {sample_linear_light, 128},
        {sample_difference, 0},    {sample_exclusion, 0},      {sample_subtract, 0},
        {sample_divide, 255},      {sample_darken, 255},       {sample_lighten, 0},
    };
    // These four are tested for range alone, but over all 65536 pairs of backdrop and source.
    SampleFn all[] = {sample_overlay, sample_soft_light, sample_pin_light, sample_hard_mix};
    for (const Neutral &n : neutrals)
        for (uint32_t b = 0; b <= 255; b++) {
            ASSERT_EQ(n.fn(b, n.neutral, 255), b) << "b=" << b;
            // Steps of 3 still land on both ends, since 255 = 85 x 3, and the ends are where the
            // divisions and clamps are most likely to go wrong.
            for (uint32_t s = 0; s <= 255; s += 3)
                ASSERT_LE(n.fn(b, s, 255), 255u);
        }
    for (SampleFn fn : all)
        for (uint32_t b = 0; b <= 255; b++)
            for (uint32_t s = 0; s <= 255; s++)
                ASSERT_LE(fn(b, s, 255), 255u);
}

TEST(FillInside, TheEightModesAndTheirNeutralSources)
{
    const BlendMode eight[] = {blend_colour_burn, blend_linear_burn, blend_colour_dodge, blend_linear_dodge,
                               blend_vivid_light, blend_linear_light, blend_hard_mix, blend_difference};
    int inside = 0;
    // Adds up the yes answers over every mode value. A total of eight, together with the eight
    // named modes each answering yes, proves that no other mode does.
    for (int32_t m = 0; m < blend_mode_count; m++)
        inside += blend_fill_inside((BlendMode)m);
    EXPECT_EQ(inside, 8);
    for (BlendMode m : eight)
        EXPECT_TRUE(blend_fill_inside(m));

    // Fill draws the source toward the mode's neutral value: neutral + (s - neutral) x fill / 255.
    // Vivid light with s = 0 and fill 128 is 128 - 128 x 128 / 255 = 63.75, so 64. Fill stays on a
    // 0 to 255 scale whatever max is: at 16 bits, 65535 x 128 / 255 = 32896.
    struct Case {
        BlendMode mode;
        uint32_t s, fill, max, want;
    } cases[] = {
        {blend_linear_dodge, 200, 255, 255, 200},
        {blend_linear_dodge, 200, 0, 255, 0},
        {blend_linear_dodge, 200, 128, 255, 100},
        {blend_colour_burn, 100, 0, 255, 255},
        {blend_colour_burn, 100, 128, 255, 177},      // 255 - 155 x 128 / 255
        {blend_vivid_light, 0, 0, 255, 128},
        {blend_vivid_light, 0, 128, 255, 64},
        {blend_linear_light, 255, 0, 65535, 32768},
        {blend_difference, 65535, 128, 65535, 32896},
        {blend_multiply, 77, 0, 255, 77},              // not one of the eight
    };
    for (const Case &c : cases)
        EXPECT_EQ(source_under_fill(c.mode, c.s, c.fill, c.max), c.want) << c.mode << " fill " << c.fill;
}

// Hard mix posterises at full fill, keeps the backdrop at none, and in
// between is a ramp whose values are no longer only 0 and max.
TEST(FillInside, HardMixUnderFillIsARamp)
{
    for (uint32_t b = 0; b <= 255; b += 5)
        for (uint32_t s = 0; s <= 255; s += 5) {
            // The ramp divides by 255 - fill, which is 0 at full fill, so this end needs the plain
            // posterising function instead of the ramp formula.
            EXPECT_EQ(sample_hard_mix_fill(b, s, 255, 255), sample_hard_mix(b, s, 255));
            EXPECT_EQ(sample_hard_mix_fill(b, s, 0, 255), b);
        }
    // The 55 is 255 - 200, the distance of the source from white, and 127 is 255 - fill. The
    // quotient is 145.35. The next two cases leave the range and are clamped: (255 x 50 - 128 x
    // 205) / 127 is below 0, and (255 x 250 - 128 x 5) / 127 is about 497.
    EXPECT_EQ(sample_hard_mix_fill(100, 200, 128, 255), 145u);   // (255 x 100 - 128 x 55) / 127
    EXPECT_EQ(sample_hard_mix_fill(50, 50, 128, 255), 0u);
    EXPECT_EQ(sample_hard_mix_fill(250, 250, 128, 255), 255u);
    // At 16 bits only the samples change scale; the fill terms keep 255: (255 x 40000 - 200 x
    // 35535) / 55 = 56236.4.
    EXPECT_EQ(sample_hard_mix_fill(40000, 30000, 200, 65535), 56236u);
    EXPECT_EQ(sample_hard_mix_fill(20000, 30000, 200, 65535), 0u);
}

struct PixelCase {
    const char *name;
    // Takes backdrop, source, max and result as whole pixels, because luminosity and saturation
    // need all three channels before any one of them can be computed.
    void (*fn)(const uint32_t *, const uint32_t *, uint32_t, uint32_t *);
    uint32_t b[3], s[3], want[3];
};

TEST(ChannelMixingModes, KnownPixels)
{
    // Luminosity is 0.30 R + 0.59 G + 0.11 B. First case: red has 76.5 and the gray 128, so each
    // channel rises by 51.5 to (306.5, 51.5, 51.5); pulling that toward 128 until red fits gives
    // 128 - 76.5 x 127 / 178.5 = 73.6, so 74. Blue hue on (150, 120, 120): blue cut to the
    // backdrop's spread of 30 is (0, 0, 30), and lifting it to luminosity 129 gives (126, 126,
    // 156).
    const PixelCase cases[] = {
        // Red's hue at a gray's luminosity, pushed back inside the range.
        {"colour", pixel_colour, {128, 128, 128}, {255, 0, 0}, {255, 74, 74}},
        {"luminosity", pixel_luminosity, {255, 0, 0}, {128, 128, 128}, {255, 74, 74}},
        {"luminosity", pixel_luminosity, {200, 100, 100}, {0, 0, 0}, {0, 0, 0}},
        // A gray source has no hue or saturation to give: the backdrop's gray.
        {"hue", pixel_hue, {200, 100, 100}, {90, 90, 90}, {130, 130, 130}},
        {"saturation", pixel_saturation, {200, 100, 100}, {90, 90, 90}, {130, 130, 130}},
        // Saturation from a saturated source onto a dull backdrop of lum 130.
        {"saturation", pixel_saturation, {150, 120, 120}, {255, 0, 0}, {255, 75, 75}},
        {"hue", pixel_hue, {150, 120, 120}, {0, 0, 255}, {126, 126, 156}},
        {"darker colour", pixel_darker_colour, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}},
        {"lighter colour", pixel_lighter_colour, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}},
        {"darker colour", pixel_darker_colour, {10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
    };
    for (const PixelCase &c : cases) {
        uint32_t out[3];
        c.fn(c.b, c.s, 255, out);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(out[k], c.want[k]) << c.name << " channel " << k;
    }
}

TEST(ChannelMixingModes, KeepTheBackdropLuminosityAndStayInRange)
{
    // Every colour is used both as backdrop and as source, 36 pairs in all. Black, white and pure
    // red force the step that brings a shifted colour back into range.
    uint32_t colours[][3] = {{0, 0, 0}, {65535, 65535, 65535}, {65535, 0, 0}, {0, 40000, 65535},
                             {12345, 54321, 33333}, {100, 100, 64000}};
    for (auto &b : colours)
        for (auto &s : colours) {
            uint32_t out[3];
            pixel_colour(b, s, 65535, out);
            // The weights are left as whole numbers adding up to 100, so the sum is 100 times the
            // luminosity and the comparison has no rounding of its own. The tolerance of 200 below
            // is therefore two sample steps, room for the rounding of the channels.
            uint64_t lb = 30ull * b[0] + 59ull * b[1] + 11ull * b[2];
            uint64_t lo = 30ull * out[0] + 59ull * out[1] + 11ull * out[2];
            EXPECT_NEAR((double)lo, (double)lb, 100.0 * 2);
            // Overwrites the result of pixel_colour, so the luminosity check above is on colour
            // and the range check below is on hue.
            pixel_hue(b, s, 65535, out);
            for (uint32_t v : out)
                EXPECT_LE(v, 65535u);
        }
}

// The rows: every mode's row is its sample or pixel function over every
// pixel, at both depths (catches a mode wired to the wrong function).
struct Planes {
    // Owns the samples, while row only points at them. The vectors must not be resized after
    // construction, and a copied Planes has a row that still points into the original until its
    // pointers are set again.
    std::vector<uint16_t> c[4];
    ColourRow row;
    Planes(int32_t mode, int32_t channels, uint32_t max, int32_t count) : row{mode, channels, max, count, {}}
    {
        for (int32_t k = 0; k < channels; k++) {
            c[k].assign((size_t)count, 0);
            row.c[k] = c[k].data();
        }
    }
};

// Fills every channel with scattered but repeatable samples, so a failing pixel index means the
// same pixel on the next run.
void fill_pattern(Planes *p, uint32_t seed)
{
    for (int32_t k = 0; k < p->row.channels; k++)
        for (int32_t i = 0; i < p->row.count; i++) {
            // The product is meant to wrap at 32 bits, which unsigned arithmetic defines. With
            // seed 1 and max 255, sample 1 of channel 0 becomes 3724842646; shifted right by 7 and
            // reduced modulo 256 that is 45.
            uint32_t v = (uint32_t)(i * 37 + k * 101) * 2654435761u + seed;
            p->c[k][(size_t)i] = (uint16_t)((v >> 7) % (p->row.max + 1));
        }
}

TEST(BlendRow, EveryModeIsItsFunctionOverTheRow)
{
    // Unknown, pass-through and dissolve are expected to act as normal in a row, so each simply
    // gives the source. This table and the one below hold 23 and 6 modes, together the full
    // blend_mode_count; a mode added later is covered here only once it has an entry.
    struct Wiring {
        BlendMode mode;
        SampleFn fn;
    } separable[] = {
        {blend_normal, sample_normal},           {blend_dissolve, sample_normal},
        {blend_unknown, sample_normal},          {blend_pass_through, sample_normal},
        {blend_darken, sample_darken},           {blend_multiply, sample_multiply},
        {blend_colour_burn, sample_colour_burn}, {blend_linear_burn, sample_linear_burn},
        {blend_lighten, sample_lighten},         {blend_screen, sample_screen},
        {blend_colour_dodge, sample_colour_dodge}, {blend_linear_dodge, sample_linear_dodge},
        {blend_overlay, sample_overlay},         {blend_soft_light, sample_soft_light},
        {blend_hard_light, sample_hard_light},   {blend_vivid_light, sample_vivid_light},
        {blend_linear_light, sample_linear_light}, {blend_pin_light, sample_pin_light},
        {blend_hard_mix, sample_hard_mix},       {blend_difference, sample_difference},
        {blend_exclusion, sample_exclusion},     {blend_subtract, sample_subtract},
        {blend_divide, sample_divide},
    };
    struct PixelWiring {
        BlendMode mode;
        void (*fn)(const uint32_t *, const uint32_t *, uint32_t, uint32_t *);
    } mixing[] = {
        {blend_hue, pixel_hue},
        {blend_saturation, pixel_saturation},
        {blend_colour, pixel_colour},
        {blend_luminosity, pixel_luminosity},
        {blend_darker_colour, pixel_darker_colour},
        {blend_lighter_colour, pixel_lighter_colour},
    };
    for (uint32_t max : {255u, 65535u}) {
        Planes b(mode_rgb, 3, max, 300), s(mode_rgb, 3, max, 300), out(mode_rgb, 3, max, 300);
        fill_pattern(&b, 1);
        fill_pattern(&s, 99);
        for (const Wiring &w : separable) {
            // Full fill, so the modes that apply fill inside the formula must also equal their
            // plain functions here.
            blend_row(w.mode, 255, &b.row, &s.row, &out.row);
            for (int k = 0; k < 3; k++)
                for (size_t i = 0; i < 300; i++)
                    ASSERT_EQ(out.c[k][i], w.fn(b.c[k][i], s.c[k][i], max))
                        << "mode " << w.mode << " max " << max << " pixel " << i;
        }
        for (const PixelWiring &w : mixing) {
            blend_row(w.mode, 255, &b.row, &s.row, &out.row);
            for (size_t i = 0; i < 300; i++) {
                // Rows keep each channel in its own plane, while the pixel functions want the
                // three samples side by side, so one sample is gathered from each plane.
                uint32_t pb[3] = {b.c[0][i], b.c[1][i], b.c[2][i]};
                uint32_t ps[3] = {s.c[0][i], s.c[1][i], s.c[2][i]};
                uint32_t want[3];
                w.fn(pb, ps, max, want);
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(out.c[k][i], want[k]) << "mode " << w.mode << " pixel " << i;
            }
        }
    }
}

TEST(BlendRow, FillReachesOnlyTheEightModes)
{
    Planes b(mode_rgb, 3, 255, 50), s(mode_rgb, 3, 255, 50), out(mode_rgb, 3, 255, 50);
    fill_pattern(&b, 5);
    fill_pattern(&s, 6);
    // Fill 100 has to reach the source before the mode is applied. Scaling the blended result
    // afterwards would differ wherever the sum is clamped at white.
    blend_row(blend_linear_dodge, 100, &b.row, &s.row, &out.row);
    for (size_t i = 0; i < 50; i++)
        ASSERT_EQ(out.c[1][i], sample_linear_dodge(b.c[1][i], source_under_fill(blend_linear_dodge, s.c[1][i], 100, 255), 255));
    // Hard mix is the exception among the eight: its row must use the ramp, not posterise a
    // weakened source.
    blend_row(blend_hard_mix, 100, &b.row, &s.row, &out.row);
    for (size_t i = 0; i < 50; i++)
        ASSERT_EQ(out.c[2][i], sample_hard_mix_fill(b.c[2][i], s.c[2][i], 100, 255));
    // Multiply is handed the same fill and must ignore it, giving the result of full fill.
    blend_row(blend_multiply, 100, &b.row, &s.row, &out.row);
    for (size_t i = 0; i < 50; i++)
        ASSERT_EQ(out.c[0][i], sample_multiply(b.c[0][i], s.c[0][i], 255));
}

TEST(BlendRow, GrayCmykAndLab)
{
    // Gray has no hue or saturation, so those modes and colour leave the backdrop, while
    // luminosity gives the source. The CMYK darker colour case shows that K counts in the
    // comparison: by the first three samples alone the source (0, 255, 255) would be darker, but
    // the backdrop's K of 10 makes it the darker pixel, and all four of its samples are kept.
    struct Case {
        int32_t colour_mode;
        int32_t channels;
        BlendMode mode;
        uint16_t b[4], s[4], want[4];
    } cases[] = {
        {mode_gray, 1, blend_hue, {90}, {200}, {90}},
        {mode_gray, 1, blend_saturation, {90}, {200}, {90}},
        {mode_gray, 1, blend_colour, {90}, {200}, {90}},
        {mode_gray, 1, blend_luminosity, {90}, {200}, {200}},
        {mode_gray, 1, blend_darker_colour, {90}, {200}, {90}},
        {mode_gray, 1, blend_lighter_colour, {90}, {200}, {200}},
        {mode_gray, 1, blend_multiply, {128}, {128}, {64}},
        // CMYK: stored values blend (multiply darkens: more ink); K follows
        // the backdrop for colour, the source for luminosity.
        {mode_cmyk, 4, blend_multiply, {128, 255, 0, 255}, {128, 128, 255, 200}, {64, 128, 0, 200}},
        {mode_cmyk, 4, blend_colour, {128, 128, 128, 40}, {255, 0, 0, 250}, {255, 74, 74, 40}},
        {mode_cmyk, 4, blend_luminosity, {255, 0, 0, 40}, {128, 128, 128, 250}, {255, 74, 74, 250}},
        {mode_cmyk, 4, blend_darker_colour, {255, 255, 255, 10}, {0, 255, 255, 255}, {255, 255, 255, 10}},
        // Lab knows normal and dissolve only.
        {mode_lab, 3, blend_multiply, {200, 100, 30}, {50, 128, 250}, {50, 128, 250}},
        {mode_lab, 3, blend_luminosity, {200, 100, 30}, {50, 128, 250}, {50, 128, 250}},
    };
    for (const Case &c : cases) {
        uint16_t b[4][1], s[4][1], out[4][1];
        // The copies are made while the plane pointers are still null; the loop then gives each
        // row its own planes. Copying after the loop would make all three rows share the
        // backdrop's samples.
        ColourRow rb{c.colour_mode, c.channels, 255, 1, {}}, rs = rb, ro = rb;
        for (int32_t k = 0; k < c.channels; k++) {
            b[k][0] = c.b[k];
            s[k][0] = c.s[k];
            rb.c[k] = b[k];
            rs.c[k] = s[k];
            ro.c[k] = out[k];
        }
        blend_row(c.mode, 255, &rb, &rs, &ro);
        for (int32_t k = 0; k < c.channels; k++)
            EXPECT_EQ(out[k][0], c.want[k]) << "colour mode " << c.colour_mode << " blend " << c.mode << " channel " << k;
    }
}

TEST(BlendRow, ResultMayBeTheBackdropAndBadRowsAreLeftAlone)
{
    Planes b(mode_rgb, 3, 255, 20), s(mode_rgb, 3, 255, 20), out(mode_rgb, 3, 255, 20);
    fill_pattern(&b, 2);
    fill_pattern(&s, 3);
    // This run into separate planes is the reference for the in-place run. Hue suits the purpose
    // because each result channel depends on all three backdrop channels: writing one before the
    // others are read would change the outcome.
    blend_row(blend_hue, 255, &b.row, &s.row, &out.row);
    Planes in_place = b;
    // Without this the copy's row would still point at the planes of b, and the in-place run would
    // write there instead.
    for (int k = 0; k < 3; k++)
        in_place.row.c[k] = in_place.c[k].data();
    blend_row(blend_hue, 255, &in_place.row, &s.row, &in_place.row);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(in_place.c[k], out.c[k]);

    // Samples above max (bad input) count as max.
    uint16_t hb[1] = {300}, hs[1] = {255}, ho[1] = {7};
    ColourRow rb{mode_gray, 1, 255, 1, {hb}}, rs{mode_gray, 1, 255, 1, {hs}}, ro{mode_gray, 1, 255, 1, {ho}};
    // The clamp has to come before the formula: 300 x 255 / 255 would otherwise store 300. The 7
    // already in the result shows whether the row was written at all.
    blend_row(blend_multiply, 255, &rb, &rs, &ro);
    EXPECT_EQ(ho[0], 255);

    // Rows that disagree are not touched.
    ho[0] = 7;
    // Each row from here on breaks one condition: the maximum, the number of channels, a missing
    // plane, a missing result row, and a count of zero. The good backdrop and source would give
    // 255, so the single check for 7 at the end catches a write by any of these calls.
    ColourRow other_max{mode_gray, 1, 65535, 1, {hs}};
    blend_row(blend_multiply, 255, &rb, &other_max, &ro);
    ColourRow three{mode_rgb, 3, 255, 1, {hs, hs, hs}};
    blend_row(blend_multiply, 255, &rb, &three, &ro);
    ColourRow no_plane{mode_gray, 1, 255, 1, {nullptr}};
    blend_row(blend_multiply, 255, &rb, &no_plane, &ro);
    blend_row(blend_multiply, 255, &rb, &rs, nullptr);
    ColourRow empty{mode_gray, 1, 255, 0, {hs}};
    blend_row(blend_multiply, 255, &rb, &empty, &ro);
    EXPECT_EQ(ho[0], 7);
}

// ---- 32 bits ----

TEST(FloatModes, KnownValues)
{
    // The float functions take no maximum: 1 is white but not a ceiling, so 4 x 0.5 stays 2.
    // Subtract still stops at 0, and division by zero follows the integer rule: white for a lit
    // backdrop, 0 for a black one.
    struct Case {
        const char *name;
        float (*fn)(float, float);
        float b, s, want;
    } cases[] = {
        {"multiply", sample_multiply_float, 0.5f, 0.5f, 0.25f},
        {"multiply", sample_multiply_float, 4.0f, 0.5f, 2.0f},
        {"darken", sample_darken_float, 0.2f, 0.7f, 0.2f},
        {"lighten", sample_lighten_float, 0.2f, 3.0f, 3.0f},
        {"linear dodge", sample_linear_dodge_float, 0.75f, 0.5f, 1.25f},   // not clamped
        {"difference", sample_difference_float, 0.25f, 1.5f, 1.25f},
        {"subtract", sample_subtract_float, 0.25f, 1.5f, 0.0f},
        {"subtract", sample_subtract_float, 2.0f, 0.5f, 1.5f},
        {"divide", sample_divide_float, 0.5f, 0.25f, 2.0f},
        {"divide", sample_divide_float, 0.5f, 0.0f, 1.0f},
        {"divide", sample_divide_float, 0.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(c.fn(c.b, c.s), c.want) << c.name;

    float out[3];
    float gray[3] = {0.5f, 0.5f, 0.5f}, red[3] = {1.0f, 0.0f, 0.0f};
    // Red at lum 0.5 is (1.2, 0.2, 0.2), brought inside toward the gray:
    // 0.5 + (0.2 - 0.5) x 0.5 / 0.7.
    pixel_colour_float(gray, red, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 2.0f / 7.0f, 1e-6f);
    // Luminosity is colour with backdrop and source exchanged, so the same two pixels must give
    // the same 2/7.
    pixel_luminosity_float(red, gray, out);
    EXPECT_NEAR(out[2], 2.0f / 7.0f, 1e-6f);
    float bright[3] = {4.0f, 2.0f, 1.0f};  // light above 1 is kept
    // A pixel blended with itself must come back unchanged. Its luminosity is 2.49, already above
    // 1, so pulling it back to 1 as for the red above would lose its light.
    pixel_luminosity_float(bright, bright, out);
    EXPECT_FLOAT_EQ(out[0], 4.0f);
    pixel_hue_float(bright, gray, out);    // a gray source: the backdrop's lum as gray
    EXPECT_FLOAT_EQ(out[0], out[2]);
    EXPECT_NEAR(out[0], 0.30f * 4 + 0.59f * 2 + 0.11f, 1e-5f);
    // Red's luminosity is 0.30 against the gray's 0.5, so darker takes the whole red pixel, whose
    // green is 0, and lighter takes the whole gray one. Choosing channel by channel would mix the
    // two.
    pixel_darker_colour_float(red, gray, out);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    pixel_lighter_colour_float(red, gray, out);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
}

TEST(FloatRows, ModesOfferedAt32BitsAndTheRest)
{
    float b0[4] = {0.5f, 2.0f, 0.0f, 1.0f}, b1[4] = {0.5f, 0.5f, 0.5f, 0.5f}, b2[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float s0[4] = {0.5f, 0.5f, 1.0f, 0.0f}, s1[4] = {1.0f, 0.0f, 0.25f, 3.0f}, s2[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    float o0[4], o1[4], o2[4];
    FloatRow b{mode_rgb, 3, 4, {b0, b1, b2}}, s{mode_rgb, 3, 4, {s0, s1, s2}}, o{mode_rgb, 3, 4, {o0, o1, o2}};
    blend_row_float(blend_multiply, 255, &b, &s, &o);
    EXPECT_FLOAT_EQ(o0[1], 1.0f);
    EXPECT_FLOAT_EQ(o1[3], 1.5f);
    blend_row_float(blend_linear_dodge, 255, &b, &s, &o);
    EXPECT_FLOAT_EQ(o0[1], 2.5f);
    // Fill keeps its 0 to 255 scale for float rows, so 51 is 51 / 255 = 0.2 and the expected
    // sample is 0.5 + 0.6 = 1.1.
    blend_row_float(blend_linear_dodge, 51, &b, &s, &o);   // fill inside: b + 0.2 s
    EXPECT_FLOAT_EQ(o1[3], 0.5f + 0.2f * 3.0f);
    blend_row_float(blend_soft_light, 255, &b, &s, &o);    // not offered at 32 bits: normal
    EXPECT_FLOAT_EQ(o2[0], 0.9f);
    blend_row_float(blend_luminosity, 255, &b, &s, &o);
    float want[3];
    // Pixel 2 collected across the planes: backdrop (0, 0.5, 0.3) and source (1, 0.25, 0.7).
    float pb[3] = {b0[2], b1[2], b2[2]}, ps[3] = {s0[2], s1[2], s2[2]};
    pixel_luminosity_float(pb, ps, want);
    EXPECT_FLOAT_EQ(o0[2], want[0]);
    EXPECT_FLOAT_EQ(o2[2], want[2]);
    // Only the backdrop row is marked Lab, over the same samples, and that is enough to turn
    // multiply into normal: the results are the source's 0.5 and 3, where multiply would give 0.25
    // and 1.5.
    FloatRow lab{mode_lab, 3, 4, {b0, b1, b2}};
    blend_row_float(blend_multiply, 255, &lab, &s, &o);
    EXPECT_FLOAT_EQ(o0[0], 0.5f);
    EXPECT_FLOAT_EQ(o1[3], 3.0f);
}

TEST(FloatRows, ModeInEffect)
{
    // The last argument selects the 32-bit set of modes, which has lighter colour but not colour
    // burn. A mode that isn't available falls back to normal, as do pass-through and values
    // outside the enum; Lab keeps dissolve but not screen.
    EXPECT_EQ(blend_mode_in_effect(blend_colour_burn, mode_rgb, true), blend_normal);
    EXPECT_EQ(blend_mode_in_effect(blend_lighter_colour, mode_rgb, true), blend_lighter_colour);
    EXPECT_EQ(blend_mode_in_effect(blend_colour_burn, mode_rgb, false), blend_colour_burn);
    EXPECT_EQ(blend_mode_in_effect(blend_dissolve, mode_lab, false), blend_dissolve);
    EXPECT_EQ(blend_mode_in_effect(blend_screen, mode_lab, false), blend_normal);
    EXPECT_EQ(blend_mode_in_effect(blend_pass_through, mode_rgb, false), blend_normal);
    EXPECT_EQ(blend_mode_in_effect((BlendMode)99, mode_rgb, false), blend_normal);
}

}  // namespace
