// Times whole reads through the module's PluginMain in this process, driven
// as the laminor host drives them, and the heap each read holds at its peak:
//
//   laminor_read_timing [--module PATH] [--repeat N] [--layer N] FILE
//   laminor_read_timing --bytes-to OFFSET [--repeat N] FILE
//
// The first form reads the merged image, or layer N through the chooser. The
// second reads the file's first OFFSET bytes with plain read calls of 1 MiB,
// the least a read of the data up to there can cost. One read warms the page
// cache and is not counted; of the N reads timed after it (5 unless given)
// the fastest is printed, with the median, as one line of name=value fields.
// With --repeat 0 the one read made is the one timed.
//
//   seconds median_seconds bytes gbps [planes plane_bytes peak_heap]
//
// where bytes are the planes delivered (rows x rowBytes x planes) or the
// file bytes read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "bench/heap_counter.h"
#include "host/read_document.h"
#include "platform/host_files.h"
#include "platform/module_loader.h"

namespace {

struct Options {
    std::string module = LAMINOR_MODULE;
    std::string file;
    int repeat = 5;
    int layer = 0;
    int threads = 0;            // 0: the module's own choice
    bool compose = false;
    int64_t bytes_to = -1;
};

struct Sample {
    double seconds = 0;
    int64_t bytes = 0;
    int planes = 0;
    int64_t plane_bytes = 0;
    int64_t peak_heap = 0;
};

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int usage()
{
    fprintf(stderr, "usage: laminor_read_timing [--module PATH] [--repeat N] [--layer N | --compose] "
                    "[--threads N] FILE\n"
                    "       laminor_read_timing --bytes-to OFFSET [--repeat N] FILE\n");
    return 2;
}

int parse(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--module" && has_value)
            options->module = argv[++i];
        else if (arg == "--repeat" && has_value)
            options->repeat = atoi(argv[++i]);
        else if (arg == "--layer" && has_value)
            options->layer = atoi(argv[++i]);
        else if (arg == "--threads" && has_value)
            options->threads = atoi(argv[++i]);
        else if (arg == "--compose")
            options->compose = true;
        else if (arg == "--bytes-to" && has_value)
            options->bytes_to = strtoll(argv[++i], nullptr, 10);
        else if (options->file.empty() && arg[0] != '-')
            options->file = arg;
        else
            return -1;
    }
    return options->file.empty() || options->repeat < 0 || options->layer < 0 ? -1 : 0;
}

struct Delivered {
    int planes = 0;
    int64_t bytes = 0;
    int64_t plane_bytes = 0;
};

// The host copies nothing and hashes nothing: the planes only have to arrive.
int take_plane(void *context, const Band &band)
{
    Delivered *delivered = (Delivered *)context;
    int64_t size = (int64_t)(band.bottom - band.top) * (int64_t)band.row_bytes;
    if (band.last)
        delivered->planes++;
    delivered->bytes += size;
    delivered->plane_bytes =
        std::max(delivered->plane_bytes, (int64_t)band.rows * (int64_t)band.row_bytes);
    return status_read;
}

int read_once(const LoadedModule &module, const Options &options, Sample *sample)
{
    Delivered delivered;
    DocumentRequest request;
    request.path = options.file;
    request.name = path_base_name(options.file.c_str());
    request.answer = options.compose ? answer_compose
                     : options.layer > 0 ? answer_layer
                                         : answer_preset;
    request.layer = options.layer;
    request.sink = {take_plane, &delivered};
    DocumentRead read;
    int status;
    heap_peak_reset();
    int64_t before = heap_in_use();
    double start = now();
    {
        bench::QuietStdout quiet;   // the module's report
        status = read_document(module, request, &read);
    }
    sample->seconds = now() - start;
    sample->peak_heap = heap_peak() - before;
    sample->bytes = delivered.bytes;
    sample->planes = delivered.planes;
    sample->plane_bytes = delivered.plane_bytes;
    if (status != status_read || delivered.planes == 0) {
        fprintf(stderr, "laminor_read_timing: %s: the read did not deliver its planes (%d)\n",
                options.file.c_str(), status);
        return -1;
    }
    return 0;
}

int read_bytes_once(const Options &options, Sample *sample)
{
    // Aligned: the kernel copies into a buffer that starts off a 64-byte line
    // (as a large malloc block does, 16 bytes into its page) several times
    // slower, which would flatter every read measured against this one.
    alignas(4096) static uint8_t buffer[1 << 20];
    double start = now();
    int fd = open(options.file.c_str(), O_RDONLY);
    if (fd < 0) {
        perror(options.file.c_str());
        return -1;
    }
    int64_t got = 0;
    while (got < options.bytes_to) {
        size_t want = (size_t)std::min<int64_t>((int64_t)sizeof buffer, options.bytes_to - got);
        ssize_t n = read(fd, buffer, want);
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    sample->seconds = now() - start;
    sample->bytes = got;
    if (got != options.bytes_to) {
        fprintf(stderr, "laminor_read_timing: %s holds fewer than %" PRId64 " bytes\n",
                options.file.c_str(), options.bytes_to);
        return -1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (parse(argc, argv, &options) != 0)
        return usage();
    LoadedModule module{};
    if (options.bytes_to < 0) {
        char why[512];
        if (module_load(options.module.c_str(), &module, why, sizeof why) != 0) {
            fprintf(stderr, "laminor_read_timing: %s\n", why);
            return 1;
        }
        if (module.set_threads)
            module.set_threads(options.threads);
    }
    std::vector<Sample> samples;
    for (int i = 0; i <= options.repeat; i++) {
        Sample sample;
        int status = options.bytes_to < 0 ? read_once(module, options, &sample)
                                          : read_bytes_once(options, &sample);
        if (status != 0)
            return 1;
        if (i > 0 || options.repeat == 0)
            samples.push_back(sample);
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample &a, const Sample &b) { return a.seconds < b.seconds; });
    const Sample &best = samples.front();
    double median = samples[samples.size() / 2].seconds;
    int64_t peak = 0;
    for (const Sample &sample : samples)
        peak = std::max(peak, sample.peak_heap);
    printf("seconds=%.6f median_seconds=%.6f bytes=%" PRId64 " gbps=%.3f", best.seconds, median,
           best.bytes, (double)best.bytes / best.seconds / 1e9);
    if (options.bytes_to < 0)
        printf(" planes=%d plane_bytes=%" PRId64 " peak_heap=%" PRId64, best.planes,
               best.plane_bytes, peak);
    printf("\n");
    if (module.handle)
        module_unload(&module);
    return 0;
}
