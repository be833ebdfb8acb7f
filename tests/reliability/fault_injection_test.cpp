// Every allocation of a read, and every file read and seek of a read, made to
// fail in turn. Whatever fails, the module must end the read cleanly, say
// what happened, keep nothing of it, and read the next document exactly as a
// freshly loaded module does.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "tests/plugin/module_host.h"
#include "tests/reliability/heap_in_use.h"

namespace plugin_test {
namespace {

// Documents whose clean read issues no capped warning, so that its output is
// the same whatever the warning cap's count (it lasts as long as the module).
struct FaultCase {
    const char *label;
    const char *document;   // under the corpus
    int row;                // the chooser's row; 0 is the merged image, -1 the composite
};

const FaultCase cases[] = {
    {"rle_merged", "generated/gimp-rgb8-bg-3layers-rle.psd", 0},
    {"rle_layer", "generated/gimp-rgb8-bg-3layers-rle.psd", 2},
    {"raw_merged", "real/rgb8-simplest-raw.psd", 0},
    {"many_layers_merged", "generated/ag-rgb8-bg-2layers-group2-rle.psd", 0},
    {"many_layers_layer", "generated/ag-rgb8-bg-2layers-group2-rle.psd", 4},
    {"psb_layer", "generated/im-rgb8-bg-3layers-rle.psb", 3},
    {"zip_merged", "real/rgba-zip-layers.psd", 0},
    {"zip_layer", "real/rgba-zip-layers.psd", 1},
    {"lr16_zip_merged", "real/rgb16-zip-prediction-layers.psd", 0},
    {"lr16_zip_layer", "real/rgb16-zip-prediction-layers.psd", 1},
    {"lr16_layer", "generated/gimp-gray16-bg-3layers-rle.psd", 2},
    {"masks_layer", "real/rgb8-layer-masks.psd", 1},
    {"rle_composite", "generated/ag-rgb8-bg-2layers-group2-rle.psd", -1},
    {"zip_composite", "real/rgb16-zip-prediction-layers.psd", -1},
    {"masks_composite", "real/rgb8-layer-masks.psd", -1},
};

// Far more than any of these reads makes: a loop that never ends is a fault.
const int64_t most_calls = 20000;

typedef int64_t (*MemoryFailAt)(int64_t k);
typedef int64_t (*IoFailAt)(int64_t k, int32_t lasting);

std::string describe(const Read &read)
{
    return "read start " + std::to_string(read.start) + ", " + std::to_string(read.planes.size())
        + " planes, finish " + std::to_string(read.finish) + "\nstderr:\n" + read.err;
}

void expect_same(const Read &got, const Read &want, const std::string &when)
{
    EXPECT_EQ(got.start, want.start) << when;
    EXPECT_EQ(got.out, want.out) << when;
    EXPECT_EQ(got.err, want.err) << when;
    EXPECT_EQ(got.finish, want.finish) << when;
    EXPECT_EQ(got.data_null_after, want.data_null_after) << when;
    EXPECT_TRUE(got.planes == want.planes) << when << ": the planes differ";
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class FaultInjection : public ModuleTest, public testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        find_knobs();
        ASSERT_TRUE(memory_fail_at && io_fail_at)
            << "the module was built without LAMINOR_FAULT_INJECTION";
        bytes = psdb::read_file(std::string(LAMINOR_CORPUS) + "/" + GetParam().document);
        ASSERT_FALSE(bytes.empty()) << GetParam().document;
        install_user(&user);
    }

    // The knobs of the module as loaded now: a module loaded again may lie
    // elsewhere in memory.
    // One thread: the k-th call must be the same call every time.
    void find_knobs()
    {
        memory_fail_at = (MemoryFailAt)dlsym(module.handle, "laminor_memory_fail_at");
        io_fail_at = (IoFailAt)dlsym(module.handle, "laminor_io_fail_at");
        SetThreadsProc set_threads = (SetThreadsProc)dlsym(module.handle, "laminor_set_threads");
        if (set_threads)
            set_threads(1);
    }

    void reload_module()
    {
        reload();
        find_knobs();
    }

    Read read_once()
    {
        user = User();
        user.action = Action::choose_row;
        user.row = GetParam().row;
        Document doc(Bytes(bytes.begin(), bytes.end()), "document.psd");
        doc.host.record.maxData = max_data;
        return read_document(module, doc.host);
    }

    // The clean read, on this still fresh module; the heap it leaves held.
    void read_reference()
    {
        reference = read_once();
        ASSERT_EQ(reference.start, noErr) << describe(reference);
        ASSERT_EQ(module.warning_count(), 0) << "the clean read issued warnings:\n" << reference.err;
        held_after_reference = heap_in_use();
    }

    // After a failed read: the same module reads the document again exactly
    // as the fresh one did, and holds no more of the heap than it did then.
    void expect_recovered(const std::string &when)
    {
        Read next = read_once();
        expect_same(next, reference, when + ", the next read");
    }

    // Called where nothing of the test's own is held beyond what it held
    // at the reference.
    // Exactly under the address checker; elsewhere valgrind's leak check
    // stands in (tests/reliability/valgrind.sh).
    void expect_heap_as_after_reference(int64_t k)
    {
        if (!heap_count_exact())
            return;
        int64_t held = heap_in_use();
        EXPECT_EQ(held, held_after_reference) << "after failure " << k << ": the heap grew";
    }

    // The file reads and seeks read start makes; the rest are the delivery's.
    int64_t calls_of_read_start()
    {
        user = User();
        user.action = Action::choose_row;
        user.row = GetParam().row;
        Document doc(Bytes(bytes.begin(), bytes.end()), "document.psd");
        doc.host.record.maxData = max_data;
        io_fail_at(0, 0);
        psdb::capture([&] { call(module, formatSelectorReadStart, &doc.host.record); });
        int64_t made = io_fail_at(0, 0);
        psdb::capture([&] { call(module, formatSelectorReadFinish, &doc.host.record); });
        return made;
    }

    // The test's own bookkeeping kept across failures, not counted as the
    // module's.
    template <class Keep> void bookkeeping(Keep keep)
    {
        int64_t before = heap_in_use();
        keep();
        held_after_reference += heap_in_use() - before;
    }

    // The host's budget: a small one makes the module read the file in
    // many small calls, so that one can fail in the middle of a channel.
    int32_t max_data = 8 * 1024 * 1024;
    MemoryFailAt memory_fail_at = nullptr;
    IoFailAt io_fail_at = nullptr;
    std::string bytes;
    User user;
    Read reference;
    int64_t held_after_reference = 0;
};

TEST_P(FaultInjection, EachAllocationFailsInTurn)
{
    read_reference();
    if (HasFatalFailure())
        return;
    memory_fail_at(0);
    read_once();
    int64_t allocations = memory_fail_at(0);
    ASSERT_GT(allocations, 0) << "the read made no allocation through the module's heap";
    int64_t k = 1;
    bool done = false;
    for (; k <= most_calls && !done && !HasFailure(); k++) {
        expect_heap_as_after_reference(k - 1);
        std::string when = "allocation " + std::to_string(k) + " of " + std::to_string(allocations);
        memory_fail_at(k);
        Read failed = read_once();
        int64_t made = memory_fail_at(0);
        if (made < k) {
            // Nothing failed: the whole read as the clean one.
            expect_same(failed, reference, when + ": past the last allocation");
            done = true;
            continue;
        }
        // A failure the module works around is no failure at all; any other
        // is said as out of memory, through the host's code or the message.
        bool reported = failed.start == memFullErr || contains(failed.err, "can't get memory");
        bool unharmed = failed.start == reference.start && failed.out == reference.out
            && failed.err == reference.err && failed.planes == reference.planes;
        EXPECT_TRUE(reported || unharmed) << when << ": " << describe(failed);
        // The chooser's rows can't be had: the dialog closes as cancelled.
        bool chooser_gave_up = failed.start == userCanceledErr
            && contains(failed.err, "can't get memory");
        EXPECT_TRUE(failed.start == noErr || failed.start == memFullErr || chooser_gave_up)
            << when << ": " << describe(failed);
        EXPECT_EQ(failed.finish, noErr) << when;
        expect_recovered(when);
    }
    EXPECT_EQ(k - 1, allocations + 1) << "the reads made more allocations than the clean one";
    printf("%s: %lld allocations, each failed in turn\n", GetParam().label, (long long)allocations);
}

// Lines of the problem channel that are not in the clean read's.
std::vector<std::string> new_lines(const std::string &err, const std::string &clean)
{
    std::vector<std::string> lines;
    for (const std::string &line : lines_starting(err, ""))
        if (!contains(clean, line))
            lines.push_back(line);
    return lines;
}

// An I/O error is a read that delivers nothing or a seek that fails; what
// follows is what damage of the same bytes brings: the row and channel
// messages, the parse's own. Never a message about memory.
bool expected_io_message(const std::string &line)
{
    // A warning whose own text ends in a line break leaves an empty line.
    if (line == "\n")
        return true;
    return line.compare(0, 1, "#") == 0 && !contains(line, "can't get memory");
}

// Each message an I/O error brought, its numbers taken out, for the log.
std::string without_numbers(const std::string &line)
{
    std::string shape;
    for (char c : line)
        if (!(c >= '0' && c <= '9') || shape.empty() || shape.back() != '#')
            shape += c >= '0' && c <= '9' ? '#' : c;
    return shape;
}

TEST_P(FaultInjection, EachReadOrSeekFailsInTurn)
{
    max_data = 32 * 1024;
    // The module is loaded afresh for each failing read below; the first
    // reload takes what the loader keeps for good.
    reload_module();
    read_reference();
    if (HasFatalFailure())
        return;
    io_fail_at(0, 0);
    read_once();
    int64_t calls = io_fail_at(0, 0);
    ASSERT_GT(calls, 0) << "the read made no file read or seek";
    std::set<std::string> seen;
    // Each failing call is made once: a loop on it would make the read call
    // the file layer without end. With every call failing, each row still
    // asks for its data once (no more calls than bytes delivered), and each
    // section of the parse for its bytes.
    int64_t delivered = 0;
    for (const Bytes &plane : reference.planes)
        delivered += (int64_t)plane.size();
    int64_t call_bound = calls + delivered + 256;
    int64_t at_start = calls_of_read_start();
    for (int lasting = 0; lasting <= 1; lasting++) {
        bool done = false;
        for (int64_t k = 1; k <= most_calls && !done && !HasFailure(); k++) {
            expect_heap_as_after_reference(k - 1);
            std::string when = std::string(lasting ? "every call from " : "call ")
                + std::to_string(k) + " of " + std::to_string(calls);
            // A fresh module for each failing read, so that its messages
            // are the ones a user sees, not silenced by the warning cap.
            reload_module();
            if (HasFatalFailure())
                return;
            io_fail_at(k, lasting);
            Read failed = read_once();
            int64_t made = io_fail_at(0, 0);
            if (made < k) {
                expect_same(failed, reference, when + ": past the last call");
                done = true;
                continue;
            }
            EXPECT_LE(made, call_bound) << when << ": the read kept calling the file layer";
            EXPECT_TRUE(failed.start == noErr || failed.start == formatCannotRead)
                << when << ": " << describe(failed);
            EXPECT_EQ(failed.finish, noErr) << when;
            if (failed.start == noErr) {
                for (const std::string &line : new_lines(failed.err, reference.err))
                    EXPECT_TRUE(expected_io_message(line)) << when << ": unexpected \"" << line
                                                           << "\"\n" << describe(failed);
            }
            bookkeeping([&] {
                if (failed.start != noErr)
                    seen.insert("read start answered " + std::to_string(failed.start) + "\n");
                for (const std::string &line : new_lines(failed.err, reference.err))
                    seen.insert(without_numbers(line));
            });
            expect_recovered(when);
        }
    }
    // Where the file fails for good while the rows are delivered, each row's
    // seek to its data fails, and says so.
    if (at_start < calls) {
        EXPECT_EQ(seen.count("# error seeking to #\n"), 1u)
            << "no failed seek was reported; read start makes " << at_start << " of " << calls
            << " calls";
    }
    std::string log;
    for (const std::string &line : seen)
        log += "  " + line;
    printf("%s: %lld reads and seeks; what their failures showed:\n%s", GetParam().label,
           (long long)calls, log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Corpus, FaultInjection, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace plugin_test
