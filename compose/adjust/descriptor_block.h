// Kinds whose block is a descriptor after a 4-byte version (16): black and
// white, vibrance, colour lookup and modern brightness/contrast.
#pragma once
#include <cstdint>

#include "psd/descriptor.h"

// Reads the version and the descriptor after it into `out`; adjustment_ok,
// or what the failure means for the kind (the tree then holds nothing).
int32_t read_descriptor_block(const uint8_t *data, uint32_t length, Descriptor *out);
// An integer item ('long', 'comp', 'doub' or 'UntF' taken to the nearest),
// clamped to lo .. hi; `fallback` when absent.
int32_t descriptor_int_or(const Descriptor *d, int32_t node, const char *key, int32_t fallback,
                          int32_t lo, int32_t hi);
