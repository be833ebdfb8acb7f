// Building the folder tree from the records.
#include "compose/layer_tree.h"

#include <cstring>

#include "platform/module_memory.h"
#include "report/diag.h"

// Appends a node as the topmost child of its parent. last_child, indexed by node, gives the end of
// each sibling list, so linking takes no walk and siblings keep the records' bottom-to-top order.
// The caller must have left room in both arrays.
static int32_t add_node(LayerTree *tree, int32_t parent, int32_t record, bool folder,
                        int32_t *last_child)
{
    int32_t index = tree->count++;
    ComposeNode *node = &tree->nodes[index];
    node->record = record;
    node->parent = parent;
    node->first_child = -1;
    node->next = -1;
    node->folder = folder;
    // The document is added as a folder, so a top-level layer gets depth 1 and a layer in a
    // top-level folder depth 2.
    node->depth = parent < 0 ? 0 : tree->nodes[parent].depth + (tree->nodes[parent].folder ? 1 : 0);
    if (parent >= 0) {
        if (last_child[parent] < 0)
            tree->nodes[parent].first_child = index;
        else
            tree->nodes[last_child[parent]].next = index;
        last_child[parent] = index;
    }
    last_child[index] = -1;
    return index;
}

bool layer_tree_build(const DocumentHeader *document, LayerTree *tree)
{
    memset(tree, 0, sizeof *tree);
    int32_t layers = document->layer_count > 0 ? document->layer_count : 0;
    // Each record adds at most one node, and the document takes one more, so neither array has to
    // grow.
    tree->nodes = (ComposeNode *)alloc_or_report(((uint64_t)layers + 1) * sizeof(ComposeNode));
    int32_t *last_child = (int32_t *)alloc_or_report(((uint64_t)layers + 1) * sizeof(int32_t));
    if (!tree->nodes || !last_child) {
        module_free(last_child);
        layer_tree_release(tree);
        return false;
    }
    int32_t open[most_folder_depth + 1];
    int32_t depth = 0;          // folders open
    int32_t ignored = 0;        // folder ends past the deepest nesting, taken as plain records
    open[0] = add_node(tree, -1, -1, true, last_child);
    tree->nodes[0].depth = 0;
    for (int32_t i = 0; i < layers; i++) {
        const LayerRecord *layer = &document->layers[i];
        int32_t section = layer->section;
        if (section == section_folder_end) {
            // With 48 folders open, a 49th end opens nothing and its contents join folder 48.
            // Counting it lets the first folder record that follows cancel it, so that record
            // doesn't close folder 48.
            if (depth == most_folder_depth) {
                ignored++;
                continue;
            }
            // The node is made before its contents so they can link to it; its record stays -1
            // until the folder's own record arrives.
            int32_t folder = add_node(tree, open[depth], -1, true, last_child);
            open[++depth] = folder;
            if (depth > tree->deepest)
                tree->deepest = depth;
            continue;
        }
        bool closes = section == section_open_folder || section == section_closed_folder;
        if (closes && ignored > 0) {
            ignored--;
            continue;
        }
        if (closes && depth > 0) {
            tree->nodes[open[depth]].record = i;
            depth--;
            continue;
        }
        // A layer, or a folder record without its end: its settings alone
        // can't be composed, and it holds nothing.
        if (!closes)
            add_node(tree, open[depth], i, false, last_child);
    }
    module_free(last_child);
    return true;
}

void layer_tree_release(LayerTree *tree)
{
    module_free(tree->nodes);
    // Leaves no stale pointer or count behind.
    memset(tree, 0, sizeof *tree);
}
