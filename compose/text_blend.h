// Type layers as Photoshop blends them since CC: its colour settings'
// "blend text colours using gamma 1.45", on by default. A type layer's
// antialiased edges are mixed with what lies below not in the document's
// stored values but in linear light, as the document's profile decodes
// them, raised to 1 / 1.45:
//     F(v) = linear(v) ^ (1 / 1.45),   Cr = F^-1(((1 - as) ab F(Cb) + as F(Cs)) / ar),
// which makes the edges of dark text on a light ground lighter than a plain
// mix. Fitted to the stored merged image of a document Photoshop 2023 wrote
// in sRGB: black, grey and pink text on white at each of the 14 partial
// coverages the text engine stores, to the step; and checked on documents
// of Photoshop 2022, in sRGB and in Adobe RGB, and of CC 2018. Documents of
// CS6 and before mix their text as any layer.
//
// Only the normal mode of an RGB document at 8 or 16 bits blends this way:
// those are the documents it was fitted on.
#pragma once
#include <cstdint>

#include "compose/pixels.h"
#include "compose/profile_curve.h"
#include "psd/document.h"
#include "psd/stream.h"

// F over [0, 1] at text_segments + 1 points, in units of 2^-24.
enum { text_segments = 4096 };
struct TextSpace {
    uint32_t at[text_segments + 1];
};

// The document's text space, taken from the heap; null when its writer
// mixes text plainly, it isn't an RGB document of 8 or 16 bits, or there is
// no memory (text is then mixed plainly). Without a profile we can read,
// the curve is sRGB's.
TextSpace *text_space_open(Stream *stream, const DocumentHeader *document);
void text_space_close(TextSpace *space);
// F for the tone curve: the profile's decoding, then the text gamma.
void text_space_fill(TextSpace *space, const ToneCurve *curve);

// Whether a reader name as the version info (1057) holds it, decoded to
// ASCII, names a writer that blends text in gamma: "Adobe Photoshop CC...",
// or "Adobe Photoshop YYYY" with a year from 2013 on.
bool reader_blends_text_in_gamma(const char *reader_name);

// Blends one row of a type layer onto the backdrop, in place, as
// blend_layer_row does in normal mode but mixing colours in the text space.
// Rows that disagree in channels or max are left alone.
void blend_text_row(const TextSpace *space, uint32_t opacity, uint32_t fill, ColourRow *backdrop,
                    uint16_t *backdrop_alpha, const ColourRow *source, const uint16_t *source_alpha);
