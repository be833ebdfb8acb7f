// The record of one read as JSON: the fields the module wrote at read start,
// null for those it left alone, and what the host received.
#pragma once
#include <string>
#include <vector>

#include "host/read_document.h"

struct RecordSummary {
    int choice;                         // the chooser's answer asked for
    const DocumentRead *read;
    std::vector<std::string> plane_sha256;  // in delivery order
};

// Keys sorted, one space of indent per level, no final line break.
std::string record_json(const RecordSummary &summary);
