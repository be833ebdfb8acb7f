// The command line of the host.
#pragma once
#include <string>
#include <vector>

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
    std::vector<std::string> files;
};

// 0 when the command line is usable; otherwise a message has been written.
int parse_options(int argc, char **argv, HostOptions *options);
void print_usage();
