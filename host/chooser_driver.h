// The host's answer to the layer chooser, given as a user would give it:
// reading the heading and rows back, selecting a row, pressing OK, Enter,
// Cancel or Escape. It acts only through the Win32 names.
#pragma once
#include <string>
#include <vector>

#include "platform/winui.h"

enum ChooserAnswer {
    answer_preset,      // confirm the preset row (Enter)
    answer_layer,       // the row that stands for `layer`, then OK
    answer_list,        // read the rows, then Cancel
    answer_ask,         // show heading and rows on the terminal and ask
    answer_compose,     // the composite's row, then OK
};

struct ChooserSession {
    ChooserAnswer answer = answer_preset;
    int layer = 0;
    // What the dialog showed and what was answered.
    bool shown = false;
    std::string heading;
    std::vector<std::string> rows;
    int chosen_row = -1;        // the row confirmed with OK or Enter; -1 when cancelled
    int chosen_entry = -1;      // the layer the confirmed row stands for, 0 for the merged image
    bool chose_composite = false; // the confirmed row is the composite's
    bool layer_missing = false; // `layer` is not among the rows
    bool composite_missing = false; // the composite was asked for and has no row
};

// The row that stands for the composite of the layers; -1 when none does.
int find_composite_row(const std::vector<std::string> &rows);
bool is_composite_row(const std::string &row);

// The dialog driver: installed through dialog_watch_begin with a session.
void drive_chooser(HWND dialog, void *session);

// The entry a row stands for: 0 for row 0 ("Merged image"), n for a row
// "Layer n: ...", -1 for a row that names no layer.
int row_entry(const std::string &row, int row_index);
// The row that stands for layer (0: the merged image), or -1 when no row does:
// rows leave out layers with no width or height.
int find_row_for_layer(const std::vector<std::string> &rows, int layer);

// One number for one layer everywhere: a row is shown, listed and chosen by
// the number --layer takes (0 for the merged image, n for "Layer n: ..."),
// not by its place among the rows.
// The row as the terminal and --list show it: that number (+ for the
// composite), then the text.
std::string numbered_row(const std::string &row, int row_index);
// The layer's name in a row 'Layer n: "NAME" (W x H)'; empty when the row
// quotes none.
std::string row_layer_name(const std::string &row);
// The numbers the rows stand for, runs written as ranges: "0-3, 5, 8".
std::string row_numbers(const std::vector<std::string> &rows);
