// The 32-bit module driven as a host drives it: the entry point's answers,
// and whole reads of corpus documents whose planes, record fields and report
// must match the expected outputs.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "expected_record.h"
#include "host_read.h"
#include "module_under_test.h"
#include "output_capture.h"

namespace {

// Keeps a document open for reading while a test runs. A failed open leaves INVALID_HANDLE_VALUE,
// which the tests check before they use it. They declare it ahead of the LoadedModule, so the
// handle is closed only after the module has been released.
struct OpenDocument {
    HANDLE handle;

    explicit OpenDocument(const std::string &path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OpenDocument()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    OpenDocument(const OpenDocument &) = delete;
    OpenDocument &operator=(const OpenDocument &) = delete;
};

std::string corpus_path(const std::string &relative)
{
    return test_paths.corpus + "/" + relative;
}

std::string file_name_of(const std::string &relative)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name comes
    // back.
    return relative.substr(relative.find_last_of('/') + 1);
}

// --- the entry point ---

TEST(EntryPoint, AnswersThroughTheHostsCallingConvention)
{
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    // One call and its outcome. The first two rows expect maxData to be changed, for example from
    // 3000001 to 1500000, which is half rounded down; the others expect the host's value to be
    // left alone, whether the selector is accepted or refused.
    struct Case {
        int16_t selector;
        int32_t max_data_before, max_data_after;
        int16_t result;
    } cases[] = {
        {formatSelectorReadPrepare, 10000000, 2097152, noErr},
        {formatSelectorEstimatePrepare, 3000001, 1500000, noErr},
        {formatSelectorFilterFile, 1234, 1234, noErr},
        {18, 1234, 1234, formatBadParameters},
        {255, 1234, 1234, formatBadParameters},
        {-1, 1234, 1234, formatBadParameters},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        // Each selector gets a new record, so a row cannot pass on what an earlier call left
        // behind.
        HostRecord host;
        prepare_record(&host, INVALID_HANDLE_VALUE, "none.psd", c.max_data_before);
        intptr_t data_slot = 0x5A5A;
        // Starts at the marker so that a call which stores no result can be told from one that
        // stores its answer.
        int16_t result = unwritten;
        module.entry(c.selector, &host.record, &data_slot, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(host.record.maxData, c.max_data_after);
        EXPECT_EQ(data_slot, 0x5A5A) << "the data slot is the host's";
    }
}

// --- whole reads of the merged image ---

// Documents without layers, so that no dialog comes up: every depth and
// compression the module decodes, damage that is worked around, one refused.
const char *const merged_documents[] = {
    "real/bitmap-rle.psd",
    "real/multichannel16-4x4.psd",
    "real/lab8-pattern-rle.psd",
    "real/rgb8-simplest-raw.psd",
    "generated/ag-indexed8-nolayers-rle.psd",
    "mutated/gimp-rgb8-021_byte1_colormode_at29.psd",
    "mutated/gimp-rgb8-024_byte4_colormode_at26.psd",
    "damaged/signature-invalid.psd",
};

class MergedRead : public testing::TestWithParam<const char *> {};

// Compares one field of the record. An expected value that is absent means the module must not
// touch the field, so it has to hold the unwritten marker still; this relies on the record being
// prepared with that marker. The fields are widened to 64 bits, so one helper serves them whatever
// their size.
void expect_field(const std::optional<int64_t> &expected, int64_t actual, const char *name)
{
    if (expected) {
        EXPECT_EQ(actual, *expected) << name;
    } else {
        EXPECT_EQ(actual, unwritten) << name << " was written";
    }
}

// Two lowercase digits for each byte, high half first: 0x3C gives "3c", and a table of 256 bytes
// gives 512 characters to compare with the expected text.
std::string hex_of(const uint8_t *bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void expect_record(const ExpectedRecord &expected, const ReadOutcome &outcome)
{
    // The fields are taken from the copy in after_start, not from the host's live record, which
    // later calls could change.
    const FormatRecord &r = outcome.after_start;
    expect_field(expected.image_mode, r.imageMode, "imageMode");
    expect_field(expected.depth, r.depth, "depth");
    expect_field(expected.planes, r.planes, "planes");
    expect_field(expected.rows, r.imageSize.v, "rows");
    expect_field(expected.cols, r.imageSize.h, "cols");
    expect_field(expected.row_bytes, r.rowBytes, "rowBytes");
    expect_field(expected.col_bytes, r.colBytes, "colBytes");
    expect_field(expected.image_h_res, r.imageHRes, "imageHRes");
    expect_field(expected.image_v_res, r.imageVRes, "imageVRes");
    expect_field(expected.transparency_plane, r.transparencyPlane, "transparency plane");
    expect_field(expected.lut_entries, r.lutCount, "colour table entries");
    if (expected.lut) {
        EXPECT_EQ(hex_of(r.redLUT, 256), expected.lut->red);
        EXPECT_EQ(hex_of(r.greenLUT, 256), expected.lut->green);
        EXPECT_EQ(hex_of(r.blueLUT, 256), expected.lut->blue);
    } else {
        // With no colour table expected, the three tables must still be all zero, so the record
        // has to start with them cleared.
        static const uint8_t zeros[256] = {0};
        EXPECT_EQ(memcmp(r.redLUT, zeros, 256), 0) << "red table written";
        EXPECT_EQ(memcmp(r.greenLUT, zeros, 256), 0) << "green table written";
        EXPECT_EQ(memcmp(r.blueLUT, zeros, 256), 0) << "blue table written";
    }
}

// Checks what was delivered plane by plane. The loop runs over the planes that came, not those
// expected, so a wrong count is reported once and the planes at hand are still compared.
void expect_planes(const ExpectedRecord &expected, const ReadOutcome &outcome)
{
    ASSERT_TRUE(expected.planes_delivered);
    EXPECT_EQ((int64_t)outcome.planes.size(), *expected.planes_delivered);
    for (size_t k = 0; k < outcome.planes.size(); k++) {
        SCOPED_TRACE("plane " + std::to_string(k));
        const DeliveredPlane &plane = outcome.planes[k];
        // The expected list may hold fewer hashes than there are planes; the planes beyond it are
        // checked for number and rectangle only.
        if (k < expected.plane_sha256.size()) {
            EXPECT_EQ(plane.sha256, expected.plane_sha256[k]);
        }
        // Each delivery must carry a single plane, in ascending order from 0, and cover the whole
        // image.
        EXPECT_EQ(plane.lo_plane, (int16_t)k);
        EXPECT_EQ(plane.hi_plane, (int16_t)k);
        EXPECT_EQ(plane.rect.top, 0);
        EXPECT_EQ(plane.rect.left, 0);
        EXPECT_EQ(plane.rect.bottom, outcome.after_start.imageSize.v);
        EXPECT_EQ(plane.rect.right, outcome.after_start.imageSize.h);
    }
}

TEST_P(MergedRead, MatchesTheExpectedRecordPlanesAndReport)
{
    const std::string relative = GetParam();
    const std::string name = file_name_of(relative);
    std::string expected_dir = test_paths.own_expected + "/" + name;
    // The choice is made for the folder as a whole: once our own folder for this document exists,
    // all three expected files must be in it. The empty path is tested first because it would
    // otherwise give "/" + name, a folder at the root.
    if (test_paths.own_expected.empty()
        || GetFileAttributesA(expected_dir.c_str()) == INVALID_FILE_ATTRIBUTES)
        expected_dir = corpus_path("expected/" + name);
    ExpectedRecord expected;
    std::string error;
    ASSERT_TRUE(read_expected_record(expected_dir + "/merged.json", &expected, &error)) << error;
    std::string expected_out, expected_err;
    ASSERT_TRUE(read_whole_file(expected_dir + "/merged.out", &expected_out));
    ASSERT_TRUE(read_whole_file(expected_dir + "/merged.err", &expected_err));

    OpenDocument document(corpus_path(relative));
    ASSERT_NE(document.handle, INVALID_HANDLE_VALUE) << "cannot open " << corpus_path(relative);
    LoadedModule module;    // fresh, so the warning counter starts at zero
    ASSERT_TRUE(module.entry) << module.error;

    HostRecord host;
    prepare_record(&host, document.handle, name, 10000000);
    ReadOutcome outcome;
    OutputCapture capture;
    // Started as late as possible, so only the read's own output is caught. Should the assertion
    // fail, the destructor of capture puts the descriptors back.
    ASSERT_TRUE(capture.start());
    drive_merged_read(module.entry, &host, &outcome);
    // Must come before the checks below: Google Test prints failures on standard output, and they
    // would otherwise land in the captured file.
    capture.stop();

    EXPECT_EQ(outcome.filter_result, noErr);
    EXPECT_EQ(outcome.prepare_result, noErr);
    ASSERT_TRUE(expected.result);
    EXPECT_EQ(outcome.start_result, *expected.result);
    // A refused document is expected to fail at the start, so the end of the data and the finish
    // call count only after a start that gave noErr.
    if (outcome.start_result == noErr) {
        EXPECT_TRUE(outcome.ended) << "data never came back null";
        EXPECT_EQ(outcome.finish_result, noErr);
    }
    // Also runs for a refused document; fields that its expected record leaves out must then be
    // unwritten.
    expect_record(expected, outcome);
    expect_planes(expected, outcome);
    EXPECT_EQ(capture.out(), expected_out) << "standard output";
    EXPECT_EQ(capture.err(), expected_err) << "standard error";
}

// Google Test takes only letters, digits and underscores here, so "real/bitmap-rle.psd" becomes
// "real_bitmap_rle_psd". Two paths that differ only in punctuation would give the same name, which
// it does not accept.
std::string document_test_name(const testing::TestParamInfo<const char *> &info)
{
    std::string name;
    for (const char *c = info.param; *c; c++)
        name += isalnum((unsigned char)*c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MergedRead, testing::ValuesIn(merged_documents), document_test_name);

// Without a display the system cannot create the chooser, and a document
// with layers is then refused as cancelled rather than read unasked.
TEST(ChooserWithoutDisplay, LayeredDocumentIsCancelled)
{
    if (getenv("DISPLAY"))
        GTEST_SKIP() << "a display is there; the chooser would wait for a user";
    const std::string relative = "real/rgb8-layer-masks.psd";
    OpenDocument document(corpus_path(relative));
    ASSERT_NE(document.handle, INVALID_HANDLE_VALUE);
    LoadedModule module;
    ASSERT_TRUE(module.entry) << module.error;
    HostRecord host;
    prepare_record(&host, document.handle, file_name_of(relative), 10000000);
    ReadOutcome outcome;
    OutputCapture capture;
    ASSERT_TRUE(capture.start());
    drive_merged_read(module.entry, &host, &outcome);
    capture.stop();
    EXPECT_EQ(outcome.start_result, userCanceledErr);
    EXPECT_TRUE(outcome.planes.empty());
}

} // namespace
