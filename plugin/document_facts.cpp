// The parse's facts as the host aid gives them: the header, the resources
// and the layers, copied into plain records the host can read without
// knowing the parser's.
#include <cstdio>
#include <cstring>

#include "compose/composite.h"
#include "platform/module_memory.h"
#include "plugin/plugin.h"
#include "psd/tagged_blocks.h"
#include "report/diag.h"

// Turns a parsed document into flat records that the host reads through ctx->facts.
// note_document_facts drops the previous facts, copies the header fields, then allocates one array
// for resources and one for layers and fills each in a single pass. The layer pass works out what
// the parser doesn't store directly: a kind from the tagged blocks present, and a folder depth
// from the order of the records. The arrays belong to the context, and facts merely points at
// them, so both are released and cleared together.
static void copy_text(char *destination, const char *text)
{
    // The text goes through "%s" so that a percent sign in a name stays plain text. Longer names
    // are cut to laminor_fact_text with the terminator kept, and null becomes an empty string.
    snprintf(destination, laminor_fact_text, "%s", text ? text : "");
}

static bool has_any_block(const LayerRecord *layer, const char *const keys[], int count)
{
    for (int k = 0; k < count; k++)
        if (find_layer_block_of(layer, keys[k]))
            return true;
    return false;
}

// The first match wins, so the order of the tests matters: a layer with both a text block and a
// vector mask is text. A vector mask counts only beside a fill block, making it a shape; with no
// other listed block the layer is pixels.
static int32_t layer_kind(const LayerRecord *layer)
{
    static const char *const video[] = {"3dLr", "vdLr", "vlDs"};
    static const char *const text[] = {"TySh", "tySh"};
    static const char *const smart[] = {"SoLd", "SoLE", "PlLd", "plLd"};
    static const char *const fill[] = {"SoCo", "GdFl", "PtFl", "vscg"};
    static const char *const vector[] = {"vmsk", "vsms"};
    if (layer_adjustment_block(layer))
        return fact_kind_adjustment;
    if (has_any_block(layer, video, 3))
        return fact_kind_3d_or_video;
    if (has_any_block(layer, text, 2))
        return fact_kind_text;
    if (has_any_block(layer, smart, 4))
        return fact_kind_smart_object;
    if (has_any_block(layer, fill, 4))
        return has_any_block(layer, vector, 2) ? fact_kind_shape : fact_kind_fill;
    return fact_kind_pixels;
}

static int32_t fact_section(int32_t section)
{
    switch (section) {
    case section_open_folder: return fact_open_folder;
    case section_closed_folder: return fact_closed_folder;
    case section_folder_end: return fact_folder_end;
    default: return fact_layer;
    }
}

static void note_layer(LaminorLayerFact *fact, const LayerRecord *layer, int32_t number,
                       int32_t depth)
{
    memset(fact, 0, sizeof *fact);
    fact->number = number;
    copy_text(fact->name, layer->unicode_name ? layer->unicode_name : layer_name(layer));
    fact->top = layer->top;
    fact->left = layer->left;
    fact->bottom = layer->bottom;
    fact->right = layer->right;
    fact->channel_count = layer->channel_count;
    memcpy(fact->blend_key, layer->blend_key, 4);
    fact->opacity = layer->opacity;
    fact->fill_opacity = layer->fill_opacity;
    fact->clipping = layer->clipping;
    fact->flags = layer->flags;
    // Reads the layer's own flag alone; a layer inside a hidden folder can still be marked
    // visible.
    fact->visible = (layer->flags & layer_flag_hidden) == 0;
    fact->section = fact_section(layer->section);
    fact->folder_depth = depth;
    fact->kind = layer_kind(layer);
    fact->read = layer->state == layer_read;
}

// Records lie bottom to top: a folder's hidden end comes first, its own
// record last. Each gets the depth of the folder it lies in.
static void note_layers(ReadContext *ctx)
{
    const DocumentHeader &d = ctx->document;
    int32_t depth = 0;
    for (int32_t i = 0; i < d.layer_count; i++) {
        const LayerRecord *layer = &d.layers[i];
        // The folder's own record closes it, so the depth drops before the record is noted and the
        // folder gets its parent's depth. The records end, layer, folder get depths 0, 1, 0. The
        // clamp keeps a folder without an end record from going below zero.
        if (layer->section == section_open_folder || layer->section == section_closed_folder)
            depth = depth > 0 ? depth - 1 : 0;
        note_layer(&ctx->layer_facts[i], layer, i + 1, depth);
        if (layer->section == section_folder_end)
            depth++;
    }
}

static void note_resources(ReadContext *ctx)
{
    const ImageResources &r = ctx->document.resources;
    for (int32_t k = 0; k < r.count; k++) {
        LaminorResourceFact *fact = &ctx->resource_facts[k];
        memset(fact, 0, sizeof *fact);
        memcpy(fact->signature, r.list[k].signature, 4);
        fact->id = r.list[k].id;
        copy_text(fact->name, r.list[k].name);
        // Only the position and length are passed on; the resource's bytes are not copied.
        fact->data_at = r.list[k].data_at;
        fact->length = r.list[k].length;
        fact->damaged = r.list[k].damaged;
    }
}

void note_document_facts(ReadContext *ctx)
{
    const DocumentHeader &d = ctx->document;
    LaminorDocumentFacts *facts = &ctx->facts;
    // Must come before any field is set, as it zeroes the whole facts record as well as freeing
    // the old lists.
    release_document_facts(ctx);
    facts->version = d.version;
    facts->channels = d.channels;
    facts->rows = d.rows;
    facts->cols = d.cols;
    facts->depth = d.depth;
    facts->mode = d.mode;
    facts->merged_alpha = d.merged_alpha;
    facts->merged_is_real = d.merged_is_real;
    facts->composes = document_composes(&d);
    // Without memory for the lists the host learns the header alone.
    if (d.resources.count > 0)
        ctx->resource_facts = (LaminorResourceFact *)alloc_or_report(
            (uint64_t)d.resources.count * sizeof(LaminorResourceFact));
    if (d.layer_count > 0)
        ctx->layer_facts = (LaminorLayerFact *)alloc_or_report((uint64_t)d.layer_count
                                                               * sizeof(LaminorLayerFact));
    // A count is set only together with its list, so a failed allocation leaves a zero count and a
    // null pointer. The two lists are independent: one can be missing while the other is
    // delivered.
    if (ctx->resource_facts) {
        note_resources(ctx);
        facts->resource_count = d.resources.count;
        facts->resources = ctx->resource_facts;
    }
    if (ctx->layer_facts) {
        note_layers(ctx);
        facts->layer_count = d.layer_count;
        facts->layers = ctx->layer_facts;
    }
    facts->parsed = 1;
}

void release_document_facts(ReadContext *ctx)
{
    module_free(ctx->resource_facts);
    module_free(ctx->layer_facts);
    ctx->resource_facts = nullptr;
    ctx->layer_facts = nullptr;
    // The facts hold pointers into the freed lists, so they are zeroed here too, which also sets
    // parsed back to 0.
    memset(&ctx->facts, 0, sizeof ctx->facts);
}
