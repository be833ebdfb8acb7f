// Driving PluginMain through one read.
#include "host/read_document.h"

#include <cstdio>
#include <cstring>

#include "host/messages.h"
#include "host/progress.h"
#include "platform/dialog_watch.h"
#include "platform/host_files.h"
#include "platform/terminal.h"
#include "platform/winui.h"

void prepare_record(FormatRecord *record)
{
    // Everything is zeroed first, and the marks that follow must come after it. A field without a
    // mark, such as a colour table, therefore reads as zero whether or not the module touched it.
    memset(record, 0, sizeof *record);
    // Each mark is the lowest value of its type, -32768 for the short fields and -2147483648 for
    // the long ones. record_json compares against the same two constants to print null, so a field
    // it reports through them needs its mark here.
    record->imageMode = unset_short;
    record->imageSize.v = record->imageSize.h = unset_short;
    record->depth = unset_short;
    record->planes = unset_short;
    record->loPlane = record->hiPlane = unset_short;
    record->colBytes = unset_short;
    record->rowBytes = unset_long;
    record->imageHRes = record->imageVRes = unset_long;
    record->lutCount = unset_long;
    record->transparencyPlane = unset_long;
    // The module ends delivery by setting data to null, so the record starts in that state as
    // well.
    record->data = nullptr;
}

// Serves both read start and read continue, so a module that runs out of memory halfway through
// the planes gives the same exit status as one that does so at the start. Any code without a case,
// formatCannotRead among them, becomes status_refused.
int status_for_result(int16_t result)
{
    switch (result) {
    case noErr: return status_read;
    case userCanceledErr: return status_cancelled;
    case memFullErr: return status_no_memory;
    default: return status_refused;
    }
}

static void set_pascal_name(FileSpec *spec, const std::string &name)
{
    // A Pascal string holds at most 255 characters.
    size_t n = name.size() < 255 ? name.size() : 255;
    // The length goes in the first byte and the characters follow without a terminator: "a.psd"
    // gives 5 in name[0] and its letters in name[1] to name[5]. The cut at 255 keeps the count
    // within that byte.
    spec->name[0] = (uint8_t)n;
    memcpy(spec->name + 1, name.data(), n);
}

// Turns the result of read start into the exit status and prints the message that explains it. The
// result alone is not enough: the chooser session tells whether the layer or composite asked for
// was really picked, and why a cancel happened.
static int report_start(const DocumentRequest &request, DocumentRead *read)
{
    const char *path = request.path.c_str();
    const ChooserSession &chooser = read->chooser;
    int status = status_for_result(read->start_result);
    switch (read->start_result) {
    case noErr:
        // Success without a chooser means the module read the merged image, which is not what a
        // request for a layer wanted, so it counts as cancelled. Layer 0 is let through because it
        // stands for the merged image itself, which a document without layers can still give.
        if (request.answer == answer_layer && request.layer > 0 && !chooser.shown) {
            host_message("%s has no layers to choose from; layer %d not read", path,
                         request.layer);
            return status_cancelled;
        }
        if (request.answer == answer_compose && !chooser.shown) {
            host_message("%s has no layers to compose; its merged image not read", path);
            return status_cancelled;
        }
        return status_read;
    // The reasons run from the most exact to the most general, and the first that holds is the one
    // told. For a listing, a chooser that was shown and then cancelled is the expected end, so it
    // answers status_read and prints nothing; the missing rows and the chooser that never appeared
    // are tested before that and stay failures.
    case userCanceledErr:
        if (chooser.composite_missing)
            host_message("%s: its layers can't be composed (it has none, or its mode doesn't "
                         "compose); cancelled", path);
        else if (chooser.layer_missing)
            host_message("%s: layer %d is not among the chooser's rows (layers without width "
                         "or height are left out); the layers are %s; cancelled", path,
                         request.layer, row_numbers(chooser.rows).c_str());
        else if (!chooser.shown)
            host_message("%s: the layer chooser could not be shown; cancelled", path);
        else if (request.answer == answer_list)
            return status_read;
        else
            host_message("%s: the layer chooser was cancelled", path);
        return status;
    case formatCannotRead:
        host_message("%s: the module cannot read this document", path);
        return status;
    case memFullErr:
        host_message("%s: the module ran out of memory", path);
        return status;
    default:
        host_message("%s: read start answered %d", path, (int)read->start_result);
        return status;
    }
}

// What the host says when the module broke a promise of the host
// interface while delivering, and the exit status it gives.
static int report_delivery(const DocumentRequest &request, const DriveResult &drive,
                           int announced)
{
    const char *path = request.path.c_str();
    switch (drive.fault) {
    case fault_none:
        return status_read;
    case fault_continue_answer:
        // The module's own result decides the exit status here, so a cancel or a lack of memory
        // during delivery is not flattened into a refusal.
        host_message("%s: read continue answered %d", path, (int)drive.continue_result);
        return status_for_result(drive.continue_result);
    case fault_too_many_planes:
        host_message("%s: the module delivered more planes than the %d it announced", path,
                     announced);
        return status_refused;
    // These three faults share one plain message while the module works in 16-bit fields. With the
    // 32-bit fields in use they leave the switch and get the general message below, which names
    // the exact fault.
    case fault_rect:
    case fault_size:
    case fault_plane_number:
        if (!drive.uses_32bit) {
            host_message("%s: the module delivered plane %d as part of a plane", path,
                         (int)drive.fault_plane);
            return status_refused;
        }
        break;
    default:
        break;
    }
    host_message("%s: the module broke the host interface at plane %d: %s", path,
                 (int)drive.fault_plane, drive_fault_text(drive.fault));
    return status_refused;
}

namespace {

// The context handed to every callback of one drive_plugin call. It owns nothing: its pointers
// lead to objects that read_document or its caller keeps alive until the drive is over.
// after_start fills announced and status, and take_band relies on announced for its progress text.
struct Delivery {
    const LoadedModule *module;
    const DocumentRequest *request;
    DocumentRead *read;
    int announced;
    int status;                 // of read start, as reported
};

// Passes a band to the request's sink, then counts and shows it. The sink goes first so that a
// plane whose last band it refused is not counted. A status other than status_read goes back to
// the driver and stops the read with that exit status.
int take_band(void *context, const Band &band)
{
    Delivery *delivery = (Delivery *)context;
    const DocumentRequest &request = *delivery->request;
    if (request.sink.take) {
        int status = request.sink.take(request.sink.context, band);
        if (status != status_read)
            return status;
    }
    // Planes are numbered from 0 and may come in several bands, so the count moves on the last
    // band alone: the end of plane 2 makes it 3.
    if (band.last)
        delivery->read->planes_delivered = band.plane + 1;
    if (request.progress) {
        // Counted in rows, so that bands of a large plane show progress too.
        progress_show("%s: plane %d of %d, row %ld of %ld", request.path.c_str(),
                      band.plane + 1, delivery->announced, (long)band.bottom, (long)band.rows);
    }
    return status_read;
}

// What the module prints would otherwise continue on the progress line, so that line is erased
// before control goes back to the module.
void before_module(void *)
{
    progress_erase();
}

// Starts the watch that answers the chooser through drive_chooser, with the session in read as its
// state. after_start ends the watch, so the two callbacks belong together.
int watch_chooser(void *context)
{
    Delivery *delivery = (Delivery *)context;
    return dialog_watch_begin(drive_chooser, &delivery->read->chooser);
}

// The module's text, terminated within its field, or cut at its end.
std::string fact_text(const char *text)
{
    return std::string(text, strnlen(text, laminor_fact_text));
}

// Copies the module's layer record into one that owns its strings, so that it can outlive the
// module's memory. The module's integer flags become bools by a test against zero.
LayerFact layer_fact(const LaminorLayerFact &f)
{
    LayerFact kept;
    kept.number = f.number;
    kept.name = fact_text(f.name);
    kept.top = f.top;
    kept.left = f.left;
    kept.bottom = f.bottom;
    kept.right = f.right;
    kept.channel_count = f.channel_count;
    // Taken by its size and not up to a zero byte, since the key is four raw bytes without a
    // terminator.
    kept.blend_key.assign(f.blend_key, sizeof f.blend_key);
    kept.opacity = f.opacity;
    kept.fill_opacity = f.fill_opacity;
    kept.clipping = f.clipping != 0;
    kept.flags = f.flags;
    kept.visible = f.visible != 0;
    kept.section = f.section;
    kept.folder_depth = f.folder_depth;
    kept.kind = f.kind;
    kept.read_whole = f.read != 0;
    return kept;
}

// The module's record of its parse, copied while it is valid.
void keep_facts(const LoadedModule &module, DocumentFacts *kept)
{
    *kept = DocumentFacts{};
    // The facts come in three degrees. A module without the function, or one that answers null,
    // leaves known false; a parse that found no document sets known but not parsed; anything else
    // is copied in full.
    const LaminorDocumentFacts *facts = module.document_facts ? module.document_facts() : nullptr;
    if (!facts)
        return;
    kept->known = true;
    kept->parsed = facts->parsed != 0;
    if (!kept->parsed)
        return;
    kept->version = facts->version;
    kept->channels = facts->channels;
    kept->mode = facts->mode;
    kept->depth = facts->depth;
    kept->rows = facts->rows;
    kept->cols = facts->cols;
    kept->layer_count = facts->layer_count;
    kept->composes = facts->composes != 0;
    kept->merged_is_real = facts->merged_is_real;
    // A null array or a count below one gives an empty list, whatever the other of the two says.
    int32_t count = facts->resources && facts->resource_count > 0 ? facts->resource_count : 0;
    for (int32_t i = 0; i < count; ++i) {
        const LaminorResourceFact &r = facts->resources[i];
        kept->resources.push_back(
            ResourcePlace{r.id, r.data_at, r.length, r.damaged != 0, fact_text(r.name)});
    }
    int32_t layers = facts->layers && facts->layer_count > 0 ? facts->layer_count : 0;
    for (int32_t i = 0; i < layers; ++i)
        kept->layers.push_back(layer_fact(facts->layers[i]));
}

// Read start is over: the chooser's answer is known, and with it whether
// there are planes to take.
int after_start(void *context, const FormatRecord &record, int16_t result)
{
    // The watch ends before anything else, on success and failure alike, because report_start
    // below draws its conclusions from the chooser session.
    dialog_watch_end();
    Delivery *delivery = (Delivery *)context;
    DocumentRead *read = delivery->read;
    read->started = true;
    read->start_result = result;
    keep_facts(*delivery->module, &read->facts);
    delivery->announced = record.planes;
    delivery->status = report_start(*delivery->request, read);
    // Both tests are needed: a listing ends with status_read although the module's result is a
    // cancel, and then there is no picture whose planes could be asked for.
    bool deliver = delivery->status == status_read && result == noErr &&
                   delivery->request->read_planes;
    read->planes_asked = deliver;
    // 0 lets the driver go on to the planes, 1 finishes without them.
    return deliver ? 0 : 1;
}

}  // namespace

// The parse alone, through the module's aid, on a handle of its own; the
// report shows or is silenced. 1 when a document was found, -1 when the
// module has no such aid or the file can't be opened.
static int parse_alone(const LoadedModule &module, const DocumentRequest &request, bool quietly)
{
    FileHandle file;
    char why[256];
    // The aid is tested first, so that a module without it leaves the file unopened and there is
    // no handle to close.
    if (!module.parse_document || open_document(request.path.c_str(), &file, why, sizeof why) != 0)
        return -1;
    int out = quietly ? silence_begin(stdout) : -1, err = quietly ? silence_begin(stderr) : -1;
    int parsed = module.parse_document(file, request.name.c_str());
    // Text still in the buffer would come out after the silence is lifted, so it is flushed while
    // standard output is still redirected. The streams are then restored in the reverse of the
    // order they were silenced.
    fflush(stdout);
    silence_end(stderr, err);
    silence_end(stdout, out);
    close_document(file);
    return parsed;
}

// --list of a document without layers: its parse tells, and the merged
// image is not read to say so.
static bool listed_without_layers(const LoadedModule &module, const DocumentRequest &request,
                                  DocumentRead *read)
{
    // The first parse is silent because its outcome is not known yet: a document with layers goes
    // on to the full read, and a report printed here would then appear twice.
    if (request.answer != answer_list || parse_alone(module, request, true) != 1)
        return false;
    const LaminorDocumentFacts *facts = module.document_facts ? module.document_facts() : nullptr;
    if (!facts || !facts->parsed || facts->layer_count != 0)
        return false;
    // Now that the answer is certain, the parse runs again for its report. The facts are copied
    // after it, from the parse that is the latest.
    parse_alone(module, request, false);
    keep_facts(module, &read->facts);
    // A started read with noErr and a chooser that was not shown is what print_list takes for a
    // document without layers.
    read->started = true;
    read->start_result = noErr;
    return true;
}

// Opens the document, points a fresh record at it and drives the module through the read with the
// callbacks above. read should come newly constructed, since a count such as planes_delivered is
// written only when a plane completes. Each return also stores its status in read.
int read_document(const LoadedModule &module, const DocumentRequest &request, DocumentRead *read)
{
    const char *path = request.path.c_str();
    if (listed_without_layers(module, request, read))
        return read->status = status_read;
    FileHandle file;
    char why[256];
    if (open_document(path, &file, why, sizeof why) != 0) {
        host_message("cannot open %s: %s", path, why);
        return read->status = status_usage;
    }
    // The record points to this spec and to platform, and the setup points to delivery. All are
    // locals here, so they must stay in scope until drive_plugin returns.
    FileSpec spec;
    memset(&spec, 0, sizeof spec);
    set_pascal_name(&spec, request.name);
    PlatformData platform = {(void *)GetDesktopWindow()};
    FormatRecord record;
    prepare_record(&record);
    record.maxData = request.max_data;
    record.dataFork = file;
    record.fileSpec = &spec;
    record.platformData = &platform;

    // The session needs its answer and layer before the drive begins, because the watch acts on
    // them while read start is still running.
    read->chooser.answer = request.answer;
    read->chooser.layer = request.layer;
    Delivery delivery = {&module, &request, read, 0, status_read};
    DriveSetup setup;
    setup.supports_32bit = request.supports_32bit;
    setup.before_start = watch_chooser;
    setup.after_start = after_start;
    setup.take = take_band;
    setup.before_module = before_module;
    setup.context = &delivery;
    // Planes are counted against what the record announced, not a cap.
    setup.checks.plane_cap = INT32_MAX;
    DriveResult drive;
    drive_plugin(module.plugin_main, &record, setup, &drive);
    int status = status_read;
    // The order of these tests follows the course of the read, and the earliest stage that failed
    // gives the status: the filter, the watch, read start, a stop from a callback, then the
    // delivery. The stage that reported its own message, read start, is not reported again here.
    if (drive.filter_result != noErr) {
        host_message("%s: the module does not take this file (%d)", path, (int)drive.filter_result);
        status = status_refused;
    } else if (!drive.started) {
        host_message("%s: cannot watch for the layer chooser", path);
        status = status_no_memory;
    } else if (delivery.status != status_read) {
        status = delivery.status;
    } else if (drive.stopped) {
        status = drive.stopped;
    } else {
        status = report_delivery(request, drive, delivery.announced);
    }
    // Copied whatever the status, so that a record can be written for a failed read too.
    read->record = drive.after_start;
    read->rows = drive.rows;
    read->cols = drive.cols;
    close_document(file);
    // Without a read start there is no count that belongs to this document, so it stays unknown
    // and the JSON record shows null.
    if (drive.started && module.warning_count) {
        read->warning_count_known = true;
        read->warning_count = module.warning_count();
    }
    return read->status = status;
}
