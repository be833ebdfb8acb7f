// The layers as Photoshop shows them in its Layers panel: folders holding
// layers and folders, built from the flat list of records. Records lie
// bottom to top; a folder's hidden end record comes before its contents,
// and the folder's own record, which holds its settings, after them.
#pragma once
#include <cstdint>

#include "psd/document.h"

struct ComposeNode {
    int32_t record;         // the layer's record, or the folder's own; -1 for the
                            // document and for a folder whose record is missing
    int32_t parent;         // -1 for the document
    int32_t first_child;    // the bottom one; -1 when none
    int32_t next;           // the node above this one in its folder; -1 when none
    bool folder;
    int32_t depth;          // folders around it
};

// Folders nest at most this deep; deeper ones are taken as their contents.
enum { most_folder_depth = 48 };

struct LayerTree {
    ComposeNode *nodes;     // node 0 is the document
    int32_t count;
    int32_t deepest;        // the deepest folder nesting found
};

// False when the nodes can't be had ("can't get memory").
bool layer_tree_build(const DocumentHeader *document, LayerTree *tree);
void layer_tree_release(LayerTree *tree);
