// The two channels of the report: the structure report on standard output and
// problem messages on standard error, with the capped warning.
#pragma once
#include <cstdint>

#if defined(__GNUC__)
#define LAMINOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define LAMINOR_PRINTF(fmt, args)
#endif

enum { warning_cap = 10 };

// A plain problem text, written unchanged and without a line break.
void diag_text(const char *text);
// A formatted problem text that brings its own prefix and line break.
void diag_printf(const char *format, ...) LAMINOR_PRINTF(1, 2);
// A capped warning: the first ten of the module's lifetime are printed.
void diag_warning(const char *format, ...) LAMINOR_PRINTF(1, 2);
// The same plain warning text issued `times` times over, as that many calls of
// diag_warning would, without formatting the ones the cap would drop.
void diag_warning_repeated(int64_t times, const char *text);
// Messages kept for later instead of written: a thread of a read keeps its
// own, and they are written after it, in file order, exactly as they would
// have been. A log that can't hold them all says so, and its work is done
// again on the reading thread.
enum { diag_log_entries = 32, diag_message_size = 512 };
enum DiagKind : int32_t { diag_kind_text, diag_kind_printf, diag_kind_warning };
struct DiagLogEntry {
    int32_t kind;
    int32_t tag;                // the log's tag when it was kept
    char text[diag_message_size];
};
struct DiagLog {
    int32_t count;
    bool overflowed;
    int32_t tag;                // what the messages kept from now on are about
    DiagLogEntry entries[diag_log_entries];
};
// As diag_text, diag_printf and diag_warning when `log` is null; otherwise
// kept in it.
void log_text(DiagLog *log, const char *text);
void log_printf(DiagLog *log, const char *format, ...) LAMINOR_PRINTF(2, 3);
void log_warning(DiagLog *log, const char *format, ...) LAMINOR_PRINTF(2, 3);
// Writes what a log kept, in order; entries whose `skip` answers true for
// their tag are left out (null: none).
void diag_replay(const DiagLog *log, bool (*skip)(void *context, const DiagLogEntry *entry) = nullptr,
                 void *context = nullptr);

// A heap block, or null after "can't get memory". Sizes the platform cannot
// address fail like any other allocation.
void *alloc_or_report(uint64_t size);

// Calls of diag_warning in this module's lifetime.
int32_t diag_warning_count();
// Of those, how many were printed: at most the cap.
inline int32_t diag_warnings_shown(int32_t count)
{
    return count < warning_cap ? count : warning_cap;
}
// For tests only: start the count again as in a freshly loaded module.
void diag_reset_for_tests();
