// Report and warning channels.
#include "report/diag.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/module_memory.h"

// Counts every call of diag_warning for as long as the module stays loaded.
static int32_t warning_count = 0;

enum { message_buffer_size = 512 };

static void write_warning_channel(const char *text)
{
    fflush(stdout);     // report lines written earlier come first
    fputs(text, stderr);
}

void diag_text(const char *text)
{
    write_warning_channel(text);
}

void diag_printf(const char *format, ...)
{
    char text[message_buffer_size];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    write_warning_channel(text);
}

void diag_warning(const char *format, ...)
{
    if (warning_count == warning_cap)
        fputs("#   (further warnings suppressed)\n", stderr);
    // Saturate rather than wrap: the notice must never come a second time.
    if (warning_count < INT32_MAX)
        warning_count++;
    if (warning_count > warning_cap)
        return;
    char text[message_buffer_size];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fflush(stdout);
    fprintf(stderr, "#   warning: %s\n", text);
}

void diag_warning_repeated(int64_t times, const char *text)
{
    // Exactly what that many calls would print: up to the cap, then the notice.
    for (; times > 0 && warning_count <= warning_cap; times--)
        diag_warning("%s", text);
    if (times > 0)
        warning_count = times > INT32_MAX - warning_count ? INT32_MAX : warning_count + (int32_t)times;
}

static DiagLogEntry *next_entry(DiagLog *log, int32_t kind)
{
    if (log->count == diag_log_entries) {
        log->overflowed = true;
        return nullptr;
    }
    DiagLogEntry *entry = &log->entries[log->count++];
    entry->kind = kind;
    entry->tag = log->tag;
    return entry;
}

// The message kept for the replay; past the log's room it is lost and the
// log says it overflowed.
static void log_keep(DiagLog *log, int32_t kind, const char *text)
{
    if (DiagLogEntry *entry = next_entry(log, kind))
        snprintf(entry->text, sizeof entry->text, "%s", text);
}

void log_text(DiagLog *log, const char *text)
{
    if (!log) {
        diag_text(text);
        return;
    }
    log_keep(log, diag_kind_text, text);
}

void log_printf(DiagLog *log, const char *format, ...)
{
    char text[message_buffer_size];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!log) {
        write_warning_channel(text);
        return;
    }
    log_keep(log, diag_kind_printf, text);
}

void log_warning(DiagLog *log, const char *format, ...)
{
    // Past the cap a warning is only counted: nothing to format.
    if (!log && warning_count >= warning_cap) {
        diag_warning_repeated(1, "");
        return;
    }
    char text[message_buffer_size];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!log) {
        diag_warning("%s", text);
        return;
    }
    log_keep(log, diag_kind_warning, text);
}

void diag_replay(const DiagLog *log, bool (*skip)(void *context, const DiagLogEntry *entry),
                 void *context)
{
    for (int32_t k = 0; k < log->count; k++) {
        const DiagLogEntry &entry = log->entries[k];
        if (skip && skip(context, &entry))
            continue;
        if (entry.kind == diag_kind_warning)
            diag_warning("%s", entry.text);
        else
            write_warning_channel(entry.text);
    }
}

void *alloc_or_report(uint64_t size)
{
    // A size the address space cannot hold fails as an allocation, never wraps.
    void *block = module_alloc(size);
    if (!block)
        diag_text("can't get memory");
    return block;
}

int32_t diag_warning_count()
{
    return warning_count;
}

void diag_reset_for_tests()
{
    warning_count = 0;
}
