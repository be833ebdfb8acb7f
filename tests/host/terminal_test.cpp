// A terminal user without --layer is shown the chooser's heading and rows
// and asked; the answer goes to the dialog as a selection and OK, Enter,
// Cancel or Escape.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/progress.h"
#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

const char *const layered = "ag-rgb8-bg-2layers-group2-rle.psd";

struct TerminalRun {
    int status = -1;
    std::string screen;     // all that the terminal showed
};

// Reads what the terminal shows until `until` appears (or the end when
// empty); false when the time is up.
bool read_until(int master, std::string *screen, const std::string &until)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!until.empty() && screen->find(until) != std::string::npos)
            return true;
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            return until.empty();
        screen->append(buffer, (size_t)n);
    }
    return false;
}

// Runs laminor on a terminal; typed (when not empty) is typed once the
// chooser asks.
TerminalRun on_terminal(const std::vector<std::string> &args, const std::string &typed)
{
    std::vector<std::string> argv_text = {LAMINOR_HOST, "--module", LAMINOR_MODULE};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    TerminalRun run;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0)
        return run;
    bool asked = typed.empty() || read_until(master, &run.screen, "c to cancel: ");
    if (typed.empty()) {
        // A host that asks after all waits for an answer: the time is up.
        if (!read_until(master, &run.screen, "")) {
            ADD_FAILURE() << "no end:\n" << run.screen;
            kill(child, SIGKILL);
        }
    } else if (asked) {
        if (write(master, typed.data(), typed.size()) != (ssize_t)typed.size())
            ADD_FAILURE() << "cannot type";
        read_until(master, &run.screen, "");
    } else {
        ADD_FAILURE() << "never asked:\n" << run.screen;
        kill(child, SIGKILL);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    close(master);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

TEST(Terminal, ShowsHeadingAndRowsAndTakesTheAnswer)
{
    const struct {
        const char *what;
        const char *typed;
        int status;
        const char *expected;   // the corpus record of the read, or null when cancelled
    } cases[] = {
        // The number the row shows, as --layer takes it: not the row's place.
        {"a layer", "5\n", 0, "layer-5.json"},
        {"a layer without a row, then one", "4\n6\n", 0, "layer-6.json"},
        {"no such layer, then one", "9\n2\n", 0, "layer-2.json"},
        {"Enter for the preset row", "\n", 0, "merged.json"},
        {"Cancel", "c\n", 3, nullptr},
        {"end of input: Escape", "\x04", 3, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TerminalRun run = on_terminal({"--planes", dir.path, corpus_path(layered)}, c.typed);
        EXPECT_EQ(run.status, c.status) << run.screen;
        EXPECT_NE(run.screen.find("laminor: ag-rgb8-bg-2layers-group2-rle.psd contains 7 layers:"),
                  std::string::npos);
        EXPECT_NE(run.screen.find("laminor:    5  Layer 5: \"stripes in group\" (40 x 40)"),
                  std::string::npos)
            << run.screen;
        EXPECT_NE(run.screen.find("laminor: layer (0-3, 5-6, + the composite), Enter for the preset row"),
                  std::string::npos)
            << run.screen;
        if (std::string(c.typed).find('4') == 0 || std::string(c.typed).find('9') == 0) {
            EXPECT_NE(run.screen.find(" among the rows; the layers are 0-3, 5-6"),
                      std::string::npos)
                << run.screen;
        }
        std::string record = read_file(dir / "record.json");
        // Standard error is the terminal too: the read shows its progress.
        if (c.status == 0) {
            EXPECT_NE(run.screen.find(": plane 1 of "), std::string::npos) << run.screen;
        }
        if (c.expected)
            EXPECT_EQ(record, read_file(expected_path(layered, c.expected)));
        else
            EXPECT_EQ(parse_record(record).numbers["result"], -128);
    }
}

// A script that reads --json on a terminal is never asked: it gets the
// preset picture.
TEST(Terminal, JsonAsksNothing)
{
    TerminalRun run = on_terminal({"--json", "--report", corpus_path(layered)}, "");
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.screen.find("c to cancel"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("\"read\":\"merged_image\""), std::string::npos) << run.screen;
}

// Progress is drawn on a line of its own and erased before anything else is
// written: the module's report and messages start on a clean line.
TEST(Terminal, ProgressHasALineOfItsOwn)
{
    TempDir dir;
    TerminalRun run = on_terminal({"--layer", "0", "-o", dir / "layer.png",
                                   corpus_path("short-packbits.psd")}, "");
    EXPECT_EQ(run.status, 5) << run.screen;
    EXPECT_NE(run.screen.find(": plane 1 of "), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find(": writing " + dir / "layer.png"), std::string::npos)
        << run.screen;
    // The PNG is written after the read, row by row.
    EXPECT_NE(run.screen.find("layer.png, row 1 of 107"), std::string::npos) << run.screen;
    // Every drawing of the line is followed by a carriage return: the next
    // drawing, or its erasing.
    for (const char *drawn : {": plane ", ": writing "}) {
        for (size_t at = run.screen.find(drawn); at != std::string::npos;
             at = run.screen.find(drawn, at + 1)) {
            size_t end = run.screen.find_first_of("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(run.screen[end], '\r') << run.screen.substr(at, end - at + 40);
        }
    }
    EXPECT_EQ(run.screen.find("getchannel(): [0]"), run.screen.find("\ngetchannel(): [0]") + 1)
        << run.screen;
}

TEST(Terminal, NoProgressWhenStandardErrorIsNoTerminal)
{
    TempDir dir;
    HostRun run = run_laminor({"-o", dir / "x.png", corpus_path("rgb8-hopper.psd")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_EQ(run.err, "");
}

// A drawn line fits a terminal of 80 columns, keeping the end of a long
// text, and a shorter line drawn over a longer one leaves nothing of it.
TEST(Terminal, ProgressLinesFitAndOverwrite)
{
    std::string long_path(200, 'p');
    std::string err = psdb::capture([&] {
        progress_enable(true);
        progress_show("%s: plane 1 of 3", long_path.c_str());
        progress_show("short");
        progress_erase();
        progress_enable(false);
        progress_show("not drawn");
    }).err;
    size_t longest = 0;
    size_t start = 0;
    for (size_t at = 0; at <= err.size(); ++at) {
        if (at == err.size() || err[at] == '\r') {
            longest = std::max(longest, at - start);
            start = at + 1;
        }
    }
    EXPECT_LE(longest, 79u) << err;
    EXPECT_NE(err.find("laminor: ...ppp"), std::string::npos) << err;
    EXPECT_NE(err.find("ppp: plane 1 of 3\r"), std::string::npos) << err;
    EXPECT_NE(err.find("laminor: short" + std::string(79 - 14, ' ')), std::string::npos) << err;
    EXPECT_EQ(err.find("not drawn"), std::string::npos);
    EXPECT_EQ(err.find('\n'), std::string::npos);
    // Erased: the last drawing is spaces.
    std::string erased = "\r" + std::string(14, ' ') + "\r";
    ASSERT_GE(err.size(), erased.size());
    EXPECT_EQ(err.substr(err.size() - erased.size()), erased);
}

}  // namespace
