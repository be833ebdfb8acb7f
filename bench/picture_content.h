// Pixels like those of real documents, one row at a time and the same on
// every run, so that a large document never has to be held in memory.
#pragma once
#include <cstdint>
#include <vector>

namespace bench {

enum ContentKind {
    // A photograph: smooth gradients with noise of varying strength, and
    // highlights and shadows clipped to 255 and 0. PackBits makes mostly
    // literals of it, with runs where the noise fades or the tone clips.
    content_photo,
    // Flat artwork: a background with discs and bars of one colour each, so
    // that every row packs to a few long runs.
    content_flat,
    // A layer's transparency: opaque inside an ellipse, clear outside.
    content_mask,
    // Every sample 255: an opaque layer's transparency.
    content_opaque,
    // A layer mask that fades from clear to opaque across the columns (or
    // back, by the seed): long runs of each value.
    content_ramp,
};

struct Content {
    ContentKind kind = content_photo;
    uint32_t rows = 0, cols = 0;
    uint32_t seed = 0;          // another seed, another picture of the kind
};

// Row `row` of channel `channel` (0, 1, 2, ...) into out[0 .. cols).
void content_row(const Content &content, int channel, uint32_t row, uint8_t *out);

}  // namespace bench
