// The real dialog runs the system's modal loop inside read start, on the
// host's thread; a second thread waits until it is visible, hands it to the
// driver, and ends the process if it does not close after the driver's answer.
#include "platform/dialog_watch.h"

#include <cstdio>
#include <cstring>

#include "resources/chooser_dialog.h"

static const DWORD poll_interval_ms = 20;
static const DWORD close_timeout_ms = 10000;
static const int stuck_dialog_status = 3;

struct Watch {
    DialogWatchDriver driver;
    void *context;
    DWORD host_thread;
    HANDLE stop;
    HANDLE thread;
};

static Watch watch;

static BOOL CALLBACK match_chooser(HWND window, LPARAM found)
{
    char class_name[16];
    char caption[64];
    if (GetClassNameA(window, class_name, sizeof class_name) &&
        strcmp(class_name, "#32770") == 0 &&
        GetWindowTextA(window, caption, sizeof caption) &&
        strcmp(caption, CHOOSER_CAPTION) == 0 && IsWindowVisible(window)) {
        *(HWND *)found = window;
        return FALSE;
    }
    return TRUE;
}

static bool stopped(DWORD wait_ms)
{
    return WaitForSingleObject(watch.stop, wait_ms) == WAIT_OBJECT_0;
}

static DWORD WINAPI watch_thread(void *)
{
    HWND dialog = nullptr;
    while (!dialog) {
        if (stopped(poll_interval_ms))
            return 0;
        // Only the host thread's own windows: another process may show a
        // dialog with the same caption.
        EnumThreadWindows(watch.host_thread, match_chooser, (LPARAM)&dialog);
    }
    watch.driver(dialog, watch.context);
    for (DWORD waited = 0; IsWindow(dialog); waited += poll_interval_ms) {
        if (waited >= close_timeout_ms) {
            fprintf(stderr, "laminor: the layer chooser did not close, giving up\n");
            fflush(stderr);
            ExitProcess(stuck_dialog_status);
        }
        if (stopped(poll_interval_ms))
            return 0;
    }
    WaitForSingleObject(watch.stop, INFINITE);
    return 0;
}

int dialog_watch_begin(DialogWatchDriver driver, void *context)
{
    watch.driver = driver;
    watch.context = context;
    watch.host_thread = GetCurrentThreadId();
    watch.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!watch.stop)
        return -1;
    watch.thread = CreateThread(nullptr, 0, watch_thread, nullptr, 0, nullptr);
    if (!watch.thread) {
        CloseHandle(watch.stop);
        watch.stop = nullptr;
        return -1;
    }
    return 0;
}

void dialog_watch_end(void)
{
    if (!watch.thread)
        return;
    SetEvent(watch.stop);
    // The dialog is closed. A driver still waiting for the terminal user (who
    // answered in the dialog itself) has nothing left to answer: its console
    // read is cancelled, and a thread that still won't end is ended.
    if (WaitForSingleObject(watch.thread, 200) == WAIT_TIMEOUT) {
        typedef BOOL(WINAPI * CancelIo)(HANDLE);
        CancelIo cancel = (CancelIo)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                         "CancelSynchronousIo");
        if (cancel)
            cancel(watch.thread);
        if (WaitForSingleObject(watch.thread, 1000) == WAIT_TIMEOUT)
            TerminateThread(watch.thread, 0);
    }
    CloseHandle(watch.thread);
    CloseHandle(watch.stop);
    watch = Watch{};
}
