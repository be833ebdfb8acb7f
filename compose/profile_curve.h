// The tone curve of a document's colour profile: how its stored values map
// to linear light. Read from the ICC profile's green TRC (an RGB profile),
// as a 'curv' (identity, a gamma, or a table) or a 'para' curve, and
// evaluated with the deterministic functions, so that every platform gives
// the same values.
#pragma once
#include <cstdint>

enum { tone_table_most = 4096 };

enum ToneCurveKind {
    tone_srgb,              // no profile, or none we read: sRGB's curve
    tone_gamma,             // v ^ gamma
    tone_table,             // points spread evenly over 0..1, joined by lines
    tone_parametric,        // ICC parametric curve of function type 0..4
};

struct ToneCurve {
    ToneCurveKind kind;
    int32_t function;       // tone_parametric: ICC function type 0..4
    double p[7];            // gamma, or g a b c d e f
    int32_t points;         // tone_table: 2 .. tone_table_most
    uint16_t table[tone_table_most];
};

// The curve of an RGB profile's green TRC; false (and *out sRGB's curve)
// when the bytes aren't an RGB profile, have no such tag, or it can't be
// read. Every offset and count is checked against `length`.
bool tone_curve_of_profile(const uint8_t *icc, int64_t length, ToneCurve *out);

// Linear light of v in 0..1, clamped to 0..1.
double tone_curve_linear(const ToneCurve *curve, double v);
