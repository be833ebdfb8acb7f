// Driving the layer chooser: shared by both platforms; only the way the
// driver gets the dialog differs (platform/dialog_watch).
#include "host/chooser_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/messages.h"
#include "platform/host_interface.h"
#include "resources/chooser_dialog.h"

// Bounds on what is read back, whatever the dialog answers.
static const int heading_capacity = 1024;
// Rows past this count are not read back, so no answer can find them by number or text.
static const LRESULT row_limit = 1 << 20;
static const LRESULT row_text_limit = 1 << 16;
static const int ask_attempts = 5;

// Answers the layer number a row stands for: 0 for the first row whatever its text, N for a row
// that begins "Layer N:", and -1 for the rest. "Layer 12: x" gives 12; "Layer 0: x" below the
// first row gives -1, so 0 stays the first row's alone.
int row_entry(const std::string &row, int row_index)
{
    if (row_index == 0)
        return 0;
    static const char prefix[] = "Layer ";
    if (row.compare(0, sizeof prefix - 1, prefix) != 0)
        return -1;
    const char *digits = row.c_str() + sizeof prefix - 1;
    // strtol skips blanks and takes a sign, so without this check "Layer -5:" and "Layer  5:"
    // would reach it as numbers.
    if (*digits < '0' || *digits > '9')
        return -1;
    char *end = nullptr;
    long n = strtol(digits, &end, 10);
    if (*end != ':' || n <= 0 || n > 0x7fffffffL)
        return -1;
    return (int)n;
}

bool is_composite_row(const std::string &row)
{
    return row == composite_row_text;
}

int find_composite_row(const std::vector<std::string> &rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (is_composite_row(rows[i]))
            return (int)i;
    return -1;
}

// Goes by the number in the row's text, not by its position, and the first match wins. The layer
// must not be negative: -1 would match the first row without a number.
int find_row_for_layer(const std::vector<std::string> &rows, int layer)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (row_entry(rows[i], (int)i) == layer)
            return (int)i;
    return -1;
}

// Puts a six-character column before the row: the number to type, "+" for the composite, or blanks
// for a row that can't be asked for by number.
std::string numbered_row(const std::string &row, int row_index)
{
    int entry = row_entry(row, row_index);
    char number[16];
    if (is_composite_row(row))
        snprintf(number, sizeof number, "%4s  ", "+");
    else if (entry >= 0)
        snprintf(number, sizeof number, "%4d  ", entry);
    else
        snprintf(number, sizeof number, "%4s  ", "");
    return number + row;
}

std::string row_layer_name(const std::string &row)
{
    // The name may itself hold quotes: it runs to the last one.
    size_t open = row.find('"');
    size_t close = row.rfind('"');
    // A lone quote is found by both searches at the same place, and gives an empty name just as no
    // quote does.
    if (open == std::string::npos || close == open)
        return "";
    return row.substr(open + 1, close - open - 1);
}

// Lists the layer numbers in row order, with rising runs joined: entries 0, 1, 2, 5 give "0-2, 5".
// Falling numbers such as 3, 2, 1 are not joined.
std::string row_numbers(const std::vector<std::string> &rows)
{
    std::vector<int> entries;
    for (size_t i = 0; i < rows.size(); ++i) {
        int entry = row_entry(rows[i], (int)i);
        if (entry >= 0)
            entries.push_back(entry);
    }
    std::string text;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        while (end + 1 < entries.size() && entries[end + 1] == entries[end] + 1)
            ++end;
        if (!text.empty())
            text += ", ";
        text += std::to_string(entries[i]);
        if (end > i)
            text += "-" + std::to_string(entries[end]);
        i = end + 1;
    }
    return text;
}

static void read_back(HWND dialog, ChooserSession *session)
{
    char heading[heading_capacity];
    GetDlgItemTextA(dialog, CHOOSER_HEADING, heading, sizeof heading);
    session->heading = heading;
    HWND list = GetDlgItem(dialog, CHOOSER_LIST);
    LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    // CB_GETCOUNT answers a negative CB_ERR on failure, which is taken as an empty list.
    if (count < 0)
        count = 0;
    if (count > row_limit)
        count = row_limit;
    for (LRESULT row = 0; row < count; ++row) {
        LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)row, 0);
        std::string text;
        if (length > 0 && length <= row_text_limit) {
            std::vector<char> buffer((size_t)length + 1, '\0');
            LRESULT got = SendMessageA(list, CB_GETLBTEXT, (WPARAM)row, (LPARAM)buffer.data());
            if (got > 0)
                text.assign(buffer.data(), strnlen(buffer.data(), (size_t)length));
        }
        // A row whose text can't be read, or is too long, still goes in as an empty string:
        // positions in rows must equal the list's own, since confirm_row selects by them.
        session->rows.push_back(text);
    }
}

static void click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Posted rather than sent as in click: the key waits in the queue until the dialog's message loop
// takes it, after this call has returned.
static void press(HWND dialog, WPARAM key)
{
    PostMessageA(dialog, WM_KEYDOWN, key, 0);
}

// The row must be a valid position in the session's rows. The choice is recorded before the click,
// because BM_CLICK is sent and the dialog acts on it before the call returns.
static void confirm_row(HWND dialog, ChooserSession *session, int row)
{
    SendMessageA(GetDlgItem(dialog, CHOOSER_LIST), CB_SETCURSEL, (WPARAM)row, 0);
    session->chosen_row = row;
    session->chosen_entry = row_entry(session->rows[(size_t)row], row);
    session->chose_composite = is_composite_row(session->rows[(size_t)row]);
    click(dialog, CHOOSER_OK);
}

static void confirm_preset(HWND dialog, ChooserSession *session)
{
    LRESULT row = SendMessageA(GetDlgItem(dialog, CHOOSER_LIST), CB_GETCURSEL, 0, 0);
    // With nothing selected CB_GETCURSEL answers -1, and a selection past the rows read back has
    // no text here. In both cases the choice is left unrecorded, but Enter is still pressed.
    if (row >= 0 && (size_t)row < session->rows.size()) {
        session->chosen_row = (int)row;
        session->chosen_entry = row_entry(session->rows[(size_t)row], (int)row);
        session->chose_composite = is_composite_row(session->rows[(size_t)row]);
    }
    press(dialog, VK_RETURN);
}

// The terminal user's turn: a layer's number as the rows show it, Enter for
// the preset row, c for Cancel; the end of input is Escape.
static void ask(HWND dialog, ChooserSession *session)
{
    host_message("%s", session->heading.c_str());
    for (size_t i = 0; i < session->rows.size(); ++i)
        host_message("%s", numbered_row(session->rows[i], (int)i).c_str());
    std::string numbers = row_numbers(session->rows);
    for (int attempt = 0; attempt < ask_attempts; ++attempt) {
        fprintf(stderr, "laminor: layer (%s%s), Enter for the preset row, c to cancel: ",
                numbers.c_str(), find_composite_row(session->rows) >= 0 ? ", + the composite" : "");
        fflush(stderr);
        char line[64];
        if (!fgets(line, sizeof line, stdin))
            break;
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') {
            confirm_preset(dialog, session);
            return;
        }
        if ((line[0] == 'c' || line[0] == 'C') && line[1] == '\0') {
            click(dialog, CHOOSER_CANCEL);
            return;
        }
        char *end = nullptr;
        long layer = strtol(line, &end, 10);
        // The whole line must be a number to count as a layer, so "3x" is refused. A bare "+"
        // converts to nothing and falls to the composite, while "+3" is layer 3.
        int row = end != line && *end == '\0' && layer >= 0 && layer <= 0x7fffffffL
                      ? find_row_for_layer(session->rows, (int)layer)
                      : strcmp(line, "+") == 0 ? find_composite_row(session->rows)
                                               : -1;
        if (row >= 0) {
            confirm_row(dialog, session, row);
            return;
        }
        host_message("no layer %s among the rows; the layers are %s", line, numbers.c_str());
    }
    // Reached when input ends or every attempt was used up without a usable answer.
    press(dialog, VK_ESCAPE);
}

static void answer(HWND dialog, ChooserSession *session)
{
    switch (session->answer) {
    case answer_list:
        click(dialog, CHOOSER_CANCEL);
        return;
    case answer_layer: {
        int row = find_row_for_layer(session->rows, session->layer);
        // The flag tells a missing layer apart from a cancelled dialog, as both close without a
        // chosen row.
        if (row < 0) {
            session->layer_missing = true;
            press(dialog, VK_ESCAPE);
            return;
        }
        confirm_row(dialog, session, row);
        return;
    }
    case answer_compose: {
        int row = find_composite_row(session->rows);
        if (row < 0) {
            session->composite_missing = true;
            press(dialog, VK_ESCAPE);
            return;
        }
        confirm_row(dialog, session, row);
        return;
    }
    case answer_ask:
        // Without rows there is no number to offer, so the dialog's own selection is confirmed
        // without a prompt.
        if (session->rows.empty())
            confirm_preset(dialog, session);
        else
            ask(dialog, session);
        return;
    case answer_preset:
        confirm_preset(dialog, session);
        return;
    }
}

void drive_chooser(HWND dialog, void *context)
{
    ChooserSession *session = (ChooserSession *)context;
    session->shown = true;
    try {
        read_back(dialog, session);
        answer(dialog, session);
    } catch (const std::bad_alloc &) {
        // Memory ran out while reading or answering: the session goes back to no chosen row, and
        // Escape keeps the dialog from waiting for an answer that won't come.
        session->chosen_row = session->chosen_entry = -1;
        press(dialog, VK_ESCAPE);
    }
}
