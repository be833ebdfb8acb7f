/*
 * Runs the whole command: it settles where outputs go, loads the module, reads the documents and
 * folds their results into one exit status. plan_outputs makes a Plan before any reading;
 * run_document then turns the options into a Choice, and read_once carries that through the read,
 * the repair of lost rows, the writing of files and the closing messages. With --all-layers,
 * read_once runs once to list the rows and again for each layer. Several documents may go to
 * run_batch, which gets read_here for those it has to read in this process. Messages go out as
 * things happen, while statuses travel back through return values.
 */
#include "host/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "host/batch.h"
#include "host/document_json.h"
#include "host/document_metadata.h"
#include "host/document_outputs.h"
#include "host/file_names.h"
#include "host/messages.h"
#include "host/picture_writers.h"
#include "host/progress.h"
#include "host/read_document.h"
#include "host/record_json.h"
#include "host/sha256.h"
#include "host/verdict.h"
#include "platform/host_files.h"
#include "platform/module_loader.h"
#include "platform/terminal.h"

namespace {

// Made once by plan_outputs and only read afterwards, so all documents of a run share the same
// decisions.
struct Plan {
    OutputFormat format = format_none;
    bool thumbnail = false;         // --thumbnail: the preview's JPEG, not the picture
    bool output_folder = false;
    bool planes_folders = false;    // one folder per document inside --planes DIR
};

// Changes A to Z alone and leaves other bytes as they are, so the result doesn't depend on the
// locale and UTF-8 names stay intact.
std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// Looks at the last part of the path alone, so a dot in a folder's name doesn't count: "OUT.TIFF"
// is TIFF, while "a.png/x" has no format.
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

bool names_jpeg(const std::string &path)
{
    std::string name = lower(path_base_name(path.c_str()));
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    return extension == ".jpg" || extension == ".jpeg";
}

// Cuts at the last dot: "a.b.psd" gives "a.b". A name whose only dot comes first, like ".psd", is
// kept whole, since cutting it would leave an empty file name.
std::string stem(const std::string &path)
{
    std::string name = path_base_name(path.c_str());
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Checks the output options against each other before a document is opened, so that a long run
// doesn't fail at its end over a wrong name. Answers status_read when the plan can be used, and
// status_usage after a message when it can't.
int plan_outputs(const HostOptions &options, Plan *plan)
{
    // A batch's worker reads one of several.
    bool several = options.files.size() > 1 || options.batch_worker;
    if (!options.output.empty()) {
        // A folder is one that exists or a name that ends with a separator;
        // any other name is a file, and several pictures cannot go to one.
        const std::string &out = options.output;
        // back() needs a character to look at, which the test for an empty output above ensures.
        bool folder = is_directory(out.c_str()) || is_path_separator(out.back());
        if ((several || options.all_layers) && !folder) {
            host_message("-o %s: %s write several pictures: name an existing folder, or end "
                         "the name with %c to have it made", out.c_str(),
                         several ? "several documents" : "--all-layers and its layers",
                         preferred_separator());
            return status_usage;
        }
        plan->output_folder = folder;
        plan->thumbnail = options.thumbnail;
        if (options.thumbnail && !folder && !names_jpeg(out)) {
            host_message("-o %s: the embedded preview is JPEG data: name a .jpg or .jpeg file, "
                         "or a folder", out.c_str());
            return status_usage;
        }
        // With a folder there is no extension to go by, so the format is left to be settled for
        // each picture. That is why either of the two writers is enough for a folder, while a
        // named file needs its own.
        plan->format = plan->output_folder ? format_by_picture : format_of(options.output);
        // The preview is written by write_preview and not by the picture writers. format_none
        // makes run_document treat the picture as not wanted.
        if (options.thumbnail)
            plan->format = format_none;
        else if (plan->format == format_none) {
            host_message("-o %s: name a .png, .tif or .tiff file, or a folder",
                         options.output.c_str());
            return status_usage;
        }
        // A build without a writer says so before reading anything.
        bool can_write = options.thumbnail ||
                         (plan->format == format_png    ? png_available()
                          : plan->format == format_tiff ? tiff_available()
                                                        : png_available() || tiff_available());
        if (!can_write) {
            host_message("-o %s: this laminor was built without %s output; --planes gives the "
                         "planes as received", options.output.c_str(),
                         plan->format == format_png    ? "PNG"
                         : plan->format == format_tiff ? "TIFF"
                                                       : "PNG or TIFF");
            return status_usage;
        }
    }
    // A single document puts its planes straight into --planes DIR. Several would mix there, so
    // each gets a folder named after its file.
    plan->planes_folders = several && !options.planes_dir.empty();
    // Outputs that share a name would overwrite each other.
    std::set<std::string> pictures, planes;
    // Pictures are compared by stem because the extension is replaced on output: a/x.psd and
    // b/x.psb would both become x in the output folder. Planes folders keep the full file name, so
    // for those the same two do not clash. insert answers false in second when the name was there
    // already.
    for (const std::string &file : options.files) {
        if ((plan->output_folder && !pictures.insert(stem(file)).second) ||
            (plan->planes_folders && !planes.insert(path_base_name(file.c_str())).second)) {
            host_message("%s: another document of this name is given; its outputs would "
                         "overwrite each other", file.c_str());
            return status_usage;
        }
    }
    char why[256];
    // The folder is made last, so a command refused by one of the checks above leaves no empty
    // folder behind.
    if (plan->output_folder && make_directories(options.output.c_str(), why, sizeof why)) {
        host_message("cannot make folder %s: %s", options.output.c_str(), why);
        return status_usage;
    }
    return status_read;
}

// The bytes go to a temporary file first and take the final name by a commit. A write that fails
// leaves an earlier file of that name as it was.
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
    // fclose stands before ok so that the file is closed even after a short write. Its result
    // counts too: buffered bytes may reach the disk only now, and a full disk can show up here
    // first.
    if (file)
        ok = fclose(file) == 0 && ok;
    if (!ok) {
        host_message("cannot write %s: %s", path.c_str(), strerror(errno));
        // Nothing will commit this temporary file any more, so it is given up before returning.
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
    // A megabyte is 2 to the power 20 bytes: 256 gives 268435456, which equals host_max_data. The
    // value is widened before the shift so that the product is computed in 64 bits.
    return (int64_t)options.memory_mb << 20;
}

// The first option that applies wins, in the order list, layer or merged, compose. Without any of
// them, a person at a terminal is asked and everything else gets the preset answer, so a script
// does not wait for a reply.
ChooserAnswer answer_for(const HostOptions &options)
{
    if (options.list)
        return answer_list;
    // The merged image is asked for as a layer too: run_document passes layer 0 for it.
    if (options.layer >= 0 || options.merged)
        return answer_layer;
    if (options.compose)
        return answer_compose;
    // A script that reads --json is not asked.
    if (is_terminal(stdin) && is_terminal(stderr) && !options.json)
        return answer_ask;
    return answer_preset;
}

// Puts record.json beside the planes. The digests come from outputs, in which the bands were
// gathered, and the rest from read.
int write_record(const std::string &dir, int choice, const DocumentRead &read,
                 const DocumentOutputs &outputs)
{
    RecordSummary summary{choice, &read, outputs.digests};
    std::string json = record_json(summary);
    return write_file(path_join(dir, "record.json"), json.data(), json.size());
}

// The merged image is what remains when neither the composite nor a row above 0 was chosen and no
// layer above 0 was asked for.
bool merged_image_read(const DocumentRead &read)
{
    return !read.chooser.chose_composite && read.chooser.chosen_entry <= 0 && read.chooser.layer <= 0;
}

// "2 adjustment layers, 1 layer effect": what a composite left out.
std::string left_out_text(const LaminorCompositeSummary &s)
{
    struct Kind {
        int32_t count;
        const char *one, *many;
    };
    // The order of this table is the order of the text. Each count carries both its forms, because
    // the plural is not always a matter of an added s.
    const Kind kinds[] = {
        {s.adjustments, "adjustment layer", "adjustment layers"},
        {s.colour_lookups, "colour lookup without its table", "colour lookups without their table"},
        {s.effects, "layer's effects", "layers' effects"},
        {s.bevels, "bevel", "bevels"},
        {s.satins, "satin", "satins"},
        {s.effect_others, "other effect", "other effects"},
        {s.video_3d, "3D or video layer", "3D or video layers"},
        {s.fills, "fill layer", "fill layers"},
        {s.vector_masks, "vector mask", "vector masks"},
        {s.unlocated, "layer whose data can't be found", "layers whose data can't be found"},
    };
    std::string text;
    for (const Kind &k : kinds) {
        // Kinds that were not met are passed over, so a composite that left nothing out gives an
        // empty text, and say_composite then drops the brackets.
        if (k.count <= 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(k.count) + " " + (k.count == 1 ? k.one : k.many);
    }
    return text;
}

// The line that says a composite was made, and of what.
void say_composite(const LoadedModule &module, const std::string &file)
{
    if (!module.composite_summary)
        return;
    // Zeroed so that composed reads as no if the module leaves the summary untouched.
    LaminorCompositeSummary summary = {};
    module.composite_summary(&summary);
    if (!summary.composed)
        return;
    const LaminorDocumentFacts *facts = module.document_facts ? module.document_facts() : nullptr;
    // Only a firm 0 is reported. The value is -1 when the module can't tell, and then nothing is
    // claimed about the merged image.
    bool not_stored = facts && facts->merged_is_real == 0;
    std::string left_out = left_out_text(summary);
    // The optional parts are empty strings when they don't apply. Three layers and one bevel left
    // out read "composed from 3 layers (left out: 1 bevel)".
    host_message("%s: %scomposed from %d layer%s%s%s%s", file.c_str(),
                 not_stored ? "the merged image is not stored; " : "", (int)summary.layers,
                 summary.layers == 1 ? "" : "s", left_out.empty() ? "" : " (left out: ",
                 left_out.c_str(), left_out.empty() ? "" : ")");
}

// The preview the document embeds, read where the parse found it; none when
// the module does not say where its resources are.
Thumbnail find_preview(const std::string &path, const DocumentRead &read,
                       std::vector<std::string> *notes)
{
    MetadataWanted wanted;
    // Everything but the thumbnail is switched off, since the profile and other metadata are of no
    // use to the callers of this function.
    wanted.profile = wanted.metadata = wanted.transparent_index = wanted.resolution = false;
    wanted.thumbnail = true;
    DocumentMetadata metadata;
    gather_metadata(read.facts, path.c_str(), wanted, &metadata);
    // The notes are for a caller that will print them. preview_hint passes null, as it only offers
    // the preview and should not add complaints about it.
    if (notes)
        *notes = metadata.notes;
    return metadata.thumbnail;
}

// "a preview of W x H survives: ...", or empty when none does.
std::string preview_hint(const std::string &path, const DocumentRead &read)
{
    Thumbnail thumbnail = find_preview(path, read, nullptr);
    if (!thumbnail.present)
        return "";
    return "a preview of " + std::to_string(thumbnail.width) + " x " +
           std::to_string(thumbnail.height) + " survives: --thumbnail -o " +
           stem(path) + ".jpg writes it";
}

// The document's closing line when the read was damaged, and a pointer to
// the layers when the merged image had nothing to give, and to the preview
// when the read gave no picture data at all.
int say_verdict(const std::string &label, const std::string &path, const DocumentRead &read,
                const LaminorReadTally &tally, int64_t rows_taken)
{
    // An empty verdict means the tally shows no damage, and then nothing is printed. Otherwise the
    // result is status_damaged, even when the layers supplied the lost rows, because the file
    // itself is still damaged.
    std::string verdict = damage_verdict(tally);
    if (verdict.empty())
        return status_read;
    if (rows_taken > 0)
        verdict += "; " + std::to_string(rows_taken) + " row" + (rows_taken == 1 ? "" : "s") +
                   " taken from the layers";
    // The pointer to --list makes sense only if the merged image was what was read and came out
    // empty, and if there is something to list. Row 0 is no layer, so it takes more than one row.
    // Rows already taken from the layers make the advice needless.
    if (read_had_no_data(tally) && merged_image_read(read) && read.chooser.rows.size() > 1 &&
        rows_taken <= 0)
        host_message("%s: the merged image had no data; its layers may have: --list shows "
                     "them, --layer N reads one", label.c_str());
    // The file is searched for a preview only when the read gave no data, as the hint is of no use
    // beside a picture that was partly read.
    std::string hint = read_had_no_data(tally) ? preview_hint(path, read) : "";
    if (!hint.empty())
        verdict += "; " + hint;
    host_message("%s: %s", label.c_str(), verdict.c_str());
    return status_damaged;
}

// --thumbnail: the preview's JPEG data, as stored, to the target.
int write_preview(const HostOptions &options, const Plan &plan, const std::string &file,
                  const DocumentRead &read)
{
    // Without facts from the module the place of the preview is unknown. That is told apart from a
    // document without a preview: the first is status_usage, the second status_refused.
    if (!read.facts.known) {
        host_message("%s: this module does not say where the document's resources are; "
                     "--thumbnail needs one that does", file.c_str());
        return status_usage;
    }
    std::vector<std::string> notes;
    Thumbnail thumbnail = find_preview(file, read, &notes);
    for (const std::string &line : notes)
        host_message("%s: %s", file.c_str(), line.c_str());
    if (!thumbnail.present) {
        // Notes have already said what went wrong with the preview, so the plain message is kept
        // for the case where there was nothing to say.
        if (notes.empty())
            host_message("%s has no embedded preview", file.c_str());
        return status_refused;
    }
    std::string target = plan.output_folder ? path_join(options.output, stem(file) + ".jpg")
                                            : options.output;
    // The JPEG data are written unchanged, so the swapped colours can only be announced. The
    // message doesn't alter the status.
    if (thumbnail.id == resource_thumbnail_bgr)
        host_message("%s: the preview is of the older kind (resource 1033), whose JPEG data "
                     "hold blue, green, red: viewers show its red and blue swapped",
                     file.c_str());
    return write_file(target, thumbnail.jpeg.data(), thumbnail.jpeg.size());
}

void print_list(const std::string &file, const DocumentRead &read)
{
    const ChooserSession &chooser = read.chooser;
    // No chooser after a successful start means no layers. After a failed start read_document has
    // already given the reason, so nothing is added here.
    if (!chooser.shown) {
        if (read.start_result == noErr)
            printf("%s has no layers; the merged image is the only picture\n", file.c_str());
        fflush(stdout);
        return;
    }
    // Each row is printed with its index, so the listing keeps the chooser's own order.
    printf("%s\n", chooser.heading.c_str());
    for (size_t i = 0; i < chooser.rows.size(); ++i)
        printf("%s\n", numbered_row(chooser.rows[i], (int)i).c_str());
    fflush(stdout);
}

// The merged image lost rows: they are taken from the composite of the
// layers, in the planes kept for the output. Answers the rows taken.
int64_t take_rows_from_composite(const LoadedModule &module, const DocumentRequest &request,
                                 DocumentOutputs *outputs)
{
    const Picture &picture = outputs->picture;
    SampleLayout layout;
    // A text in the answer is the reason why the samples can't be laid out. The rows then stay as
    // they are and the read goes on.
    if (!lay_out_samples(picture, &layout).empty())
        return 0;
    // The composite's rows must fit the planes already kept, so they are asked for in the merged
    // image's mode, depth, plane order and row size.
    MergedForm form = {picture.mode, picture.depth, layout.colour_planes, layout.alpha_plane,
                       picture.row_bytes};
    std::string why;
    progress_show("%s: composing the layers for the rows the merged image lost",
                  outputs->document.c_str());
    int64_t taken = take_lost_rows(module, request.path, request.name, request.max_data,
                                   outputs->lost, form, &outputs->store,
                                   path_folder(outputs->path), &why);
    progress_erase();
    // A negative count is a failure. It is reported and turned into 0, so that the caller still
    // writes the picture it has and gives the verdict for the damage.
    if (taken < 0) {
        host_message("%s: the rows the merged image lost could not be taken from the layers: %s",
                     outputs->document.c_str(), why.c_str());
        return 0;
    }
    return taken;
}

// One read of a document: how the chooser is answered, and where its
// picture goes.
struct Choice {
    ChooserAnswer answer;
    int layer;                  // for answer_layer
    std::string label;          // the document as the host's messages name it
    std::string file_stem;      // the picture's name in the output folder, without extension
    bool write;                 // the picture is written
    bool silent;                // the module's report goes nowhere
};

// What the composite of the last read held and left out, where it was composed.
void keep_composite(const LoadedModule &module, ReadOutcome *outcome)
{
    // The summary speaks of the module's last read, so it is copied before another one takes its
    // place. A module without the function leaves the outcome as it was.
    if (!module.composite_summary)
        return;
    module.composite_summary(&outcome->composite);
    outcome->composite_known = outcome->composite.composed != 0;
}

// One complete read. The outputs are prepared first, because bands flow into them while
// read_document runs. Afterwards the order matters: the tally is copied, lost rows are filled in,
// the picture is finished, and the verdict comes last because it reports what the earlier steps
// achieved. read and outcome belong to the caller and are filled even when the status is a
// failure.
int read_once(const LoadedModule &module, const HostOptions &options, const Plan &plan,
              const std::string &file, const Choice &choice, DocumentRead *read,
              ReadOutcome *outcome)
{
    DocumentOutputs outputs;
    outputs.document = choice.label;
    if (!options.planes_dir.empty()) {
        // With several documents, --planes out and the file a/x.psd give the folder out/x.psd;
        // with one document it is out itself.
        outputs.planes_dir = plan.planes_folders
                                 ? path_join(options.planes_dir, path_base_name(file.c_str()))
                                 : options.planes_dir;
        char why[256];
        if (make_directories(outputs.planes_dir.c_str(), why, sizeof why) != 0) {
            host_message("cannot make folder %s: %s", outputs.planes_dir.c_str(), why);
            return status_usage;
        }
    }
    outputs.format = choice.write ? plan.format : format_none;
    outputs.output = options.output;
    outputs.output_folder = plan.output_folder;
    outputs.stem = choice.file_stem;
    outputs.budget = memory_budget(options);
    // --as-stored turns off both changes to the samples: taking out the matte, and converting for
    // PNG.
    outputs.take_out_matte = !options.as_stored;
    outputs.png_converts = !options.as_stored;
    outputs.strip = options.strip;
    outputs.threads = options.threads;
    // The chooser session and the facts are still empty here. outputs holds pointers so that it
    // sees them once read start has filled them, which means read must outlive outputs.
    outputs.chooser = &read->chooser;
    outputs.document_path = file;
    outputs.facts = &read->facts;
    // Without a choice made, the best picture: the merged image's lost rows
    // come from the composite.
    outputs.take_lost_rows = choice.answer == answer_preset && choice.write;
    // Handed over before the read, so that rows can be checked for stored data as the bands
    // arrive.
    outputs.lost.rows_stored = module.band_rows_stored;

    DocumentRequest request;
    request.path = file;
    request.name = options.name.empty() ? path_base_name(file.c_str()) : options.name;
    request.answer = choice.answer;
    request.layer = choice.layer;
    // A listing and a preview need what read start finds and no planes, so the read finishes right
    // after it.
    request.read_planes = choice.answer != answer_list && !options.thumbnail;
    request.progress = is_terminal(stderr);
    request.max_data = (int32_t)memory_budget(options);
    request.supports_32bit = true;
    // Ties the two halves together: read_document calls this sink for each band, and the planes
    // and the picture take shape in outputs during the read.
    request.sink = BandSink{take_band, &outputs};

    // The report for scripts takes standard output alone.
    int silenced = options.quiet || options.json || choice.silent ? stdout_silence_begin() : -1;
    int status = read_document(module, request, read);
    // The silence covers the module's report alone. It has to end before print_list, whose lines
    // belong on standard output.
    stdout_silence_end(silenced);
    // Done whatever the status, as a read that stopped inside a plane can leave its file open.
    close_plane_file(&outputs);
    if (options.list && !options.json)
        print_list(file, *read);
    // Read start was not reached, so there are no facts, chooser or planes to report, and the
    // reason has been told already.
    if (!read->started)
        return status;
    if (options.thumbnail)
        return status == status_read ? write_preview(options, plan, file, *read) : status;
    // The module can't read the document, but the embedded preview may still be there, so it is
    // offered. The status stays a refusal.
    if (read->start_result == formatCannotRead) {
        std::string hint = preview_hint(file, *read);
        if (!hint.empty())
            host_message("%s: %s", choice.label.c_str(), hint.c_str());
    }
    if (!outputs.planes_dir.empty()) {
        // The layer given on the command line goes first, then the row chosen in the chooser.
        // Without either the record says 0.
        int choice_number = options.layer >= 0               ? options.layer
                            : read->chooser.chosen_entry > 0 ? read->chooser.chosen_entry
                                                             : 0;
        // Written for a failed read too, since its record shows how far the module came. The
        // higher of the two statuses is kept: a cancelled read stays 3 even when writing the
        // record fails with 2.
        int written = write_record(outputs.planes_dir, choice_number, *read, outputs);
        status = std::max(status, written);
    }
    // A tally or a composite says something about this document only after a read that ran to its
    // end. A listing answers status_read without having read planes, so it is shut out by name.
    bool whole_read = status == status_read && read->start_result == noErr &&
                      choice.answer != answer_list;
    LaminorReadTally tally = {0, 0, 0, 0};
    bool tally_known = whole_read && module.read_tally;
    if (tally_known)
        module.read_tally(&tally);
    int64_t rows_taken = 0;
    // Rows can be put in only while the planes are still kept whole for the output, and only if
    // some were lost. A reason in why_not means there will be no picture to repair. This must come
    // before finish_outputs, which writes the planes out.
    if (tally_known && outputs.kept_whole && outputs.lost.any && outputs.why_not.empty())
        rows_taken = take_rows_from_composite(module, request, &outputs);
    outcome->tally_known = tally_known;
    outcome->tally = tally;
    outcome->rows_from_layers = rows_taken;
    // Composing for lost rows makes a composite just as choosing it does, so both are recorded.
    // That is why this stands after the rows were taken.
    if (rows_taken > 0 || (whole_read && read->chooser.chose_composite))
        keep_composite(module, outcome);
    if (choice.write && status == status_read)
        progress_show("%s: writing %s", choice.label.c_str(),
                      outputs.picture_begun ? outputs.path.c_str() : options.output.c_str());
    // Worked out before finish_outputs replaces status, because the outcome needs to know whether
    // a picture was due at all.
    bool writes = choice.write && status == status_read && outputs.format != format_none;
    // Called for failed reads as well, with the status so far, so that unfinished outputs are
    // dealt with in one place.
    status = finish_outputs(&outputs, *read, status);
    progress_erase();
    // The path is recorded only after the finish succeeded, so the JSON line does not name a file
    // that was not completed.
    if (writes && status == status_read) {
        outcome->written = outputs.path;
        outcome->format = outputs.chosen;
    }
    if (whole_read && read->chooser.chose_composite)
        say_composite(module, choice.label);
    // The worse status is kept, so damage in the document doesn't hide a failure to write.
    if (tally_known)
        status = worse_status(status, say_verdict(choice.label, file, *read, tally, rows_taken));
    return status;
}

// Every layer the chooser offers, one read and one file each: the rows are
// read from a first read that cancels the chooser.
int read_all_layers(const LoadedModule &module, const HostOptions &options, const Plan &plan,
                    const std::string &file)
{
    // A silent listing that writes nothing. Its purpose is the chooser's rows, and the module's
    // report would otherwise be printed once more than there are layers.
    Choice listing = {answer_list, 0, file, "", false, true};
    DocumentRead listed;
    ReadOutcome outcome;
    int status = read_once(module, options, plan, file, listing, &listed, &outcome);
    if (status != status_read)
        return status;
    const std::vector<std::string> &rows = listed.chooser.rows;
    int worst = status_read;
    int written = 0;
    // Row 0 is the merged image and is left out. A row's number is read from the row itself and
    // may differ from its index, and rows without a positive number have no layer to read.
    for (size_t i = 1; i < rows.size(); ++i) {
        int entry = row_entry(rows[i], (int)i);
        if (entry <= 0)
            continue;
        std::string number = std::to_string(entry);
        // The file name joins stem, number and cleaned layer name: layer 3 named Sky in poster.psd
        // becomes poster-3-Sky. The number keeps two layers of the same name from sharing a file.
        Choice layer = {answer_layer,
                        entry,
                        file + " layer " + number,
                        stem(file) + "-" + number + "-" + safe_file_name(row_layer_name(rows[i])),
                        true,
                        false};
        // A fresh one for each layer, so that no count or chooser answer is carried over from the
        // layer before.
        DocumentRead read;
        // A layer that fails does not stop the others; the worst status is what the document ends
        // with.
        worst = worse_status(worst, read_once(module, options, plan, file, layer, &read, &outcome));
        ++written;
    }
    // The count goes up for each layer tried, whatever came of it, so this message means the
    // chooser offered none.
    if (written == 0)
        host_message("%s has no layers to write; -o alone writes its merged image",
                     file.c_str());
    return worst;
}

// The document's line of the report for scripts.
void print_json(const std::string &file, const DocumentRead &read, const ReadOutcome &outcome,
                int status)
{
    // The line break is part of the single write, and the flush hands the line on at once, so a
    // script can follow the documents one by one.
    std::string line = document_json(file, read, outcome, status) + "\n";
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

// Turns the options into one Choice and reads with it. The picture is written when the plan has a
// format, so a run without -o, or with --thumbnail, reads without writing one.
int run_document(const LoadedModule &module, const HostOptions &options, const Plan &plan,
                 const std::string &file)
{
    if (options.all_layers)
        return read_all_layers(module, options, plan, file);
    // The preview needs the parse alone: the chooser is cancelled.
    Choice choice = {options.thumbnail ? answer_list : answer_for(options),
                     options.merged ? 0 : options.layer, file, stem(file),
                     plan.format != format_none, false};
    DocumentRead read;
    ReadOutcome outcome;
    int status = read_once(module, options, plan, file, choice, &read, &outcome);
    // Printed after a failure too, so that the documents given and the lines of the report match.
    if (options.json)
        print_json(file, read, outcome, status);
    return status;
}

// A batch's document read in this process, where no worker could be
// started for it: by a module loaded for it alone, as a worker's would be.
struct HereContext {
    // Borrowed pointers to what run_host holds, which stays in place until run_batch has returned.
    const std::string *module_path;
    const HostOptions *options;
    const Plan *plan;
};

// The module's reads take --threads where it was given, and their own
// choice (the cores, up to 8) where it was not.
void give_threads(const LoadedModule &module, const HostOptions &options)
{
    // 0 leaves the number to the module. A module without the function is used as it is.
    if (module.set_threads)
        module.set_threads(options.threads_given ? options.threads : 0);
}

// Loads, reads and unloads for a single document, so nothing the module keeps passes from one
// document to the next. The context must be a HereContext, as run_host sets it up.
int read_here(void *context, const std::string &file)
{
    HereContext *here = (HereContext *)context;
    LoadedModule module;
    char why[512];
    if (module_load(here->module_path->c_str(), &module, why, sizeof why) != 0) {
        host_message("cannot load the module %s: %s", here->module_path->c_str(), why);
        return status_usage;
    }
    give_threads(module, *here->options);
    int status = run_document(module, *here->options, *here->plan, file);
    module_unload(&module);
    return status;
}

}  // namespace

// Settles the outputs, finds and loads the module, then reads the documents here or through a
// batch. A fault in the options or the module ends the run before a document is opened. After that
// every document gets its turn, and the worst of their statuses is returned.
int run_host(const HostOptions &options)
{
    Plan plan;
    int status = plan_outputs(options, &plan);
    if (status != status_read)
        return status;
    char path[4096];
    std::string module_path = options.module_path;
    // An explicit --module is used as given, and the search for the default is made only when
    // there is none.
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
        // Each document still gets its line, with nothing known but its name.
        if (options.json)
            for (const std::string &file : options.files)
                print_json(file, DocumentRead(), ReadOutcome(), status_usage);
        return status_usage;
    }
    // Set before the first read, as it holds for all the documents read in this process.
    give_threads(module, options);
    progress_enable(is_terminal(stderr));
    bool several = options.files.size() > 1;
    int worst = status_read;
    // A batch worker is itself started to read documents, so it must not begin a batch of its own.
    // With jobs at 0 the documents are read one after another by the module loaded above.
    if (several && options.jobs > 0 && !options.batch_worker) {
        // The module was loaded to find out that it loads; the workers load their own.
        module_unload(&module);
        // These pointers lead to locals of this function, which is enough because run_batch
        // returns before they go.
        HereContext here = {&module_path, &options, &plan};
        worst = run_batch(options, module_path, ReadHere{read_here, &here});
    } else {
        for (const std::string &file : options.files) {
            // Each report says whose it is.
            if (several && !options.quiet && !options.json) {
                printf("==> %s <==\n", file.c_str());
                fflush(stdout);
            }
            // The loop goes on after a failure, so one unreadable document does not cost the
            // others their read.
            worst = worse_status(worst, run_document(module, options, plan, file));
        }
    }
    fflush(stdout);
    // Damaged documents were read as well. If the worst status is anything else, an error message
    // has been given and this note would only distract from it.
    bool read_any = worst == status_read || worst == status_damaged;
    // The note is for someone who reads a picture and gets no file. A listing, a JSON report,
    // --report and --planes all have a result of their own, and a worker leaves it out so that a
    // batch doesn't repeat it for every document.
    if (read_any && options.output.empty() && options.planes_dir.empty() && !options.report &&
        !options.list && !options.json && !options.batch_worker)
        host_message("nothing was written; -o OUT.png, -o OUT.tif or -o FOLDER/ writes the "
                     "picture (--report reads without this note)");
    module_unload(&module);
    return worst;
}
