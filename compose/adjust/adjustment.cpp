// Which key is which kind, and each kind's reader and apply.
#include "compose/adjustment.h"

#include <cstring>

#include "compose/adjust/kinds.h"
#include "platform/module_memory.h"
#include "psd/format.h"

namespace {

// Turns a layer's four-byte key into a kind, and uses that kind to index two parallel arrays, one
// of readers and one of appliers. adjustment_read records the document's mode, depth, maximum and
// channel count in the Adjustment before the reader runs, since readers depend on them.
// adjustment_apply_row later draws only rows that match those fields. Whatever the reader
// attached, tables or settings, belongs to the Adjustment until adjustment_release frees it.
struct KindEntry {
    // Four characters and the literal's terminator; only the four are compared.
    char key[5];
    AdjustmentKind kind;
};

const KindEntry kind_keys[] = {
    {"levl", adjust_levels},          {"curv", adjust_curves},
    {"brit", adjust_brightness_contrast}, {"CgEd", adjust_brightness_descriptor},
    {"expA", adjust_exposure},        {"hue2", adjust_hue_saturation},
    {"hue ", adjust_hue_saturation},  {"blnc", adjust_colour_balance},
    {"blwh", adjust_black_white},     {"phfl", adjust_photo_filter},
    {"mixr", adjust_channel_mixer},   {"nvrt", adjust_invert},
    {"post", adjust_posterize},       {"thrs", adjust_threshold},
    {"grdm", adjust_gradient_map},    {"selc", adjust_selective_colour},
    {"vibA", adjust_vibrance},        {"clrL", adjust_colour_lookup},
};

// Indexed by kind. A null apply is the tables' apply.
const ReadFunction readers[adjust_kind_count] = {
    read_levels, read_curves, read_brightness_contrast, read_brightness_descriptor,
    read_exposure, read_hue_saturation, read_colour_balance, read_black_white,
    read_photo_filter, read_channel_mixer, read_invert, read_posterize, read_threshold,
    read_gradient_map, read_selective_colour, read_vibrance, read_colour_lookup,
};

const ApplyFunction appliers[adjust_kind_count] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, apply_hue_saturation, apply_colour_balance,
    apply_black_white, apply_photo_filter, apply_channel_mixer, nullptr, nullptr,
    apply_threshold, apply_gradient_map, apply_selective_colour, apply_vibrance,
    apply_colour_lookup,
};

} // namespace

// On false, *kind is left as it was.
bool adjustment_kind_of_key(const char key[4], AdjustmentKind *kind)
{
    for (const KindEntry &entry : kind_keys)
        if (memcmp(entry.key, key, 4) == 0) {
            *kind = entry.kind;
            return true;
        }
    return false;
}

int32_t adjustment_read(AdjustmentKind kind, const uint8_t *data, uint32_t length, int32_t mode,
                        int32_t depth, Adjustment *out)
{
    // Cleared first, so an early return leaves tables and settings null.
    memset(out, 0, sizeof *out);
    out->kind = kind;
    if (kind < 0 || kind >= adjust_kind_count)
        return adjustment_bad_data;
    // 32-bit documents compose in float rows, which no kind here reads.
    if (!row_mode_known(mode, depth))
        return adjustment_cannot_draw;
    // Set before the reader is called: read_channel_mixer, for one, takes its number of outputs
    // from channels.
    out->mode = mode;
    out->depth = depth;
    out->max = depth == 8 ? 255 : 65535;
    out->channels = mode_colour_channels(mode);
    int32_t result = readers[kind](data, length, out);
    if (result != adjustment_ok) {
        // A reader can fail after attaching memory. Releasing clears both pointers, so applying a
        // failed adjustment changes no pixel.
        adjustment_release(out);
        out->kind = kind;
    }
    return result;
}

void adjustment_apply_row(const Adjustment *a, ColourRow *row)
{
    // A row of another mode, channel count or range is left as it is.
    if (a->kind < 0 || a->kind >= adjust_kind_count || row->mode != a->mode
        || row->channels != a->channels || row->max != a->max || row->count <= 0)
        return;
    if (appliers[a->kind]) {
        if (a->settings)
            appliers[a->kind](a, row);
    } else if (a->tables) {
        apply_tables(a, row);
    }
}

// Nulls both pointers but keeps the kind.
void adjustment_release(Adjustment *a)
{
    module_free(a->tables);
    module_free(a->settings);
    int32_t kind = a->kind;
    memset(a, 0, sizeof *a);
    a->kind = kind;
}
