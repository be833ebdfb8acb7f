// CMYK and Lab pictures converted to sRGB for PNG, with LittleCMS. CMYK goes
// through the document's own profile, relative colorimetric with black
// point compensation, or by the plain formula R = (1 - C)(1 - K) when the
// document has none; Lab goes from Lab D50. The depth stays: 8 bits give 8,
// 16 give 16.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SrgbConversion;

// Opens the conversion of `base_mode` (mode_cmyk or mode_lab) rows of up to
// `cols` pixels at `depth` (8 or 16). `profile` is the document's, possibly empty. *how says
// in one line how the colours are converted. Empty on success, otherwise why
// not (nothing is then open).
std::string srgb_open(int base_mode, int depth, int cols, const std::vector<uint8_t> &profile,
                      SrgbConversion **conversion, std::string *how);
// One row: `planes` are the colour planes' rows as the document stores them
// (CMYK inverted, 0 is full ink; Lab with L from 0 and a and b offset by half
// the range; 16-bit samples big-endian). `rgb` receives `cols` pixels of
// three samples, big-endian at 16 bits.
void srgb_row(SrgbConversion *conversion, const uint8_t *const *planes, int cols, uint8_t *rgb);
void srgb_close(SrgbConversion *conversion);

// The sRGB profile the converted pictures carry; empty when it cannot be made.
const std::vector<uint8_t> &srgb_profile();
