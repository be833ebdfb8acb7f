// One read through a module's PluginMain, made the way a host makes it:
// filter file, read prepare, read start, read continue until the module sets
// data to null, read finish. Every host and test that reads through the
// module goes through here; what differs between them (the budget, the caps,
// which promises are checked, what is done with the pixels) is a setting.
//
// A delivery is a band: whole rows of one plane. A module that does not use
// 32-bit coordinates delivers each plane whole in theRect; one that does
// names the rows of each band in theRect32, the bands of a plane in row
// order from row 0, the planes in order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/host_interface.h"

struct Band {
    const FormatRecord *record;     // as the module left it for this band
    int plane;                      // loPlane
    int32_t top, bottom;            // the rows delivered: top to bottom - 1
    int32_t rows, cols;             // of the picture
    size_t row_bytes;
    const uint8_t *data;            // (bottom - top) x row_bytes bytes
    bool first, last;               // the band begins or ends its plane
};

// A promise of the host interface that the module broke, as the host sees it.
enum DriveFault {
    fault_none,
    fault_start_answer,         // read start answered a code outside the read's codes
    fault_no_plane,             // read start answered 0 without a plane
    fault_size,                 // negative image size or rowBytes
    fault_row_bytes,            // rowBytes is not the columns at the depth
    fault_plane_number,         // loPlane or hiPlane is not the plane due
    fault_rect,                 // the rows are not the whole plane, or not the next band
    fault_too_many_planes,      // more planes than the record announced
    fault_too_few_planes,       // data came back null before the announced planes were done
    fault_endless,              // the cap was reached and data is still not null
    fault_continue_answer,      // read continue answered other than 0
};
const char *drive_fault_text(DriveFault fault);

struct DriveChecks {
    // The most planes taken; a module still delivering after that never ends.
    int32_t plane_cap = 80;
    // The planes delivered are the record's planes, or one when it announced
    // none (such a layer still delivers plane 0).
    bool announced_planes = true;
    // rowBytes is (columns x depth + 7) / 8 exactly, not just large enough.
    bool exact_row_bytes = false;
    // A read continue answering other than 0 ends the read as a fault;
    // otherwise its answer is only kept.
    bool continue_answers = true;
};

struct DriveSetup {
    bool filter_file = true;        // call filter file first; a refusal ends there
    bool prepare = true;            // call read prepare
    bool deliver = true;            // false: read finish right after read start
    bool supports_32bit = false;    // the host sets HostSupports32BitCoordinates
    // One more read continue once data came back null, to see it stay null.
    bool probe_after_end = false;
    DriveChecks checks;
    // Around read start, where the layer chooser comes up: a host puts up and
    // takes down its watch for the dialog there. A before_start answering
    // other than 0 leaves the read unstarted (and unfinished). An after_start
    // answering other than 0 takes no planes: read finish follows at once.
    int (*before_start)(void *context) = nullptr;
    int (*after_start)(void *context, const FormatRecord &record, int16_t result) = nullptr;
    // Each band as it arrives; 0 to go on, anything else stops the read and
    // is kept in the outcome.
    int (*take)(void *context, const Band &band) = nullptr;
    // Before each read continue and read finish, where the module may write:
    // a host erases what it drew on the terminal.
    void (*before_module)(void *context) = nullptr;
    void *context = nullptr;
};

// A result slot that no call wrote: the call was not made, or the module
// left its answer unwritten.
enum { drive_no_answer = INT16_MIN };

struct DriveResult {
    int16_t filter_result = drive_no_answer;
    int16_t prepare_result = drive_no_answer;
    int16_t start_result = drive_no_answer;
    int16_t continue_result = noErr;    // the first answer other than 0
    int16_t probe_result = drive_no_answer;
    int16_t finish_result = drive_no_answer;
    bool started = false;               // read start was called
    FormatRecord after_start;           // the record as read start left it
    bool uses_32bit = false;            // the module set PluginUsing32BitCoordinates
    int32_t rows = 0, cols = 0;         // of the picture, 32-bit where the module gave them
    int32_t planes_delivered = 0;       // whole planes, all their bands taken
    int64_t bands_delivered = 0;
    bool ended = false;                 // data came back null
    bool data_null_after_probe = false;
    DriveFault fault = fault_none;
    int32_t fault_plane = -1;           // the plane being delivered at the fault
    int stopped = 0;                    // what take answered when it stopped the read
};

// The caller fills the record (handle, name, budget, parent window, what it
// wants to tell apart from the module's writes); this drives the read.
void drive_plugin(PluginMainProc entry, FormatRecord *record, const DriveSetup &setup,
                DriveResult *outcome);
