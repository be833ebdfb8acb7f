// The Win32 user interface stand-in: the module's dialogs are built from the
// same definitions as the resource script, their dialog procedures run for
// real, and a driver installed by the host takes the place of the user.
#include "platform/winui.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "resources/chooser_dialog.h"

namespace {

// Dialog units to pixels, for an 8-point MS Sans Serif dialog font.
const int base_unit_x = 6;
// Four horizontal units make base_unit_x pixels and eight vertical units make base_unit_y, as
// units_x and units_y compute.
const int base_unit_y = 13;
// Non-client area of a modal frame with a caption.
const int frame_width = 3;
const int caption_height = 19;
const int default_push_button = 0x0001;  // BS_DEFPUSHBUTTON
const int tab_stop = 0x00010000;         // WS_TABSTOP
// Posted messages a dialog handles after its driver returns; enough for any
// driver, and the loop always ends.
const int posted_message_limit = 1024;

// One control as the resource definitions give it; position and size are in dialog units, relative
// to the dialog's client area.
struct ControlTemplate {
    int id;
    const char *class_name;
    const char *text;
    uint32_t style;
    int x, y, width, height;
};

// A dialog's fixed description, which find_template looks up by id and create_dialog turns into
// live windows. The controls are borrowed from a static array.
struct DialogTemplate {
    int id;
    const char *caption;
    uint32_t style;
    int x, y, width, height;
    const ControlTemplate *controls;
    int control_count;
};

// Turns each entry of CHOOSER_CONTROLS into one array initialiser, so the controls here follow the
// shared definitions without a second list.
#define CHOOSER_CONTROL_ENTRY(id, class_name, text, style, x, y, width, height) \
    {id, class_name, text, (uint32_t)(style), x, y, width, height},
const ControlTemplate chooser_controls[] = {CHOOSER_CONTROLS(CHOOSER_CONTROL_ENTRY)};
#undef CHOOSER_CONTROL_ENTRY

const DialogTemplate dialog_templates[] = {
    {CHOOSER_DIALOG_ID, CHOOSER_CAPTION, (uint32_t)CHOOSER_STYLE, CHOOSER_X, CHOOSER_Y,
     CHOOSER_WIDTH, CHOOSER_HEIGHT, chooser_controls,
     (int)(sizeof chooser_controls / sizeof chooser_controls[0])},
};

enum WindowKind { desktop_window, dialog_window, control_window };

// A message waiting in its dialog's queue; window may be the dialog itself or one of its controls.
struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

}  // namespace

// One window: the desktop, a dialog or one of its controls.
struct HWND__ {
    WindowKind kind;
    HWND__ *dialog;             // a control's dialog
    int id;
    std::string class_name;
    std::string text;           // caption or control text
    uint32_t style;
    RECT rect;                  // dialog: screen; control: dialog client area
    std::vector<std::string> rows;  // combo box rows
    int selection;
    DLGPROC proc;
    // Owned by the dialog and kept in template order, which decides the first tab stop, the
    // default button and which of two equal ids is found.
    std::vector<HWND__ *> controls;
    // Filled only on dialogs: a message posted to a control queues here on its dialog, so posting
    // order holds across all its windows.
    std::deque<PostedMessage> posted;
    // Set by EndDialog. From then on command and deliver stop calling the procedure, though the
    // window lives until DialogBoxParamA releases it.
    bool ended;
    INT_PTR result;
    LONG_PTR user_data;         // a dialog's DWLP_USER slot
};

namespace {

// Static, so it is not listed in live_windows, and live tests for it separately. The initialisers
// follow the field order of HWND__, so a field added in the middle shifts them.
HWND__ desktop = {desktop_window, nullptr, 0, {}, {}, 0, {0, 0, 1024, 768}, {}, -1,
                  nullptr, {}, {}, false, 0, 0};
bool desktop_rect_valid = true;
// Every dialog and control that currently exists, for checking handles. It owns nothing:
// release_dialog must take a window out before deleting it.
std::vector<HWND__ *> live_windows;

StandinDialogDriver dialog_driver = nullptr;
void *dialog_driver_context = nullptr;
StandinMessageBoxDriver message_box_driver = nullptr;
void *message_box_driver_context = nullptr;

// A handle is used only while its window exists, so a stale or made-up
// handle is refused instead of followed.
HWND__ *live(HWND window)
{
    if (window == &desktop)
        return &desktop;
    if (!window)
        return nullptr;
    // Compares pointer values only and does not read through the handle, so a handle to a deleted
    // window can be tested.
    return std::find(live_windows.begin(), live_windows.end(), window) != live_windows.end()
               ? window
               : nullptr;
}

// Narrows live to dialogs: controls and the desktop give null, which makes the dialog-only calls
// fail on them.
HWND__ *live_dialog(HWND window)
{
    HWND__ *w = live(window);
    return w && w->kind == dialog_window ? w : nullptr;
}

HWND__ *find_control(HWND dialog, int id)
{
    HWND__ *d = live_dialog(dialog);
    if (!d)
        return nullptr;
    for (HWND__ *control : d->controls)
        if (control->id == id)
            return control;
    return nullptr;
}

const DialogTemplate *find_template(LPCSTR name)
{
    // Only numeric resource ids are in use; a string name is a real pointer.
    uintptr_t id = (uintptr_t)name;
    // MAKEINTRESOURCEA stores a 16-bit id in the pointer itself, so a value up to 0xffff is a
    // number and must not be dereferenced.
    if (id > 0xffff)
        return nullptr;
    for (const DialogTemplate &t : dialog_templates)
        if ((uintptr_t)t.id == id)
            return &t;
    return nullptr;
}

// Rounds to the nearest pixel by adding half the divisor: 50 units across give (300 + 2) / 4 = 75,
// and 14 units down give (182 + 4) / 8 = 23.
int units_x(int units) { return (units * base_unit_x + 2) / 4; }
int units_y(int units) { return (units * base_unit_y + 4) / 8; }

void client_origin(const HWND__ *dialog, LONG *x, LONG *y)
{
    *x = dialog->rect.left + frame_width;
    *y = dialog->rect.top + frame_width + caption_height;
}

// Deletes the controls before the dialog that lists them. It also works on a half-built dialog,
// because removing a window not yet in live_windows changes nothing.
void release_dialog(HWND__ *dialog)
{
    for (HWND__ *control : dialog->controls) {
        live_windows.erase(std::remove(live_windows.begin(), live_windows.end(), control),
                           live_windows.end());
        delete control;
    }
    live_windows.erase(std::remove(live_windows.begin(), live_windows.end(), dialog),
                       live_windows.end());
    delete dialog;
}

// Plain new leaves the numbers and pointers of HWND__ unset, so each is given a value here; a new
// field of such a type needs its own line. Strings and containers start empty by themselves.
HWND__ *new_window(WindowKind kind)
{
    HWND__ *w = new HWND__;
    w->kind = kind;
    w->dialog = nullptr;
    w->id = 0;
    w->style = 0;
    w->rect = RECT{0, 0, 0, 0};
    w->selection = -1;
    w->proc = nullptr;
    w->ended = false;
    w->result = 0;
    w->user_data = 0;
    return w;
}

// Builds the dialog and its controls as the dialog manager does from the
// template; throws only std::bad_alloc, with nothing left behind.
HWND__ *create_dialog(const DialogTemplate *t, HWND parent, DLGPROC proc)
{
    HWND__ *dialog = new_window(dialog_window);
    try {
        dialog->text = t->caption;
        dialog->style = t->style;
        dialog->proc = proc;
        LONG origin_x = 0, origin_y = 0;
        // A null or stale parent gives no owner, and the dialog is then placed from (0, 0). With a
        // dialog as parent the template position counts from its client area.
        HWND__ *owner = live(parent);
        if (owner && owner->kind == dialog_window)
            client_origin(owner, &origin_x, &origin_y);
        else if (owner)
            origin_x = owner->rect.left, origin_y = owner->rect.top;
        dialog->rect.left = origin_x + units_x(t->x);
        dialog->rect.top = origin_y + units_y(t->y);
        // The template gives the client size, so the frame is added on both sides and the caption
        // once: a client height of 163 pixels makes a window 163 + 6 + 19 = 188 high.
        dialog->rect.right = dialog->rect.left + units_x(t->width) + 2 * frame_width;
        dialog->rect.bottom =
            dialog->rect.top + units_y(t->height) + 2 * frame_width + caption_height;
        live_windows.push_back(dialog);
        for (int i = 0; i < t->control_count; ++i) {
            const ControlTemplate &c = t->controls[i];
            HWND__ *control = new_window(control_window);
            dialog->controls.push_back(control);
            live_windows.push_back(control);
            control->dialog = dialog;
            control->id = c.id;
            control->class_name = c.class_name;
            control->text = c.text;
            control->style = c.style;
            // Kept relative to the client area, so moving the dialog moves its controls with no
            // update here; GetWindowRect adds the origin when asked.
            control->rect.left = units_x(c.x);
            control->rect.top = units_y(c.y);
            control->rect.right = control->rect.left + units_x(c.width);
            control->rect.bottom = control->rect.top + units_y(c.height);
        }
    } catch (const std::bad_alloc &) {
        // Undoes the listing in live_windows as well, so no handle to the abandoned dialog is
        // still accepted.
        release_dialog(dialog);
        throw;
    }
    return dialog;
}

// Supplies the control that WM_INITDIALOG receives in wparam; null when no control has the tab
// stop style.
HWND__ *first_tab_stop(HWND__ *dialog)
{
    for (HWND__ *control : dialog->controls)
        if (control->style & tab_stop)
            return control;
    return nullptr;
}

// Single way to send WM_COMMAND to the procedure, for clicks and keys alike. The control may be
// null when a key stands for an id that has no control.
LRESULT command(HWND__ *dialog, int id, HWND__ *control)
{
    if (dialog->ended)
        return 0;
    return dialog->proc(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
}

int default_button_id(HWND__ *dialog)
{
    // The low four bits of a button's style hold its type, so other style bits are masked off
    // before comparing. Without a default button the answer is IDOK.
    for (HWND__ *control : dialog->controls)
        if (control->class_name == "button" && (control->style & 0x0f) == default_push_button)
            return control->id;
    return IDOK;
}

// The dialog manager's keyboard interface, as the modal loop applies it to
// a key posted to the dialog or one of its controls.
void dialog_key(HWND__ *dialog, WPARAM key)
{
    if (key == VK_RETURN) {
        int id = default_button_id(dialog);
        command(dialog, id, find_control(dialog, id));
    } else if (key == VK_ESCAPE) {
        // Escape sends IDCANCEL even if the dialog has no such control; the procedure then sees a
        // null control.
        command(dialog, IDCANCEL, find_control(dialog, IDCANCEL));
    }
}

LRESULT combo_message(HWND__ *combo, UINT message, WPARAM wparam, LPARAM lparam)
{
    int count = (int)combo->rows.size();
    // Going through the signed INT_PTR turns a wparam of -1 into index -1, which valid rejects.
    int index = (int)(INT_PTR)wparam;
    bool valid = index >= 0 && index < count;
    switch (message) {
    case CB_ADDSTRING:
        try {
            combo->rows.push_back(lparam ? (const char *)lparam : "");
        } catch (const std::bad_alloc &) {
            return CB_ERRSPACE;
        }
        // count was taken before the push, so it is the new row's index: the first row added
        // answers 0. Rows stay in the order added.
        return count;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return combo->selection >= 0 ? combo->selection : CB_ERR;
    case CB_SETCURSEL:
        // An index out of range clears the selection and answers CB_ERR, so -1 is the way to
        // select nothing.
        combo->selection = valid ? index : -1;
        return valid ? index : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid ? (LRESULT)combo->rows[index].size() : CB_ERR;
    case CB_GETLBTEXT:
        if (!valid || !lparam)
            return CB_ERR;
        // As in Win32, the caller's buffer holds CB_GETLBTEXTLEN + 1 bytes.
        memcpy((char *)lparam, combo->rows[index].c_str(), combo->rows[index].size() + 1);
        return (LRESULT)combo->rows[index].size();
    default:
        return 0;
    }
}

// Routes by window kind: dialogs to their procedure, combo boxes to combo_message, and a button's
// BM_CLICK to its dialog as a command. Anything else answers 0.
LRESULT deliver(HWND__ *w, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (w->kind == dialog_window) {
        if (w->ended)
            return 0;
        return w->proc(w, message, wparam, lparam);
    }
    if (w->kind != control_window)
        return 0;
    if (w->class_name == "combobox")
        return combo_message(w, message, wparam, lparam);
    if (w->class_name == "button" && message == BM_CLICK)
        command(w->dialog, w->id, w);
    return 0;
}

// Plays the modal loop over the queue, including messages that handlers post while it runs. It
// stops when the dialog ends, the queue is empty or the limit is reached, and drops what is left.
void handle_posted(HWND__ *dialog)
{
    for (int handled = 0; handled < posted_message_limit && !dialog->ended &&
                          !dialog->posted.empty();
         ++handled) {
        // Copied and removed before it is handled, because the handler may post more and change
        // the queue.
        PostedMessage m = dialog->posted.front();
        dialog->posted.pop_front();
        HWND__ *w = live(m.window);
        if (!w)
            continue;
        // Keys go to the dialog manager's rules whichever of the dialog's windows they were posted
        // to, so a control does not see WM_KEYDOWN from the queue.
        if (m.message == WM_KEYDOWN)
            dialog_key(dialog, m.wparam);
        else
            deliver(w, m.message, m.wparam, m.lparam);
    }
    dialog->posted.clear();
}

int copy_text(const std::string &text, LPSTR buffer, int max_count)
{
    if (!buffer || max_count <= 0)
        return 0;
    // Leaves room for the terminator: "Hello" with max_count 4 copies "Hel" and returns 3. The
    // result counts characters without the terminator.
    size_t n = std::min(text.size(), (size_t)max_count - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return (int)n;
}

}  // namespace

extern "C" {

// A null text or caption is replaced before the call, so the driver can read both as strings.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (!message_box_driver)
        return 0;
    return message_box_driver(owner, text ? text : "", caption ? caption : "Error", type,
                              message_box_driver_context);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR dialog_template, HWND parent,
                        DLGPROC dialog_proc, LPARAM init_param)
{
    const DialogTemplate *t = find_template(dialog_template);
    // Every refusal comes before a window is built or the procedure is called, so -1 from here has
    // no side effects.
    if (!instance || !t || !dialog_proc || !dialog_driver)
        return -1;
    HWND__ *dialog;
    try {
        dialog = create_dialog(t, parent, dialog_proc);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // The procedure may post messages or even call EndDialog here. Posted ones are handled before
    // the driver sees the dialog, and a dialog already ended skips the driver.
    dialog_proc(dialog, WM_INITDIALOG, (WPARAM)first_tab_stop(dialog), init_param);
    handle_posted(dialog);
    if (!dialog->ended) {
        dialog_driver(dialog, dialog_driver_context);
        handle_posted(dialog);
    }
    // A driver that leaves the dialog open must not hang the host.
    INT_PTR result = dialog->ended ? dialog->result : -1;
    // Called directly because deliver ignores an ended dialog. It comes before the release so that
    // the procedure can still reach its controls and its DWLP_USER slot.
    dialog_proc(dialog, WM_DESTROY, 0, 0);
    release_dialog(dialog);
    return result;
}

// Only marks the dialog; DialogBoxParamA frees it after the procedure and driver have returned, so
// their handles stay valid. The first result stands: a second call answers TRUE but changes
// nothing.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    HWND__ *d = live_dialog(dialog);
    if (!d)
        return FALSE;
    if (!d->ended) {
        d->ended = true;
        d->result = result;
    }
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    return find_control(dialog, id);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max_count)
{
    HWND__ *control = find_control(dialog, id);
    // An unknown control reads as empty text: the buffer becomes an empty string and the answer is
    // 0.
    return (UINT)copy_text(control ? control->text : std::string(), text, max_count);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND__ *control = find_control(dialog, id);
    if (!control)
        return FALSE;
    try {
        control->text = text ? text : "";
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
    return TRUE;
}

// Runs the handler before returning, unlike PostMessageA, so a procedure can be entered again from
// inside its own call.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND__ *w = live(window);
    return w ? deliver(w, message, wparam, lparam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND__ *w = live(window);
    if (!w || w->kind == desktop_window)
        return FALSE;
    // A control has no queue of its own, so its message goes on its dialog's; w keeps the real
    // target for delivery.
    HWND__ *dialog = w->kind == dialog_window ? w : w->dialog;
    try {
        dialog->posted.push_back(PostedMessage{w, message, wparam, lparam});
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int max_count)
{
    HWND__ *w = live(window);
    return copy_text(w ? w->text : std::string(), text, max_count);
}

HWND GetDesktopWindow(void)
{
    return &desktop;
}

BOOL GetWindowRect(HWND window, RECT *rect)
{
    HWND__ *w = live(window);
    if (!w || !rect || (w == &desktop && !desktop_rect_valid))
        return FALSE;
    *rect = w->rect;
    // Control rectangles are client-relative and are shifted to the screen. With the dialog at
    // left 100 the client area starts at 103, so a control at 75 reports 178.
    if (w->kind == control_window) {
        LONG x, y;
        client_origin(w->dialog, &x, &y);
        rect->left += x, rect->right += x;
        rect->top += y, rect->bottom += y;
    }
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    HWND__ *w = live(window);
    if (!w || w == &desktop)
        return FALSE;
    // Coordinates are stored in the window's own system: screen for a dialog, client area for a
    // control. Negative sizes become 0, which keeps right and bottom from falling below left and
    // top.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    return TRUE;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    HWND__ *d = live_dialog(window);
    // DWLP_USER is the only slot kept; other indexes answer 0 and store nothing. The first
    // successful call also answers 0, the slot's starting value.
    if (!d || index != DWLP_USER)
        return 0;
    LONG_PTR previous = d->user_data;
    d->user_data = value;
    return previous;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    HWND__ *d = live_dialog(window);
    return d && index == DWLP_USER ? d->user_data : 0;
}

void standin_set_dialog_driver(StandinDialogDriver driver, void *context)
{
    dialog_driver = driver;
    // Removing the driver drops its context too, so no pointer to the host's data is kept.
    dialog_driver_context = driver ? context : nullptr;
}

void standin_set_message_box_driver(StandinMessageBoxDriver driver, void *context)
{
    message_box_driver = driver;
    message_box_driver_context = driver ? context : nullptr;
}

void standin_set_desktop(const RECT *rect)
{
    // Null makes GetWindowRect fail for the desktop, while the stored rectangle returns to 1024 x
    // 768 and still places dialogs owned by the desktop.
    desktop_rect_valid = rect != nullptr;
    if (rect)
        desktop.rect = *rect;
    else
        desktop.rect = RECT{0, 0, 1024, 768};
}

}  // extern "C"
