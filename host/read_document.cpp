// Driving PluginMain through one read.
#include "host/read_document.h"

#include <cstdio>
#include <cstring>

#include "host/messages.h"
#include "platform/dialog_watch.h"
#include "platform/host_files.h"
#include "platform/winui.h"

void prepare_record(FormatRecord *record)
{
    memset(record, 0, sizeof *record);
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
    record->data = nullptr;
}

int status_for_result(int16_t result)
{
    switch (result) {
    case noErr: return status_read;
    case userCanceledErr: return status_cancelled;
    case memFullErr: return status_no_memory;
    default: return status_refused;
    }
}

static int16_t call(const LoadedModule &module, int16_t selector, FormatRecord *record)
{
    intptr_t data = 0;
    int16_t result = noErr;
    module.plugin_main(selector, record, &data, &result);
    return result;
}

static void set_pascal_name(FileSpec *spec, const std::string &name)
{
    // A Pascal string holds at most 255 characters.
    size_t n = name.size() < 255 ? name.size() : 255;
    spec->name[0] = (uint8_t)n;
    memcpy(spec->name + 1, name.data(), n);
}

static int report_start(const DocumentRequest &request, DocumentRead *read)
{
    const char *path = request.path.c_str();
    const ChooserSession &chooser = read->chooser;
    int status = status_for_result(read->start_result);
    switch (read->start_result) {
    case noErr:
        if (request.answer == answer_layer && request.layer > 0 && !chooser.shown) {
            host_message("%s has no layers to choose from; layer %d not read", path,
                         request.layer);
            return status_cancelled;
        }
        return status_read;
    case userCanceledErr:
        if (chooser.layer_missing)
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

// A delivered plane must be the whole picture, one plane at a time.
static bool whole_plane(const FormatRecord &r)
{
    return r.imageSize.v >= 0 && r.imageSize.h >= 0 && r.rowBytes >= 0 &&
           r.theRect.top == 0 && r.theRect.left == 0 && r.theRect.bottom == r.imageSize.v &&
           r.theRect.right == r.imageSize.h && r.loPlane == r.hiPlane;
}

static int deliver_planes(const LoadedModule &module, const DocumentRequest &request,
                          FormatRecord *record, DocumentRead *read)
{
    int announced = record->planes;
    int limit = announced > 1 ? announced : 1;  // plane 0 comes even when none is announced
    int status = status_read;
    while (record->data) {
        if (read->planes_delivered >= limit) {
            host_message("%s: the module delivered more planes than the %d it announced",
                         request.path.c_str(), announced);
            return status_refused;
        }
        if (!whole_plane(*record)) {
            host_message("%s: the module delivered plane %d as part of a plane",
                         request.path.c_str(), read->planes_delivered);
            return status_refused;
        }
        size_t size = (size_t)record->imageSize.v * (size_t)record->rowBytes;
        if (request.sink.take) {
            status = request.sink.take(request.sink.context, read->planes_delivered,
                                       (const uint8_t *)record->data, size);
            if (status != status_read)
                return status;
        }
        ++read->planes_delivered;
        if (request.progress) {
            fprintf(stderr, "\rlaminor: %s: plane %d of %d", request.path.c_str(),
                    read->planes_delivered, announced);
            fflush(stderr);
        }
        int16_t result = call(module, formatSelectorReadContinue, record);
        if (result != noErr) {
            host_message("%s: read continue answered %d", request.path.c_str(), (int)result);
            return status_for_result(result);
        }
    }
    return status;
}

int read_document(const LoadedModule &module, const DocumentRequest &request, DocumentRead *read)
{
    const char *path = request.path.c_str();
    FileHandle file;
    char why[256];
    if (open_document(path, &file, why, sizeof why) != 0) {
        host_message("cannot open %s: %s", path, why);
        return read->status = status_usage;
    }
    FileSpec spec;
    memset(&spec, 0, sizeof spec);
    set_pascal_name(&spec, request.name);
    PlatformData platform = {(void *)GetDesktopWindow()};
    FormatRecord record;
    prepare_record(&record);
    record.maxData = host_max_data;
    record.dataFork = file;
    record.fileSpec = &spec;
    record.platformData = &platform;

    int16_t result = call(module, formatSelectorFilterFile, &record);
    if (result != noErr) {
        host_message("%s: the module does not take this file (%d)", path, (int)result);
        close_document(file);
        return read->status = status_refused;
    }
    call(module, formatSelectorReadPrepare, &record);

    read->chooser.answer = request.answer;
    read->chooser.layer = request.layer;
    if (dialog_watch_begin(drive_chooser, &read->chooser) != 0) {
        host_message("%s: cannot watch for the layer chooser", path);
        close_document(file);
        return read->status = status_no_memory;
    }
    read->started = true;
    read->start_result = call(module, formatSelectorReadStart, &record);
    dialog_watch_end();
    read->record = record;

    int status = report_start(request, read);
    if (status == status_read && read->start_result == noErr && request.read_planes)
        status = deliver_planes(module, request, &record, read);
    if (request.progress && read->planes_delivered > 0)
        fputc('\n', stderr);
    call(module, formatSelectorReadFinish, &record);
    close_document(file);
    if (module.warning_count) {
        read->warning_count_known = true;
        read->warning_count = module.warning_count();
    }
    return read->status = status;
}
