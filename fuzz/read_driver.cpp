#include "fuzz/read_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "host/drive.h"
#include "platform/winui.h"
#include "resources/chooser_dialog.h"

namespace {

struct ChooserAnswer {
    uint8_t choice;
    int32_t rows_listed;
};

void answer_chooser(HWND dialog, void *context)
{
    ChooserAnswer *answer = (ChooserAnswer *)context;
    HWND list = GetDlgItem(dialog, CHOOSER_LIST);
    LRESULT rows = SendMessageA(list, CB_GETCOUNT, 0, 0);
    answer->rows_listed = rows > 0 ? (int32_t)rows : 0;
    if (answer->choice == choice_cancel || rows <= 0) {
        SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        return;
    }
    LRESULT row = (answer->choice & choice_last_row) ? rows - 1 : answer->choice % rows;
    SendMessageA(list, CB_SETCURSEL, (WPARAM)row, 0);
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// FNV-1a over the first and last byte of every row: a plane smaller than the
// record says is caught by the address checks at its first short row, while
// a document that honestly asks for many large planes still reads quickly.
uint32_t add_to_checksum(uint32_t sum, const uint8_t *plane, size_t rows, size_t row_bytes)
{
    for (size_t r = 0; r < rows && row_bytes > 0; r++) {
        const uint8_t *row = plane + r * row_bytes;
        sum = (sum ^ row[0]) * 16777619u;
        sum = (sum ^ row[row_bytes - 1]) * 16777619u;
    }
    return sum;
}

// What the fuzzing host does with each band: the row ends into the checksum.
struct Fuzzing {
    ChooserAnswer answer;
    DriveOutcome *outcome;
    uint64_t band_bytes_left;       // a read in bands stops when they are taken
};

// A host that takes 32-bit coordinates with a small budget, so that pictures
// come in bands: a first byte with choice_bands set (Cancel aside) asks for one.
const int32_t band_budget = 1 << 20;
const uint64_t band_bytes_per_read = (uint64_t)256 << 20;
// The last row, the composite where the layers compose, costs the whole
// layer tree for every band: its first megabytes show the band path, and
// all of a tall canvas would take the fuzzer's instrumented build minutes.
const uint64_t composite_band_bytes_per_read = (uint64_t)8 << 20;

bool offers_bands(uint8_t choice)
{
    return choice != choice_cancel && (choice & choice_bands) != 0;
}

int take_band(void *context, const Band &band)
{
    Fuzzing *fuzzing = (Fuzzing *)context;
    DriveOutcome *outcome = fuzzing->outcome;
    size_t rows = (size_t)(band.bottom - band.top);
    outcome->checksum = add_to_checksum(outcome->checksum, band.data, rows, band.row_bytes);
    // A document may honestly claim 300000 x 300000: the bands of the first
    // gigabytes show the band path as well as all of them would.
    uint64_t size = (uint64_t)rows * band.row_bytes;
    if (size >= fuzzing->band_bytes_left)
        return 1;
    fuzzing->band_bytes_left -= size;
    return 0;
}

int answer_in_place_of_the_user(void *context)
{
    standin_set_dialog_driver(answer_chooser, &((Fuzzing *)context)->answer);
    return 0;
}

int stop_answering(void *, const FormatRecord &, int16_t)
{
    standin_set_dialog_driver(nullptr, nullptr);
    return 0;
}

}  // namespace

void drive_read(PluginMainProc entry, FileHandle file, const char *name, uint8_t choice,
                DriveOutcome *outcome)
{
    memset(outcome, 0, sizeof *outcome);
    outcome->checksum = 2166136261u;

    FormatRecord record;
    FileSpec file_spec;
    PlatformData platform = {nullptr};
    memset(&record, 0, sizeof record);
    memset(&file_spec, 0, sizeof file_spec);
    size_t length = strlen(name) < 255 ? strlen(name) : 255;
    file_spec.name[0] = (uint8_t)length;
    memcpy(file_spec.name + 1, name, length);
    record.maxData = 64 << 20;
    record.dataFork = file;
    record.fileSpec = &file_spec;
    record.platformData = &platform;

    Fuzzing fuzzing = {{choice, 0}, outcome,
                       (choice & choice_last_row) ? composite_band_bytes_per_read : band_bytes_per_read};
    DriveSetup setup;
    if (offers_bands(choice)) {
        setup.supports_32bit = true;
        record.maxData = band_budget;
    }
    setup.before_start = answer_in_place_of_the_user;
    setup.after_start = stop_answering;
    setup.take = take_band;
    setup.context = &fuzzing;
    // More read continue calls than a record's 16-bit planes can ask for.
    setup.checks.plane_cap = 40000;
    setup.checks.exact_row_bytes = true;
    setup.checks.continue_answers = false;
    DriveResult drive;
    drive_plugin(entry, &record, setup, &drive);
    outcome->start_result = drive.start_result;
    outcome->planes = record.planes;
    outcome->planes_delivered = drive.planes_delivered;
    outcome->rows_listed = fuzzing.answer.rows_listed;
    outcome->fault = drive.fault == fault_none ? nullptr : drive_fault_text(drive.fault);
}
int open_bytes(const uint8_t *data, size_t size)
{
    int fd = memfd_create("document", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += (size_t)n;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
