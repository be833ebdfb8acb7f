// The seed documents of the fuzz target, as the seed maker collects them
// before writing each one behind every chooser answer it is read with.
#pragma once
#include <string>
#include <vector>

#include "tests/support/psd_builder.h"

struct Seed {
    std::string name;
    psdb::Bytes bytes;
};

// Documents whose layers compose: folders and their ends, clipping, layer
// and user masks, blending ranges, fill opacity, fill layers drawn from
// descriptors, vector masks, patterns and every blend mode key, in each mode
// and depth the compositor works in.
void add_compose_seeds(std::vector<Seed> *seeds);
