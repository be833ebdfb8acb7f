/*
 * Makes pseudo-random picture rows from a seed and builds in-memory documents out of them; in a
 * given build the same arguments yield the same bytes. Each document is a function-local static:
 * the first call builds it, and later calls return a reference to that same object. Two guard
 * objects open a stream or silence standard output, and undo it when they go out of scope.
 */
#include "bench/bench_inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace bench {

const char *row_kind_name(int kind)
{
    static const char *const names[] = {"photo", "flat", "mixed"};
    return names[kind];
}

namespace {
struct Lcg {
    uint32_t state;
    uint32_t next() { return (state = state * 1664525u + 1013904223u) >> 8; }
};
}  // namespace

// Texture: a random walk with small steps, which rarely repeats a byte three
// times, so that it packs to literals.
static void texture(psdb::Bytes &row, size_t n, Lcg &rng, int &value)
{
    for (size_t i = 0; i < n; i++) {
        value += (int)(rng.next() % 9) - 4;
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        row.push_back((uint8_t)value);
    }
}

// Photo: texture throughout. Flat: segments of one value, 32 to 543 bytes.
// Mixed: texture and flat segments of 16 to 255 bytes by turns.
psdb::Bytes picture_row(int kind, size_t cols, uint32_t seed)
{
    Lcg rng{seed * 2654435761u + 1};
    int value = (int)(rng.next() & 0xFF);
    psdb::Bytes row;
    // Only the last pass can overshoot cols, by at most 542 bytes (a flat segment of 543 begun at
    // cols - 1), so the row never reallocates.
    row.reserve(cols + 600);
    while (row.size() < cols) {
        switch (kind) {
        case row_photo:
            texture(row, cols, rng, value);
            break;
        case row_flat:
            row.insert(row.end(), 32 + rng.next() % 512, (uint8_t)(rng.next() & 0xFF));
            break;
        default:
            texture(row, 16 + rng.next() % 240, rng, value);
            row.insert(row.end(), 16 + rng.next() % 240, (uint8_t)value);
            break;
        }
    }
    row.resize(cols);
    return row;
}

static psdb::Built build_large(bool rle)
{
    std::vector<std::vector<psdb::Bytes>> channels(large_channels);
    for (int c = 0; c < large_channels; c++)
        for (int r = 0; r < large_rows; r++)
            channels[c].push_back(picture_row(row_mixed, large_cols, (uint32_t)(c * large_rows + r)));
    psdb::DocSpec spec;
    spec.channels = large_channels;
    spec.rows = large_rows;
    spec.cols = large_cols;
    spec.merged = rle ? psdb::merged_rle(1, channels) : psdb::merged_raw(channels);
    return psdb::build_document(spec);
}

const psdb::Built &large_document(bool rle)
{
    // Both forms are built on the first call, whichever is asked for, from the same seeds and so
    // the same pixels.
    static const psdb::Built packed = build_large(true);
    static const psdb::Built raw = build_large(false);
    return rle ? packed : raw;
}

static psdb::Built build_layered()
{
    enum { side = 16 };
    psdb::DocSpec spec;
    spec.rows = spec.cols = 256;
    for (int i = 0; i < many_layers; i++) {
        psdb::LayerSpec layer;
        // An offset is at most 239, so a side of 16 ends at 255, inside the canvas of 256. For i =
        // 35, top is 245 % 240 = 5.
        layer.top = (i * 7) % 240;
        layer.left = (i * 13) % 240;
        layer.bottom = layer.top + side;
        layer.right = layer.left + side;
        layer.name = "Layer " + std::to_string(i + 1);
        // Id -1 is transparency, 0 to 2 are the colours. Layer i takes the 64 seeds from i * 64 -
        // 16 on, so no two rows share one.
        for (int id = -1; id < 3; id++) {
            std::vector<psdb::Bytes> rows;
            for (int r = 0; r < side; r++)
                rows.push_back(picture_row(row_mixed, side, (uint32_t)(i * 64 + id * 16 + r)));
            layer.channels.push_back({id, psdb::channel_rle(1, rows)});
        }
        spec.layers.push_back(layer);
    }
    return psdb::build_document(spec);
}

const psdb::Built &layered_document()
{
    static const psdb::Built built = build_layered();
    return built;
}

// What the read cycle takes out of a budget of 2 MiB or more.
ReadStream::ReadStream(FileHandle file)
{
    stream_open(&stream, file, stream_buffer_size);
}

ReadStream::~ReadStream()
{
    stream_close(&stream);
}

QuietStdout::QuietStdout()
{
    // Text buffered so far belongs to the real output, so it must leave before descriptor 1
    // changes.
    fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

QuietStdout::~QuietStdout()
{
    // Flushed while descriptor 1 is still redirected; after the dup2 the silenced text would
    // appear.
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
}

}  // namespace bench
