// The host's own messages: on standard error, each beginning "laminor: ",
// so that standard output stays the module's report.
#pragma once

#if defined(__GNUC__)
#define HOST_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define HOST_PRINTF(fmt, args)
#endif

void host_message(const char *format, ...) HOST_PRINTF(1, 2);
