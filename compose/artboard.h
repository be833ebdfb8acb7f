// Artboards: folders whose contents show only within the artboard's
// rectangle, over the artboard's background. The folder's own record holds
// the settings in a tagged block ('artb', or 'artd' and 'abdd' from other
// versions): a 4-byte version (16) and a descriptor with
//   'artboardRect'            'Top ', 'Left', 'Btom', 'Rght' on the canvas
//   'artboardBackgroundType'  1 white, 2 black, 3 transparent, 4 its 'Clr '
#pragma once
#include <cstdint>

struct Artboard {
    bool present;
    bool filled;                // false: a transparent background
    int32_t top, left, bottom, right;
    uint16_t colour[4];         // the background, as samples 0 .. max of the mode
};

enum ArtboardResult : int32_t {
    artboard_ok = 0,
    artboard_unusable = -1,     // a version, descriptor or rectangle that doesn't read
    artboard_no_memory = -2,
};

// The artboard of one such block's data, for a document of `mode` whose
// samples run 0 .. max. Coordinates are clamped to +-2^30; an empty
// rectangle is still an artboard, one that shows nothing.
int32_t artboard_read(const uint8_t *data, uint32_t length, int32_t mode, uint32_t max, Artboard *out);
