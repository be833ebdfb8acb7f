/*
 * Drives a module's entry point over an open file, touching the bands it hands back, with the
 * records built afresh for every read and the module itself loaded once and shared.
 */
#include "bench/module_read.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/drive.h"

namespace bench {

static int touch_band(void *, const Band &band)
{
    benchmark::DoNotOptimize(*band.data);
    return 0;
}

const LoadedModule *bench_module()
{
    static LoadedModule loaded;
    static bool tried = false;
    // A failed load is remembered too, so the message is printed once.
    if (!tried) {
        tried = true;
        char why[512];
        if (module_load(LAMINOR_MODULE, &loaded, why, sizeof why) != 0)
            fprintf(stderr, "laminor_bench: %s\n", why);
    }
    return loaded.plugin_main ? &loaded : nullptr;
}

int read_through_module(const LoadedModule *module, FileHandle file, const char *name)
{
    FileSpec spec;
    memset(&spec, 0, sizeof spec);
    // Length byte first, then the characters: 255 is the most that byte can count.
    size_t length = strlen(name) < 255 ? strlen(name) : 255;
    spec.name[0] = (uint8_t)length;
    memcpy(spec.name + 1, name, length);
    FormatRecord record;
    memset(&record, 0, sizeof record);
    record.maxData = 0x10000000;
    record.dataFork = file;
    record.fileSpec = &spec;
    // The descriptor's offset persists between calls, so a repeated read must rewind.
    lseek((int)file, 0, SEEK_SET);
    DriveSetup setup;
    setup.supports_32bit = true;
    setup.take = touch_band;
    DriveResult read;
    drive_plugin(module->plugin_main, &record, setup, &read);
    if (read.filter_result != noErr || read.start_result != noErr || read.fault != fault_none)
        return -1;
    return read.planes_delivered;
}

}  // namespace bench
