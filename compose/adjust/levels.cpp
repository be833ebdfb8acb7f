// Levels ('levl'): version 2, then 29 records of five 2-byte values: input
// floor, input ceiling, output floor, output ceiling, gamma x 100. Record 0
// is the composite, record k the document's channel k; the rest are unused,
// and a 'Lvls' extension after them only adds records for channels beyond
// the 28th, which no mode drawn here has.
#include "compose/adjust/kinds.h"
#include "compose/det_math.h"

namespace {

struct LevelsRecord {
    double input_floor, input_ceiling, output_floor, output_ceiling;
    double inverse_gamma;
    bool identity;
};

// Tolerance: values outside 0 .. 255 are clamped, an input ceiling not
// above the floor is moved just above it, and a gamma outside 0.01 .. 9.99
// is clamped into it, as Photoshop's dialog would have them.
LevelsRecord levels_record(ByteReader *r)
{
    int32_t in_floor = clamp_int(read_s16(r), 0, 254);
    int32_t in_ceiling = clamp_int(read_s16(r), 1, 255);
    int32_t out_floor = clamp_int(read_s16(r), 0, 255);
    int32_t out_ceiling = clamp_int(read_s16(r), 0, 255);
    int32_t gamma = clamp_int(read_s16(r), 1, 999);
    if (in_ceiling <= in_floor)
        in_ceiling = in_floor + 1;
    LevelsRecord record;
    record.input_floor = in_floor;
    record.input_ceiling = in_ceiling;
    record.output_floor = out_floor;
    record.output_ceiling = out_ceiling;
    record.inverse_gamma = 100.0 / gamma;
    record.identity = in_floor == 0 && in_ceiling == 255 && out_floor == 0 && out_ceiling == 255
        && gamma == 100;
    return record;
}

double levels_curve(const void *curve, double x)
{
    const LevelsRecord *r = (const LevelsRecord *)curve;
    double t = clamp_unit((x - r->input_floor) / (r->input_ceiling - r->input_floor));
    if (r->inverse_gamma != 1.0)
        t = det_pow(t, r->inverse_gamma);
    return r->output_floor + (r->output_ceiling - r->output_floor) * t;
}

} // namespace

enum { levels_records = 29 };

int32_t read_levels(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    if (r.short_read)
        return adjustment_truncated;
    if (version != 2)
        return adjustment_bad_version;
    // A gray document's one channel is its composite: record 0 alone.
    int32_t used = a->channels == 1 ? 1 : 1 + a->channels;
    LevelsRecord records[5];
    for (int32_t k = 0; k < used; k++)
        records[k] = levels_record(&r);
    if (r.short_read)
        return adjustment_truncated;
    const void *channel[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int32_t k = 1; k < used; k++)
        if (!records[k].identity)
            channel[k - 1] = &records[k];
    const void *master = records[0].identity ? nullptr : &records[0];
    return tables_from_curves(a, master, channel, levels_curve);
}
