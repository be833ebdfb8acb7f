// Channel mixer ('mixr'): a 2-byte version (1), a 2-byte monochrome flag,
// then for each output channel five 2-byte signed percents: the weight of
// each of four source channels and a constant (-200 .. 200). RGB and gray
// documents mix light; CMYK documents mix ink, all four channels. A
// monochrome mixer gives every channel the first output's mix.
#include "compose/adjust/kinds.h"
#include "psd/format.h"

int32_t read_channel_mixer(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    ChannelMixerSettings s;
    s.monochrome = read_u16(&r) != 0;
    s.mode = a->mode;
    s.max = a->max;
    if (r.short_read)
        return adjustment_truncated;
    if (version != 1)
        return adjustment_bad_version;
    if (a->mode == mode_lab)
        return adjustment_cannot_draw;
    // Older writers stop after the mode's own outputs; the rest stay plain.
    int32_t outputs = s.monochrome ? 1 : a->channels;
    for (int32_t k = 0; k < 4; k++)
        for (int32_t j = 0; j < 5; j++)
            s.mix[k][j] = j == k ? 100 : 0;
    for (int32_t k = 0; k < outputs; k++)
        for (int32_t j = 0; j < 5; j++)
            s.mix[k][j] = clamp_int(read_s16(&r), -200, 200);
    if (r.short_read)
        return adjustment_truncated;
    if (s.monochrome)
        for (int32_t k = 1; k < 4; k++)
            for (int32_t j = 0; j < 5; j++)
                s.mix[k][j] = s.mix[0][j];
    return settings_keep(a, &s, sizeof s);
}

void apply_channel_mixer(const Adjustment *a, ColourRow *row)
{
    const ChannelMixerSettings *s = (const ChannelMixerSettings *)a->settings;
    int32_t n = row->channels;
    bool ink = a->mode == mode_cmyk;
    PixelRun run = {};
    for (int32_t i = 0; i < row->count; i++) {
        if (!pixel_repeats(&run, row, i, n)) {
            double in[4];
            for (int32_t j = 0; j < n; j++) {
                double v = (double)(run.in[j] <= a->max ? run.in[j] : a->max) / a->max;
                in[j] = ink ? 1.0 - v : v;
            }
            for (int32_t k = 0; k < n; k++) {
                double out = s->mix[k][4] / 100.0;
                for (int32_t j = 0; j < n; j++)
                    out += s->mix[k][j] / 100.0 * in[j];
                out = clamp_unit(out);
                run.out[k] = sample_of(ink ? 1.0 - out : out, a->max);
            }
        }
        for (int32_t k = 0; k < n; k++)
            row->c[k][i] = run.out[k];
    }
}
