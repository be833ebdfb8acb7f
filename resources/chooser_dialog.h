/* The layer chooser's dialog, written once: the resource script builds the
 * Windows template from these lines, and the Linux stand-in builds the same
 * dialog from them. Plain C preprocessor only, so that windres reads it too. */
#ifndef LAMINOR_CHOOSER_DIALOG_H
#define LAMINOR_CHOOSER_DIALOG_H

#define CHOOSER_DIALOG_ID 16001
#define CHOOSER_STYLE 0x80C000C0 /* WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT */
#define CHOOSER_X 34
#define CHOOSER_Y 40
#define CHOOSER_WIDTH 240
#define CHOOSER_HEIGHT 79
#define CHOOSER_FONT_SIZE 8
#define CHOOSER_FONT "MS Sans Serif"
#define CHOOSER_CAPTION "Laminor - Choose Layer"

#define CHOOSER_OK 1
#define CHOOSER_CANCEL 2
#define CHOOSER_HEADING 3
#define CHOOSER_LIST 5

/* CONTROL(id, class, text, style, x, y, width, height), in tab order */
#define CHOOSER_CONTROLS(CONTROL) \
    CONTROL(CHOOSER_OK, "button", "&OK", 0x50010001, 185, 55, 42, 14) \
    CONTROL(CHOOSER_CANCEL, "button", "&Cancel", 0x50010000, 127, 55, 42, 14) \
    CONTROL(CHOOSER_HEADING, "static", "%s contains %d layers:", 0x50020000, 15, 10, 210, 28) \
    CONTROL(CHOOSER_LIST, "combobox", "", 0x50200003, 15, 32, 210, 105)

#endif
