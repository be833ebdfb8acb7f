// Reads documents through a loaded module as the fuzz target does, for runs
// under valgrind and for looking at one input by hand.
//     laminor_replay MODULE [--inputs] FILE...
// A FILE is a document: it is read once for the merged image, once for each
// further row the chooser lists (the first 127, and the last), and once with
// Cancel, all in the one loaded module. With --inputs, each FILE is a fuzz
// input instead: its first byte answers the chooser (fuzz/read_driver.h).
// Exits 1 when a read breaks a promise of the host interface.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/read_driver.h"

static bool read_file(const char *path, std::vector<uint8_t> *bytes)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    fclose(f);
    return true;
}

static bool read_once(PluginMainProc entry, const char *path, const uint8_t *data, size_t size,
                      uint8_t choice, DriveOutcome *outcome)
{
    int fd = open_bytes(data, size);
    if (fd < 0)
        return false;
    const char *name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
    drive_read(entry, (FileHandle)fd, name, choice, outcome);
    close(fd);
    fprintf(stderr, "laminor_replay: %s choice %d: read start %d, %d planes delivered%s%s\n", path,
            (int)choice, (int)outcome->start_result, (int)outcome->planes_delivered,
            outcome->fault ? ": " : "", outcome->fault ? outcome->fault : "");
    return !outcome->fault;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: laminor_replay MODULE [--inputs] FILE...\n");
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    PluginMainProc entry = module ? (PluginMainProc)dlsym(module, "PluginMain") : nullptr;
    if (!entry) {
        fprintf(stderr, "laminor_replay: %s\n", dlerror());
        return 2;
    }
    bool inputs = strcmp(argv[2], "--inputs") == 0;
    bool ok = true;
    for (int i = inputs ? 3 : 2; i < argc; i++) {
        std::vector<uint8_t> bytes;
        if (!read_file(argv[i], &bytes) || (inputs && bytes.empty())) {
            fprintf(stderr, "laminor_replay: cannot read %s\n", argv[i]);
            ok = false;
            continue;
        }
        DriveOutcome outcome;
        if (inputs) {
            ok &= read_once(entry, argv[i], bytes.data() + 1, bytes.size() - 1, bytes[0], &outcome);
            continue;
        }
        ok &= read_once(entry, argv[i], bytes.data(), bytes.size(), 0, &outcome);
        // Answers from 128 on pick the last row, the composite where the
        // layers compose: past them it is read on its own.
        int32_t rows = outcome.rows_listed;
        for (int32_t row = 1; row < rows && row < choice_last_row; row++)
            ok &= read_once(entry, argv[i], bytes.data(), bytes.size(), (uint8_t)row, &outcome);
        if (rows > choice_last_row)
            ok &= read_once(entry, argv[i], bytes.data(), bytes.size(), choice_last_row, &outcome);
        if (rows > 0)
            ok &= read_once(entry, argv[i], bytes.data(), bytes.size(), choice_cancel, &outcome);
    }
    dlclose(module);
    return ok ? 0 : 1;
}
