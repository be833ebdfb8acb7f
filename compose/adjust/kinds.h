// What the adjustment kinds share among themselves, and the reader and the
// apply of each kind, one file each in compose/adjust/.
#pragma once
#include <cstdint>

#include "compose/adjustment.h"
#include "compose/pixels.h"

// --- Reading a block's bytes -------------------------------------------------

// Big-endian fields read in order; a field past the end reads as 0 and marks
// the reader short, which the kind's reader answers with adjustment_truncated.
struct ByteReader {
    const uint8_t *data;
    uint32_t length;
    uint32_t at;
    bool short_read;
};

inline ByteReader byte_reader(const uint8_t *data, uint32_t length)
{
    ByteReader r = {data, data ? length : 0, 0, false};
    return r;
}

// Whether `count` more bytes remain; the count is 64-bit so that a product
// of two stored fields never wraps.
inline bool reader_has(ByteReader *r, uint64_t count)
{
    if ((uint64_t)(r->length - r->at) >= count)
        return true;
    r->short_read = true;
    return false;
}

inline uint32_t read_u8(ByteReader *r)
{
    return reader_has(r, 1) ? r->data[r->at++] : 0;
}

inline uint32_t read_u16(ByteReader *r)
{
    if (!reader_has(r, 2))
        return 0;
    uint32_t v = (uint32_t)r->data[r->at] << 8 | r->data[r->at + 1];
    r->at += 2;
    return v;
}

inline int32_t read_s16(ByteReader *r)
{
    return (int32_t)(int16_t)(uint16_t)read_u16(r);
}

inline uint32_t read_u32(ByteReader *r)
{
    uint32_t high = read_u16(r);
    return high << 16 | read_u16(r);
}

float read_f32(ByteReader *r);      // IEEE single, big-endian
double read_f64(ByteReader *r);     // IEEE double, big-endian
// Whether the next four bytes are `key`; they are read only when they are.
bool read_key_if(ByteReader *r, const char key[4]);

// --- Samples -----------------------------------------------------------------

inline int32_t clamp_int(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

inline double clamp_unit(double v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// A fraction 0 .. 1 as a sample 0 .. max, rounded to nearest.
uint16_t sample_of(double fraction, uint32_t max);

// Keeps a copy of a kind's `size` bytes of settings, read whole, as the
// adjustment's own: adjustment_ok or adjustment_no_memory.
int32_t settings_keep(Adjustment *a, const void *settings, uint32_t size);

// The tables of a kind that maps each channel alone: `count` tables of
// max + 1 samples. False when the memory can't be had.
bool tables_alloc(Adjustment *a, int32_t count);
inline uint16_t *table_of(const Adjustment *a, int32_t k)
{
    return a->tables + (uint32_t)k * (a->max + 1);
}
// Every colour channel of the row through its table.
void apply_tables(const Adjustment *a, ColourRow *row);

// A curve of a kind that maps channels alone: x and the result on the scale
// 0 .. 255 of the settings, whatever the depth.
typedef double (*CurveFunction)(const void *curve, double x);
// Builds each channel's table as its own curve (none: unchanged) followed by
// the master curve (none: nothing more), the sample rounded between the two
// as Photoshop rounds it. Channel k's curve is channel[k]; `channel` may be
// null. adjustment_ok or adjustment_no_memory.
int32_t tables_from_curves(Adjustment *a, const void *master, const void *const channel[4],
                           CurveFunction f);

// Whether the mode and depth are ones a row can have: gray, RGB, CMYK or Lab
// at 8 or 16 bits.
bool row_mode_known(int32_t mode, int32_t depth);

// --- Whole pixels as RGB -----------------------------------------------------

// The kinds that look at whole pixels see RGB fractions 0 .. 1. A gray pixel
// is seen as a neutral and leaves as the luma of the result; a CMYK pixel's
// stored cyan, magenta and yellow (0 full ink) are seen as red, green and
// blue light, and its black stays as it is.
typedef void (*PixelFunction)(const void *settings, double rgb[3]);
void apply_pixels(const Adjustment *a, ColourRow *row, PixelFunction f);

// A run of equal pixels: what a whole-pixel kind made of the run's first,
// which depends on its samples alone, serves the rest (a flat backdrop, the
// empty canvas, is worked out once).
struct PixelRun {
    bool held;
    uint16_t in[4], out[4];
};
// Whether pixel i of the row repeats the run's n samples; when not, a new
// run starts there and its out is to be worked out.
bool pixel_repeats(PixelRun *run, const ColourRow *row, int32_t i, int32_t n);

// Luma, Rec. 601 weights: the gray Photoshop takes from RGB by default.
inline double luma_of(const double rgb[3])
{
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
}

// The hexcone hue of a pixel, 0 <= h < 360 degrees; 0 for neutrals.
double hue_of(const double rgb[3]);
// The pixel of hue `h` with the given largest and smallest components.
void rgb_of_hue(double h, double largest, double smallest, double rgb[3]);
// HSL: lightness (largest + smallest) / 2 and saturation as Photoshop shows it.
void hsl_of(const double rgb[3], double *h, double *s, double *l);
void rgb_of_hsl(double h, double s, double l, double rgb[3]);
// Hue/saturation's saturation, percent -100 .. 100: the HSL saturation
// scaled by 1 + percent / 100 below 0 and by 1 / (1 - percent / 100) above,
// never past full; hue and HSL lightness stay.
void saturate_hsl(double percent, double rgb[3]);

// A colour of a Photoshop colour record (2-byte space, four 2-byte values)
// as RGB fractions: RGB, HSB, CMYK, Lab and gray. False for other spaces.
bool colour_record_rgb(uint32_t space, const uint32_t values[4], double rgb[3]);
// CIE Lab (D50) as RGB fractions, sRGB primaries, clamped.
void lab_rgb(double l, double a, double b, double rgb[3]);

// --- The kinds ---------------------------------------------------------------

typedef int32_t (*ReadFunction)(const uint8_t *data, uint32_t length, Adjustment *a);
typedef void (*ApplyFunction)(const Adjustment *a, ColourRow *row);

int32_t read_levels(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_curves(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_brightness_contrast(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_brightness_descriptor(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_exposure(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_hue_saturation(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_colour_balance(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_black_white(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_photo_filter(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_channel_mixer(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_invert(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_posterize(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_threshold(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_gradient_map(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_selective_colour(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_vibrance(const uint8_t *data, uint32_t length, Adjustment *a);
int32_t read_colour_lookup(const uint8_t *data, uint32_t length, Adjustment *a);

void apply_hue_saturation(const Adjustment *a, ColourRow *row);
void apply_colour_balance(const Adjustment *a, ColourRow *row);
void apply_black_white(const Adjustment *a, ColourRow *row);
void apply_photo_filter(const Adjustment *a, ColourRow *row);
void apply_channel_mixer(const Adjustment *a, ColourRow *row);
void apply_threshold(const Adjustment *a, ColourRow *row);
void apply_gradient_map(const Adjustment *a, ColourRow *row);
void apply_selective_colour(const Adjustment *a, ColourRow *row);
void apply_vibrance(const Adjustment *a, ColourRow *row);
void apply_colour_lookup(const Adjustment *a, ColourRow *row);

// Brightness/contrast has two readers and one set of curves: both readers
// end here with the settings found. Brightness -150 .. 150 (legacy -100 ..
// 100), contrast -50 .. 100 (legacy -100 .. 100), `mean` the pivot of the
// modern contrast, 0 .. 255.
int32_t brightness_contrast_tables(Adjustment *a, int32_t brightness, int32_t contrast,
                                   int32_t mean, bool legacy);

// The settings records of the kinds that work on whole pixels.

// Hue/saturation: a range is four hues in degrees (where it starts to fall
// in, where it is whole, where it starts to fall off, where it has gone) and
// what it changes; ranges whose changes are all 0 are dropped.
struct HueRange {
    int32_t begin_fall, begin_full, end_full, end_fall;
    int32_t hue, saturation, lightness;
};

struct HueSaturationSettings {
    bool colorize;
    int32_t colorize_hue;           // 0 .. 360
    int32_t colorize_saturation;    // 0 .. 100
    int32_t colorize_lightness;     // -100 .. 100
    int32_t hue, saturation, lightness;     // master: -180 .. 180, -100 .. 100, -100 .. 100
    int32_t range_count;
    HueRange ranges[6];
};

struct ColourBalanceSettings {
    int32_t shift[3][3];            // shadows, midtones, highlights x cyan-red,
                                    // magenta-green, yellow-blue; -100 .. 100
    bool preserve_luminosity;
};

struct BlackWhiteSettings {
    double weight[6];               // reds, yellows, greens, cyans, blues, magentas as fractions
    bool tint;
    double tint_rgb[3];
};

struct PhotoFilterSettings {
    double colour[3];               // RGB fractions
    double density;                 // 0 .. 1
    bool preserve_luminosity;
};

struct ChannelMixerSettings {
    bool monochrome;
    // For each output channel the weight of each source channel and a
    // constant, percent: -200 .. 200.
    int32_t mix[4][5];
    int32_t mode;
    uint32_t max;
};

struct ThresholdSettings {
    int32_t level;                  // 1 .. 255
};

struct SelectiveColourSettings {
    bool absolute;
    // Reds, yellows, greens, cyans, blues, magentas, whites, neutrals,
    // blacks x cyan, magenta, yellow, black; -100 .. 100 percent.
    int32_t adjust[9][4];
};

struct VibranceSettings {
    int32_t vibrance;               // -100 .. 100
    int32_t saturation;             // -100 .. 100
};

// A colour lookup's table: `size` nodes a side follow the record, size^3
// nodes of three samples 0 .. 65535, red fastest, then green, then blue.
struct ColourLookupSettings {
    int32_t size;
    int32_t unused;
};
