// Writes the bundled sample: a small RGB document with two layers, damaged
// the way real files are, so that its report shows what Laminor repairs.
//   make-sample OUT.psd
#include <cstdio>
#include <vector>

#include "tests/support/psd_builder.h"

using psdb::Bytes;

enum { rows = 48, cols = 64 };

// One channel of a soft picture: a diagonal gradient with a bright disc.
static std::vector<Bytes> picture_channel(int channel)
{
    std::vector<Bytes> channel_rows;
    for (int y = 0; y < rows; y++) {
        Bytes row(cols);
        for (int x = 0; x < cols; x++) {
            int dx = x - 40, dy = y - 20;
            bool disc = dx * dx + dy * dy < 120;
            int base = channel == 0 ? x * 4 : channel == 1 ? y * 5 : 255 - x * 3;
            row[x] = (uint8_t)(disc ? 255 - channel * 60 : base);
        }
        channel_rows.push_back(row);
    }
    return channel_rows;
}

static std::vector<Bytes> flat_rows(int height, int width, uint8_t value)
{
    return std::vector<Bytes>(height, Bytes(width, value));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make-sample OUT.psd\n");
        return 2;
    }
    psdb::DocSpec spec;
    spec.rows = rows;
    spec.cols = cols;
    spec.resources.push_back({"8BIM", 1005, "", Bytes(16, 0)});

    psdb::LayerSpec background;
    background.bottom = rows;
    background.right = cols;
    background.name = "Background";
    for (int c = 0; c < 3; c++)
        background.channels.push_back({c, psdb::channel_rle(1, picture_channel(c))});

    psdb::LayerSpec label;
    label.top = 8, label.left = 6, label.bottom = 24, label.right = 30;
    label.name = "Label";
    label.channels.push_back({-1, psdb::channel_rle(1, flat_rows(16, 24, 200))});
    for (int c = 0; c < 3; c++)
        label.channels.push_back({c, psdb::channel_raw(flat_rows(16, 24, (uint8_t)(80 * c)))});
    spec.layers = {background, label};

    std::vector<std::vector<Bytes>> merged;
    for (int c = 0; c < 3; c++)
        merged.push_back(picture_channel(c));
    spec.merged = psdb::merged_rle(1, merged);

    psdb::Built built = psdb::build_document(spec);
    Bytes &bytes = built.bytes;
    // Damage: the label's red channel says ZIP, which it isn't; the file
    // ends a few rows before the merged image's last channel is complete.
    psdb::set_u16(bytes, built.layers[1].channel_data_pos[1], 3);
    psdb::cut(bytes, bytes.size() - 300);

    FILE *out = fopen(argv[1], "wb");
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        fprintf(stderr, "make-sample: can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
