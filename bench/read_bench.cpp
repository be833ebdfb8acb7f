// A whole read through the real module's PluginMain, with the heap it takes,
// and the parse of a document with many layers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bench/bench_inputs.h"
#include "bench/heap_counter.h"
#include "bench/module_read.h"
#include "host/drive.h"
#include "platform/module_loader.h"
#include "psd/document.h"
#include "tests/support/test_io.h"


// Planes per second for the large RLE document, and the most heap the read
// held at once, against the size of one plane.
static void BM_PluginMainRead(benchmark::State &state)
{
    const LoadedModule *m = bench::bench_module();
    if (!m) {
        state.SkipWithError("the module did not load");
        return;
    }
    psdb::ByteFile file(bench::large_document(true).bytes);
    int64_t planes = 0, peak = 0;
    {
        bench::QuietStdout quiet;
        for (auto _ : state) {
            heap_peak_reset();
            int64_t before = heap_in_use();
            int got = bench::read_through_module(m, file.handle(), "large.psd");
            peak = std::max(peak, heap_peak() - before);
            if (got != bench::large_channels) {
                state.SkipWithError("the read did not deliver every plane");
                break;
            }
            planes += got;
        }
    }
    int64_t plane = bench::large_plane_bytes();
    state.SetItemsProcessed(planes);
    state.SetBytesProcessed(planes * plane);
    state.counters["plane_bytes"] = (double)plane;
    state.counters["peak_heap"] = (double)peak;
    state.counters["peak/plane"] = (double)peak / (double)plane;
}
BENCHMARK(BM_PluginMainRead)->Unit(benchmark::kMillisecond);

// Layer records per second: header, resources and the layer information of
// a document with many layers.
static void BM_ParseManyLayers(benchmark::State &state)
{
    const psdb::Built &built = bench::layered_document();
    psdb::ByteFile file(built.bytes);
    DocumentHeader header{};
    {
        bench::QuietStdout quiet;
        for (auto _ : state) {
            lseek(file.fd, 0, SEEK_SET);
            Stream stream;
            stream_open(&stream, file.handle(), stream_buffer_size);
            bool read = parse_document(&stream, "layers.psd", &header)
                && header.layer_count == bench::many_layers;
            stream_close(&stream);
            if (!read) {
                state.SkipWithError("the layers were not all read");
                break;
            }
        }
    }
    release_layers(&header);
    state.SetItemsProcessed(state.iterations() * bench::many_layers);
    state.SetBytesProcessed(state.iterations() * (int64_t)built.channel_data_start);
}
BENCHMARK(BM_ParseManyLayers)->Unit(benchmark::kMillisecond);
