// How the host's chooser driver gets hold of the open layer chooser: the one
// difference between the platforms in driving the dialog. The driver itself
// acts only through the Win32 names of platform/winui.h.
#pragma once
#include "platform/winui.h"

typedef void (*DialogWatchDriver)(HWND dialog, void *context);

// From now until dialog_watch_end, the layer chooser, once it is open, is
// handed to driver once. 0 on success.
int dialog_watch_begin(DialogWatchDriver driver, void *context);
void dialog_watch_end(void);
