// Driving PluginMain through one read, band by band.
#include "host/drive.h"

#include <cstring>

namespace {

// The data slot starts at 0 for each call, so the module cannot carry anything in it from one
// selector to the next. The result starts as drive_no_answer, which tells a module that wrote no
// answer from one that answered noErr.
int16_t call(PluginMainProc entry, int16_t selector, FormatRecord *record)
{
    intptr_t data_slot = 0;
    int16_t result = drive_no_answer;
    entry(selector, record, &data_slot, &result);
    return result;
}

// A refusal, a cancel and a lack of memory are proper answers and no fault, though only noErr
// leads on to the planes.
bool is_read_start_answer(int16_t result)
{
    return result == noErr || result == formatCannotRead || result == userCanceledErr ||
           result == memFullErr;
}

// Decides whether theRect is held against theRect32: a band ending at row 30000 must match in
// both, one ending at row 40000 is judged by theRect32 alone.
bool fits_16_bits(int32_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

bool same_rect(const HostRect &r, int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return r.top == top && r.left == left && r.bottom == bottom && r.right == right;
}

// Where the delivery stands: the plane due and the rows of it already taken.
struct Progress {
    int32_t plane = 0;
    int32_t rows_done = 0;
};

// The rows the record names for this delivery, or the promise it breaks.
DriveFault rows_named(const FormatRecord &r, bool uses_32bit, int32_t rows, int32_t cols,
                      const Progress &at, int32_t *top, int32_t *bottom)
{
    if (!uses_32bit) {
        // A plane at a time, each whole.
        *top = 0;
        *bottom = rows;
        return same_rect(r.theRect, 0, 0, rows, cols) ? fault_none : fault_rect;
    }
    const HostRect32 &t = r.theRect32;
    // A plane of no rows comes as one band of none.
    bool rows_ahead = t.bottom > t.top || (rows == 0 && t.bottom == 0);
    // Bands must be full width and follow on without gap or overlap. In a plane of 100 rows with
    // 64 taken, the next band has to start at 64 and end between 65 and 100.
    if (t.left != 0 || t.right != cols || t.top != at.rows_done || !rows_ahead ||
        t.bottom > rows)
        return fault_rect;
    // theRect says the same wherever the band can be said in 16 bits.
    if (fits_16_bits(t.bottom) && fits_16_bits(t.right) &&
        !same_rect(r.theRect, t.top, t.left, t.bottom, t.right))
        return fault_rect;
    *top = t.top;
    *bottom = t.bottom;
    return fault_none;
}

// Negative sizes are refused first, so the arithmetic after that works on values of 0 or more. The
// band is filled in only when every check has passed.
DriveFault check_band(const FormatRecord &r, bool uses_32bit, int32_t rows, int32_t cols,
                      const DriveChecks &checks, const Progress &at, Band *band)
{
    if (rows < 0 || cols < 0 || r.rowBytes < 0)
        return fault_size;
    // Rounded up to whole bytes: 10 columns at depth 1 need (10 + 7) / 8 = 2. The product is taken
    // in 64 bits, as 300000000 columns at depth 8 would overflow 32.
    if (checks.exact_row_bytes && r.rowBytes != (int32_t)(((int64_t)cols * r.depth + 7) / 8))
        return fault_row_bytes;
    if (r.loPlane != at.plane || r.hiPlane != at.plane)
        return fault_plane_number;
    int32_t top = 0, bottom = 0;
    DriveFault fault = rows_named(r, uses_32bit, rows, cols, at, &top, &bottom);
    if (fault != fault_none)
        return fault;
    // Both factors are below 2^31, so the product fits 64 bits. The limit matters where size_t has
    // 32 bits: 70000 rows of 70000 bytes, 4900000000, are refused there.
    uint64_t size = (uint64_t)(bottom - top) * (uint64_t)r.rowBytes;
    if (size > (uint64_t)SIZE_MAX)
        return fault_size;
    // The band borrows the record and its data, so it holds only until the module is called again.
    band->record = &r;
    band->plane = at.plane;
    band->top = top;
    band->bottom = bottom;
    band->rows = rows;
    band->cols = cols;
    band->row_bytes = (size_t)r.rowBytes;
    band->data = (const uint8_t *)r.data;
    // For a picture of no rows, top, bottom and rows are all 0, so its one band is both first and
    // last.
    band->first = top == 0;
    band->last = bottom == rows;
    return fault_none;
}

void deliver(PluginMainProc entry, FormatRecord *record, const DriveSetup &setup,
             DriveResult *outcome)
{
    const DriveChecks &checks = setup.checks;
    // A layer of masks only still delivers plane 0.
    int32_t announced = record->planes > 0 ? record->planes : 1;
    if (!record->data) {
        outcome->fault = fault_no_plane;
        outcome->fault_plane = 0;
        return;
    }
    Progress at;
    while (record->data) {
        DriveFault fault = fault_none;
        Band band;
        // The announced count is tested before the cap: with 3 planes announced, a delivery for
        // plane 3 is one too many. The cap decides when that check is off or more planes are
        // announced than it allows.
        if (checks.announced_planes && at.plane >= announced)
            fault = fault_too_many_planes;
        else if (at.plane >= checks.plane_cap)
            fault = fault_endless;
        else
            fault = check_band(*record, outcome->uses_32bit, outcome->rows, outcome->cols, checks,
                               at, &band);
        if (fault != fault_none) {
            outcome->fault = fault;
            outcome->fault_plane = at.plane;
            return;
        }
        // The band has to be used up here, before read continue lets the module reuse the buffer.
        // One that take stops at is not counted as delivered.
        if (setup.take) {
            int stop = setup.take(setup.context, band);
            if (stop != 0) {
                outcome->stopped = stop;
                return;
            }
        }
        ++outcome->bands_delivered;
        // With 100 rows in bands 0 to 64 and 64 to 100, rows_done becomes 64, then the second band
        // moves on to the next plane at row 0.
        at.rows_done = band.bottom;
        if (band.last) {
            ++at.plane;
            at.rows_done = 0;
            outcome->planes_delivered = at.plane;
        }
        if (setup.before_module)
            setup.before_module(setup.context);
        int16_t result = call(entry, formatSelectorReadContinue, record);
        // Only the first bad answer is kept. Without continue_answers the loop goes on for as long
        // as data is not null. After a plane's last band, at.plane and so the fault already name
        // the next plane.
        if (result != noErr) {
            if (outcome->continue_result == noErr)
                outcome->continue_result = result;
            if (checks.continue_answers) {
                outcome->fault = fault_continue_answer;
                outcome->fault_plane = at.plane;
                return;
            }
        }
    }
    outcome->ended = true;
    // With 3 planes announced, data turning null halfway through the third leaves at.plane at 2,
    // which is a fault.
    if (checks.announced_planes && (at.plane < announced || at.rows_done > 0)) {
        outcome->fault = fault_too_few_planes;
        outcome->fault_plane = at.plane;
        return;
    }
    // Reached only when the planes passed their checks. What the probe finds is recorded for the
    // caller and raises no fault here.
    if (setup.probe_after_end) {
        outcome->probe_result = call(entry, formatSelectorReadContinue, record);
        outcome->data_null_after_probe = record->data == nullptr;
    }
}

}  // namespace

const char *drive_fault_text(DriveFault fault)
{
    switch (fault) {
    case fault_none: return "no fault";
    case fault_start_answer: return "read start answered a code outside the read's codes";
    case fault_no_plane: return "read start answered 0 without a plane";
    case fault_size: return "negative image size or row length";
    case fault_row_bytes: return "rowBytes does not match the columns and depth";
    case fault_plane_number: return "loPlane and hiPlane are not the plane delivered";
    case fault_rect: return "the rows delivered are not the next rows of the plane";
    case fault_too_many_planes: return "more planes delivered than the record announced";
    case fault_too_few_planes: return "fewer planes delivered than the record announced";
    case fault_endless: return "read continue never set data to null";
    case fault_continue_answer: return "read continue answered other than 0";
    }
    return "unknown fault";
}

void drive_plugin(PluginMainProc entry, FormatRecord *record, const DriveSetup &setup,
                DriveResult *outcome)
{
    *outcome = DriveResult{};
    // Otherwise the caller's value stays in the record. Both this field and the module's must be 1
    // for the sizes and rows to be read from the 32-bit fields.
    if (setup.supports_32bit)
        record->HostSupports32BitCoordinates = 1;
    // The module's own field: it says so anew at each read start.
    record->PluginUsing32BitCoordinates = 0;
    if (setup.filter_file) {
        // A refusal returns with started still false and makes no further call, not even read
        // finish.
        outcome->filter_result = call(entry, formatSelectorFilterFile, record);
        if (outcome->filter_result != noErr)
            return;
    }
    // This answer is only recorded; read start follows whatever it is.
    if (setup.prepare)
        outcome->prepare_result = call(entry, formatSelectorReadPrepare, record);
    if (setup.before_start && setup.before_start(setup.context) != 0)
        return;
    outcome->started = true;
    outcome->start_result = call(entry, formatSelectorReadStart, record);
    bool take_planes = setup.deliver;
    // Called for failed starts too, so a host can undo what before_start set up.
    if (setup.after_start && setup.after_start(setup.context, *record, outcome->start_result))
        take_planes = false;
    // Copied before the planes are read, because read continue changes the record.
    outcome->after_start = *record;
    outcome->uses_32bit =
        record->HostSupports32BitCoordinates != 0 && record->PluginUsing32BitCoordinates == 1;
    outcome->rows = outcome->uses_32bit ? record->imageSize32.v : record->imageSize.v;
    outcome->cols = outcome->uses_32bit ? record->imageSize32.h : record->imageSize.h;
    // A fault, a refusal or a stop by take does not return from here, so read finish below is
    // still called.
    if (!is_read_start_answer(outcome->start_result))
        outcome->fault = fault_start_answer;
    else if (outcome->start_result == noErr && take_planes)
        deliver(entry, record, setup, outcome);
    // The host always ends a started read with finish; one that finds
    // nothing allocated releases nothing.
    if (setup.before_module)
        setup.before_module(setup.context);
    outcome->finish_result = call(entry, formatSelectorReadFinish, record);
}
