// The compositor's working samples, one type per kind of document: 16-bit
// integers holding 0 .. max for 8- and 16-bit documents, exact integer
// arithmetic; floats for 32-bit documents, in linear light as they store
// it. What differs between them lives here, so that the stages are written
// once for both.
#pragma once
#include <cstdint>
#include <cstring>

#include "compose/compositor_state.h"
#include "compose/layer_blend.h"
#include "compose/pixels.h"
#include "compose/text_blend.h"

template <class S> struct Work;

template <> struct Work<uint16_t> {
    typedef ColourRow Row;
    static uint16_t full(const Compositor *c) { return (uint16_t)c->max; }
    static uint16_t times(uint16_t a, uint16_t b, uint32_t max) { return (uint16_t)div_max((uint32_t)a * b, max); }
    // An 8-bit amount (opacity, a blend range's share) as a sample.
    static uint16_t of_255(uint32_t v, uint32_t max) { return (uint16_t)div_max(v * max, 255); }
    // A 16-bit coverage or fill sample of 0 .. max as a sample.
    static uint16_t of_drawn(uint16_t v, uint32_t) { return v; }
    static uint16_t stored(const uint8_t *row, int32_t depth, int64_t x)
    {
        return depth == 16 ? (uint16_t)(row[2 * x] << 8 | row[2 * x + 1]) : row[x];
    }
    static void store(uint8_t *row, int32_t depth, int64_t x, uint16_t v)
    {
        if (depth == 16) {
            row[2 * x] = (uint8_t)(v >> 8);
            row[2 * x + 1] = (uint8_t)v;
        } else {
            row[x] = (uint8_t)v;
        }
    }
    static Row row(const Compositor *c, void *const colour[4], int64_t at, int32_t count)
    {
        Row r;
        r.mode = c->document->mode;
        r.channels = c->channels;
        r.max = c->max;
        r.count = count;
        for (int32_t k = 0; k < 4; k++)
            r.c[k] = k < c->channels ? (uint16_t *)colour[k] + at : nullptr;
        return r;
    }
    static void blend(BlendMode mode, uint32_t opacity, uint32_t fill, Row *backdrop, uint16_t *backdrop_alpha,
                      const Row *source, const uint16_t *source_alpha, int32_t x, int32_t y,
                      const TextSpace *text_space)
    {
        if (text_space)
            blend_text_row(text_space, opacity, fill, backdrop, backdrop_alpha, source, source_alpha);
        else
            blend_layer_row(mode, opacity, fill, backdrop, backdrop_alpha, source, source_alpha, x, y);
    }
};

template <> struct Work<float> {
    typedef FloatRow Row;
    static float full(const Compositor *) { return 1.0f; }
    static float times(float a, float b, uint32_t) { return a * b; }
    static float of_255(uint32_t v, uint32_t) { return (float)v / 255.0f; }
    static float of_drawn(uint16_t v, uint32_t max) { return (float)v / (float)max; }
    // Big-endian IEEE singles; a sample that isn't a number is 0.
    static float stored(const uint8_t *row, int32_t, int64_t x)
    {
        const uint8_t *p = row + 4 * x;
        uint32_t bits = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        float v;
        memcpy(&v, &bits, sizeof v);
        return v == v ? v : 0.0f;
    }
    static void store(uint8_t *row, int32_t, int64_t x, float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        uint8_t *p = row + 4 * x;
        p[0] = (uint8_t)(bits >> 24);
        p[1] = (uint8_t)(bits >> 16);
        p[2] = (uint8_t)(bits >> 8);
        p[3] = (uint8_t)bits;
    }
    static Row row(const Compositor *c, void *const colour[4], int64_t at, int32_t count)
    {
        Row r;
        r.mode = c->document->mode;
        r.channels = c->channels;
        r.count = count;
        for (int32_t k = 0; k < 4; k++)
            r.c[k] = k < c->channels ? (float *)colour[k] + at : nullptr;
        return r;
    }
    static void blend(BlendMode mode, uint32_t opacity, uint32_t fill, Row *backdrop, float *backdrop_alpha,
                      const Row *source, const float *source_alpha, int32_t x, int32_t y, const TextSpace *)
    {
        blend_layer_row_float(mode, opacity, fill, backdrop, backdrop_alpha, source, source_alpha, x, y);
    }
};

// A plane of the band as the working type.
template <class S> inline S *plane_of(void *plane)
{
    return static_cast<S *>(plane);
}
