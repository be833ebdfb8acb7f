#include "host_read.h"

#include <cstring>

#include "host/sha256.h"

void prepare_record(HostRecord *host, FileHandle file, const std::string &name, int32_t max_data)
{
    memset(host, 0, sizeof *host);
    FormatRecord &r = host->record;
    r.maxData = max_data;
    r.dataFork = file;
    r.fileSpec = &host->file_spec;
    r.platformData = &host->platform;
    size_t length = name.size() < 255 ? name.size() : 255;
    host->file_spec.name[0] = (uint8_t)length;
    memcpy(host->file_spec.name + 1, name.data(), length);

    r.imageMode = r.depth = r.planes = unwritten;
    r.imageSize.v = r.imageSize.h = unwritten;
    r.imageHRes = r.imageVRes = unwritten;
    r.rowBytes = unwritten;
    r.colBytes = unwritten;
    r.lutCount = unwritten;
    r.transparencyPlane = unwritten;
}

// More continue calls than any document has planes: a module that never
// ends the read must not hold the test forever.
enum { plane_limit = 80 };

void drive_merged_read(PluginMainProc entry, HostRecord *host, ReadOutcome *outcome)
{
    FormatRecord &r = host->record;
    intptr_t data_slot = 0;
    entry(formatSelectorFilterFile, &r, &data_slot, &outcome->filter_result);
    entry(formatSelectorReadPrepare, &r, &data_slot, &outcome->prepare_result);
    entry(formatSelectorReadStart, &r, &data_slot, &outcome->start_result);
    outcome->after_start = r;
    if (outcome->start_result != noErr)
        return;
    for (int count = 0; count < plane_limit; count++) {
        if (!r.data) {
            outcome->ended = true;
            break;
        }
        DeliveredPlane plane;
        if (r.imageSize.v < 0 || r.rowBytes < 0)
            plane.sha256 = "negative rows or rowBytes";
        else
            plane.sha256 = sha256_of(r.data, (size_t)r.imageSize.v * (size_t)r.rowBytes);
        plane.lo_plane = r.loPlane;
        plane.hi_plane = r.hiPlane;
        plane.rect = r.theRect;
        outcome->planes.push_back(plane);
        int16_t continue_result = unwritten;
        entry(formatSelectorReadContinue, &r, &data_slot, &continue_result);
        if (continue_result != noErr)
            break;
    }
    entry(formatSelectorReadFinish, &r, &data_slot, &outcome->finish_result);
}
