// laminor: open Photoshop documents through the Laminor module from the
// command line and write their pictures as PNG or TIFF.
#include "host/options.h"
#include "host/read_document.h"
#include "host/run.h"

int main(int argc, char **argv)
{
    HostOptions options;
    if (parse_options(argc, argv, &options) != 0)
        return status_usage;
    if (options.help) {
        print_usage();
        return status_read;
    }
    return run_host(options);
}
