// The front door: every selector's answer, the memory budget, the About box
// and the filter-file call, as a host sees them through PluginMain.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "tests/plugin/module_host.h"

namespace plugin_test {
namespace {

using psdb::Captured;
using psdb::capture;

// Not a Photoshop document: read start must refuse it.
const Bytes not_a_document = {'h', 'e', 'l', 'l', 'o', '\n'};

class Dispatch : public ModuleTest {};

// Each selector gets its own Document, so read continue and read finish are called here on a
// record that no read start has touched. Result begins as no_answer, which exposes a selector that
// returns without writing one.
TEST_F(Dispatch, EverySelectorAnswersAndWritesItsResult)
{
    const struct {
        int16_t selector;
        int16_t result;
    } cases[] = {
        {0, noErr},                 // about
        {1, noErr},                 // read prepare
        {2, formatCannotRead},      // read start, of a file that is no document
        {3, noErr},                 // read continue
        {4, noErr},                 // read finish
        {5, formatBadParameters},   // options
        {6, formatBadParameters},
        {7, formatBadParameters},
        {8, formatBadParameters},
        {9, noErr},                 // estimate prepare
        {10, formatBadParameters},  // estimate start, continue, finish
        {11, formatBadParameters},
        {12, formatBadParameters},
        {13, formatBadParameters},  // write
        {14, formatBadParameters},
        {15, formatBadParameters},
        {16, formatBadParameters},
        {17, noErr},                // filter file
        {18, formatBadParameters},
        {255, formatBadParameters},
        {-1, formatBadParameters},
        {-32768, formatBadParameters},
        {32767, formatBadParameters},
    };
    MessageBoxSeen box;
    install_message_box(&box);
    User user;
    install_user(&user);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selector);
        Document doc(not_a_document, "hello.txt");
        AboutRecord about = {&doc.host.platform};
        // The About selector takes an AboutRecord where the others take a FormatRecord, so the
        // block must match the selector.
        void *block = c.selector == 0 ? (void *)&about : (void *)&doc.host.record;
        int16_t result = no_answer;
        capture([&] { result = call(module, c.selector, block); });
        EXPECT_EQ(result, c.result);
    }
    // The totals cover the whole loop: only selector 0 may show the box, and read start must
    // refuse the file before it gets to the chooser.
    EXPECT_EQ(box.calls, 1);
    EXPECT_EQ(user.shown, 0);
}

// A selector the plug-in does not serve leaves the record, the file and
// both report channels as they were.
TEST_F(Dispatch, UnservedSelectorChangesNothing)
{
    const int16_t unserved[] = {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 18, 255, -1};
    for (int16_t selector : unserved) {
        SCOPED_TRACE(selector);
        Document doc(not_a_document, "hello.txt");
        FormatRecord &record = doc.host.record;
        // Fields the module writes elsewhere hold something it would not write.
        record.imageMode = record.depth = record.planes = 0x5A5A;
        record.loPlane = record.hiPlane = 7;
        FormatRecord before;
        // Copied as raw bytes because memcmp also compares the padding, which a plain assignment
        // need not carry over.
        memcpy(&before, &record, sizeof record);
        int16_t result = no_answer;
        Captured seen = capture([&] { result = call(module, selector, &record); });
        EXPECT_EQ(result, formatBadParameters);
        EXPECT_EQ(memcmp(&before, &record, sizeof record), 0);
        // Seeking by 0 from the current place moves nothing and returns the offset, so 0 means
        // that no byte was consumed.
        EXPECT_EQ(lseek(doc.file.fd, 0, SEEK_CUR), 0);
        EXPECT_EQ(seen.out, "");
        EXPECT_EQ(seen.err, "");
    }
}

// The budget is halved and then held to at most 2097152: 10000000 gives 5000000 and is cut, while
// 3000001 gives 1500000 and stays. The cases around 4194304 sit where the limit begins to act. It
// limits upward only, so negative budgets stay negative, and -3 gives -1 where a shift would give
// -2.
TEST_F(Dispatch, PrepareLowersTheBudget)
{
    const struct {
        int32_t host;
        int32_t lowered;
    } cases[] = {
        {10000000, 2097152},
        {3000001, 1500000},
        {4194304, 2097152},
        {4194303, 2097151},
        {4194305, 2097152},
        {1, 0},
        {0, 0},
        {-3, -1},                   // halved toward zero
        {INT32_MAX, 2097152},
        {INT32_MIN, INT32_MIN / 2},
    };
    // Both prepare selectors must follow the same rule. Every case starts from a new record, since
    // a second prepare on the same one would halve the budget again.
    for (int16_t selector : {formatSelectorReadPrepare, formatSelectorEstimatePrepare}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "selector " << selector << ", maxData " << c.host);
            Document doc(not_a_document, "hello.txt");
            FormatRecord &record = doc.host.record;
            record.maxData = c.host;
            FormatRecord expected;
            memcpy(&expected, &record, sizeof record);
            expected.maxData = c.lowered;
            EXPECT_EQ(call(module, selector, &record), noErr);
            EXPECT_EQ(record.maxData, c.lowered);
            EXPECT_EQ(memcmp(&expected, &record, sizeof record), 0) << "only maxData changes";
        }
    }
}

TEST_F(Dispatch, AboutShowsOneInformationBox)
{
    // The box's answer is ignored: 0 is what a box that could not be shown answers.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        MessageBoxSeen box;
        box.answer = answer;
        install_message_box(&box);
        PlatformData platform = {(void *)(uintptr_t)0x4242};
        AboutRecord about = {&platform};
        EXPECT_EQ(call(module, formatSelectorAbout, &about), noErr);
        ASSERT_EQ(box.calls, 1);
        // The owner has to be the window from the host's platform data; the odd handle value could
        // not turn up by chance.
        EXPECT_EQ(box.owner, (HWND)platform.hwnd);
        EXPECT_EQ(box.caption, "About Laminor");
        // 0x40 is MB_ICONINFORMATION with the plain OK button, whose value is 0.
        EXPECT_EQ(box.type, 0x40u);
        EXPECT_EQ(box.text.substr(0, box.text.find('\n')), "Laminor, version 0.1b3");
        // Needed beside the check above: without a line break find returns npos, substr gives the
        // whole text, and a box of one line would pass.
        EXPECT_NE(box.text.find('\n'), std::string::npos) << "more lines follow";
        EXPECT_NE(box.text.find("the Laminor authors"), std::string::npos);
    }
}

TEST_F(Dispatch, FilterFileAcceptsAnyFileThatReadStartThenRefuses)
{
    Bytes truncated = psdb::build_document(psdb::DocSpec()).bytes;
    psdb::cut(truncated, 20);
    Bytes version_3 = psdb::build_document(psdb::DocSpec()).bytes;
    // Offset 4 is the version field, right after the four-byte signature. 1 is PSD and 2 is PSB,
    // so 3 leaves a header that is whole but of no known version.
    psdb::set_u16(version_3, 4, 3);
    const struct {
        const char *what;
        Bytes bytes;
    } files[] = {
        {"empty", {}},
        {"text", not_a_document},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"header cut short", truncated},
        {"version 3", version_3},
    };
    User user;
    install_user(&user);
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        Document doc(f.bytes, f.what);
        int16_t filtered = no_answer;
        // The filter call and the read share one Document, in the order a host would use them. The
        // offset is checked between the two, before the read moves it.
        Captured filtering = capture([&] { filtered = call(module, formatSelectorFilterFile, &doc.host.record); });
        EXPECT_EQ(filtered, noErr);
        EXPECT_EQ(lseek(doc.file.fd, 0, SEEK_CUR), 0) << "the file is not looked at";
        EXPECT_EQ(filtering.out + filtering.err, "");
        Read read = read_document(module, doc.host);
        EXPECT_EQ(read.start, formatCannotRead);
        EXPECT_EQ(doc.host.record.data, nullptr);
        EXPECT_NE(read.err, "") << "the parse says why";
        EXPECT_EQ(read.finish, noErr);
    }
    // The chooser has a driver ready, so a count of 0 means that the dialog was never asked for,
    // not that it failed to open.
    EXPECT_EQ(user.shown, 0);
}

// A host may finish or continue a read that never started.
TEST_F(Dispatch, ContinueAndFinishWithoutARead)
{
    // The order matters: finish comes first with nothing to release, continue then has to leave
    // data null so that the host stops, and the two finishes at the end show that repeating it
    // does no harm.
    Document doc(not_a_document, "hello.txt");
    EXPECT_EQ(call(module, formatSelectorReadFinish, &doc.host.record), noErr);
    EXPECT_EQ(call(module, formatSelectorReadContinue, &doc.host.record), noErr);
    EXPECT_EQ(doc.host.record.data, nullptr);
    EXPECT_EQ(call(module, formatSelectorReadFinish, &doc.host.record), noErr);
    EXPECT_EQ(call(module, formatSelectorReadFinish, &doc.host.record), noErr);
}

}  // namespace
}  // namespace plugin_test
