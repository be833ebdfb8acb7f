// A small host for the tests: it loads the module with dlopen, hands it a
// FormatRecord over a document in memory, drives PluginMain through the
// selectors and takes the user's place in the stand-in's dialogs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_interface.h"
#include "platform/winui.h"
#include "tests/support/psd_builder.h"
#include "tests/support/test_io.h"

namespace plugin_test {

using psdb::Bytes;

// What a result pointer holds before the call: no answer of the module.
const int16_t no_answer = 12345;
// What the host leaves in the fields the module may or may not write.
const int32_t host_transparency = -7;
const int32_t host_lut_count = -9;
const uint8_t host_lut_byte = 0xEE;

struct Module {
    void *handle = nullptr;
    PluginMainProc plugin_main = nullptr;
    int32_t (*warning_count)() = nullptr;
    CompositeSummaryProc composite_summary = nullptr;  // what the last composite left out
};

// dlopen of the built module; false with the reason in `error`.
bool load_module(Module *module, std::string *error);
// dlclose; true when the module is really gone from the process, so that
// the next load starts it afresh.
bool unload_module(Module *module);

// The host's parameter block with what it points to, over one open file.
struct Host {
    FormatRecord record;
    FileSpec file_spec;
    PlatformData platform;
    Host(FileHandle file, const std::string &name);
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;
};

// The document behind a descriptor together with the host that reads it.
struct Document {
    psdb::ByteFile file;
    Host host;
    Document(const Bytes &bytes, const std::string &name)
        : file(bytes), host(file.handle(), name) {}
};

// One PluginMain call; the result slot starts at no_answer.
int16_t call(const Module &module, int16_t selector, void *block);

// A whole read: read start, read continue until data is null, one more read
// continue, read finish; both report channels captured.
struct Read {
    int16_t start = no_answer;
    std::vector<Bytes> planes;      // in delivery order
    int16_t extra_continue = no_answer;
    bool data_null_after = false;   // after the extra read continue
    int16_t finish = no_answer;
    std::string out, err;
};
Read read_document(const Module &module, Host &host);

// Lines of `text` that begin with `prefix`, line ends kept.
std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix);

// The user in front of the chooser.
enum class Action {
    press_ok,       // click OK with the preset row
    press_enter,
    press_escape,
    press_cancel,
    choose_row,     // select `row` (from the last when negative), then click OK
    leave_open,     // do nothing at all
};

struct User {
    Action action = Action::press_ok;
    int row = 0;
    // Commands sent to the dialog before the action: (id, notification code).
    std::vector<std::pair<int, int>> noise;
    // What the dialog showed.
    int shown = 0;
    std::string caption, heading;
    std::vector<std::string> rows;
    int preset = -2;
    RECT rect = {0, 0, 0, 0};
};

// Installs the user as the stand-in's dialog driver for the fixture's life.
void install_user(User *user);
// A whole read with the user choosing `row` of the chooser: 0 the merged
// image, -1 the last row, the composite's where the layers compose.
Read read_choosing(const Module &module, Host &host, User *user, int row);

struct MessageBoxSeen {
    int calls = 0;
    HWND owner = nullptr;
    std::string text, caption;
    UINT type = 0;
    int answer = 1;
};
void install_message_box(MessageBoxSeen *seen);

// A freshly loaded module for every test; the stand-in's drivers and desktop
// are put back afterwards.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Unloads and loads the module again: a fresh module with fresh state.
    void reload();
    Module module;
};

}  // namespace plugin_test
