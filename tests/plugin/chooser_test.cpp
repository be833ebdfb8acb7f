// The layer chooser as the user meets it in the stand-in's dialog: what it
// shows, where it stands, and what each answer makes of the read.
#include "resources/chooser_dialog.h"
#include "tests/plugin/module_host.h"

namespace plugin_test {
namespace {

using psdb::ChannelSpec;
using psdb::DocSpec;
using psdb::LayerSpec;

// A grayscale layer with one raw channel whose bytes count up from `first`.
LayerSpec gray_layer(int32_t top, int32_t left, int32_t bottom, int32_t right,
                     const std::string &name, uint8_t first)
{
    // The bounds come in the order top, left, bottom, right, and the document size plays no part.
    // With left equal to right each row is empty, which is how three_layers gets its layer without
    // width.
    LayerSpec layer;
    layer.top = top, layer.left = left, layer.bottom = bottom, layer.right = right;
    layer.name = name;
    std::vector<Bytes> rows;
    for (int32_t r = 0; r < bottom - top; r++)
        rows.push_back(psdb::ramp((size_t)(right - left), (uint8_t)(first + r * (right - left))));
    ChannelSpec channel;
    channel.id = 0;
    channel.data = psdb::channel_raw(rows);
    layer.channels = {channel};
    return layer;
}

// One unbroken ramp equals the rows of a gray_layer of the same size and first value laid end to
// end, so the two must keep counting in the same way.
Bytes gray_plane(int32_t rows, int32_t cols, uint8_t first)
{
    return psdb::ramp((size_t)(rows * cols), first);
}

DocSpec gray_document(const std::vector<LayerSpec> &layers)
{
    // Rows, cols and the merged image keep DocSpec's defaults, so a test that needs another canvas
    // size or depth sets it on the returned spec before building.
    DocSpec spec;
    spec.channels = 1;
    spec.mode = 1;
    spec.layers = layers;
    return spec;
}

// Three layers; the second has no width and is not listed.
Bytes three_layers()
{
    // The first values lie far enough apart that the two listed layers share no byte, and none is
    // zero, so a plane shows by its bytes which layer it came from. One is 2 rows by 3 cols and
    // the other 3 by 2, so swapped dimensions show too.
    return psdb::build_document(gray_document({
        gray_layer(0, 0, 2, 3, "first", 0x10),
        gray_layer(0, 0, 2, 0, "no width", 0x40),
        gray_layer(1, 1, 4, 3, "third", 0x70),
    })).bytes;
}

// Printed when the read takes the merged image. A read of a layer prints a line with the same
// "read_start()" but names the layer instead.
const char merged_line[] = "--------- read_start(): Merged data\n";

class Chooser : public ModuleTest {};

// The accepting answers leave the row alone, so they read row 0, the merged image. The other
// answers must all come back as the same cancel code, and read finish must still answer noErr
// after them.
TEST_F(Chooser, AnswersOfTheUser)
{
    const struct {
        const char *what;
        Action action;
        int16_t result;
    } cases[] = {
        {"OK on the preset row", Action::press_ok, noErr},
        {"Enter", Action::press_enter, noErr},
        {"Cancel", Action::press_cancel, userCanceledErr},
        {"Escape", Action::press_escape, userCanceledErr},
        {"closed without an answer", Action::leave_open, userCanceledErr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The driver must be installed before the read, because the dialog opens during it. A new
        // User for each case makes `shown` count the dialogs of that one read.
        User user;
        user.action = c.action;
        install_user(&user);
        Document doc(three_layers(), "three.psd");
        Read read = read_document(module, doc.host);
        EXPECT_EQ(user.shown, 1);
        EXPECT_EQ(read.start, c.result);
        EXPECT_EQ(read.finish, noErr);
        if (c.result == noErr) {
            EXPECT_NE(read.out.find(merged_line), std::string::npos) << read.out;
            EXPECT_EQ(doc.host.record.planes, 1);
            ASSERT_EQ(read.planes.size(), 1u);
            EXPECT_EQ(read.planes[0], Bytes(16, 0)) << "the merged image: raw zeros";
        } else {
            // The search is for the bare "read_start()", not for merged_line, so a line about a
            // layer would fail the test as well.
            EXPECT_EQ(read.out.find("read_start()"), std::string::npos) << read.out;
            EXPECT_EQ(doc.host.record.data, nullptr);
        }
    }
}

// Without a driver the stand-in cannot open the dialog, as on a system
// without a display.
TEST_F(Chooser, DialogThatCannotOpenCancels)
{
    // No install_user call comes before this read, and that is the whole setup. The host gets the
    // same code as for a user who cancels, so it need not treat a failed dialog as an error of its
    // own.
    Document doc(three_layers(), "three.psd");
    Read read = read_document(module, doc.host);
    EXPECT_EQ(read.start, userCanceledErr);
    EXPECT_EQ(read.out.find("read_start()"), std::string::npos);
    EXPECT_EQ(read.finish, noErr);
}

// Only a click (notification 0) of OK or Cancel ends the dialog: commands
// with another notification, or from another control, leave it open.
TEST_F(Chooser, OtherCommandsLeaveTheDialogOpen)
{
    const int selection_changed = 1;    // CBN_SELCHANGE
    // Each noise pair is a control id and a notification, sent before the action. The action is
    // chosen so that a dialog ended too early gives another result: if OK's id with notification 1
    // counted as a click, the first case would answer noErr instead of userCanceledErr.
    const struct {
        const char *what;
        std::vector<std::pair<int, int>> noise;
        Action action;
        int row;
        int16_t result;
        const char *line;
    } cases[] = {
        {"OK's id with a notification, then Cancel", {{CHOOSER_OK, 1}}, Action::press_cancel, 0,
         userCanceledErr, nullptr},
        {"Cancel's id with a notification, then layer 1", {{CHOOSER_CANCEL, 1}},
         Action::choose_row, 1, noErr, "--------- read_start(): Layer[0] 'first'\n"},
        {"the list's own commands, then Cancel",
         {{CHOOSER_LIST, selection_changed}, {CHOOSER_LIST, 0}, {CHOOSER_HEADING, 0}, {4, 0}},
         Action::press_cancel, 0, userCanceledErr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        User user;
        user.noise = c.noise;
        user.action = c.action;
        user.row = c.row;
        install_user(&user);
        Document doc(three_layers(), "three.psd");
        Read read = read_document(module, doc.host);
        EXPECT_EQ(read.start, c.result);
        // Cancelled cases have no line to look for; their result alone tells that the noise did
        // not end the dialog.
        if (c.line) {
            EXPECT_NE(read.out.find(c.line), std::string::npos) << read.out;
        }
    }
}

// The row picked is not the layer's index. Row 0 is the merged image, row 1 is Layer[0], and row 2
// is Layer[2] because Layer[1] has no row. Counting straight from the row would read the layer
// without width.
TEST_F(Chooser, LayersWithoutWidthOrHeightAreLeftOut)
{
    const struct {
        int row;
        const char *line;
        int16_t rows, cols;
        Bytes plane;
    } cases[] = {
        {1, "--------- read_start(): Layer[0] 'first'\n", 2, 3, gray_plane(2, 3, 0x10)},
        {2, "--------- read_start(): Layer[2] 'third'\n", 3, 2, gray_plane(3, 2, 0x70)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        User user;
        user.action = Action::choose_row;
        user.row = c.row;
        install_user(&user);
        Document doc(three_layers(), "three.psd");
        Read read = read_document(module, doc.host);
        // The labels count layers from 1 and keep the number of the one left out, so "Layer 3"
        // follows "Layer 1". They give width before height: the third layer, 3 rows by 2 cols,
        // reads (2 x 3).
        EXPECT_EQ(user.rows, (std::vector<std::string>{
                                 "Merged image",
                                 "Layer 1: \"first\" (3 x 2)",
                                 "Layer 3: \"third\" (2 x 3)",
                                 "Composite of the layers",
                             }));
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_NE(read.out.find(c.line), std::string::npos) << read.out;
        // The host is told the size of the layer, not of the document, and the plane below holds
        // just the layer's 6 bytes.
        EXPECT_EQ(doc.host.record.imageSize.v, c.rows);
        EXPECT_EQ(doc.host.record.imageSize.h, c.cols);
        ASSERT_EQ(read.planes.size(), 1u);
        EXPECT_EQ(read.planes[0], c.plane);
    }
}

TEST_F(Chooser, HeadingCaptionAndRows)
{
    DocSpec spec = gray_document({});
    spec.rows = spec.cols = 300;
    // Each inner list is top, left, bottom, right. The third reaches over the canvas on the top
    // and left: 280 - (-20) by 290 - (-10) gives 300 x 300, so a label shows the layer's own
    // extent. These layers have no channels, as the list needs only names and bounds.
    for (const auto &layer : std::vector<std::vector<int32_t>>{
             {0, 0, 10, 20}, {5, 5, 6, 7}, {-10, -20, 290, 280}, {50, 100, 150, 300}, {0, 0, 1, 1}}) {
        LayerSpec l;
        l.top = layer[0], l.left = layer[1], l.bottom = layer[2], l.right = layer[3];
        spec.layers.push_back(l);
    }
    // The other three names stay empty and must still get a row, with nothing between the quotes.
    spec.layers[0].name = "Background";
    spec.layers[3].name = "Sky";
    User user;
    install_user(&user);
    Document doc(psdb::build_document(spec).bytes, "A.psd");
    Read read = read_document(module, doc.host);
    EXPECT_EQ(read.start, noErr) << read.err;
    EXPECT_EQ(user.caption, "Laminor - Choose Layer");
    EXPECT_EQ(user.heading, "A.psd contains 5 layers:");
    EXPECT_EQ(user.rows, (std::vector<std::string>{
                             "Merged image",
                             "Layer 1: \"Background\" (20 x 10)",
                             "Layer 2: \"\" (2 x 1)",
                             "Layer 3: \"\" (300 x 300)",
                             "Layer 4: \"Sky\" (200 x 100)",
                             "Layer 5: \"\" (1 x 1)",
                             "Composite of the layers",
                         }));
    EXPECT_EQ(user.preset, 0);
}

// Where Version Info says the merged image is only a placeholder, the
// composite is the preset row; modes that don't compose have no such row.
TEST_F(Chooser, CompositeRowAndItsPreset)
{
    // The list holds one layer, so the composite, where it has a row, is row 2. The multichannel
    // case shows that a placeholder merged image does not move the preset when there is no
    // composite row to move it to.
    const struct {
        const char *what;
        uint32_t mode, depth;
        int merged_real;        // the Version Info byte; -1: no Version Info
        bool row;
        int preset;
    } cases[] = {
        {"gray, merged real", 1, 8, 1, true, 0},
        {"gray, merged not real", 1, 8, 0, true, 2},
        {"gray, no Version Info", 1, 8, -1, true, 0},
        {"gray 16-bit, merged not real", 1, 16, 0, true, 2},
        {"multichannel, merged not real", 7, 8, 0, false, 0},
        {"indexed", 2, 8, 0, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DocSpec spec = gray_document({gray_layer(0, 0, 2, 3, "one", 1)});
        spec.mode = c.mode;
        spec.depth = c.depth;
        if (c.mode == 2)
            spec.color_mode_data = Bytes(768, 0);
        // The fifth byte is the only one that varies. With -1 the whole resource is left out,
        // which must act like a real merged image and not like the value 0.
        if (c.merged_real >= 0) {
            psdb::ResourceBlock info;
            info.id = 1057;
            info.data = {0, 0, 0, 1, (uint8_t)c.merged_real, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
            spec.resources.push_back(info);
        }
        User user;
        // Only the list and its preset are checked, so the user cancels and no case depends on
        // whether its pixels can be read.
        user.action = Action::press_cancel;
        install_user(&user);
        Document doc(psdb::build_document(spec).bytes, "v.psd");
        read_document(module, doc.host);
        // An assertion that stops the test, since back() on an empty list is undefined. The merged
        // image and the one layer make the two rows.
        ASSERT_GE(user.rows.size(), 2u);
        EXPECT_EQ(user.rows.back() == "Composite of the layers", c.row);
        EXPECT_EQ(user.preset, c.preset);
    }
}

// A name may have 255 characters: the heading and the row are cut to their
// 256-byte buffers, and the layer line of the read prints the whole name.
TEST_F(Chooser, LongNamesAreCutToTheBuffer)
{
    std::string document_name(255, 'd');
    std::string layer_name(255, 'n');
    // Different letters at both ends let the search in the read's output notice a name that lost
    // its first or last character.
    layer_name[0] = 'N';
    layer_name[254] = 'z';
    User user;
    user.action = Action::choose_row;
    user.row = 1;
    install_user(&user);
    Document doc(psdb::build_document(gray_document({gray_layer(0, 0, 2, 3, layer_name, 1)})).bytes,
                 document_name);
    Read read = read_document(module, doc.host);
    // The name alone fills the 255 characters that fit before the terminating null, so nothing of
    // the words after it is left.
    EXPECT_EQ(user.heading, document_name);
    ASSERT_EQ(user.rows.size(), 3u);
    // The text before the name takes 10 characters, so 245 of the name's 255 fit and the closing
    // quote and size are lost.
    EXPECT_EQ(user.rows[1], ("Layer 1: \"" + layer_name + "\" (3 x 2)").substr(0, 255));
    EXPECT_EQ(read.start, noErr) << read.err;
    EXPECT_NE(read.out.find("--------- read_start(): Layer[0] '" + layer_name + "'\n"),
              std::string::npos);
}

// Answering FALSE to every message means that it neither moves the dialog nor ends it.
INT_PTR CALLBACK inert_proc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Where the stand-in puts the chooser's template when nobody moves it.
RECT template_position()
{
    User user;
    user.action = Action::leave_open;
    install_user(&user);
    DialogBoxParamA((HINSTANCE)(uintptr_t)1, MAKEINTRESOURCEA(CHOOSER_DIALOG_ID), nullptr,
                    inert_proc, 0);
    return user.rect;
}

TEST_F(Chooser, DialogIsCentredOnTheDesktop)
{
    // Width and height are measured before a desktop is set, and the expected positions are worked
    // out from them, so the test holds if the template changes size.
    RECT at_template = template_position();
    LONG width = at_template.right - at_template.left;
    LONG height = at_template.bottom - at_template.top;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const RECT desktops[] = {
        {0, 0, 1024, 768},
        {0, 0, 1921, 1081},
        {1920, 200, 3840, 1280},
        {-1921, -101, 0, 0},        // halves and thirds taken toward zero
        {0, 0, 100, 50},            // smaller than the dialog
    };
    for (const RECT &desktop : desktops) {
        SCOPED_TRACE(testing::Message() << desktop.left << "," << desktop.top << ","
                                        << desktop.right << "," << desktop.bottom);
        standin_set_desktop(&desktop);
        User user;
        user.action = Action::press_cancel;
        install_user(&user);
        Document doc(three_layers(), "three.psd");
        read_document(module, doc.host);
        // Half of what is left across and a third of it down, in signed division that drops the
        // fraction. If the width were 200, the left edge at -1921 would give -2121 / 2 = -1060,
        // where rounding down would give -1061. On a desktop smaller than the dialog the results
        // are negative and are expected as they are.
        LONG x = (desktop.left + desktop.right - width) / 2;
        LONG y = (desktop.top + desktop.bottom - height) / 3;
        EXPECT_EQ(user.rect.left, x);
        EXPECT_EQ(user.rect.top, y);
        EXPECT_EQ(user.rect.right, x + width);
        EXPECT_EQ(user.rect.bottom, y + height);
    }
}

TEST_F(Chooser, FailedDesktopQueryLeavesTheDialogWhereItIs)
{
    RECT at_template = template_position();
    // A null desktop makes the query fail. The dialog must still be shown once and keep the
    // template's rectangle, taken above.
    standin_set_desktop(nullptr);
    User user;
    user.action = Action::press_cancel;
    install_user(&user);
    Document doc(three_layers(), "three.psd");
    read_document(module, doc.host);
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(user.rect.left, at_template.left);
    EXPECT_EQ(user.rect.top, at_template.top);
    EXPECT_EQ(user.rect.right, at_template.right);
    EXPECT_EQ(user.rect.bottom, at_template.bottom);
}

}  // namespace
}  // namespace plugin_test
