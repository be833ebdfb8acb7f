// The Win32 stand-in driven with a dialog procedure of the test's own: the
// chooser template as built, the message order, the combo box, the keyboard
// interface, and the ways a dialog ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/winui.h"
#include "resources/chooser_dialog.h"

namespace {

HINSTANCE const some_module = (HINSTANCE)(uintptr_t)0x10000;

// What the dialog procedure received, along with two switches that steer it. The handles and
// rectangles remain here after the dialog closes, for comparison.
struct Seen {
    std::vector<UINT> messages;
    std::vector<WPARAM> command_wparams;
    std::vector<LPARAM> command_lparams;
    LPARAM init_param = 0;
    WPARAM init_focus = 0;
    bool end_on_command = true;     // EndDialog with the id of a command
    bool end_at_init = false;
    RECT at_init = {};
    RECT after_move = {};
    // Indexed directly by IDOK (1) and IDCANCEL (2), so slot 0 stays null.
    HWND buttons[3] = {};           // by id, while the dialog is open
};

Seen seen;

// Records each message before acting on it, so the order in seen.messages is the order of arrival.
// It fills the list at initialisation and ends the dialog on a command, unless the switches say
// otherwise.
INT_PTR CALLBACK test_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    seen.messages.push_back(message);
    switch (message) {
    case WM_INITDIALOG: {
        seen.init_param = lparam;
        seen.init_focus = wparam;
        seen.buttons[IDOK] = GetDlgItem(dialog, IDOK);
        seen.buttons[IDCANCEL] = GetDlgItem(dialog, IDCANCEL);
        GetWindowRect(dialog, &seen.at_init);
        RECT desktop;
        // If the desktop has no rectangle the dialog stays where the template put it, and at_init
        // and after_move come out equal.
        if (GetWindowRect(GetDesktopWindow(), &desktop)) {
            int width = seen.at_init.right - seen.at_init.left;
            int height = seen.at_init.bottom - seen.at_init.top;
            // Centred across, but with a third of the spare height above it. The size is passed on
            // unchanged.
            MoveWindow(dialog, (desktop.left + desktop.right - width) / 2,
                       (desktop.top + desktop.bottom - height) / 3, width, height, TRUE);
        }
        GetWindowRect(dialog, &seen.after_move);
        HWND list = GetDlgItem(dialog, CHOOSER_LIST);
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "Merged image");
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "Layer 1: \"Sky\" (200 x 100)");
        SendMessageA(list, CB_SETCURSEL, 0, 0);
        // Ending here, after the list is filled, is the case in which no driver is called.
        if (seen.end_at_init)
            EndDialog(dialog, 7);
        return TRUE;
    }
    case WM_COMMAND:
        seen.command_wparams.push_back(wparam);
        seen.command_lparams.push_back(lparam);
        // The low word is the control's id and becomes the dialog's result. A high word of 0 is a
        // button click or its keyboard equivalent; other notifications do not end the dialog.
        if (seen.end_on_command && HIWORD(wparam) == 0)
            EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    default:
        return FALSE;
    }
}

typedef void (*Driver)(HWND dialog);
// The address of this variable also serves as the context pointer, which call_driver checks on
// each call.
Driver current;
int driver_calls;
HWND driven;

void call_driver(HWND dialog, void *context)
{
    ++driver_calls;
    driven = dialog;
    EXPECT_EQ(context, &current);
    if (current)
        current(dialog);
}

class StandinTest : public ::testing::Test {
protected:
    // Clears what an earlier test recorded, since these variables are global. A test that changes
    // a switch in seen must do so after this and before run.
    void SetUp() override
    {
        seen = Seen{};
        driver_calls = 0;
        driven = nullptr;
        current = nullptr;
        standin_set_dialog_driver(call_driver, &current);
    }
    void TearDown() override
    {
        standin_set_dialog_driver(nullptr, nullptr);
        standin_set_message_box_driver(nullptr, nullptr);
        standin_set_desktop(nullptr);
        RECT usual = {0, 0, 1024, 768};
        standin_set_desktop(&usual);
    }
    // Returns when the dialog has closed, with the value given to EndDialog or -1 on failure. The
    // driver runs within this call, so window handles must be used there.
    INT_PTR run(Driver driver, LPARAM param = 0)
    {
        current = driver;
        return DialogBoxParamA(some_module, MAKEINTRESOURCEA(CHOOSER_DIALOG_ID),
                               GetDesktopWindow(), test_proc, param);
    }
};

std::string text_of(HWND dialog, int id)
{
    char buffer[300];
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

// Asks for the length first, which leaves out the terminating null, hence the extra byte. A row
// that does not exist gives "<error>".
std::string row_of(HWND list, int row)
{
    LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)row, 0);
    if (length < 0)
        return "<error>";
    std::vector<char> buffer((size_t)length + 1);
    EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, (WPARAM)row, (LPARAM)buffer.data()), length);
    return buffer.data();
}

TEST_F(StandinTest, BuildsTheChooserFromItsDefinition)
{
    // Texts and rectangle are taken while the dialog is open and checked after it has closed, when
    // its handles no longer work.
    static std::string caption, ok, cancel, heading, list_text;
    static RECT ok_rect;
    static bool all_controls;
    INT_PTR result = run([](HWND dialog) {
        char buffer[100];
        GetWindowTextA(dialog, buffer, sizeof buffer);
        caption = buffer;
        ok = text_of(dialog, CHOOSER_OK);
        cancel = text_of(dialog, CHOOSER_CANCEL);
        heading = text_of(dialog, CHOOSER_HEADING);
        list_text = text_of(dialog, CHOOSER_LIST);
        // Besides finding the four controls, this asks for id 4, which belongs to none and must
        // give null.
        all_controls = GetDlgItem(dialog, CHOOSER_OK) && GetDlgItem(dialog, CHOOSER_CANCEL) &&
                       GetDlgItem(dialog, CHOOSER_HEADING) && GetDlgItem(dialog, CHOOSER_LIST) &&
                       !GetDlgItem(dialog, 4);
        GetWindowRect(GetDlgItem(dialog, CHOOSER_OK), &ok_rect);
        EndDialog(dialog, 5);
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(caption, "Laminor - Choose Layer");
    EXPECT_EQ(ok, "&OK");
    EXPECT_EQ(cancel, "&Cancel");
    // This is the template's raw format text, as test_proc does not fill it in.
    EXPECT_EQ(heading, "%s contains %d layers:");
    EXPECT_EQ(list_text, "");
    EXPECT_TRUE(all_controls);
    // The OK button lies inside the dialog, 42 x 14 dialog units.
    EXPECT_EQ(ok_rect.right - ok_rect.left, 63);
    // The sizes fit base units of 6 x 13 pixels: 42 * 6 / 4 = 63, and 14 * 13 / 8 = 22.75, rounded
    // to 23.
    EXPECT_EQ(ok_rect.bottom - ok_rect.top, 23);
    EXPECT_GT(ok_rect.left, seen.after_move.left);
    EXPECT_LT(ok_rect.right, seen.after_move.right);
}

TEST_F(StandinTest, InitialisesThenDrivesThenDestroys)
{
    INT_PTR result = run([](HWND dialog) { EndDialog(dialog, IDOK); }, 1234);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(driver_calls, 1);
    // EndDialog called straight from the driver sends no WM_COMMAND, so initialising and
    // destroying are the only messages.
    ASSERT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0], (UINT)WM_INITDIALOG);
    EXPECT_EQ(seen.messages[1], (UINT)WM_DESTROY);
    EXPECT_EQ(seen.init_param, 1234);
    // The focus goes to the first control with a tab stop: OK.
    EXPECT_NE(seen.buttons[IDOK], nullptr);
    // The wparam of WM_INITDIALOG is the handle of the control about to get the focus.
    EXPECT_EQ(seen.init_focus, (WPARAM)seen.buttons[IDOK]);
}

TEST_F(StandinTest, DesktopAndCentring)
{
    RECT desktop;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.left, 0);
    EXPECT_EQ(desktop.top, 0);
    EXPECT_EQ(desktop.right, 1024);
    EXPECT_EQ(desktop.bottom, 768);
    run([](HWND dialog) { EndDialog(dialog, IDOK); });
    int width = seen.at_init.right - seen.at_init.left;
    int height = seen.at_init.bottom - seen.at_init.top;
    // 240 x 79 dialog units and a caption, placed at (34, 40) units.
    EXPECT_EQ(width, 366);
    // With 6 x 13 base units the client area is 360 x 128 pixels, which leaves 6 across and 25
    // down for frame and caption. The position is 34 * 6 / 4 = 51 and 40 * 13 / 8 = 65.
    EXPECT_EQ(height, 153);
    EXPECT_EQ(seen.at_init.left, 51);
    EXPECT_EQ(seen.at_init.top, 65);
    // (1024 - 366) / 2 = 329 from the left, and (768 - 153) / 3 = 205 from the top.
    EXPECT_EQ(seen.after_move.left, (1024 - width) / 2);
    EXPECT_EQ(seen.after_move.top, (768 - height) / 3);
    EXPECT_EQ(seen.after_move.right - seen.after_move.left, width);
}

TEST_F(StandinTest, DesktopCanBeSetOrFail)
{
    RECT small = {0, 0, 200, 100};
    standin_set_desktop(&small);
    run([](HWND dialog) { EndDialog(dialog, IDOK); });
    // Wider than the desktop: the position goes negative, truncated toward zero.
    EXPECT_EQ(seen.after_move.left, (200 - 366) / 2);
    // -53 / 3 gives -17 in C++; rounding down would give -18. The left edge is -166 / 2 = -83.
    EXPECT_EQ(seen.after_move.top, (100 - 153) / 3);

    // A null desktop makes GetWindowRect fail, so test_proc skips its move. The second run writes
    // both rectangles anew, so seen needs no reset in between.
    standin_set_desktop(nullptr);
    RECT r;
    EXPECT_FALSE(GetWindowRect(GetDesktopWindow(), &r));
    run([](HWND dialog) { EndDialog(dialog, IDOK); });
    EXPECT_EQ(seen.after_move.left, seen.at_init.left);
    EXPECT_EQ(seen.after_move.top, seen.at_init.top);
}

TEST_F(StandinTest, ComboBoxRows)
{
    static std::vector<std::string> rows;
    static LRESULT count, selected, bad_select, after_bad, bad_length, bad_text, added;
    run([](HWND dialog) {
        HWND list = GetDlgItem(dialog, CHOOSER_LIST);
        // The two rows were added and row 0 selected by test_proc before the driver was called.
        count = SendMessageA(list, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; ++i)
            rows.push_back(row_of(list, i));
        selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
        EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
        // With two rows, 2 is the first index out of range. The failed selection also clears the
        // current one, so the next query gives CB_ERR instead of 1.
        bad_select = SendMessageA(list, CB_SETCURSEL, 2, 0);
        after_bad = SendMessageA(list, CB_GETCURSEL, 0, 0);
        bad_length = SendMessageA(list, CB_GETLBTEXTLEN, 2, 0);
        char buffer[8] = "kept";
        // As a WPARAM, -1 is a huge unsigned number; the row must be refused and the buffer left
        // untouched.
        bad_text = SendMessageA(list, CB_GETLBTEXT, (WPARAM)-1, (LPARAM)buffer);
        EXPECT_STREQ(buffer, "kept");
        // CB_ADDSTRING returns the new row's index, 2 after rows 0 and 1.
        added = SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "third");
        EndDialog(dialog, IDOK);
    });
    EXPECT_EQ(count, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Merged image");
    EXPECT_EQ(rows[1], "Layer 1: \"Sky\" (200 x 100)");
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(bad_select, CB_ERR);
    EXPECT_EQ(after_bad, CB_ERR);
    EXPECT_EQ(bad_length, CB_ERR);
    EXPECT_EQ(bad_text, CB_ERR);
    EXPECT_EQ(added, 2);
}

TEST_F(StandinTest, DialogItemTexts)
{
    static std::string set_back, cut;
    static UINT cut_length;
    static BOOL set_missing;
    run([](HWND dialog) {
        EXPECT_TRUE(SetDlgItemTextA(dialog, CHOOSER_HEADING, "A.psd contains 5 layers:"));
        set_back = text_of(dialog, CHOOSER_HEADING);
        // Six bytes hold five characters and the null, so the text is cut to "A.psd" and the
        // returned length, without the null, is 5.
        char small[6];
        cut_length = GetDlgItemTextA(dialog, CHOOSER_HEADING, small, sizeof small);
        cut = small;
        // No control has the id 99, so the call must report failure.
        set_missing = SetDlgItemTextA(dialog, 99, "x");
        EndDialog(dialog, IDOK);
    });
    EXPECT_EQ(set_back, "A.psd contains 5 layers:");
    EXPECT_EQ(cut, "A.psd");
    EXPECT_EQ(cut_length, 5u);
    EXPECT_FALSE(set_missing);
}

// What a user does, and what the dialog procedure receives for it.
struct ActionCase {
    const char *what;
    Driver driver;
    // The dialog's return value; command_id is the low word of the WM_COMMAND that led to it.
    INT_PTR result;
    int command_id;
};

// Clicks are sent and act at once, while keys are posted and act after the driver returns. Enter
// stands for OK even when the list receives it, and Escape for Cancel.
const ActionCase action_cases[] = {
    {"click OK", [](HWND d) { SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK, IDOK},
    {"click Cancel", [](HWND d) { SendMessageA(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); },
     IDCANCEL, IDCANCEL},
    {"Enter", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }, IDOK, IDOK},
    {"Escape", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL, IDCANCEL},
    {"Enter on the list",
     [](HWND d) { PostMessageA(GetDlgItem(d, CHOOSER_LIST), WM_KEYDOWN, VK_RETURN, 0); }, IDOK,
     IDOK},
};

TEST_F(StandinTest, UserActionsBecomeCommands)
{
    for (const ActionCase &c : action_cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so each case clears the record itself; otherwise the
        // count of one command would fail from the second case on.
        seen = Seen{};
        EXPECT_EQ(run(c.driver), c.result);
        ASSERT_EQ(seen.command_wparams.size(), 1u);
        EXPECT_EQ(LOWORD(seen.command_wparams[0]), c.command_id);
        EXPECT_EQ(HIWORD(seen.command_wparams[0]), 0);
        // A key press must also carry the handle of the button it stands for, just as a click
        // does.
        EXPECT_EQ(seen.command_lparams[0], (LPARAM)seen.buttons[c.command_id]);
    }
}

TEST_F(StandinTest, PostedMessagesWaitForTheDriverToReturn)
{
    static size_t commands_while_driving;
    run([](HWND dialog) {
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        // Sampled inside the driver: the posted Escape is still queued, so there is no command
        // yet. After the driver returns it becomes the one command counted below.
        commands_while_driving = seen.command_wparams.size();
    });
    EXPECT_EQ(commands_while_driving, 0u);
    EXPECT_EQ(seen.command_wparams.size(), 1u);
}

TEST_F(StandinTest, OnlyTheFirstEndCounts)
{
    INT_PTR result = run([](HWND dialog) {
        // A sent click runs the dialog procedure before returning, so EndDialog has already been
        // called with IDCANCEL when the next line runs.
        SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        // The dialog has ended: further clicks and keys reach no procedure.
        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(seen.command_wparams.size(), 1u);
}

TEST_F(StandinTest, OtherCommandsKeepTheDialogOpen)
{
    // The procedure still records commands but no longer ends the dialog on them.
    seen.end_on_command = false;
    INT_PTR result = run([](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(dialog, WM_KEYDOWN, 'A', 0);
    });
    // Still open when the driver is done: the dialog fails instead of hanging.
    EXPECT_EQ(result, -1);
    // The click and Escape give one command each; the letter key gives none.
    EXPECT_EQ(seen.command_wparams.size(), 2u);
    // A dialog that fails this way is still destroyed, so the procedure gets its last message.
    EXPECT_EQ(seen.messages.back(), (UINT)WM_DESTROY);
}

TEST_F(StandinTest, DriverThatDoesNothingFails)
{
    EXPECT_EQ(run([](HWND) {}), -1);
    EXPECT_EQ(driver_calls, 1);
}

TEST_F(StandinTest, EndDuringInitSkipsTheDriver)
{
    seen.end_at_init = true;
    // The 7 comes from test_proc during WM_INITDIALOG; a driver call would fail the test from
    // inside the lambda.
    EXPECT_EQ(run([](HWND) { ADD_FAILURE() << "driver called"; }), 7);
    EXPECT_EQ(driver_calls, 0);
}

TEST_F(StandinTest, CannotOpen)
{
    // No driver: as on a system without a display, at once.
    standin_set_dialog_driver(nullptr, nullptr);
    EXPECT_EQ(DialogBoxParamA(some_module, MAKEINTRESOURCEA(CHOOSER_DIALOG_ID), nullptr,
                              test_proc, 0),
              -1);
    // The procedure must not see even WM_INITDIALOG when the dialog cannot open.
    EXPECT_TRUE(seen.messages.empty());
    // With the driver back in place, the failures that follow come from the arguments alone.
    standin_set_dialog_driver(call_driver, &current);
    // No module, an unknown template, a named template, no procedure.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(CHOOSER_DIALOG_ID), nullptr, test_proc,
                              0),
              -1);
    EXPECT_EQ(DialogBoxParamA(some_module, MAKEINTRESOURCEA(16002), nullptr, test_proc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(some_module, "CHOOSER", nullptr, test_proc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(some_module, MAKEINTRESOURCEA(CHOOSER_DIALOG_ID), nullptr,
                              nullptr, 0),
              -1);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_EQ(driver_calls, 0);
}

TEST_F(StandinTest, HandlesOfAClosedDialogAreRefused)
{
    run([](HWND dialog) { EndDialog(dialog, IDOK); });
    // call_driver kept this handle while the dialog was open, and here it refers to a window
    // already destroyed.
    HWND gone = driven;
    EXPECT_EQ(GetDlgItem(gone, CHOOSER_OK), nullptr);
    EXPECT_FALSE(EndDialog(gone, 1));
    EXPECT_FALSE(PostMessageA(gone, WM_KEYDOWN, VK_RETURN, 0));
    EXPECT_EQ(SendMessageA(gone, WM_COMMAND, IDOK, 0), 0);
    char buffer[8] = "kept";
    EXPECT_EQ(GetWindowTextA(gone, buffer, sizeof buffer), 0);
    // A failed text query empties the buffer, unlike CB_GETLBTEXT with a bad row, which leaves it
    // as it was.
    EXPECT_STREQ(buffer, "");
    RECT r;
    EXPECT_FALSE(GetWindowRect(gone, &r));
    EXPECT_FALSE(MoveWindow(gone, 0, 0, 1, 1, TRUE));
    // Still just WM_INITDIALOG and WM_DESTROY: the WM_COMMAND sent to the closed dialog did not
    // reach test_proc.
    EXPECT_EQ(seen.messages.size(), 2u);
}

// Holds the strings as copies, so they can be checked after the message box call has returned.
struct BoxSeen {
    HWND owner;
    std::string text, caption;
    UINT type;
};

TEST_F(StandinTest, MessageBoxGoesToItsDriver)
{
    // With no driver set, the message box returns 0 at once, which is Win32's failure value.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), 0);
    static BoxSeen box;
    standin_set_message_box_driver(
        [](HWND owner, LPCSTR text, LPCSTR caption, UINT type, void *context) {
            box = BoxSeen{owner, text, caption, type};
            EXPECT_EQ(context, &box);
            return IDOK;
        },
        &box);
    HWND owner = GetDesktopWindow();
    EXPECT_EQ(MessageBoxA(owner, "Laminor\nline two", "About Laminor",
                          MB_OK | MB_ICONINFORMATION),
              IDOK);
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.text, "Laminor\nline two");
    EXPECT_EQ(box.caption, "About Laminor");
    // MB_OK is 0, so the type is just the information icon's bit, 0x40.
    EXPECT_EQ(box.type, 0x40u);
}

TEST(WinuiValues, AreTheWin32Ones)
{
    EXPECT_EQ(WM_INITDIALOG, 0x0110);
    EXPECT_EQ(WM_COMMAND, 0x0111);
    EXPECT_EQ(WM_KEYDOWN, 0x0100);
    EXPECT_EQ(CB_ADDSTRING, 0x0143);
    EXPECT_EQ(CB_GETCOUNT, 0x0146);
    EXPECT_EQ(CB_GETCURSEL, 0x0147);
    EXPECT_EQ(CB_GETLBTEXT, 0x0148);
    EXPECT_EQ(CB_GETLBTEXTLEN, 0x0149);
    EXPECT_EQ(CB_SETCURSEL, 0x014E);
    EXPECT_EQ(BM_CLICK, 0x00F5);
    EXPECT_EQ(VK_RETURN, 0x0D);
    EXPECT_EQ(VK_ESCAPE, 0x1B);
    EXPECT_EQ(LOWORD(0x12345678), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678), 0x1234);
    // The macro puts a number into the pointer itself, which is how a template id is told from a
    // template name.
    EXPECT_EQ((uintptr_t)MAKEINTRESOURCEA(16001), 16001u);
}

}  // namespace
