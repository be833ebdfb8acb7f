// The host's --threads and -j: the pictures the same whatever the threads;
// a batch's reports, messages, pictures and exit status as one process
// reading the documents in turn gives them, also where no worker process
// can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

// The merged images of the readback documents, and pictures of several
// chunks and strips.
const char *const documents[] = {
    "bitmap-4x4.psd",      "gray8-pattern-rle.psd",   "gray16-4x4.psd",
    "gray32-4x4.psd",      "indexed-4x4.psd",         "duotone-4x4.psd",
    "ag-rgb8-bg-2layers-group2-rle.psd",              "short-packbits.psd",
    "rgb16-zip-prediction-layers.psd",                "rgb32-5x5.psb",
    "cmyk16-4x4.psd",      "lab8-pattern-rle.psd",    "lab16-4x4.psd",
    "multichannel8-pattern-rle.psd",                  "rgb8-hopper.psd",
    "rgb8-groups.psd",     "rgb8-layer-masks.psd",    "indexed-transparent.psd",
};

TEST(Threads, EveryOutputIsTheSameWithOneThreadOrSeven)
{
    TempDir dir;
    for (const char *format : {"", ".tif"}) {
        for (const char *threads : {"1", "7"}) {
            std::string folder = dir / (std::string(threads) + format + "/");
            if (!*format) {
                // Each in the format that holds it.
                std::vector<std::string> args = {"-q", "--threads", threads, "-o", folder};
                for (const char *d : documents)
                    args.push_back(corpus_path(d));
                HostRun run = run_laminor(args);
                EXPECT_EQ(run.status, 5) << run.err;
                continue;
            }
            mkdir(folder.c_str(), 0700);
            for (const char *d : documents) {
                std::string name = d;
                HostRun run = run_laminor({"-q", "--threads", threads, "-o",
                                           folder + name.substr(0, name.rfind('.')) + format,
                                           corpus_path(d)});
                EXPECT_LE(run.status, 5) << d << run.err;
            }
        }
        std::set<std::string> one = names_in(dir / (std::string("1") + format));
        EXPECT_EQ(names_in(dir / (std::string("7") + format)), one);
        EXPECT_GE(one.size(), std::size(documents) - 1) << format;
        for (const std::string &name : one) {
            SCOPED_TRACE(name);
            std::string a = read_file(dir / (std::string("1") + format + "/" + name));
            std::string b = read_file(dir / (std::string("7") + format + "/" + name));
            EXPECT_FALSE(a.empty());
            EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
        }
    }
}

TEST(Threads, CountsOutOfRangeAreUsageErrors)
{
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"--threads", "0"},
                                               {"--threads", "many"},
                                               {"--threads=257"},
                                               {"-j", "0"},
                                               {"-jx"},
                                               {"-j"}}) {
        std::vector<std::string> line = args;
        line.push_back(corpus_path("rgb8-hopper.psd"));
        HostRun run = run_laminor(line);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "");
    }
}

// Good, damaged, refused, missing and a document in TIFF: read at once, as read in turn.
std::vector<std::string> mixed_documents()
{
    return {corpus_path("rgb8-hopper.psd"),
            corpus_path("short-packbits.psd"),
            "/nonexistent/missing.psd",
            corpus_path("signature-invalid.psd"),
            corpus_path("cmyk16-4x4.psd"),
            corpus_path("gimp-rgb8-024_byte4_colormode_at26.psd"),
            corpus_path("indexed-4x4.psd")};
}

struct BatchRun {
    HostRun run;
    std::map<std::string, std::string> files;
};

BatchRun run_batch(const TempDir &dir, const std::string &name,
                   const std::vector<std::string> &options,
                   const std::vector<std::string> &documents, const RunSettings &settings = {})
{
    BatchRun batch;
    std::string folder = dir / (name + "/");
    std::vector<std::string> args = options;
    args.push_back("-o");
    args.push_back(folder);
    args.insert(args.end(), documents.begin(), documents.end());
    batch.run = run_laminor(args, settings);
    for (const std::string &file : names_in(folder))
        batch.files[file] = read_file(folder + file);
    return batch;
}

void expect_same(const BatchRun &got, const BatchRun &alone)
{
    EXPECT_EQ(got.run.status, alone.run.status);
    EXPECT_EQ(got.run.out, alone.run.out);
    EXPECT_EQ(got.run.err, alone.run.err);
    EXPECT_TRUE(got.files == alone.files) << got.files.size() << " and " << alone.files.size()
                                          << " files";
}

// Every -j gives what -j 1 gives: each document by a module of its own.
TEST(Batches, EveryCountOfWorkersPrintsTheSame)
{
    TempDir dir;
    std::vector<std::string> documents = mixed_documents();
    for (const std::vector<std::string> &options :
         std::vector<std::vector<std::string>>{{}, {"-q"}, {"--threads", "2"}}) {
        SCOPED_TRACE(options.empty() ? "" : options[0]);
        std::vector<std::string> one = options, three = options, sixteen = options;
        one.insert(one.end(), {"-j", "1"});
        three.insert(three.end(), {"-j", "3"});
        sixteen.insert(sixteen.end(), {"-j16"});
        BatchRun alone = run_batch(dir, "alone", one, documents);
        // The missing file is the worst: a usage error.
        EXPECT_EQ(alone.run.status, 2) << alone.run.err;
        EXPECT_EQ(alone.files.size(), 5u);
        EXPECT_NE(alone.run.err.find("missing.psd"), std::string::npos);
        expect_same(run_batch(dir, "three", three, documents), alone);
        // More places than documents.
        expect_same(run_batch(dir, "sixteen", sixteen, documents), alone);
    }
}

// Where the module's count of warnings shown does not reach across
// documents, a batch prints what one process reading them in turn prints.
TEST(Batches, AsOneProcessReadingInTurn)
{
    TempDir dir;
    std::vector<std::string> documents = mixed_documents();
    documents.erase(documents.begin() + 1);     // short-packbits.psd: its warnings fill the count
    BatchRun in_turn = run_batch(dir, "in-turn", {}, documents);
    EXPECT_EQ(in_turn.run.status, 2);
    expect_same(run_batch(dir, "at-once", {"-j", "4"}, documents), in_turn);
}

// Only the first two worker processes start, or none: the others' documents
// are read in the batch's own process at their turn, each by a module
// loaded for it.
TEST(Batches, DocumentsWithoutAWorkerAreReadInTheBatchsProcess)
{
    TempDir dir;
    std::vector<std::string> documents = mixed_documents();
    BatchRun alone = run_batch(dir, "alone", {"-j", "1"}, documents);
    RunSettings two_workers;
    two_workers.environment = {"LAMINOR_WORKER_STARTS=2"};
    expect_same(run_batch(dir, "two", {"-j", "4"}, documents, two_workers), alone);
    RunSettings none;
    none.environment = {"LAMINOR_WORKER_STARTS=0", "LAMINOR_THREAD_STARTS=0"};
    expect_same(run_batch(dir, "none", {"-j", "4"}, documents, none), alone);
}

TEST(Batches, ReportsWithoutPictures)
{
    std::vector<std::string> one = {"--report", "-j", "1"};
    std::vector<std::string> five = {"--report", "-j", "5"};
    for (const std::string &d : mixed_documents()) {
        one.push_back(d);
        five.push_back(d);
    }
    HostRun alone = run_laminor(one);
    HostRun together = run_laminor(five);
    EXPECT_EQ(together.status, alone.status);
    EXPECT_EQ(together.out, alone.out);
    EXPECT_EQ(together.err, alone.err);
    // Each report under its name, in the order given.
    size_t at = 0;
    for (const std::string &d : mixed_documents()) {
        size_t header = together.out.find("==> " + d + " <==", at);
        EXPECT_NE(header, std::string::npos) << d;
        at = header == std::string::npos ? at : header;
    }
}

}  // namespace
