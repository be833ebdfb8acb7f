// The host's outputs as the planes arrive: PNG planes that outgrow the
// memory budget wait in a scratch file and give the same file; the budget
// is given with --memory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>

#include "tests/host/host_runner.h"
#include "tests/support/psd_builder.h"

using namespace host_test;

namespace {

// The names in a folder, without . and ..
std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void write_bytes(const std::string &path, const psdb::Bytes &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
}

// An RGB picture, RLE, whose planes together pass 1 MiB: every row of every
// plane different, so that rows read back from the wrong place show.
psdb::Bytes picture_document()
{
    const uint32_t rows = 400, cols = 1000;
    psdb::DocSpec doc;
    doc.rows = rows;
    doc.cols = cols;
    std::vector<std::vector<psdb::Bytes>> planes(3);
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t y = 0; y < rows; ++y)
            planes[p].push_back(psdb::ramp(cols, (uint8_t)(y * 7 + p * 61)));
    doc.merged = psdb::merged_rle(1, planes);
    return psdb::build_document(doc).bytes;
}

TEST(BandOutputs, PngFromTheScratchFileIsThePngFromMemory)
{
    TempDir dir;
    write_bytes(dir / "picture.psd", picture_document());
    std::string document = dir / "picture.psd";
    std::vector<std::string> before = names_in(dir.path);

    ASSERT_EQ(mkdir((dir / "memory").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "disk").c_str(), 0755), 0);
    HostRun in_memory = run_laminor({"-o", dir / "memory/p.png", document});
    ASSERT_EQ(in_memory.status, 0) << in_memory.err;
    // 1.2 MB of planes against a budget of 1 MiB.
    HostRun on_disk = run_laminor({"--memory", "1", "-o", dir / "disk/p.png", document});
    ASSERT_EQ(on_disk.status, 0) << on_disk.err;
    EXPECT_EQ(on_disk.err, in_memory.err);
    std::string png = read_file(dir / "memory/p.png");
    ASSERT_FALSE(png.empty());
    EXPECT_TRUE(png == read_file(dir / "disk/p.png")) << "the two PNG files differ";
    // The scratch file is gone with the run.
    EXPECT_EQ(names_in(dir / "disk"), std::vector<std::string>{"p.png"});
    EXPECT_EQ(names_in(dir.path).size(), before.size() + 2);
}

TEST(BandOutputs, MemoryTakesMegabytesWithinMaxData)
{
    const struct {
        const char *value;
        int status;
    } cases[] = {{"1", 0}, {"2047", 0}, {"0", 2}, {"2048", 2}, {"-5", 2}, {"lots", 2}, {"", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("--memory '") + c.value + "'");
        HostRun run = run_laminor({"--report", "--memory", c.value, corpus_path("rgb8-hopper.psd")});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0)
            EXPECT_EQ(run.out, read_file(expected_path("rgb8-hopper.psd", "merged.out")));
        else
            EXPECT_NE(run.err.find("--memory"), std::string::npos) << run.err;
    }
}

}  // namespace
