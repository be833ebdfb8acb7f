// Reading a built document through the module, for the Windows tests.
#include "document_read.h"

#include "host/drive.h"
#include "output_capture.h"
#include "platform/dialog_watch.h"
#include "resources/chooser_dialog.h"

using psdb::Bytes;

namespace {

// The document's bytes in a temporary file, open for reading as a host opens it.
struct DocumentFile {
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;

    explicit DocumentFile(const Bytes &bytes)
    {
        char folder[MAX_PATH], name[MAX_PATH];
        DWORD length = GetTempPathA(sizeof folder, folder);
        if (length == 0 || length >= sizeof folder || !GetTempFileNameA(folder, "psd", 0, name))
            return;
        path = name;
        HANDLE out = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD wrote = 0;
        bool written = out != INVALID_HANDLE_VALUE
            && WriteFile(out, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr)
            && wrote == bytes.size();
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (written)
            handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~DocumentFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        if (!path.empty())
            DeleteFileA(path.c_str());
    }
    DocumentFile(const DocumentFile &) = delete;
    DocumentFile &operator=(const DocumentFile &) = delete;
};


// What one read holds on to: the row to choose and what came back.
struct Reading {
    int row;
    Read *read;
    bool watching;
};

// The open chooser's rows and preset row, kept; then a row picked (or the
// preset kept) and confirmed, as a user would.
void choose_row(HWND dialog, void *context)
{
    Reading *reading = (Reading *)context;
    HWND list = GetDlgItem(dialog, CHOOSER_LIST);
    LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < count; k++) {
        char text[1024];
        LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)k, 0);
        if (length < 0 || length >= (LRESULT)sizeof text
            || SendMessageA(list, CB_GETLBTEXT, (WPARAM)k, (LPARAM)text) == CB_ERR)
            text[0] = 0;
        reading->read->rows.push_back(text);
    }
    reading->read->preset = (int)SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (reading->row != keep_the_preset)
        SendMessageA(list, CB_SETCURSEL, (WPARAM)reading->row, 0);
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

int watch_for_the_chooser(void *context)
{
    // Without a watch the chooser waits for a user; the read goes on, and
    // the tests that need the chooser skip without a display.
    Reading *reading = (Reading *)context;
    reading->watching = dialog_watch_begin(choose_row, reading) == 0;
    return 0;
}

int stop_watching(void *context, const FormatRecord &, int16_t)
{
    Reading *reading = (Reading *)context;
    if (reading->watching)
        dialog_watch_end();
    reading->watching = false;
    return 0;
}

// Bands of a plane joined into the plane, as a host that keeps planes does.
int keep_band(void *context, const Band &band)
{
    Read *read = ((Reading *)context)->read;
    if (band.first)
        read->planes_delivered.emplace_back();
    Bytes &plane = read->planes_delivered.back();
    plane.insert(plane.end(), band.data,
                 band.data + (size_t)(band.bottom - band.top) * band.row_bytes);
    return 0;
}

}  // namespace

Read read_document(PluginMainProc entry, const Bytes &bytes, int row, bool supports_32bit)
{
    Read read;
    DocumentFile file(bytes);
    EXPECT_NE(file.handle, INVALID_HANDLE_VALUE) << "cannot write the document";
    if (file.handle == INVALID_HANDLE_VALUE)
        return read;
    HostRecord host;
    prepare_record(&host, file.handle, "large.psb", 10000000);
    Reading reading = {row, &read, false};
    DriveSetup setup;
    setup.filter_file = false;
    setup.supports_32bit = supports_32bit;
    setup.before_start = watch_for_the_chooser;
    setup.after_start = stop_watching;
    setup.take = keep_band;
    setup.context = &reading;
    setup.checks.plane_cap = 80;
    setup.checks.announced_planes = false;
    setup.checks.continue_answers = false;
    OutputCapture capture;
    EXPECT_TRUE(capture.start());
    DriveResult drive;
    drive_plugin(entry, &host.record, setup, &drive);
    capture.stop();
    read.start_result = drive.start_result;
    read.planes = host.record.planes;
    read.transparency_plane = host.record.transparencyPlane;
    read.bands = drive.bands_delivered;
    if (drive.fault != fault_none)
        read.fault = drive_fault_text(drive.fault);
    read.out = capture.out();
    read.err = capture.err();
    return read;
}

