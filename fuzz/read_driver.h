// One read of a document, made the way a host makes it: read prepare, read
// start with the layer chooser answered in place of the user, every plane
// through read continue, then read finish. Shared by the fuzz target, the
// crasher tests and the replay tool, so that all three drive the module alike.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/host_interface.h"

// The chooser's answer, the input's first byte: choice_cancel presses
// Cancel; any other presses OK on a row. With choice_last_row set that is
// the last row, the composite of the layers where the document composes;
// otherwise row choice % (rows listed), where row 0 is the merged image.
// choice_bands (Cancel aside) makes the host one that takes 32-bit
// coordinates with a small budget, so that the picture comes in bands.
enum { choice_bands = 0x40, choice_last_row = 0x80, choice_cancel = 255 };

struct DriveOutcome {
    int16_t start_result;
    int32_t planes;             // the record's planes after read start
    int32_t planes_delivered;
    int32_t rows_listed;        // rows the chooser showed; 0 when no dialog came up
    uint32_t checksum;          // over every byte of every delivered plane
    const char *fault;          // null, or what the module did wrong as the host sees it
};

// Reads the open document `file` through `entry`. The outcome's fault names
// a broken promise of the host interface (an answer outside the read codes,
// a plane that is not the size the record describes, a read that never ends).
void drive_read(PluginMainProc entry, FileHandle file, const char *name, uint8_t choice,
                DriveOutcome *outcome);

// An anonymous in-memory file holding the bytes, positioned at its start, as
// a host hands over a document it opened; -1 when it can't be made.
int open_bytes(const uint8_t *data, size_t size);
