/*
 * Turns a read's tally into a yes-or-no judgement and one line of text, and ranks exit statuses so
 * that several results reduce to the worst. The functions keep no state, and the text is empty
 * exactly when the tally does not count as damaged.
 */
#include "host/verdict.h"

#include <cstdio>

#include "host/read_document.h"

bool read_was_damaged(const LaminorReadTally &tally)
{
    return tally.warnings > 0 || tally.rows_missing > 0;
}

bool read_had_no_data(const LaminorReadTally &tally)
{
    return tally.rows_missing > 0 && tally.rows_stored == 0;
}

// The share of rows without data in whole percent, never 0 when a row had
// none and never 100 while a row had data.
static int missing_percent(const LaminorReadTally &tally)
{
    int64_t total = tally.rows_stored + tally.rows_missing;
    if (total <= 0 || tally.rows_missing <= 0)
        return 0;
    // Adding half the total rounds to the nearest percent: 3 missing of 8 gives (300 + 4) / 8 =
    // 38. The limits below correct the ends: 1 of 1000 would give 0, and 999 of 1000 would give
    // 100.
    int64_t percent = (tally.rows_missing * 100 + total / 2) / total;
    if (percent < 1)
        percent = 1;
    if (percent > 99 && tally.rows_stored > 0)
        percent = 99;
    return (int)percent;
}

std::string damage_verdict(const LaminorReadTally &tally)
{
    if (!read_was_damaged(tally))
        return "";
    std::string text = "damaged: ";
    char part[96];
    if (tally.warnings > 0) {
        if (tally.warnings_shown > 0)
            snprintf(part, sizeof part, "%d warning%s (%d shown)", (int)tally.warnings,
                     tally.warnings == 1 ? "" : "s", (int)tally.warnings_shown);
        else
            snprintf(part, sizeof part, "%d warning%s (none shown)", (int)tally.warnings,
                     tally.warnings == 1 ? "" : "s");
        text += part;
    }
    if (tally.rows_missing > 0) {
        if (tally.warnings > 0)
            text += ", ";
        snprintf(part, sizeof part, "%d%% of rows had no data", missing_percent(tally));
        text += part;
    }
    return text;
}

static int severity(int status)
{
    if (status == status_read)
        return 0;
    if (status == status_damaged)
        return 1;
    // Failures 1 to 4 become 2 to 5, above the 1 of a damaged read, whose own number would
    // otherwise outrank them.
    return 1 + status;
}

int worse_status(int a, int b)
{
    return severity(b) > severity(a) ? b : a;
}
