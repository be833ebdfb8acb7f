// The host's outputs as the planes arrive: PNG planes that outgrow the
// memory budget wait in a scratch file and give the same file; the budget
// is given with --memory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>

#include "host/sha256.h"
#include "tests/host/host_runner.h"
#include "tests/support/psd_builder.h"

using namespace host_test;

namespace {

// An RGB picture of 1000 columns, RLE: every row of every plane different,
// so that rows read back from the wrong place show.
psdb::Bytes picture_document(uint32_t rows)
{
    const uint32_t cols = 1000;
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
    // Planes of 400 KB, 1.2 MB together.
    ASSERT_TRUE(write_document(dir / "picture.psd", picture_document(400)));
    std::string document = dir / "picture.psd";
    std::set<std::string> before = names_in(dir.path);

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
    EXPECT_EQ(names_in(dir / "disk"), std::set<std::string>{"p.png"});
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

// A flat PSB merged image in RLE, so that the file stays small whatever its
// size: row r of plane p is all (r * 7 + p) % 251.
struct FlatPicture {
    psdb::Bytes document;
    std::vector<std::string> digests;   // of each plane, as the builder made it
};

FlatPicture flat_picture(uint32_t rows, uint32_t cols, uint32_t channels)
{
    psdb::DocSpec doc;
    doc.version = 2;
    doc.mode = channels == 1 ? 1 : 3;
    doc.channels = channels;
    doc.rows = rows;
    doc.cols = cols;
    std::vector<std::vector<psdb::Bytes>> planes(channels);
    FlatPicture picture;
    for (uint32_t p = 0; p < channels; ++p) {
        Sha256 hash;
        sha256_begin(&hash);
        for (uint32_t r = 0; r < rows; ++r) {
            planes[p].push_back(psdb::Bytes(cols, (uint8_t)((r * 7 + p) % 251)));
            sha256_add(&hash, planes[p].back().data(), cols);
        }
        picture.digests.push_back(sha256_hex(&hash));
    }
    doc.merged = psdb::merged_rle(2, planes);
    picture.document = psdb::build_document(doc).bytes;
    return picture;
}

std::string sha256_of_file(const std::string &path)
{
    std::string bytes = read_file(path);
    return sha256_of(bytes.data(), bytes.size());
}

// Beyond 32767 rows or columns: the host takes the bands, and the planes it
// records and writes are the builder's own, whole or in bands.
TEST(BandOutputs, PicturesBeyond16BitsGiveTheBuildersPlanes)
{
    const struct {
        const char *what;
        uint32_t rows, cols, channels;
        const char *memory;
    } cases[] = {
        {"40000 rows", 40000, 64, 3, "256"},
        {"40000 rows in bands", 40000, 64, 3, "1"},
        {"40000 columns in bands", 20, 40000, 1, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FlatPicture picture = flat_picture(c.rows, c.cols, c.channels);
        TempDir dir;
        ASSERT_TRUE(write_document(dir / "big.psb", picture.document));
        HostRun run = run_laminor(
            {"--memory", c.memory, "--planes", dir / "planes", "-o", dir / "big.tif",
             dir / "big.psb"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(host_lines(run.err).empty()) << run.err;
        Record record = parse_record(read_file(dir / "planes/record.json"));
        EXPECT_EQ(record.digests, picture.digests);
        EXPECT_EQ(record.numbers["planes_delivered"], (int64_t)c.channels);
        for (uint32_t p = 0; p < c.channels; ++p)
            EXPECT_EQ(sha256_of_file(dir / ("planes/plane_" + std::to_string(p) + ".raw")),
                      picture.digests[p]) << "plane " << p;
        EXPECT_TRUE(file_exists(dir / "big.tif"));
    }
}

// The same picture delivered whole and in bands: the same planes, and the
// same PNG and TIFF files byte for byte.
TEST(BandOutputs, BandsAndWholePlanesGiveTheSameFiles)
{
    TempDir dir;
    ASSERT_TRUE(write_document(dir / "picture.psd", picture_document(1500)));
    const char *const ways[] = {"whole", "bands"};
    for (const char *way : ways) {
        std::string out = dir / way;
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        // Planes of 1.5 MB: whole within 256 MiB; within 1 MiB, the least
        // --memory takes, in bands (and the PNG's planes on disk).
        std::string memory = std::string(way) == "whole" ? "256" : "1";
        for (const char *output : {"p.png", "p.tif"}) {
            HostRun run = run_laminor({"--memory", memory, "--planes", out + "/planes", "-o",
                                       out + "/" + output, dir / "picture.psd"});
            ASSERT_EQ(run.status, 0) << run.err;
        }
    }
    for (const char *file : {"p.png", "p.tif", "planes/plane_0.raw", "planes/plane_1.raw",
                             "planes/plane_2.raw", "planes/record.json"}) {
        SCOPED_TRACE(file);
        std::string whole = read_file(dir / "whole/" + file);
        EXPECT_FALSE(whole.empty());
        EXPECT_TRUE(whole == read_file(dir / "bands/" + file)) << "the files differ";
    }
}

}  // namespace
