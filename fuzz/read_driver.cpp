#include "fuzz/read_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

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
    SendMessageA(list, CB_SETCURSEL, (WPARAM)(answer->choice % rows), 0);
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

bool is_read_start_answer(int16_t result)
{
    return result == noErr || result == formatCannotRead || result == userCanceledErr
        || result == memFullErr;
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

// What the record must say about a delivered plane.
const char *check_plane(const FormatRecord &r, int32_t plane)
{
    if (!r.data)
        return "read start answered 0 without a plane";
    if (r.imageSize.v < 0 || r.imageSize.h < 0)
        return "negative image size";
    if (r.rowBytes != (int32_t)(((int64_t)r.imageSize.h * r.depth + 7) / 8))
        return "rowBytes does not match the columns and depth";
    if (r.loPlane != plane || r.hiPlane != plane)
        return "loPlane and hiPlane are not the plane delivered";
    if (r.theRect.top != 0 || r.theRect.left != 0 || r.theRect.bottom != r.imageSize.v
        || r.theRect.right != r.imageSize.h)
        return "theRect is not the whole picture";
    return nullptr;
}

// More read continue calls than a record's 16-bit planes can ask for.
const int32_t continue_limit = 40000;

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

    ChooserAnswer answer = {choice, 0};
    standin_set_dialog_driver(answer_chooser, &answer);
    intptr_t data_slot = 0;
    int16_t result = 0;
    entry(formatSelectorFilterFile, &record, &data_slot, &result);
    entry(formatSelectorReadPrepare, &record, &data_slot, &result);
    entry(formatSelectorReadStart, &record, &data_slot, &outcome->start_result);
    standin_set_dialog_driver(nullptr, nullptr);
    outcome->rows_listed = answer.rows_listed;
    outcome->planes = record.planes;

    if (!is_read_start_answer(outcome->start_result))
        outcome->fault = "read start answered a code outside the read's codes";
    if (outcome->start_result == noErr && !outcome->fault) {
        // A layer of masks only still delivers plane 0.
        int32_t expected = record.planes > 0 ? record.planes : 1;
        int32_t plane = 0;
        for (; record.data && plane < continue_limit; plane++) {
            if ((outcome->fault = check_plane(record, plane)))
                break;
            outcome->checksum = add_to_checksum(outcome->checksum, (const uint8_t *)record.data,
                                                (size_t)record.imageSize.v, (size_t)record.rowBytes);
            entry(formatSelectorReadContinue, &record, &data_slot, &result);
        }
        outcome->planes_delivered = plane;
        if (!outcome->fault && record.data)
            outcome->fault = "read continue never set data to null";
        else if (!outcome->fault && plane != expected)
            outcome->fault = "the number of planes delivered is not the record's planes";
    }
    // The host always ends a read with finish; one that finds nothing releases nothing.
    entry(formatSelectorReadFinish, &record, &data_slot, &result);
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
