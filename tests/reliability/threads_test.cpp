// Every read made on several threads gives what one thread gives, byte for
// byte: standard output, standard error, every plane and the warning count;
// also when threads can't be started. Each read is a freshly loaded
// module's, so that the warning cap starts afresh.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "tests/plugin/module_host.h"
#include "tests/support/effects_builder.h"

using namespace plugin_test;

namespace {

typedef int32_t (*SetThreads)(int32_t);
typedef void (*ThreadsFailAfter)(int32_t);

// Documents of the corpus small enough to read many times over: their
// planes, by the header, within 64 MiB.
std::vector<std::string> small_documents()
{
    std::vector<std::string> found;
    for (const char *folder : {"real", "damaged", "generated", "mutated", "compose"}) {
        std::string root = std::string(LAMINOR_CORPUS) + "/" + folder;
        if (!std::filesystem::is_directory(root))
            continue;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string path = entry.path().string();
            if (!entry.is_regular_file() || (path.find(".psd") == std::string::npos &&
                                             path.find(".psb") == std::string::npos))
                continue;
            std::string bytes = psdb::read_file(path);
            if (bytes.size() < 26)
                continue;
            auto be = [&](size_t at, int n) {
                uint64_t v = 0;
                for (int k = 0; k < n; k++)
                    v = v << 8 | (uint8_t)bytes[at + k];
                return v;
            };
            uint64_t planes = be(12, 2) * be(14, 4) * be(18, 4) * std::max<uint64_t>(be(22, 2), 8) / 8;
            if (planes <= ((uint64_t)64 << 20))
                found.push_back(path);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

class ThreadedModule : public ModuleTest {
protected:
    // A fresh module on `threads` threads, of which those after the first
    // `starting` fail to start (-1: all start).
    void fresh_module(int32_t threads, int32_t starting)
    {
        reload();
        SetThreads set = (SetThreads)dlsym(module.handle, "laminor_set_threads");
        ASSERT_TRUE(set) << "the module has no laminor_set_threads";
        set(threads);
        ThreadsFailAfter fail = (ThreadsFailAfter)dlsym(module.handle, "laminor_threads_fail_after");
        if (fail)
            fail(starting);
        else
            ASSERT_LT(starting, 0) << "the module was built without LAMINOR_FAULT_INJECTION";
    }

    // `budget`: the host's maxData, 0 for the test host's own; a host given
    // one takes planes in bands.
    Read read_bytes(const Bytes &bytes, int32_t threads, int32_t starting, int row, int *rows_shown,
                    int32_t budget = 0)
    {
        fresh_module(threads, starting);
        Document doc(bytes, "document.psd");
        if (budget > 0) {
            doc.host.record.maxData = budget;
            doc.host.record.HostSupports32BitCoordinates = 1;
            call(module, formatSelectorReadPrepare, &doc.host.record);
        }
        User user;
        Read read = read_choosing(module, doc.host, &user, row);
        if (rows_shown)
            *rows_shown = (int)user.rows.size();
        return read;
    }
};

class Threads : public ThreadedModule, public testing::WithParamInterface<std::string> {
protected:
    Read read_row(int32_t threads, int32_t starting, int row, int *rows_shown)
    {
        std::string bytes = psdb::read_file(GetParam());
        return read_bytes(Bytes(bytes.begin(), bytes.end()), threads, starting, row, rows_shown);
    }
};

void expect_same(const Read &got, const Read &want, const std::string &when)
{
    EXPECT_EQ(got.start, want.start) << when;
    EXPECT_EQ(got.out, want.out) << when;
    EXPECT_EQ(got.err, want.err) << when;
    EXPECT_EQ(got.finish, want.finish) << when;
    EXPECT_TRUE(got.planes == want.planes) << when << ": the planes differ";
}

TEST_P(Threads, EveryReadAsOnOneThread)
{
    int rows = 0;
    Read merged = read_row(1, -1, 0, &rows);
    // Every row the chooser offers: the merged image, each layer, the composite.
    for (int row = 0; row < std::max(rows, 1); row++) {
        Read one = row == 0 ? merged : read_row(1, -1, row, nullptr);
        expect_same(read_row(7, -1, row, nullptr), one, "row " + std::to_string(row) + ", 7 threads");
        if (HasFailure())
            return;
    }
}

// Threads that can't be started leave their work to the reading thread.
TEST_P(Threads, ThreadsThatCantStart)
{
    void *probe = nullptr;
    fresh_module(1, -1);
    probe = dlsym(module.handle, "laminor_threads_fail_after");
    if (!probe)
        GTEST_SKIP() << "the module was built without LAMINOR_FAULT_INJECTION";
    int rows = 0;
    Read one = read_row(1, -1, 0, &rows);
    int last = std::max(rows, 1) - 1;
    Read composite_one = read_row(1, -1, last, nullptr);
    expect_same(read_row(7, 2, 0, nullptr), one, "merged, threads after 2 fail");
    expect_same(read_row(7, 0, last, nullptr), composite_one, "last row, no thread starts");
}

// A layer whose ZIP channels each store more than 4 MiB, which a read on
// several threads inflates side by side, each in one call: whole, with one
// channel's stream damaged in its middle, and cut inside a channel, every
// read gives what one thread gives.
using LargeZipLayer = ThreadedModule;

TEST_F(LargeZipLayer, EveryReadAsOnOneThread)
{
    const int32_t side = 2200;
    psdb::DocSpec spec;
    spec.rows = spec.cols = side;
    psdb::LayerSpec layer;
    layer.bottom = layer.right = side;
    layer.name = "noise";
    uint32_t noise = 12345;
    for (int32_t id : {-1, 0, 1, 2}) {
        std::vector<Bytes> rows((size_t)side, Bytes((size_t)side));
        for (Bytes &row : rows)
            for (uint8_t &b : row) {
                noise = noise * 1103515245u + 12345u;
                b = (uint8_t)(noise >> 23);
            }
        psdb::ChannelSpec channel;
        channel.id = id;
        channel.data = psdb::channel_zip(rows, 8, false);
        ASSERT_GT(channel.data.size(), (size_t)4 << 20);
        layer.channels.push_back(channel);
    }
    spec.layers.push_back(layer);
    psdb::Built built = psdb::build_document(spec);
    size_t second = built.channel_data_start + layer.channels[0].data.size() +
                    layer.channels[1].data.size();
    struct Case {
        const char *name;
        Bytes bytes;
    };
    Bytes damaged = built.bytes;
    damaged[second + layer.channels[2].data.size() / 2] ^= 0x5A;
    Bytes cut(built.bytes.begin(), built.bytes.begin() + (long)(second + 1000000));
    for (const Case &c : {Case{"whole", built.bytes}, Case{"damaged", damaged}, Case{"cut", cut}}) {
        Read one = read_bytes(c.bytes, 1, -1, 1, nullptr);
        EXPECT_EQ(one.planes.size(), 4u) << c.name;
        expect_same(read_bytes(c.bytes, 4, -1, 1, nullptr), one, std::string(c.name) + ", 4 threads");
    }
}

// A composite whose planes are larger than the host's memory, delivered in
// bands of many rows, plane after plane, which the threads share out:
// its layers' noise in RLE and ZIP channels, a drop shadow and a folder's
// glow reaching across the bands' edges, and damage that makes the layers'
// cursors speak. Every read gives what one thread gives, also when threads
// can't be started.
using BandedComposite = ThreadedModule;

std::vector<Bytes> noise_rows(int32_t rows, int32_t cols, uint32_t seed)
{
    std::vector<Bytes> out((size_t)rows, Bytes((size_t)cols));
    for (Bytes &row : out)
        for (uint8_t &b : row) {
            seed = seed * 1103515245u + 12345u;
            b = (uint8_t)(seed >> 24);
        }
    return out;
}

psdb::LayerSpec noise_layer(int32_t top, int32_t left, int32_t bottom, int32_t right, bool zip,
                            uint32_t seed)
{
    psdb::LayerSpec layer;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    layer.name = zip ? "zip" : "rle";
    for (int32_t id : {-1, 0, 1, 2}) {
        psdb::ChannelSpec channel;
        channel.id = id;
        std::vector<Bytes> rows = noise_rows(bottom - top, right - left, seed + (uint32_t)id * 7);
        channel.data = zip ? psdb::channel_zip(rows, 8, false) : psdb::channel_rle(1, rows);
        layer.channels.push_back(channel);
    }
    return layer;
}

TEST_F(BandedComposite, EveryReadAsOnOneThread)
{
    const int32_t side = 700;
    const int32_t budget = 400 << 10;
    psdb::DocSpec spec;
    spec.rows = spec.cols = side;
    psdb::LayerSpec shadowed = noise_layer(200, 100, 600, 500, false, 3);
    psdb::put_bytes(shadowed.additional_info,
                    psdb::tagged_block(1, "lfx2",
                                       psdb::effects_block({psdb::drop_shadow(
                                           {psdb::d_pixels("Dstn", 40), psdb::d_pixels("blur", 30)})})));
    // A folder about it with a glow of its own, drawn about the folder's
    // contents composed on each thread's compositor for the folder.
    psdb::LayerSpec folder_end = psdb::empty_record("</Layer group>", 3);
    psdb::put_bytes(folder_end.additional_info, psdb::section_divider(1, 3));
    psdb::LayerSpec folder = psdb::empty_record("Group", 3);
    psdb::put_bytes(folder.additional_info, psdb::section_divider(1, 1, "pass"));
    psdb::put_bytes(folder.additional_info,
                    psdb::tagged_block(1, "lfx2", psdb::effects_block({psdb::glow("OrGl")})));
    spec.layers = {noise_layer(0, 0, side, side - 50, false, 1), noise_layer(100, 0, 650, side, true, 2),
                   folder_end, shadowed, folder};
    psdb::Built built = psdb::build_document(spec);
    // The ZIP layer's second channel, and a row of the RLE layer's first.
    size_t zip_at = built.channel_data_start;
    for (const psdb::ChannelSpec &channel : spec.layers[0].channels)
        zip_at += channel.data.size();
    size_t zip_second = zip_at + spec.layers[1].channels[0].data.size();
    size_t zip_length = spec.layers[1].channels[1].data.size();
    Bytes zip_damaged = built.bytes;
    zip_damaged[zip_second + zip_length / 2] ^= 0x5A;
    Bytes rle_damaged = built.bytes;
    size_t rle_data = built.channel_data_start + spec.layers[0].channels[0].data.size() / 2;
    for (size_t k = 0; k < 4000; k += 97)
        rle_damaged[rle_data + k] = 0x80;
    Bytes cut(built.bytes.begin(), built.bytes.begin() + (long)(zip_second + zip_length / 3));
    struct Case {
        const char *name;
        Bytes bytes;
    };
    // Threads that fail to start need a module built with fault injection.
    fresh_module(1, -1);
    bool fault_injection = dlsym(module.handle, "laminor_threads_fail_after") != nullptr;
    for (const Case &c : {Case{"whole", built.bytes}, Case{"ZIP damaged", zip_damaged},
                          Case{"RLE damaged", rle_damaged}, Case{"cut", cut}}) {
        // The last row: the composite.
        Read one = read_bytes(c.bytes, 1, -1, -1, nullptr, budget);
        ASSERT_EQ(one.planes.size(), 4u) << c.name;
        expect_same(read_bytes(c.bytes, 4, -1, -1, nullptr, budget), one,
                    std::string(c.name) + ", 4 threads");
        if (!fault_injection)
            continue;
        expect_same(read_bytes(c.bytes, 4, 1, -1, nullptr, budget), one,
                    std::string(c.name) + ", 4 threads of which 1 starts");
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Threads, testing::ValuesIn(small_documents()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param.substr(std::string(LAMINOR_CORPUS).size() + 1);
                             for (char &c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

}  // namespace
