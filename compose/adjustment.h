// Adjustment layers: the settings an adjustment layer keeps in its tagged
// block, and the change they make to the picture below it. The compositor
// hands a row of the backdrop to adjustment_apply_row, which changes it in
// place; composing the changed row back in, with the layer's mask, opacity
// and blend mode, is the compositor's own work.
//
// Reading builds what the apply needs once: a lookup table per channel for
// the kinds that map each channel alone (levels, curves, invert, ...), a
// settings record for the kinds that look at whole pixels (hue/saturation,
// selective colour, ...). Rows are 8- or 16-bit samples, 0 .. max.
#pragma once
#include <cstdint>

#include "compose/pixels.h"

enum AdjustmentKind : int32_t {
    adjust_levels,                  // 'levl'
    adjust_curves,                  // 'curv'
    adjust_brightness_contrast,     // 'brit': the legacy record
    adjust_brightness_descriptor,   // 'CgEd': the same adjustment as Photoshop CS3 and later
                                    // keep it; a layer that has it is read from it, not from 'brit'
    adjust_exposure,                // 'expA'
    adjust_hue_saturation,          // 'hue2', and 'hue ' of Photoshop 4
    adjust_colour_balance,          // 'blnc'
    adjust_black_white,             // 'blwh'
    adjust_photo_filter,            // 'phfl'
    adjust_channel_mixer,           // 'mixr'
    adjust_invert,                  // 'nvrt'
    adjust_posterize,               // 'post'
    adjust_threshold,               // 'thrs'
    adjust_gradient_map,            // 'grdm'
    adjust_selective_colour,        // 'selc'
    adjust_vibrance,                // 'vibA'
    adjust_colour_lookup,           // 'clrL'
    adjust_kind_count,
};

// Results of adjustment_read.
enum AdjustmentResult : int32_t {
    adjustment_ok = 0,
    adjustment_truncated = -1,      // a count or length runs past the block's data
    adjustment_bad_version = -2,    // a version this reader doesn't know
    adjustment_bad_data = -3,       // data that holds no usable settings (a damaged descriptor, ...)
    adjustment_no_memory = -4,
    adjustment_cannot_draw = -5,    // sound data that isn't drawn here: a colour lookup without
                                    // its table, a mode or depth the kind has no meaning in
};

// What adjustment_read builds; adjustment_release frees it. A zeroed record
// (or one whose read failed) releases safely and leaves rows as they are.
struct Adjustment {
    int32_t kind;
    int32_t mode;               // mode_gray, mode_rgb, mode_cmyk or mode_lab (psd/format.h)
    int32_t depth;              // 8 or 16
    uint32_t max;               // 255 or 65535
    int32_t channels;           // colour channels of the mode
    uint16_t *tables;           // channel k's table at k * (max + 1); null for the kinds that
                                // don't map channels alone
    void *settings;             // the kinds that work on whole pixels: their record
                                // (compose/adjust/kinds.h); null otherwise
};

// Whether a tagged block key is an adjustment, and which.
bool adjustment_kind_of_key(const char key[4], AdjustmentKind *kind);

// Reads the block's data (`length` bytes, without the block's padding) for a
// document of `mode` and `depth`; every count and length is checked against
// `length`. adjustment_ok, or one of the codes above; on any other result
// `out` holds nothing to release and applies as no change.
int32_t adjustment_read(AdjustmentKind kind, const uint8_t *data, uint32_t length, int32_t mode,
                        int32_t depth, Adjustment *out);

// Adjusts the row in place. The row's mode, channels and max must be the
// ones the adjustment was read for; a row that differs is left as it is.
void adjustment_apply_row(const Adjustment *adjustment, ColourRow *row);

void adjustment_release(Adjustment *adjustment);
