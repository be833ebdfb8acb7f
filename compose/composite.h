// The picture composed from the layers, as Photoshop composes it: the one
// stage that walks the layer tree band by band, and what the read cycle and
// the parse's facts ask of it.
#pragma once
#include <cstdint>

#include "psd/document.h"
#include "psd/stream.h"
#include "psd/tagged_blocks.h"

// Whether the document's layers can be composed: it has layers, and a mode
// and depth the compositor works in.
bool document_composes(const DocumentHeader *document);
// The block that makes a layer an adjustment layer; null for any other.
const TaggedBlock *layer_adjustment_block(const LayerRecord *layer);
