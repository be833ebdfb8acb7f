// The report and warning channels: the cap of ten warnings with its single
// notice, messages that join on one line, the 511-character cut, and the
// flush that keeps report lines ahead of the problem they explain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/diag.h"
#include "tests/support/test_io.h"

namespace {

// The eleventh warning brings this line in place of its own text, and every later one prints
// nothing.
const char *const notice = "#   (further warnings suppressed)\n";

class Diag : public testing::Test {
protected:
    // The warning count outlives a single call and a single capture, so without this reset a test
    // would start with the warnings of the one before it already counted.
    void SetUp() override { diag_reset_for_tests(); }
};

// Expected text for the warnings numbered first to last, both included: warnings(1, 10) is ten
// lines, each ending in a line break. It repeats the prefix that diag_warning adds, so a change
// there must be made here too.
std::string warnings(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; i++)
        text += "#   warning: problem " + std::to_string(i) + "\n";
    return text;
}

TEST_F(Diag, TenWarningsThenTheNoticeThenSilence)
{
    psdb::Captured first = psdb::capture([] {
        for (int i = 1; i <= 12; i++)
            diag_warning("problem %d", i);
    });
    EXPECT_EQ("", first.out);
    EXPECT_EQ(warnings(1, 10) + notice, first.err);
    // The count covers suppressed warnings as well: ten printed and two swallowed make 12.
    EXPECT_EQ(12, diag_warning_count());

    // A later document in the same module: no warning and no second notice.
    psdb::Captured later = psdb::capture([] {
        for (int i = 0; i < 30; i++)
            diag_warning("later %d", i);
    });
    EXPECT_EQ("", later.err);
    // The 12 from before plus 30 silent ones: the cap stops the printing, not the counting.
    EXPECT_EQ(42, diag_warning_count());
}

TEST_F(Diag, NoticeComesOnceAcrossSeparateCalls)
{
    std::string err;
    // Each call has a capture of its own, so the notice has to depend on the running count and not
    // on anything kept for one capture.
    for (int i = 1; i <= 11; i++)
        err += psdb::capture([i] { diag_warning("problem %d", i); }).err;
    EXPECT_EQ(warnings(1, 10) + notice, err);
    EXPECT_EQ("", psdb::capture([] { diag_warning("again"); }).err);
}

// Other messages are neither capped nor counted.
TEST_F(Diag, PrintfAndTextAreNotCapped)
{
    // Eleven warnings use up the ten lines and the notice, so the next capture would be empty if
    // the cap reached the other two routines.
    for (int i = 0; i < 11; i++)
        psdb::capture([] { diag_warning("filler"); });
    psdb::Captured c = psdb::capture([] {
        diag_printf("## bad compression type %d\n", 5);
        diag_text("# couldn't read RLE counts");
    });
    EXPECT_EQ("## bad compression type 5\n# couldn't read RLE counts", c.err);
    EXPECT_EQ(11, diag_warning_count());
}

TEST_F(Diag, PrintfIsWrittenAsFormatted)
{
    psdb::Captured c = psdb::capture([] { diag_printf("## bad compression type %d\n", 5); });
    EXPECT_EQ("## bad compression type 5\n", c.err);
    EXPECT_EQ("", c.out);
    EXPECT_EQ(0, diag_warning_count());
}

TEST_F(Diag, TextAndPrintfJoinOnOneLine)
{
    psdb::Captured c = psdb::capture([] {
        // diag_text adds no line break, which lets the next message continue its line.
        diag_text("can't get memory");
        diag_printf("## channel too short (%lld bytes)\n", 1LL);
    });
    EXPECT_EQ("can't get memory## channel too short (1 bytes)\n", c.err);
}

TEST_F(Diag, WarningWithItsOwnLineBreakLeavesAnEmptyLine)
{
    // diag_warning adds its line break without looking at the end of the text, hence two in a row
    // here.
    psdb::Captured c = psdb::capture([] { diag_warning("overran by %d bytes\n", 2); });
    EXPECT_EQ("#   warning: overran by 2 bytes\n\n", c.err);
}

// One routine under test, with the fixed text it puts around its message. The call is a plain
// function pointer, so only lambdas without captures fit.
struct CutCase {
    const char *what;
    void (*call)(const char *text);
    const char *prefix;
    const char *suffix;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.what; }

// Deriving from Diag keeps the reset before each case, so the warning case is always below the
// cap.
class LongText : public Diag, public testing::WithParamInterface<CutCase> {};

// A formatted text of 600 characters keeps its first 511.
TEST_P(LongText, IsCutTo511Characters)
{
    const CutCase &c = GetParam();
    std::string text(600, 'x');
    // The repeating alphabet shows which characters survive, not just how many: the last one kept,
    // index 510, is 510 % 26 = 16, a 'q'.
    for (size_t i = 0; i < text.size(); i++)
        text[i] = (char)('a' + i % 26);
    psdb::Captured out = psdb::capture([&] { c.call(text.c_str()); });
    // The limit applies to the formatted text alone. A cut warning is 13 characters of prefix, 511
    // of text and a line break, 525 in all.
    EXPECT_EQ(c.prefix + text.substr(0, 511) + c.suffix, out.err);
}

INSTANTIATE_TEST_SUITE_P(
    Routines, LongText,
    testing::Values(CutCase{"warning", [](const char *t) { diag_warning("%s", t); }, "#   warning: ", "\n"},
                    CutCase{"printf", [](const char *t) { diag_printf("%s", t); }, "", ""}),
    [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.what); });

// A text of exactly 511 characters is whole.
TEST_F(Diag, TextOf511CharactersIsWhole)
{
    // The longest text that loses nothing; one character fewer in the limit would fail here.
    std::string text(511, 'q');
    psdb::Captured c = psdb::capture([&] { diag_warning("%s", text.c_str()); });
    EXPECT_EQ("#   warning: " + text + "\n", c.err);
}

// Report lines written before a problem come before it in a shared log.
TEST_F(Diag, ReportLinesComeFirst)
{
    // Standard output is usually buffered when it doesn't go to a terminal, so without a flush
    // before each message the layer lines would land after the problems.
    std::string both = psdb::capture_combined([] {
        printf("  layer 0: report\n");
        diag_warning("first");
        printf("  layer 1: report\n");
        diag_printf("## printf\n");
        printf("  layer 2: report\n");
        diag_text("# text");
    });
    EXPECT_EQ("  layer 0: report\n#   warning: first\n  layer 1: report\n## printf\n"
              "  layer 2: report\n# text",
              both);
}

TEST_F(Diag, ZeroBytesAreAValidBlock)
{
    void *block = nullptr;
    psdb::Captured c = psdb::capture([&] { block = alloc_or_report(0); });
    // The C library may return null for a size of 0, but callers here take null as failure, so an
    // empty block still needs a real pointer.
    EXPECT_NE(nullptr, block);
    EXPECT_EQ("", c.err);
    free(block);
}

TEST_F(Diag, ImpossibleSizeIsReported)
{
    // Sizes beyond what the address space can hold.
    for (uint64_t size : {UINT64_MAX, UINT64_MAX / 2 + 1, (uint64_t)-6}) {
        // Starts as its own address, which is not null, so the null checked below can only come
        // from the call. The sizes near the top of the range would wrap to tiny ones if anything
        // were added to them: UINT64_MAX + 1 is 0.
        void *block = &block;
        psdb::Captured c = psdb::capture([&] { block = alloc_or_report(size); });
        EXPECT_EQ(nullptr, block) << size;
        EXPECT_EQ("can't get memory", c.err) << size;
    }
}

TEST_F(Diag, OrdinaryBlockIsUsable)
{
    uint8_t *block = nullptr;
    psdb::Captured c = psdb::capture([&] { block = (uint8_t *)alloc_or_report(4096); });
    // ASSERT leaves the test on null, before the write below could go through it.
    ASSERT_NE(nullptr, block);
    block[4095] = 1;
    EXPECT_EQ("", c.err);
    free(block);
}

}  // namespace
