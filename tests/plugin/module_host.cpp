/*
 * Loads the plug-in module with dlopen, hands it a record over an open file, runs a read through
 * it and plays the user in its dialogs. A test installs a User first. read_document then drives
 * the selectors, and if the module opens its chooser, drive() runs, notes what the dialog shows
 * and answers it. Drivers get their User or MessageBoxSeen as a bare pointer, so that object must
 * outlive its installation. ModuleTest loads the module before each test, then clears the drivers
 * and unloads it.
 */
#include "tests/plugin/module_host.h"

#include <dlfcn.h>

#include <cstring>

#include "host/drive.h"
#include "resources/chooser_dialog.h"

namespace plugin_test {

bool load_module(Module *module, std::string *error)
{
    *module = Module();
    void *handle = dlopen(LAMINOR_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears the message it returns, so a second call would give null; the one result
        // is kept.
        const char *why = dlerror();
        *error = why ? why : "dlopen failed";
        return false;
    }
    // Stored before the lookups, so that unload_module can still close a module that lacks one of
    // the symbols.
    module->handle = handle;
    module->plugin_main = (PluginMainProc)dlsym(handle, "PluginMain");
    module->warning_count = (int32_t(*)())dlsym(handle, "laminor_warning_count");
    module->composite_summary = (CompositeSummaryProc)dlsym(handle, "laminor_composite_summary");
    if (!module->plugin_main || !module->warning_count || !module->composite_summary) {
        *error = "PluginMain, laminor_warning_count or laminor_composite_summary is not exported";
        return false;
    }
    return true;
}

bool unload_module(Module *module)
{
    // Nothing loaded counts as unloaded, which lets TearDown run after a load that failed.
    if (!module->handle)
        return true;
    dlclose(module->handle);
    *module = Module();
    // RTLD_NOLOAD finds the module only if it stayed mapped.
    void *still = dlopen(LAMINOR_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!still)
        return true;
    // The probe took a reference of its own, which has to be given back.
    dlclose(still);
    return false;
}

// The record points into this object's own file_spec and platform, so the Host must stay in place
// for the whole read.
Host::Host(FileHandle file, const std::string &name)
{
    memset(&record, 0, sizeof record);
    memset(&file_spec, 0, sizeof file_spec);
    // The name is stored as a length byte and then the characters: "layer.psd" becomes 9 and nine
    // bytes. Longer names are cut at 255, the most that byte can hold.
    size_t length = name.size() < 255 ? name.size() : 255;
    file_spec.name[0] = (uint8_t)length;
    memcpy(file_spec.name + 1, name.data(), length);
    platform.hwnd = (void *)(uintptr_t)0x5150;
    record.maxData = 8 * 1024 * 1024;
    record.dataFork = file;
    record.fileSpec = &file_spec;
    record.platformData = &platform;
    // A known fill shows which entries the module wrote: with 300 bytes of colour data, entries
    // 100 to 255 of each table must still hold it.
    memset(record.redLUT, host_lut_byte, sizeof record.redLUT);
    memset(record.greenLUT, host_lut_byte, sizeof record.greenLUT);
    memset(record.blueLUT, host_lut_byte, sizeof record.blueLUT);
    record.lutCount = host_lut_count;
    record.transparencyPlane = host_transparency;
}

int16_t call(const Module &module, int16_t selector, void *block)
{
    // Starts at zero for each call and is dropped afterwards, so nothing the module stores here
    // reaches the next selector.
    intptr_t data = 0;
    int16_t result = no_answer;
    module.plugin_main(selector, block, &data, &result);
    return result;
}

// Bands of a plane joined into the plane, as a host that keeps planes does.
static int take_band(void *context, const Band &band)
{
    Read *read = (Read *)context;
    if (band.first)
        read->planes.emplace_back();
    // Relies on a plane's first band having `first` set; without it there would be no plane to
    // append to.
    Bytes &plane = read->planes.back();
    plane.insert(plane.end(), band.data,
                 band.data + (size_t)(band.bottom - band.top) * band.row_bytes);
    return 0;
}

Read read_document(const Module &module, Host &host)
{
    Read read;
    // The test has made the record ready and set the module up as it wants.
    DriveSetup setup;
    setup.filter_file = false;
    setup.prepare = false;
    setup.probe_after_end = true;
    setup.take = take_band;
    setup.context = &read;
    // Never more planes than the record has room for; the count is the
    // tests' own business.
    setup.checks.plane_cap = 65;
    setup.checks.announced_planes = false;
    setup.checks.continue_answers = false;
    DriveResult drive;
    psdb::Captured captured =
        psdb::capture([&] { drive_plugin(module.plugin_main, &host.record, setup, &drive); });
    read.start = drive.start_result;
    read.extra_continue = drive.probe_result;
    read.data_null_after = drive.data_null_after_probe;
    read.finish = drive.finish_result;
    read.out = captured.out;
    read.err = captured.err;
    // Checked once the report channels are back: a failure printed while
    // they are captured would be lost.
    EXPECT_EQ(drive.fault == fault_none ? "" : drive_fault_text(drive.fault), std::string())
        << "at plane " << drive.fault_plane;
    // Both checks are non-fatal, so the caller gets the Read either way. The answers to start and
    // finish are left for the test to judge.
    EXPECT_EQ(drive.continue_result, noErr) << "read continue's answer";
    return read;
}

std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // One past the newline, so the line keeps it: "ab\ncd" splits into "ab\n" and "cd".
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
        at = end;
    }
    return lines;
}

static std::string combo_row(HWND list, int row)
{
    LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)row, 0);
    if (length < 0)
        return "<no row>";
    std::vector<char> text((size_t)length + 1, '\0');
    SendMessageA(list, CB_GETLBTEXT, (WPARAM)row, (LPARAM)text.data());
    return std::string(text.data());
}

// Runs before any noise or action, so the rows and the preset are those the module set up.
static void look_at(HWND dialog, User *user)
{
    char text[1024];
    GetWindowTextA(dialog, text, sizeof text);
    user->caption = text;
    GetDlgItemTextA(dialog, CHOOSER_HEADING, text, sizeof text);
    user->heading = text;
    HWND list = GetDlgItem(dialog, CHOOSER_LIST);
    LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    user->rows.clear();
    for (int row = 0; row < count && row < 100000; row++)
        user->rows.push_back(combo_row(list, row));
    // -1 means that no row is selected; the initial -2 remains only if no dialog was shown.
    user->preset = (int)SendMessageA(list, CB_GETCURSEL, 0, 0);
    GetWindowRect(dialog, &user->rect);
}

static void click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

static void drive(HWND dialog, void *context)
{
    User *user = (User *)context;
    user->shown++;
    look_at(dialog, user);
    for (const auto &command : user->noise)
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(command.first, command.second),
                     (LPARAM)GetDlgItem(dialog, command.first));
    switch (user->action) {
    case Action::press_ok:
        click(dialog, CHOOSER_OK);
        break;
    case Action::press_enter:
        // Posted, not sent: the message loop turns the key into a dialog command, and a sent
        // message would bypass that loop.
        PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
        break;
    case Action::press_escape:
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
    case Action::press_cancel:
        click(dialog, CHOOSER_CANCEL);
        break;
    case Action::choose_row: {
        // A negative row counts from the last: -1 is the composite's.
        int row = user->row >= 0 ? user->row : (int)user->rows.size() + user->row;
        // With five rows, -1 becomes index 4. CB_SETCURSEL sends the dialog no selection notice,
        // so the choice has to be read from the list when OK is clicked.
        SendMessageA(GetDlgItem(dialog, CHOOSER_LIST), CB_SETCURSEL, (WPARAM)row, 0);
        click(dialog, CHOOSER_OK);
        break;
    }
    case Action::leave_open:
        break;
    }
}

void install_user(User *user)
{
    standin_set_dialog_driver(drive, user);
}

// Keeps the details of the latest box only, while `calls` counts them all.
static int answer_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void *context)
{
    MessageBoxSeen *seen = (MessageBoxSeen *)context;
    seen->calls++;
    seen->owner = owner;
    seen->text = text;
    seen->caption = caption;
    seen->type = type;
    return seen->answer;
}

void install_message_box(MessageBoxSeen *seen)
{
    standin_set_message_box_driver(answer_box, seen);
}

void ModuleTest::SetUp()
{
    std::string error;
    ASSERT_TRUE(load_module(&module, &error)) << error;
}

void ModuleTest::TearDown()
{
    // The driver's context may be a User local to the test body, which is already gone by now.
    standin_set_dialog_driver(nullptr, nullptr);
    standin_set_message_box_driver(nullptr, nullptr);
    RECT screen = {0, 0, 1024, 768};
    standin_set_desktop(&screen);
    // A module that stays mapped would carry its state into the next test.
    EXPECT_TRUE(unload_module(&module)) << "dlclose left the module loaded";
}

// Leaves the installed drivers alone, so the same user answers the reloaded module. A failed
// assertion returns only from here, not from the calling test.
void ModuleTest::reload()
{
    ASSERT_TRUE(unload_module(&module)) << "dlclose left the module loaded";
    std::string error;
    ASSERT_TRUE(load_module(&module, &error)) << error;
}

Read read_choosing(const Module &module, Host &host, User *user, int row)
{
    // Row 0 is chosen as the row it is, not as the preset, which is the
    // composite's where the merged image isn't real.
    user->action = Action::choose_row;
    // Goes unused when the module shows no chooser, as for a document without layers.
    user->row = row;
    install_user(user);
    return read_document(module, host);
}

}  // namespace plugin_test
