// The layer chooser: a modal dialog that asks for the merged image or one
// layer, loaded from the module's own resources.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compose/composite.h"
#include "platform/module_memory.h"
#include "platform/winui.h"
#include "plugin/plugin.h"
#include "report/diag.h"
#include "resources/chooser_dialog.h"

enum { dialog_text_size = 256 };

static void release_row_entries(ChooserRows *rows)
{
    module_free(rows->entries);
    rows->entries = nullptr;
    rows->count = 0;
}

// The heading template comes back from the dialog, so it is not handed to
// printf: only its "%s" (the document) and "%d" (the layer count) are filled.
static void format_heading(char *out, size_t size, const char *format, const char *name,
                           int32_t layers)
{
    size_t used = 0;
    char number[16];
    snprintf(number, sizeof number, "%d", (int)layers);
    for (const char *p = format; *p && used + 1 < size; p++) {
        const char *insert = nullptr;
        if (p[0] == '%' && p[1] == 's')
            insert = name;
        else if (p[0] == '%' && p[1] == 'd')
            insert = number;
        else if (p[0] == '%' && p[1] == '%')
            insert = "%";
        if (!insert) {
            out[used++] = *p;
            continue;
        }
        p++;
        for (; *insert && used + 1 < size; insert++)
            out[used++] = *insert;
    }
    out[used] = 0;
}

// Writes the heading and lists "Merged image" and every layer with a
// non-empty rectangle. False when the row list can't be had.
static bool fill_layer_list(HWND dialog, ReadContext *ctx)
{
    const DocumentHeader &document = ctx->document;
    ChooserRows *rows = &ctx->chooser;
    char heading_format[dialog_text_size];
    char text[dialog_text_size];
    heading_format[0] = 0;
    GetDlgItemTextA(dialog, CHOOSER_HEADING, heading_format, dialog_text_size);
    format_heading(text, sizeof text, heading_format, ctx->file_name, document.layer_count);
    SetDlgItemTextA(dialog, CHOOSER_HEADING, text);

    HWND list = GetDlgItem(dialog, CHOOSER_LIST);
    SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "Merged image");
    release_row_entries(rows);
    // Without its rows the choice can't be made, and the dialog closes as
    // cancelled; the message tells the user it was memory, not a choice.
    rows->entries = (int32_t *)alloc_or_report(((uint64_t)document.layer_count + 2) * sizeof(int32_t));
    if (!rows->entries)
        return false;
    rows->entries[0] = entry_merged;
    rows->count = 1;
    for (int32_t n = 1; n <= document.layer_count; n++) {
        const LayerRecord *layer = &document.layers[n - 1];
        int32_t width = bounds_span(layer->left, layer->right);
        int32_t height = bounds_span(layer->top, layer->bottom);
        if (width == 0 || height == 0)
            continue;
        // Cut to the buffer: a name may have 255 characters.
        snprintf(text, sizeof text, "Layer %d: \"%s\" (%ld x %ld)", (int)n, layer_name(layer),
                 (long)width, (long)height);
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)text);
        rows->entries[rows->count++] = n;
    }
    // The composite comes last, and is the preset row where the merged image
    // is only a placeholder.
    int32_t preset = 0;
    if (document_composes(&document)) {
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)composite_row_text);
        if (document.merged_is_real == merged_not_real)
            preset = rows->count;
        rows->entries[rows->count++] = entry_composite;
    }
    SendMessageA(list, CB_SETCURSEL, (WPARAM)preset, 0);
    return true;
}

static void centre_window(HWND window)
{
    RECT desktop, own;
    if (!GetWindowRect(GetDesktopWindow(), &desktop) || !GetWindowRect(window, &own))
        return;
    int width = own.right - own.left;
    int height = own.bottom - own.top;
    // One third of the free space above, two thirds below.
    int x = (desktop.left + desktop.right - width) / 2;
    int y = (desktop.top + desktop.bottom - height) / 3;
    MoveWindow(window, x, y, width, height, TRUE);
}

// False when the command ends the dialog.
static bool chooser_command(HWND dialog, ReadContext *ctx, int id)
{
    ChooserRows *rows = &ctx->chooser;
    if (id == IDOK) {
        LRESULT row = SendMessageA(GetDlgItem(dialog, CHOOSER_LIST), CB_GETCURSEL, 0, 0);
        ctx->chosen_entry = row >= 0 && row < rows->count ? rows->entries[row] : entry_merged;
        release_row_entries(rows);
        return false;
    }
    if (id == IDCANCEL) {
        release_row_entries(rows);
        return false;
    }
    return true;
}

// The read's context comes with WM_INITDIALOG and stays in the dialog's own
// slot for the messages after it.
static INT_PTR CALLBACK chooser_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        ReadContext *ctx = (ReadContext *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)ctx);
        centre_window(dialog);
        if (!ctx || !fill_layer_list(dialog, ctx))
            EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    ReadContext *ctx = (ReadContext *)GetWindowLongPtrA(dialog, DWLP_USER);
    if (message == WM_COMMAND && ctx) {
        // Notification 0: a button click, Enter or Escape.
        int id = LOWORD(wparam);
        if (HIWORD(wparam) == 0 && !chooser_command(dialog, ctx, id))
            EndDialog(dialog, id);
        return TRUE;
    }
    return FALSE;
}

bool choose_layer(ReadContext *ctx, FormatRecord *record)
{
    HWND parent = record->platformData ? (HWND)record->platformData->hwnd : nullptr;
    INT_PTR result = DialogBoxParamA((HINSTANCE)module_instance, MAKEINTRESOURCEA(CHOOSER_DIALOG_ID),
                                     parent, chooser_proc, (LPARAM)ctx);
    release_row_entries(&ctx->chooser);     // a dialog that ended without OK or Cancel
    return result == IDOK;
}
