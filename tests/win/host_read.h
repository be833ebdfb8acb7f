// A host's side of one read: the record it hands to the module, the calls in
// a host's order, and what came back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_interface.h"

// Written into the fields that read start fills, so that a field it left
// alone can be told from one it wrote.
enum { unwritten = -1 };

struct HostRecord {
    FormatRecord record;
    FileSpec file_spec;
    PlatformData platform;
};

// A record as a host prepares it for a document: everything zero but the
// handle, the name, the budget, the parent window and the sentinels.
void prepare_record(HostRecord *host, FileHandle file, const std::string &name, int32_t max_data);

struct DeliveredPlane {
    std::string sha256;             // of rows x rowBytes bytes at data
    int16_t lo_plane, hi_plane;
    HostRect rect;
};

struct ReadOutcome {
    int16_t filter_result = unwritten;
    int16_t prepare_result = unwritten;
    int16_t start_result = unwritten;
    int16_t finish_result = unwritten;
    FormatRecord after_start;       // the record as read start left it
    std::vector<DeliveredPlane> planes;
    bool ended = false;             // data came back null within the plane limit
};

// Filter-file, read prepare, read start; then, when read start answered 0,
// read continue until data is null; then read finish. Each plane's digest
// is taken over its bands as they arrive.
void drive_merged_read(PluginMainProc entry, HostRecord *host, ReadOutcome *outcome);
