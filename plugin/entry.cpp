// The module's front door: PluginMain turns each host call into one action.
#include <cstring>

#include "platform/file_io.h"
#include "platform/module_memory.h"
#include "platform/threads.h"
#include "platform/winui.h"
#include "plugin/plugin.h"
#include "report/diag.h"

void *module_instance = nullptr;

// The read under way, or the last one, whose document the host may still
// ask about; and the budget the host offered at read prepare, for the next
// read start. Nothing else of a read outlives the host's call.
static ReadContext *current_read = nullptr;
static int32_t prepared_budget = 0;
// The threads a read may use: the host's choice, or the cores up to 8.
static int32_t thread_choice = 0;

static int32_t read_threads()
{
    if (thread_choice > 0)
        return thread_choice;
    int32_t cores = processor_count();
    return cores < 8 ? cores : 8;
}

int32_t lower_max_data(int32_t max_data)
{
    // Half the host's budget, and never more than 2 MiB: the read takes its
    // buffers from the ordinary heap.
    int32_t half = max_data / 2;
    return half < 0x200000 ? half : 0x200000;
}

static const char about_text[] =
    "Laminor, version 0.1b3\n"
    "Copyright (C) 2026 the Laminor authors.\n"
    "The latest version is published on the Laminor project page.\n"
    "\n"
    "Laminor is free to use. If it rescued your work, the Laminor authors\n"
    "welcome a voluntary contribution to the project.\n"
    "Please send problem reports, suggestions and comments to the Laminor authors.";

void show_about(AboutRecord *about)
{
    HWND parent = about && about->platformData ? (HWND)about->platformData->hwnd : nullptr;
    MessageBoxA(parent, about_text, "About Laminor", MB_OK | MB_ICONINFORMATION);
}

static int16_t about_selector(void *block)
{
    show_about((AboutRecord *)block);
    return noErr;
}

static int16_t prepare_selector(void *block)
{
    FormatRecord *record = (FormatRecord *)block;
    prepared_budget = record->maxData;
    record->maxData = lower_max_data(record->maxData);
    return noErr;
}

// Each read start begins a context of its own; the one before goes with
// everything it held.
static int16_t read_start_selector(void *block)
{
    read_context_destroy(current_read);
    current_read = read_context_create(prepared_budget, read_threads());
    if (!current_read)
        return memFullErr;
    return read_start(current_read, (FormatRecord *)block);
}

static int16_t read_continue_selector(void *block)
{
    FormatRecord *record = (FormatRecord *)block;
    if (!current_read) {
        record->data = nullptr;     // no read: nothing to deliver
        return noErr;
    }
    return read_continue(current_read, record);
}

static int16_t read_finish_selector(void *)
{
    return read_finish(current_read);
}

// Every file the host asks about is accepted; read start refuses what it can't read.
static int16_t filter_file_selector(void *)
{
    return noErr;
}

static int16_t unsupported_selector(void *)
{
    return formatBadParameters;
}

typedef int16_t (*SelectorAction)(void *block);

static SelectorAction action_for(int16_t selector)
{
    switch (selector) {
    case formatSelectorAbout: return about_selector;
    case formatSelectorReadPrepare:
    case formatSelectorEstimatePrepare: return prepare_selector;
    case formatSelectorReadStart: return read_start_selector;
    case formatSelectorReadContinue: return read_continue_selector;
    case formatSelectorReadFinish: return read_finish_selector;
    case formatSelectorFilterFile: return filter_file_selector;
    default: return unsupported_selector;   // options, estimate, write: read-only
    }
}

// The read and prepare actions need the host's record; without one they
// have nothing to act on.
static bool needs_record(int16_t selector)
{
    return (selector >= formatSelectorReadPrepare && selector <= formatSelectorReadFinish)
        || selector == formatSelectorEstimatePrepare;
}

LAMINOR_EXPORT void PluginMain(int16_t selector, void *block, intptr_t *, int16_t *result)
{
    int16_t answer = formatBadParameters;
    if (selector >= 0 && selector < format_selector_count && (block || !needs_record(selector)))
        answer = action_for(selector)(block);
    if (result)
        *result = answer;
}

// The warning counter, for hosts and tests that report it.
LAMINOR_HOST_AID int32_t laminor_warning_count(void)
{
    return diag_warning_count();
}

// What the last read delivered, for hosts that give a damage verdict.
LAMINOR_HOST_AID void laminor_read_tally(LaminorReadTally *tally)
{
    if (!tally)
        return;
    memset(tally, 0, sizeof *tally);
    if (!current_read)
        return;
    int32_t now = diag_warning_count();
    int32_t before = current_read->warnings_at_start;
    tally->rows_stored = current_read->rows_stored;
    tally->rows_missing = current_read->rows_missing;
    tally->warnings = now - before;
    tally->warnings_shown = diag_warnings_shown(now) - diag_warnings_shown(before);
}

// Which rows of the band delivered last came from stored data: 1 in flags
// for each such row, 0 for a row delivered without data. Answers the band's
// rows, of which at most `capacity` are written.
LAMINOR_HOST_AID int32_t laminor_band_rows_stored(uint8_t *flags, int32_t capacity)
{
    if (!current_read || !current_read->band_flags)
        return 0;
    int32_t rows = current_read->band_delivered;
    if (flags && capacity > 0)
        memcpy(flags, current_read->band_flags, (size_t)(rows < capacity ? rows : capacity));
    return rows;
}

// The parse alone, as read start would make it, without a picture: its
// report and messages are written, and its facts answer laminor_document_facts.
// 1 when a document was found.
LAMINOR_HOST_AID int32_t laminor_parse_document(FileHandle file, const char *name)
{
    read_context_destroy(current_read);
    current_read = read_context_create(prepared_budget, read_threads());
    return current_read ? parse_only(current_read, file, name) : 0;
}

// The threads the reads after it may use: 1 for none beside the host's own,
// 0 or less for the module's own choice (the cores, up to 8). Answers the
// choice it replaces.
LAMINOR_HOST_AID int32_t laminor_set_threads(int32_t threads)
{
    int32_t before = thread_choice;
    thread_choice = threads > 0 ? (threads < 64 ? threads : 64) : 0;
    return before;
}

// What the last read's composite held and left out.
LAMINOR_HOST_AID void laminor_composite_summary(LaminorCompositeSummary *summary)
{
    if (!summary)
        return;
    memset(summary, 0, sizeof *summary);
    if (current_read)
        *summary = current_read->composite_summary;
}

// What the parse of the last read start found.
LAMINOR_HOST_AID const LaminorDocumentFacts *laminor_document_facts(void)
{
    static const LaminorDocumentFacts nothing = {};
    return current_read ? &current_read->facts : &nothing;
}

#ifdef LAMINOR_FAULT_INJECTION
// Fault injection for the reliability tests; exported only by builds made
// with the LAMINOR_FAULT_INJECTION option. Each answers how many allocations,
// or file reads and seeks, the module made since the previous call, and makes
// the k-th one from now on fail (0: none fails).
LAMINOR_HOST_AID int64_t laminor_memory_fail_at(int64_t k)
{
    return module_memory_fail_at(k);
}

// Threads after the first k a read starts fail to start (-1: none fails).
LAMINOR_HOST_AID void laminor_threads_fail_after(int32_t k)
{
    threads_fail_after(k);
}

// With `lasting` nonzero, every read and seek after the k-th fails as well.
LAMINOR_HOST_AID int64_t laminor_io_fail_at(int64_t k, int32_t lasting)
{
    return file_io_fail_at(k, lasting != 0);
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        module_instance = instance;
    return TRUE;
}

// The last read's context goes with the module.
__attribute__((destructor)) static void release_module_state()
{
    read_context_destroy(current_read);
    current_read = nullptr;
}
