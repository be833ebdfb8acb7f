#include "host/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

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

enum OutputFormat { format_none, format_png, format_tiff, format_by_picture };

struct Plan {
    OutputFormat format = format_none;
    bool output_folder = false;
    bool planes_folders = false;    // one folder per document inside --planes DIR
};

// Each document's outputs as its planes arrive.
struct DocumentOutputs {
    std::string planes_dir;         // empty: no plane files
    bool keep = false;              // the picture is to be written
    std::vector<std::vector<uint8_t>> kept;
    std::vector<std::string> digests;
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

int take_plane(void *context, const Band &band)
{
    DocumentOutputs *outputs = (DocumentOutputs *)context;
    int index = band.plane;
    const uint8_t *data = band.data;
    size_t size = (size_t)(band.bottom - band.top) * band.row_bytes;
    try {
        outputs->digests.push_back(sha256_of(data, size));
        if (!outputs->planes_dir.empty()) {
            std::string name = "plane_" + std::to_string(index) + ".raw";
            int status = write_file(path_join(outputs->planes_dir, name), data, size);
            if (status != status_read)
                return status;
        }
        if (outputs->keep)
            outputs->kept.emplace_back(data, data + size);
    } catch (const std::bad_alloc &) {
        host_message("out of memory for plane %d (%llu bytes)", index, (unsigned long long)size);
        return status_no_memory;
    }
    return status_read;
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

double ppi_of(int32_t resolution)
{
    // 16.16 fixed pixels per inch; 72 when the module gave none.
    return resolution > 0 && resolution != unset_long ? resolution / 65536.0 : 72.0;
}

Picture picture_of(const DocumentRead &read, const DocumentOutputs &outputs)
{
    const FormatRecord &r = read.record;
    Picture picture;
    picture.mode = r.imageMode;
    picture.depth = r.depth;
    picture.rows = r.imageSize.v;
    picture.cols = r.imageSize.h;
    picture.row_bytes = r.rowBytes > 0 ? (size_t)r.rowBytes : 0;
    for (const std::vector<uint8_t> &plane : outputs.kept)
        picture.planes.push_back(plane.data());
    picture.transparency_plane = r.transparencyPlane == unset_long ? -1 : r.transparencyPlane;
    picture.lut[0] = r.redLUT;
    picture.lut[1] = r.greenLUT;
    picture.lut[2] = r.blueLUT;
    picture.lut_entries = r.lutCount == unset_long ? -1 : r.lutCount;
    picture.ppi_x = ppi_of(r.imageHRes);
    picture.ppi_y = ppi_of(r.imageVRes);
    return picture;
}

int write_picture(const std::string &document, const Picture &picture, OutputFormat format,
                  const std::string &path)
{
    int left_out = 0;
    std::string why = format == format_png ? png_refusal(picture, &left_out)
                                           : tiff_refusal(picture);
    if (why.empty() && left_out > 0)
        host_message("%s: PNG keeps no extra planes; %d left out (TIFF keeps them)",
                     document.c_str(), left_out);
    // The writer fills a temporary file; the target is replaced only once
    // that is whole.
    PendingFile pending;
    char failure[256];
    if (why.empty() && pending_file_open(path.c_str(), &pending, failure, sizeof failure) != 0)
        why = failure;
    if (why.empty()) {
        why = format == format_png ? write_png(picture, pending.temp.c_str())
                                   : write_tiff(picture, pending.temp.c_str());
        if (!why.empty())
            pending_file_abandon(&pending);
        else if (pending_file_commit(&pending, failure, sizeof failure) != 0)
            why = failure;
    }
    if (!why.empty()) {
        host_message("%s: %s not written: %s", document.c_str(), path.c_str(), why.c_str());
        return why == "out of memory" ? status_no_memory : status_usage;
    }
    return status_read;
}

// In a folder, PNG where PNG holds the picture whole, TIFF otherwise.
OutputFormat format_for(const Picture &picture)
{
    int left_out = 0;
    if (png_refusal(picture, &left_out).empty() && left_out == 0)
        return format_png;
    if (tiff_refusal(picture).empty())
        return format_tiff;
    return png_available() ? format_png : format_tiff;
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
    outputs.keep = plan.format != format_none;

    DocumentRequest request;
    request.path = file;
    request.name = options.name.empty() ? path_base_name(file.c_str()) : options.name;
    request.answer = answer_for(options);
    request.layer = options.layer;
    request.read_planes = !options.list;
    request.progress = is_terminal(stderr);
    request.sink = BandSink{take_plane, &outputs};

    DocumentRead read;
    int status = read_document(module, request, &read);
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
    if (status == status_read && plan.format != format_none) {
        Picture picture = picture_of(read, outputs);
        OutputFormat format =
            plan.format == format_by_picture ? format_for(picture) : plan.format;
        std::string path = options.output;
        if (plan.output_folder)
            path = path_join(options.output,
                             stem(file) + (format == format_png ? ".png" : ".tif"));
        status = write_picture(file, picture, format, path);
    }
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
