// The command line: short and long options with separate or attached values,
// "--" before files that begin with a dash.
#include "host/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/messages.h"
#include "platform/threads.h"

// Accepted by parse_options but left out of the usage text, and not among the words passed on.
const char batch_worker_option[] = "--batch-worker";

// Plain text, printed as it stands: option names, ranges and defaults quoted here must be kept in
// step with parse_options by hand.
static const char usage_text[] =
    "usage: laminor [options] FILE...\n"
    "Reads Photoshop documents (PSD, PSB) through the Laminor module, also\n"
    "damaged ones, and writes the merged image or one layer as PNG or TIFF.\n"
    "Standard output is the module's structure report (with --json, one JSON\n"
    "object per document); standard error its problem messages and the host's\n"
    "own messages.\n"
    "\n"
    "  -o OUT         write the picture to OUT: PNG for .png, TIFF for .tif/.tiff,\n"
    "                 with the document's colour profile and metadata;\n"
    "                 a folder (one that exists, or a name ending with /) receives\n"
    "                 NAME.png, or NAME.tif where PNG cannot hold it; several files\n"
    "                 and --all-layers need a folder. An existing file is replaced\n"
    "                 only once the new one is whole\n"
    "  --layer N      answer the layer chooser with layer N (the N-th layer record,\n"
    "                 counted from 1; the report's \"layer N-1\"); 0 is the merged image\n"
    "  --compose      read the composite of the layers, composed as Photoshop does\n"
    "  --merged       read the merged image as the document stores it\n"
    "  --list         print the chooser's heading and rows, each after the number\n"
    "                 --layer takes for it (+ for the composite), then cancel the read\n"
    "  --report       read the picture but write none: only the module's report\n"
    "  --json         in place of the report, one JSON object per document on one\n"
    "                 line, in the order given: what the parse found, the picture\n"
    "                 read and where it went, the verdict and the exit status\n"
    "                 (README.md, \"The report for scripts\"); never asks for a layer\n"
    "  --all-layers   with -o FOLDER: write every layer the chooser offers, one file\n"
    "                 each, FOLDER/NAME-N-LAYER.png (or .tif)\n"
    "  --as-stored    keep the colours as stored: the merged image's over white (by\n"
    "                 default the white is taken out where it is transparent), and\n"
    "                 CMYK and Lab refused for PNG (by default converted to sRGB)\n"
    "  --strip        write no XMP, EXIF or IPTC metadata; the colour profile stays\n"
    "  --thumbnail    with -o FILE.jpg (or a folder): write the preview the document\n"
    "                 embeds, its JPEG data as stored\n"
    "  -q             no structure report on standard output\n"
    "  --planes DIR   write each plane as DIR/plane_K.raw and the record the\n"
    "                 module filled as DIR/record.json (DIR/FILE/ for several files)\n"
    "  --name NAME    the document name passed to the module (default: the file's)\n"
    "  --memory MB    the memory budget offered to the module, and the most the\n"
    "                 planes of a PNG take before they wait on disk (default 256)\n"
    "  --module PATH  the module to load (default: Laminor next to laminor)\n"
    "  --threads N    read, compose and deflate PNG and TIFF data on N threads\n"
    "                 (default: the machine's cores, the module's reads up to 8);\n"
    "                 the report and the files are the same with any N\n"
    "  -j N           read N documents at a time, each in a process of its own\n"
    "                 with a module of its own, so that the count of warnings shown\n"
    "                 starts again with each document; no chooser is asked. Their\n"
    "                 reports and messages come whole, in the order given, and the\n"
    "                 same for every N (default: one after another in this process)\n"
    "  --help         show this text\n"
    "\n"
    "Without --layer, --compose or --merged, a terminal user is asked for that\n"
    "number; otherwise laminor reads the best picture there is: the composite\n"
    "where the document says its merged image is not real, the merged image\n"
    "where it read whole, and the merged image with the rows it lost taken from\n"
    "the composite where it did not.\n"
    "\n"
    "Exit status: 0 every document was read; 1 the module could not read one;\n"
    "2 usage error, or a file that cannot be opened or written; 3 the chooser was\n"
    "cancelled; 4 out of memory; 5 read, but damaged (warnings, or rows without\n"
    "data). With several documents, the highest of 1-4, else 5 if one was damaged.\n";

void print_usage()
{
    // Help that was asked for goes to standard output; usage errors go through host_message to
    // standard error.
    fputs(usage_text, stdout);
}

// Reads a decimal count from 0 to limit. On failure *count keeps its old value, so callers must
// look at the answer first.
static bool parse_count(const char *text, long limit, int *count)
{
    if (!*text)
        return false;
    // strtol alone would take " 5", "+5", "-5" and the start of "5x"; allowing digits only refuses
    // all of these.
    for (const char *c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    // strtol sets errno on overflow but never clears it. The test matters where long has 32 bits:
    // 99999999999 is then cut to 2147483647, which --layer's limit would let through.
    errno = 0;
    long value = strtol(text, nullptr, 10);
    if (errno != 0 || value > limit)
        return false;
    *count = (int)value;
    return true;
}

// maxData is a 32-bit count of bytes.
static const long most_memory_mb = 2047;
// More threads or processes than any machine here has cores buy nothing.
static const long most_threads = 256;

// The value of an option: attached with "=" (long) or directly (short), or
// the next argument.
static const char *option_value(int argc, char **argv, int *at, const char *attached)
{
    // An attached value may be empty, as in "--name="; that is not the same as a missing one,
    // which is null.
    if (attached)
        return attached;
    if (*at + 1 >= argc)
        return nullptr;
    // Moves the caller's index on, so that the value is not read again as an option or a file. It
    // is taken whatever it looks like: "-o -q" names an output "-q".
    return argv[++*at];
}

// Always answers -1, so that parse_options can report and return in one statement.
static int usage_error(const char *what, const char *argument)
{
    host_message("%s%s", what, argument);
    host_message("try 'laminor --help'");
    return -1;
}

// Works in two passes: the loop reads the words into *options, then the checks below refuse
// combinations that contradict each other. Answers 0, or -1 once the error has been printed;
// *options may then be partly filled.
int parse_options(int argc, char **argv, HostOptions *options)
{
    *options = HostOptions{};
    bool only_files = false;
    for (int at = 1; at < argc; ++at) {
        const char *arg = argv[at];
        // A lone "-" counts as a file name, and after "--" so does every word.
        if (only_files || arg[0] != '-' || strcmp(arg, "-") == 0) {
            options->files.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            only_files = true;
            continue;
        }
        // Kept because option_value may move `at`; together they span the option and its separate
        // value.
        int first_word = at;
        std::string name = arg;
        const char *attached = nullptr;
        // Long options split at the first '=': "--layer=3" gives the name "--layer" and the value
        // "3", and a later '=' stays part of the value.
        if (arg[1] == '-') {
            const char *equals = strchr(arg, '=');
            if (equals) {
                name.assign(arg, (size_t)(equals - arg));
                attached = equals + 1;
            }
        } else if (arg[2]) {
            // Short options are one letter, with the rest as the value: "-j4" gives "-j" and "4".
            // An '=' is not special here, so "-o=a.png" names the output "=a.png".
            name.assign(arg, 2);
            attached = arg + 2;
        }
        if (name == "--help") {
            options->help = true;
        } else if (name == "--list" && !attached) {
            options->list = true;
        } else if (name == "--compose" && !attached) {
            options->compose = true;
        } else if (name == "--merged" && !attached) {
            options->merged = true;
        } else if (name == "--report" && !attached) {
            options->report = true;
        } else if (name == "--json" && !attached) {
            options->json = true;
        } else if (name == "--as-stored" && !attached) {
            options->as_stored = true;
        } else if (name == "--all-layers" && !attached) {
            options->all_layers = true;
        } else if (name == "--strip" && !attached) {
            options->strip = true;
        } else if (name == "--thumbnail" && !attached) {
            options->thumbnail = true;
        } else if (name == "-q" && !attached) {
            options->quiet = true;
        } else if (name == batch_worker_option && !attached) {
            options->batch_worker = true;
        } else if (name == "-o" || name == "--layer" || name == "--planes" ||
                   name == "--name" || name == "--module" || name == "--memory" ||
                   name == "--threads" || name == "-j") {
            // A separate value is fetched only for these names, so a flag never swallows the file
            // name after it.
            const char *value = option_value(argc, argv, &at, attached);
            if (!value)
                return usage_error("missing value after ", name.c_str());
            if (name == "-o")
                options->output = value;
            else if (name == "--planes")
                options->planes_dir = value;
            else if (name == "--name")
                options->name = value;
            else if (name == "--module")
                options->module_path = value;
            else if (name == "--threads") {
                // parse_count takes 0, so the lower bound needs its own test; the same holds for
                // -j and --memory.
                if (!parse_count(value, most_threads, &options->threads) || options->threads < 1)
                    return usage_error("--threads takes a count of threads, 1 to 256, not ",
                                       value);
                // Records that the count was the user's: once the default is filled in below,
                // threads alone can't tell.
                options->threads_given = true;
            } else if (name == "-j") {
                if (!parse_count(value, most_threads, &options->jobs) || options->jobs < 1)
                    return usage_error("-j takes a count of documents, 1 to 256, not ", value);
            } else if (name == "--memory") {
                // The limit keeps the byte count within a signed 32-bit number: 2047 times 1048576
                // is 2146435072, while 2048 would reach 2147483648.
                if (!parse_count(value, most_memory_mb, &options->memory_mb) ||
                    options->memory_mb < 1)
                    return usage_error("--memory takes megabytes, 1 to 2047, not ", value);
            } else if (!parse_count(value, 0x7fffffffL, &options->layer))
                return usage_error("--layer takes a layer number, 0 or more, not ", value);
            // Catches an empty -o, --planes or --module; the numeric options have already refused
            // one in parse_count. An empty --name is allowed.
            if (!*value && name != "--name")
                return usage_error("empty value after ", name.c_str());
        } else {
            // Flags with something attached also end here, such as "--json=1" or "-qx". The
            // message shows the whole word as typed, not the split name.
            return usage_error("unknown option ", arg);
        }
        // Keeps the user's own spelling: "--layer 3" adds two words, "--layer=3" one. Files and
        // "--" never get here, as they leave the loop earlier. Any new option is passed on unless
        // it is named in this test.
        if (name != "-j" && name != "--threads" && name != "--module" &&
            name != batch_worker_option)
            for (int w = first_word; w <= at; ++w)
                options->passed_on.push_back(argv[w]);
    }
    // Help needs no document and skips the checks below, but a bad word anywhere on the line has
    // already been refused by the loop.
    if (options->help)
        return 0;
    // An explicit 0 was refused in the loop, so 0 here means that --threads was not given.
    if (options->threads == 0)
        options->threads = processor_count();
    if (options->files.empty())
        return usage_error("no document given", "");
    if (options->list && (!options->output.empty() || !options->planes_dir.empty() ||
                          options->report))
        return usage_error("--list reads no picture; it takes no -o, --planes or --report",
                           "");
    if (options->report && !options->output.empty())
        return usage_error("--report writes no picture; it takes no -o", "");
    // Each of the three adds 1. Layer 0 is a real choice, the merged image, so the test is >= 0:
    // "--layer 0 --merged" counts 2 and is refused.
    int choices = (options->layer >= 0) + options->compose + options->merged;
    if (choices > 1)
        return usage_error("--layer, --compose and --merged each choose the picture; give one", "");
    // With more than one choice already refused, this means exactly one of the three was given.
    if (options->list && choices > 0)
        return usage_error("--list answers the chooser itself; it takes no --layer, --compose "
                           "or --merged", "");
    // Shares `choices` with the checks above, so it has to follow its computation.
    if (options->all_layers && (options->list || choices > 0 || options->report ||
                                !options->planes_dir.empty()))
        return usage_error("--all-layers reads every layer itself; it takes no --layer, "
                           "--compose, --merged, --list, --report or --planes", "");
    if (options->thumbnail && (options->list || choices > 0 || options->report ||
                               options->all_layers || !options->planes_dir.empty()))
        return usage_error("--thumbnail writes the embedded preview alone; it takes no --layer, "
                           "--compose, --merged, --list, --report, --all-layers or --planes", "");
    // Comes after the conflict check, so a command line with both faults is told of the conflict
    // first.
    if (options->thumbnail && options->output.empty())
        return usage_error("--thumbnail writes the embedded preview: give -o FILE.jpg or -o "
                           "FOLDER", "");
    // The other two modes do not fit one object per document.
    if (options->json && (options->all_layers || options->thumbnail))
        return usage_error("--json reports one read of each document; it takes no --all-layers "
                           "or --thumbnail", "");
    // Only asks that an output was named; whether it is a folder is not looked at here.
    if (options->all_layers && options->output.empty())
        return usage_error("--all-layers writes one file per layer: give -o FOLDER", "");
    return 0;
}
