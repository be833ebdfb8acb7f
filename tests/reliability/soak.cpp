// Many reads in one loaded module: the corpus documents, damaged copies of
// them, fuzz inputs, and Cancel answers mixed in, in a shuffled order. Each
// input must read exactly as it did the first time (whatever was read before
// it), the read must never break a promise of the host interface, and the
// heap in use at the end (after reading the first input again) must be what
// it was after the first read.
//     laminor_soak [--reads N] [--corpus DIR] [--fuzz-corpus DIR]...
// Exit status 0 when all held, 1 otherwise; the figures go to standard output.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/read_driver.h"
#include "tests/reliability/heap_in_use.h"

// The fuzz target's allocation cap: a document that asks for a huge plane
// fails its allocation, as on a small machine, rather than take minutes.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1";
}

namespace {

typedef int32_t (*WarningCountProc)();

enum Damage { intact, cut, overwritten, fuzz_input };

// One input: a document (or a fuzz input, whose first byte is the chooser's
// answer), how it is damaged, and the chooser's answer.
struct Input {
    int source;
    Damage damage;
    uint32_t seed;
    uint8_t choice;
};

// What a read of an input gave the first time.
struct Outcome {
    bool seen;
    DriveOutcome drive;
    LaminorReadTally tally;
};

struct Sources {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> bytes;
};

bool read_whole(const std::string &path, std::vector<uint8_t> *bytes)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    fclose(f);
    return true;
}

// Every file under dir (recursively) whose name ends in one of the suffixes,
// or every file when none is given; sorted, so that runs are repeatable.
void files_under(const std::string &dir, const std::vector<std::string> &suffixes,
                 std::vector<std::string> *out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> found;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name[0] == '.' || name == "expected")
            continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            files_under(path, suffixes, &found);
            continue;
        }
        bool wanted = suffixes.empty();
        for (const std::string &s : suffixes)
            wanted = wanted || (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0);
        if (wanted)
            found.push_back(path);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    out->insert(out->end(), found.begin(), found.end());
}

uint32_t next_random(uint32_t *state)
{
    // xorshift32: the same sequence on every run.
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

// The input's bytes, made into `out`, whose capacity was reserved for the
// largest, so that making them takes nothing from the heap.
void make_bytes(const Sources &sources, const Input &input, std::vector<uint8_t> *out,
                uint8_t *choice)
{
    const std::vector<uint8_t> &source = sources.bytes[(size_t)input.source];
    *choice = input.choice;
    if (input.damage == fuzz_input) {
        *choice = source.empty() ? 0 : source[0];
        out->assign(source.begin() + (source.empty() ? 0 : 1), source.end());
        return;
    }
    out->assign(source.begin(), source.end());
    uint32_t state = input.seed | 1;
    if (input.damage == cut && !out->empty()) {
        out->resize(next_random(&state) % out->size());
    } else if (input.damage == overwritten && !out->empty()) {
        // A few runs of overwritten bytes, as a damaged disk block leaves.
        int runs = 1 + (int)(next_random(&state) % 4);
        for (int r = 0; r < runs; r++) {
            size_t at = next_random(&state) % out->size();
            size_t length = 1 + next_random(&state) % 16;
            uint8_t value = (uint8_t)next_random(&state);
            for (size_t k = at; k < at + length && k < out->size(); k++)
                (*out)[k] = r % 2 ? value : (uint8_t)next_random(&state);
        }
    }
}

bool same(const Outcome &a, const DriveOutcome &d, const LaminorReadTally &t)
{
    return a.drive.start_result == d.start_result && a.drive.planes == d.planes
        && a.drive.planes_delivered == d.planes_delivered && a.drive.rows_listed == d.rows_listed
        && a.drive.checksum == d.checksum && a.tally.rows_stored == t.rows_stored
        && a.tally.rows_missing == t.rows_missing && a.tally.warnings == t.warnings;
}

std::string describe(const Sources &sources, const Input &input)
{
    static const char *const kinds[] = {"intact", "cut", "overwritten", "fuzz input"};
    return sources.names[(size_t)input.source] + " (" + kinds[input.damage] + ", seed "
        + std::to_string(input.seed) + ", choice " + std::to_string(input.choice) + ")";
}

// The module writes its report and warnings on the process's channels; they
// go to /dev/null while it reads, and come back for this program's own lines.
struct Silence {
    int saved_out, saved_err, null_fd;
    Silence()
    {
        fflush(stdout);
        fflush(stderr);
        saved_out = dup(1);
        saved_err = dup(2);
        null_fd = open("/dev/null", O_WRONLY);
    }
    void quiet()
    {
        fflush(stdout);
        fflush(stderr);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
    }
    void loud()
    {
        fflush(stdout);
        fflush(stderr);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    long reads = 10000;
    std::string corpus = LAMINOR_CORPUS;
    std::vector<std::string> fuzz_dirs;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--reads" && i + 1 < argc)
            reads = strtol(argv[++i], nullptr, 10);
        else if (arg == "--corpus" && i + 1 < argc)
            corpus = argv[++i];
        else if (arg == "--fuzz-corpus" && i + 1 < argc)
            fuzz_dirs.push_back(argv[++i]);
        else {
            fprintf(stderr, "usage: laminor_soak [--reads N] [--corpus DIR] [--fuzz-corpus DIR]...\n");
            return 2;
        }
    }
    if (reads < 1)
        reads = 1;

    Sources sources;
    std::vector<std::string> documents, fuzz_files;
    files_under(corpus, {".psd", ".psb"}, &documents);
    for (const std::string &dir : fuzz_dirs)
        files_under(dir, {}, &fuzz_files);
    if (documents.empty()) {
        fprintf(stderr, "laminor_soak: no documents in %s\n", corpus.c_str());
        return 2;
    }
    std::vector<Input> inputs;
    uint32_t state = 0x9E3779B9u;
    size_t largest = 0;
    for (const std::string &path : documents) {
        std::vector<uint8_t> bytes;
        if (!read_whole(path, &bytes))
            continue;
        int source = (int)sources.bytes.size();
        largest = std::max(largest, bytes.size());
        sources.names.push_back(path.substr(corpus.size() + 1));
        sources.bytes.push_back(bytes);
        // The merged image, the first layers, Cancel; then damaged copies.
        for (uint8_t choice : {0, 1, 2, 255})
            inputs.push_back({source, intact, 0, choice});
        for (int k = 0; k < 6; k++)
            inputs.push_back({source, cut, next_random(&state), (uint8_t)(next_random(&state) % 4)});
        for (int k = 0; k < 10; k++)
            inputs.push_back({source, overwritten, next_random(&state),
                              (uint8_t)(k == 9 ? 255 : next_random(&state) % 4)});
    }
    for (const std::string &path : fuzz_files) {
        std::vector<uint8_t> bytes;
        if (!read_whole(path, &bytes))
            continue;
        largest = std::max(largest, bytes.size());
        inputs.push_back({(int)sources.bytes.size(), fuzz_input, 0, 0});
        sources.names.push_back(path);
        sources.bytes.push_back(bytes);
    }

    void *module = dlopen(LAMINOR_MODULE, RTLD_NOW | RTLD_LOCAL);
    PluginMainProc entry = module ? (PluginMainProc)dlsym(module, "PluginMain") : nullptr;
    ReadTallyProc tally_of = module ? (ReadTallyProc)dlsym(module, "laminor_read_tally") : nullptr;
    WarningCountProc warning_count =
        module ? (WarningCountProc)dlsym(module, "laminor_warning_count") : nullptr;
    if (!entry || !tally_of || !warning_count) {
        fprintf(stderr, "laminor_soak: cannot load %s: %s\n", LAMINOR_MODULE, dlerror());
        return 2;
    }

    // Everything this program keeps is taken before the first read.
    std::vector<Outcome> first(inputs.size());
    std::vector<uint8_t> bytes;
    bytes.reserve(largest);
    Silence silence;
    int failures = 0;
    long cancels = 0, refused = 0, delivered = 0, differing = 0;
    bool saturated = false;
    int64_t warnings_total = 0, heap_after_first = 0, heap_high = 0;
    auto started = std::chrono::steady_clock::now();

    auto read_input = [&](size_t which, long n) {
        const Input &input = inputs[which];
        uint8_t choice = 0;
        make_bytes(sources, input, &bytes, &choice);
        int fd = open_bytes(bytes.data(), bytes.size());
        if (fd < 0) {
            silence.loud();
            printf("laminor_soak: cannot make an in-memory file\n");
            exit(2);
        }
        DriveOutcome drive;
        LaminorReadTally tally;
        silence.quiet();
        drive_read(entry, (FileHandle)fd, "document.psd", choice, &drive);
        tally_of(&tally);
        silence.loud();
        close(fd);
        warnings_total += tally.warnings;
        saturated = saturated || warning_count() == INT32_MAX;
        cancels += drive.start_result == userCanceledErr;
        refused += drive.start_result != noErr && drive.start_result != userCanceledErr;
        delivered += drive.start_result == noErr;
        if (drive.fault && failures++ < 20)
            printf("read %ld, %s: %s\n", n, describe(sources, input).c_str(), drive.fault);
        // The count lasts as long as the module and stops at its largest
        // value; from then on a read's own warnings no longer show in it.
        if (warning_count() == INT32_MAX)
            tally.warnings = -1;
        Outcome &seen = first[which];
        if (seen.seen && (seen.tally.warnings < 0 || tally.warnings < 0))
            tally.warnings = seen.tally.warnings;
        if (!seen.seen) {
            seen.seen = true;
            seen.drive = drive;
            seen.tally = tally;
        } else if (!same(seen, drive, tally)) {
            differing++;
            if (failures++ < 20)
                printf("read %ld, %s: not as its first read (start %d/%d, planes %d/%d, "
                       "checksum %08x/%08x, rows missing %lld/%lld, warnings %d/%d)\n",
                       n, describe(sources, input).c_str(), seen.drive.start_result,
                       drive.start_result, seen.drive.planes_delivered, drive.planes_delivered,
                       seen.drive.checksum, drive.checksum, (long long)seen.tally.rows_missing,
                       (long long)tally.rows_missing, seen.tally.warnings, tally.warnings);
        }
    };

    // Each round reads every input once, in an order of its own.
    std::vector<size_t> order(inputs.size());
    for (size_t k = 0; k < order.size(); k++)
        order[k] = k;
    long n = 0;
    read_input(0, n++);
    heap_after_first = heap_in_use();
    while (n < reads - 1) {
        for (size_t k = order.size(); k > 1; k--)
            std::swap(order[k - 1], order[next_random(&state) % k]);
        for (size_t k = 0; k < order.size() && n < reads - 1; k++) {
            read_input(order[k], n++);
            heap_high = std::max(heap_high, heap_in_use());
        }
    }
    // The first input again: the module then holds what it held after it.
    read_input(0, n++);
    int64_t heap_at_end = heap_in_use();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    bool counted = warning_count() == (saturated ? INT32_MAX : warnings_total);
    printf("laminor_soak: %ld reads of %zu inputs (%zu documents, %zu fuzz inputs) in %.1f s\n",
           n, inputs.size(), documents.size(), fuzz_files.size(), seconds);
    printf("  %ld delivered a picture, %ld cancelled, %ld refused; %lld warnings in all\n",
           delivered, cancels, refused, (long long)warnings_total);
    if (heap_after_first == 0)
        // Under valgrind, whose allocator keeps no count of its own: its
        // leak check stands in.
        printf("  heap in use: not counted by this allocator\n");
    else
        printf("  heap in use after the first read %lld bytes, at the end %lld, highest after a "
               "read %lld\n", (long long)heap_after_first, (long long)heap_at_end,
               (long long)heap_high);
    printf("  reads unlike their input's first read: %ld; warning count %s the reads' sum\n",
           differing, counted ? "equals" : "differs from");
    bool ok = failures == 0 && heap_at_end == heap_after_first && counted;
    printf("laminor_soak: %s\n", ok ? "no growth, no state carried over" : "FAILED");
    dlclose(module);
    return ok ? 0 : 1;
}
