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
