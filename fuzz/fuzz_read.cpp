// The fuzz target: the input's first byte answers the layer chooser (see
// fuzz/read_driver.h), the rest is the document, handed to the module as an
// open file. The module stays loaded across inputs, as in a host, so that its
// warning counter and the previous document's layer records are fuzzed too.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/read_driver.h"
#include "plugin/plugin.h"

// Documents may ask for planes of any size. An allocation above this cap
// fails as on a machine without that much memory, and the module must answer
// it cleanly; only what a document does not ask for is a finding.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int fd = open_bytes(data + 1, size - 1);
    if (fd < 0)
        return 0;
    DriveOutcome outcome;
    drive_read(PluginMain, (FileHandle)fd, "fuzz.psd", data[0], &outcome);
    close(fd);
    if (outcome.fault) {
        fprintf(stderr, "laminor_fuzz: %s (read start %d, planes %d, delivered %d)\n",
                outcome.fault, (int)outcome.start_result, (int)outcome.planes,
                (int)outcome.planes_delivered);
        abort();
    }
    return 0;
}
