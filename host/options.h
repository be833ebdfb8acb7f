// The command line of the host.
#pragma once
#include <string>
#include <vector>

// The option that makes a process a batch's worker.
extern const char batch_worker_option[];

struct HostOptions {
    std::string output;         // -o: a picture file, or a folder for several files
    std::string planes_dir;     // --planes
    std::string name;           // --name: the document name passed to the module
    std::string module_path;    // --module
    int layer = -1;             // --layer: the chooser's answer; -1 when not given
    int memory_mb = 256;        // --memory: the budget offered to the module, in MiB
    bool list = false;          // --list
    bool compose = false;       // --compose: the composite of the layers
    bool merged = false;        // --merged: the merged image as stored
    bool report = false;        // --report
    bool json = false;          // --json: one JSON object per document on standard output
    bool as_stored = false;     // --as-stored: the merged image's colours as stored, over white
    bool quiet = false;         // -q: no structure report from the module
    bool all_layers = false;    // --all-layers: every layer the chooser offers, into -o DIR
    bool strip = false;         // --strip: no XMP, EXIF or IPTC in the pictures
    bool thumbnail = false;     // --thumbnail: the embedded preview's JPEG to -o
    bool help = false;          // --help
    int threads = 0;            // --threads: the writers' threads; 0 until known: the cores
    bool threads_given = false; // --threads was given: the module's reads take it too
    int jobs = 0;               // -j: documents read at once, each in a worker process;
                                // 0: one after another in this process
    // Hidden: this process is a worker of a batch (-j), reading its one
    // document as one of several and leaving the rest to the batch.
    bool batch_worker = false;
    // The words of the options a batch's worker is given as they were:
    // all but -j, --threads and --module, which the batch gives it itself.
    std::vector<std::string> passed_on;
    std::vector<std::string> files;
};

// 0 when the command line is usable; otherwise a message has been written.
// A --threads not given is the machine's cores.
int parse_options(int argc, char **argv, HostOptions *options);
void print_usage();
