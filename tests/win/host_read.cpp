#include "host_read.h"

#include <cstring>

#include "host/drive.h"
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

namespace {

// Each plane's digest, taken over its bands as they arrive.
struct Hashing {
    ReadOutcome *outcome;
    Sha256 hash;
};

int hash_band(void *context, const Band &band)
{
    Hashing *hashing = (Hashing *)context;
    const FormatRecord &r = *band.record;
    if (band.first) {
        DeliveredPlane plane;
        plane.lo_plane = r.loPlane;
        plane.hi_plane = r.hiPlane;
        plane.rect = r.theRect;
        hashing->outcome->planes.push_back(plane);
        sha256_begin(&hashing->hash);
    }
    sha256_add(&hashing->hash, band.data, (size_t)(band.bottom - band.top) * band.row_bytes);
    if (band.last)
        hashing->outcome->planes.back().sha256 = sha256_hex(&hashing->hash);
    return 0;
}

}  // namespace

void drive_merged_read(PluginMainProc entry, HostRecord *host, ReadOutcome *outcome)
{
    Hashing hashing = {outcome, {}};
    DriveSetup setup;
    setup.take = hash_band;
    setup.context = &hashing;
    // More continue calls than any document has planes: a module that never
    // ends the read must not hold the test forever. The count itself is
    // what the tests check.
    setup.checks.plane_cap = 80;
    setup.checks.announced_planes = false;
    DriveResult drive;
    drive_plugin(entry, &host->record, setup, &drive);
    outcome->filter_result = drive.filter_result;
    outcome->prepare_result = drive.prepare_result;
    outcome->start_result = drive.start_result;
    outcome->finish_result = drive.finish_result;
    outcome->after_start = drive.after_start;
    outcome->ended = drive.ended;
}
