// Outputs are written to a temporary file beside the target and renamed over
// it only when whole: a failed write leaves the old file, and links, as they
// were, and no temporary file behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

const char *const document = "rgb8-hopper.psd";    // a 128 x 128 RGB picture, about 30 KB as PNG

void write_text(const std::string &path, const std::string &text)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs(text.c_str(), file);
    fclose(file);
}

bool is_png(const std::string &path)
{
    return read_file(path).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST(SafeWrite, AFullDiskKeepsTheOldFile)
{
    // The file size limit stands in for a full disk: the writer's writes
    // fail part way, as they do when the disk fills.
    for (const char *name : {"keep.tif", "keep.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_text(dir / name, "the old picture");
        RunSettings settings;
        settings.file_size_limit_kb = 8;
        HostRun run = run_laminor({"-o", dir / name, corpus_path(document)}, settings);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(std::string(name) + " not written"), std::string::npos) << run.err;
        EXPECT_EQ(read_file(dir / name), "the old picture");
        EXPECT_EQ(names_in(dir.path), std::set<std::string>{name});
    }
}

// A real full disk: a 16 KB tmpfs in a mount namespace of its own, where
// the old file and the 30 KB picture cannot both fit. Where namespaces or
// mounts are not allowed, the file size limit above stands in.
TEST(SafeWrite, AFullTmpfsKeepsTheOldFile)
{
    if (system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace here";
    TempDir dir;
    std::string disk = dir / "disk", result = dir / "result";
    ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
    std::string script =
        "mount -t tmpfs -o size=16k tmpfs '" + disk + "' || exit 99\n"
        "printf 'the old picture' > '" + disk + "/keep.png'\n"
        "'" LAMINOR_HOST "' --module '" LAMINOR_MODULE "' -o '" + disk + "/keep.png' '" +
        corpus_path(document) + "' >/dev/null 2>&1\n"
        "echo $?\n"
        "cat '" + disk + "/keep.png'; echo\n"
        "ls -A '" + disk + "'\n";
    write_text(dir / "full-disk.sh", script);
    std::string command = "unshare -m sh '" + dir / "full-disk.sh" + "' > '" + result + "' 2>&1";
    int status = system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 99)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    EXPECT_EQ(read_file(result), "2\nthe old picture\nkeep.png\n");
}

TEST(SafeWrite, AFullDiskLeavesNoNewFile)
{
    TempDir dir;
    RunSettings settings;
    settings.file_size_limit_kb = 8;
    HostRun run = run_laminor({"-o", dir / "new.png", corpus_path(document)}, settings);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(names_in(dir.path).empty());
    // Plane files go the same way: the first plane (16 KB) is not written,
    // and the small record of what was received is.
    HostRun planes = run_laminor({"--planes", dir / "planes", corpus_path(document)}, settings);
    EXPECT_EQ(planes.status, 2) << planes.err;
    EXPECT_EQ(names_in(dir / "planes"), std::set<std::string>{"record.json"});
}

TEST(SafeWrite, ReplacesAFileAndKeepsItsMode)
{
    TempDir dir;
    write_text(dir / "out.png", "the old picture");
    ASSERT_EQ(chmod((dir / "out.png").c_str(), 0640), 0);
    HostRun run = run_laminor({"-o", dir / "out.png", corpus_path(document)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_png(dir / "out.png"));
    struct stat st;
    ASSERT_EQ(stat((dir / "out.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"out.png"});
}

TEST(SafeWrite, WritesThroughALink)
{
    // A link stays a link: the file it names is the one written, also when
    // it does not exist yet, and through a link to a link.
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0777), 0);
    write_text(dir / "real/old.png", "the old picture");
    ASSERT_EQ(symlink("real/old.png", (dir / "old-link.png").c_str()), 0);
    ASSERT_EQ(symlink("real/new.png", (dir / "new-link.png").c_str()), 0);
    ASSERT_EQ(symlink("old-link.png", (dir / "link-link.png").c_str()), 0);
    for (const char *link : {"old-link.png", "new-link.png", "link-link.png"}) {
        SCOPED_TRACE(link);
        HostRun run = run_laminor({"-o", dir / link, corpus_path(document)});
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat st;
        ASSERT_EQ(lstat((dir / link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_TRUE(is_png(dir / "real/old.png"));
    EXPECT_TRUE(is_png(dir / "real/new.png"));
    EXPECT_EQ(names_in(dir / "real"), (std::set<std::string>{"new.png", "old.png"}));
}

TEST(SafeWrite, ALinkToADeviceIsRefusedAndKept)
{
    TempDir dir;
    ASSERT_EQ(symlink("/dev/full", (dir / "full.png").c_str()), 0);
    HostRun run = run_laminor({"-o", dir / "full.png", corpus_path(document)});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    struct stat st;
    ASSERT_EQ(lstat((dir / "full.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"full.png"});
}

TEST(SafeWrite, AFolderThatTakesNoFileKeepsTheOldOne)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    write_text(dir / "out.png", "the old picture");
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    HostRun run = run_laminor({"-o", dir / "out.png", corpus_path(document)});
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(read_file(dir / "out.png"), "the old picture");
}

}  // namespace
