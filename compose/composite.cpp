// The compositor's questions about a document, before any composing.
#include "compose/composite.h"

#include <cstring>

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
    static const char adjustment_keys[][5] = {
        "levl", "curv", "brit", "expA", "hue2", "hue ", "blnc", "blwh", "phfl",
        "mixr", "nvrt", "post", "thrs", "grdm", "selc", "vibA", "clrL",
    };
    for (int32_t k = 0; k < layer->block_count; k++)
        for (const char *key : adjustment_keys)
            if (tagged_block_is(&layer->blocks[k], key))
                return &layer->blocks[k];
    return nullptr;
}
