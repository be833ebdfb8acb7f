// Times whole merged reads of one document through a module's PluginMain in
// this process, with nothing but the host driver around them, so that the
// same program built for Linux and for 32-bit Windows (under Wine) compares
// the two modules' own speed:
//
//   laminor_module_timing MODULE FILE [READS]
//
// One read warms the page cache; of the READS after it (5 unless given) the
// fastest is printed as "seconds=S gbps=G planes=N" on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/drive.h"
#include "platform/host_files.h"
#include "platform/module_loader.h"

static int take_band(void *, const Band &)
{
    return 0;
}

// One read; the bytes of the planes delivered, or -1.
static int64_t timed_read(const LoadedModule &module, const char *path, double *seconds)
{
    FileHandle file;
    char why[256];
    if (open_document(path, &file, why, sizeof why) != 0) {
        fprintf(stderr, "laminor_module_timing: %s: %s\n", path, why);
        return -1;
    }
    FormatRecord record;
    FileSpec spec;
    memset(&record, 0, sizeof record);
    memset(&spec, 0, sizeof spec);
    record.maxData = 256 << 20;
    record.dataFork = file;
    record.fileSpec = &spec;
    DriveSetup setup;
    setup.supports_32bit = true;
    setup.take = take_band;
    DriveResult read;
    auto start = std::chrono::steady_clock::now();
    drive_plugin(module.plugin_main, &record, setup, &read);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close_document(file);
    if (read.start_result != noErr || read.fault != fault_none)
        return -1;
    return (int64_t)read.rows * record.rowBytes * read.planes_delivered;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: laminor_module_timing MODULE FILE [READS]\n");
        return 2;
    }
    int reads = argc > 3 ? atoi(argv[3]) : 5;
    LoadedModule module;
    char error[256];
    if (module_load(argv[1], &module, error, sizeof error) != 0) {
        fprintf(stderr, "laminor_module_timing: %s\n", error);
        return 1;
    }
    // The module's report is not what is timed.
    if (!freopen(LAMINOR_NULL_DEVICE, "w", stdout))
        return 1;
    double best = 0, seconds = 0;
    int64_t bytes = 0;
    for (int k = 0; k <= reads; k++) {
        bytes = timed_read(module, argv[2], &seconds);
        if (bytes < 0)
            return 1;
        if (k == 1 || (k > 1 && seconds < best))
            best = seconds;
    }
    if (reads == 0)
        best = seconds;
    fprintf(stderr, "seconds=%.6f gbps=%.3f bytes=%lld\n", best, (double)bytes / best / 1e9,
            (long long)bytes);
    module_unload(&module);
    return 0;
}
