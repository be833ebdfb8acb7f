#include "host/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "host/document_outputs.h"
#include "host/messages.h"
#include "host/picture_writers.h"
#include "host/read_document.h"
#include "host/record_json.h"
#include "host/sha256.h"
#include "host/verdict.h"
#include "platform/host_files.h"
#include "platform/module_loader.h"
#include "platform/terminal.h"

namespace {

struct Plan {
    OutputFormat format = format_none;
    bool output_folder = false;
    bool planes_folders = false;    // one folder per document inside --planes DIR
};

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

OutputFormat format_of(const std::string &path)
{
    std::string name = lower(path_base_name(path.c_str()));
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (extension == ".png")
        return format_png;
    if (extension == ".tif" || extension == ".tiff")
        return format_tiff;
    return format_none;
}

std::string stem(const std::string &path)
{
    std::string name = path_base_name(path.c_str());
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int plan_outputs(const HostOptions &options, Plan *plan)
{
    bool several = options.files.size() > 1;
    if (!options.output.empty()) {
        plan->output_folder = several || is_directory(options.output.c_str());
        plan->format = plan->output_folder ? format_by_picture : format_of(options.output);
        if (plan->format == format_none) {
            host_message("-o %s: name a .png, .tif or .tiff file, or a folder",
                         options.output.c_str());
            return status_usage;
        }
        // A build without a writer says so before reading anything.
        bool can_write = plan->format == format_png    ? png_available()
                         : plan->format == format_tiff ? tiff_available()
                                                       : png_available() || tiff_available();
        if (!can_write) {
            host_message("-o %s: this laminor was built without %s output; --planes gives the "
                         "planes as received", options.output.c_str(),
                         plan->format == format_png    ? "PNG"
                         : plan->format == format_tiff ? "TIFF"
                                                       : "PNG or TIFF");
            return status_usage;
        }
    }
    plan->planes_folders = several && !options.planes_dir.empty();
    // Outputs that share a name would overwrite each other.
    std::set<std::string> pictures, planes;
    for (const std::string &file : options.files) {
        if ((plan->output_folder && !pictures.insert(stem(file)).second) ||
            (plan->planes_folders && !planes.insert(path_base_name(file.c_str())).second)) {
            host_message("%s: another document of this name is given; its outputs would "
                         "overwrite each other", file.c_str());
            return status_usage;
        }
    }
    char why[256];
    if (plan->output_folder && make_directories(options.output.c_str(), why, sizeof why)) {
        host_message("cannot make folder %s: %s", options.output.c_str(), why);
        return status_usage;
    }
    return status_read;
}

int write_file(const std::string &path, const void *data, size_t size)
{
    PendingFile pending;
    char why[256];
    if (pending_file_open(path.c_str(), &pending, why, sizeof why) != 0) {
        host_message("cannot create %s: %s", path.c_str(), why);
        return status_usage;
    }
    FILE *file = fopen(pending.temp.c_str(), "wb");
    bool ok = file && fwrite(data, 1, size, file) == size;
    if (file)
        ok = fclose(file) == 0 && ok;
    if (!ok) {
        host_message("cannot write %s: %s", path.c_str(), strerror(errno));
        pending_file_abandon(&pending);
        return status_usage;
    }
    if (pending_file_commit(&pending, why, sizeof why) != 0) {
        host_message("cannot write %s: %s", path.c_str(), why);
        return status_usage;
    }
    return status_read;
}

// The host's memory budget in bytes: what it offers the module as maxData,
// and what the planes of a PNG may take in memory.
int64_t memory_budget(const HostOptions &options)
{
    return (int64_t)options.memory_mb << 20;
}

ChooserAnswer answer_for(const HostOptions &options)
{
    if (options.list)
        return answer_list;
    if (options.layer >= 0)
        return answer_layer;
    if (is_terminal(stdin) && is_terminal(stderr))
        return answer_ask;
    return answer_preset;
}

int write_record(const std::string &dir, int choice, const DocumentRead &read,
                 const DocumentOutputs &outputs)
{
    RecordSummary summary{choice, &read, outputs.digests};
    std::string json = record_json(summary);
    return write_file(path_join(dir, "record.json"), json.data(), json.size());
}

bool merged_image_read(const DocumentRead &read)
{
    return read.chooser.chosen_entry <= 0 && read.chooser.layer <= 0;
}

// The document's closing line when the read was damaged, and a pointer to
// the layers when the merged image had nothing to give.
int say_verdict(const std::string &file, const DocumentRead &read, const LaminorReadTally &tally)
{
    std::string verdict = damage_verdict(tally);
    if (verdict.empty())
        return status_read;
    if (read_had_no_data(tally) && merged_image_read(read) && read.chooser.rows.size() > 1)
        host_message("%s: the merged image had no data; its layers may have: --list shows "
                     "them, --layer N reads one", file.c_str());
    host_message("%s: %s", file.c_str(), verdict.c_str());
    return status_damaged;
}

void print_list(const ChooserSession &chooser)
{
    if (!chooser.shown)
        return;
    printf("%s\n", chooser.heading.c_str());
    for (size_t i = 0; i < chooser.rows.size(); ++i)
        printf("%s\n", numbered_row(chooser.rows[i], (int)i).c_str());
    fflush(stdout);
}

int run_document(const LoadedModule &module, const HostOptions &options, const Plan &plan,
                 const std::string &file)
{
    DocumentOutputs outputs;
    outputs.document = file;
    if (!options.planes_dir.empty()) {
        outputs.planes_dir = plan.planes_folders
                                 ? path_join(options.planes_dir, path_base_name(file.c_str()))
                                 : options.planes_dir;
        char why[256];
        if (make_directories(outputs.planes_dir.c_str(), why, sizeof why) != 0) {
            host_message("cannot make folder %s: %s", outputs.planes_dir.c_str(), why);
            return status_usage;
        }
    }
    outputs.format = plan.format;
    outputs.output = options.output;
    outputs.output_folder = plan.output_folder;
    outputs.stem = stem(file);
    outputs.budget = memory_budget(options);

    DocumentRequest request;
    request.path = file;
    request.name = options.name.empty() ? path_base_name(file.c_str()) : options.name;
    request.answer = answer_for(options);
    request.layer = options.layer;
    request.read_planes = !options.list;
    request.progress = is_terminal(stderr);
    request.max_data = (int32_t)memory_budget(options);
    request.supports_32bit = true;
    request.sink = BandSink{take_band, &outputs};

    DocumentRead read;
    int status = read_document(module, request, &read);
    close_plane_file(&outputs);
    if (options.list)
        print_list(read.chooser);
    if (!read.started)
        return status;
    if (!outputs.planes_dir.empty()) {
        int choice = options.layer >= 0              ? options.layer
                     : read.chooser.chosen_entry > 0 ? read.chooser.chosen_entry
                                                     : 0;
        int written = write_record(outputs.planes_dir, choice, read, outputs);
        status = std::max(status, written);
    }
    bool whole_read = status == status_read && read.start_result == noErr && !options.list;
    LaminorReadTally tally = {0, 0, 0, 0};
    bool tally_known = whole_read && module.read_tally;
    if (tally_known)
        module.read_tally(&tally);
    status = finish_outputs(&outputs, read, status);
    if (tally_known)
        status = worse_status(status, say_verdict(file, read, tally));
    return status;
}

}  // namespace

int run_host(const HostOptions &options)
{
    Plan plan;
    int status = plan_outputs(options, &plan);
    if (status != status_read)
        return status;
    char path[4096];
    std::string module_path = options.module_path;
    if (module_path.empty()) {
        if (module_default_path(path, sizeof path) != 0) {
            host_message("cannot find the module next to laminor; give --module PATH");
            return status_usage;
        }
        module_path = path;
    }
    LoadedModule module;
    char why[512];
    if (module_load(module_path.c_str(), &module, why, sizeof why) != 0) {
        host_message("cannot load the module %s: %s", module_path.c_str(), why);
        return status_usage;
    }
    int worst = status_read;
    for (const std::string &file : options.files)
        worst = worse_status(worst, run_document(module, options, plan, file));
    fflush(stdout);
    module_unload(&module);
    return worst;
}
