// The compositor's questions about a document, before any composing.
#include "compose/composite.h"

#include <cstring>

#include "compose/adjustment.h"

bool document_composes(const DocumentHeader *d)
{
    if (d->layer_count <= 0)
        return false;
    bool modes_8_16 = d->mode == mode_gray || d->mode == mode_rgb || d->mode == mode_cmyk
        || d->mode == mode_lab;
    if (d->depth == 8 || d->depth == 16)
        return modes_8_16;
    return d->depth == 32 && (d->mode == mode_gray || d->mode == mode_rgb);
}

const TaggedBlock *layer_adjustment_block(const LayerRecord *layer)
{
    // Brightness and contrast come twice from Photoshop CS3 on: the legacy
    // 'brit' and the 'CgEd' that says how it is meant; the second holds.
    const TaggedBlock *found = nullptr;
    for (int32_t k = 0; k < layer->block_count; k++) {
        AdjustmentKind kind;
        if (!adjustment_kind_of_key(layer->blocks[k].key, &kind))
            continue;
        if (kind == adjust_brightness_descriptor)
            return &layer->blocks[k];
        if (!found)
            found = &layer->blocks[k];
    }
    return found;
}
