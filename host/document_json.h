// The report for scripts (--json): one JSON object for each document, on
// one line, with what its parse found, which picture was read and where it
// went, the verdict on the read and the document's exit status. README.md
// ("The report for scripts") describes every field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/document_outputs.h"
#include "host/read_document.h"
#include "platform/host_interface.h"

enum { json_schema_version = 1 };

// What one read of a document made, beyond what DocumentRead holds.
struct ReadOutcome {
    std::string written;                // the picture's file; empty when none was written
    OutputFormat format = format_none;  // png or tiff, for the file written
    bool tally_known = false;           // the picture was read whole and the module counted
    LaminorReadTally tally = {0, 0, 0, 0};
    int64_t rows_from_layers = 0;       // rows of the best picture taken from the composite
    bool composite_known = false;       // a composite was composed, for the picture or its rows
    LaminorCompositeSummary composite = {};
};

// The number of the folder record that holds each layer record (records lie
// bottom to top: a folder's hidden end opens it, its own record closes it;
// the hidden end belongs to the folder it ends), 0 for none: at the top
// level, or in a folder whose record is missing.
std::vector<int32_t> layer_folders(const std::vector<LayerFact> &layers);

// The object, without a line break. `read` may be a read that never began.
std::string document_json(const std::string &file, const DocumentRead &read,
                          const ReadOutcome &outcome, int exit_status);
