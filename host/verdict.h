// The host's word on a read that went wrong in part: the module's tally of
// warnings and of rows delivered without data, as one line for standard
// error, and whether the read counts as damaged.
#pragma once
#include <string>

#include "platform/host_interface.h"

// A read with any warning, or with any row delivered as zeros.
bool read_was_damaged(const LaminorReadTally &tally);
// "damaged: 790 warnings (10 shown), 37% of rows had no data"; empty when
// the read was not damaged.
std::string damage_verdict(const LaminorReadTally &tally);
// Every row of the picture came without data.
bool read_had_no_data(const LaminorReadTally &tally);

// The worse of two exit statuses: the failures (1 to 4) by their number,
// then "read, but damaged" (5), then success (0). A failure is never hidden
// behind a damaged read.
int worse_status(int a, int b);
