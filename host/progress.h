// Progress on a terminal: one line of its own on standard error, redrawn in
// place and erased before anything else is written, so that the module's
// report and messages and the host's own never run into it.
#pragma once

#include "host/messages.h"

// Whether progress is drawn at all: only when standard error is a terminal.
void progress_enable(bool enabled);
// Draws "laminor: ..." over the line drawn before.
void progress_show(const char *format, ...) HOST_PRINTF(1, 2);
// Leaves the line empty, the cursor at its start.
void progress_erase();
