// Gradients as Photoshop keeps them: colour stops and opacity stops along a
// line from 0 to 4096, each pair of neighbours blended with a midpoint, and a
// smoothness that bends the blend between stops. A gradient fill layer holds
// one in its descriptor ('Grad'); a gradient map adjustment holds one in a
// binary form of its own, which its reader turns into this same record.
#pragma once
#include <cstdint>

#include "psd/descriptor.h"

enum { gradient_max_stops = 64, gradient_length = 4096, gradient_t_one = 65536 };

// How the colours between stops are blended ('gradientsInterpolationMethod';
// older files have none and blend as classic). Linear blends in linear
// light (the sRGB curve on the stored samples); every other method blends
// the stored samples, as classic does.
enum GradientMethod : int32_t {
    gradient_classic = 0,
    gradient_perceptual = 1,
    gradient_linear = 2,
    gradient_smooth = 3,
    gradient_stripes = 4,
};

// A colour stop: location 0 .. 4096, the midpoint of the stretch from the
// stop before it to this one, 0 .. 100 (percent of the way at which the two
// colours mix evenly; 50 blends linearly; the first stop's is unused), and
// the colour in the document's samples 0 .. max, in its mode's channel order.
struct GradientStop {
    int32_t location;
    int32_t midpoint;
    uint16_t colour[4];
};

// An opacity stop: opacity 0 .. max.
struct OpacityStop {
    int32_t location;
    int32_t midpoint;
    uint16_t opacity;
};

// Stops are kept sorted by location (gradient_sort orders them; a reader
// calls it). With no colour stops the gradient is black; with no opacity
// stops it is opaque. Smoothness is 0 .. 4096 ('Intr'): 0 blends linearly
// between stops; 4096 (Photoshop's 100%) follows a Catmull-Rom curve
// through the stops' values, taken one channel at a time, with the stops
// evenly spaced and the end stops doubled, and held within the two values
// of each stretch; between, the curve and the linear blend are mixed by
// smoothness / 4096. Photoshop's rendered gradients of two to six stops
// follow it to the unit, overshoots held flat at the stops included.
struct Gradient {
    int32_t colour_count;
    GradientStop colours[gradient_max_stops];
    int32_t opacity_count;
    OpacityStop opacities[gradient_max_stops];
    int32_t smoothness;
    int32_t method;
};

// Orders the stops by location, keeping the stored order among equal ones,
// and clamps locations to 0 .. 4096, midpoints to 0 .. 100 and smoothness
// to 0 .. 4096.
void gradient_sort(Gradient *g);

// The colour (`channels` samples) and opacity at position t along the
// gradient, t from 0 (location 0) to 65536 (location 4096); t outside that
// takes the end's colour. Samples are 0 .. max.
void gradient_sample(const Gradient *g, int32_t t, int32_t channels, uint32_t max,
                     uint16_t *colour, uint16_t *opacity);

// Results of gradient_read.
enum GradientResult : int32_t {
    gradient_ok = 0,
    gradient_missing = -1,      // no 'Grad' object, or one without stops
    gradient_noise = -2,        // a noise gradient ('ClNs'): not drawn here
};

// Reads a 'Grad' object of a descriptor (the node of the object itself) into
// `out`, colours brought to the document's mode and depth (8 or 16; 32-bit
// documents take 16-bit samples here, which their reader scales).
int32_t gradient_read(const Descriptor *d, int32_t node, int32_t mode, int32_t depth,
                      Gradient *out);
