// One document read through the module, as a host does it: filter file, read
// prepare, read start (with the chooser answered), read continue until the
// module sets data to null, read finish.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/chooser_driver.h"
#include "host/drive.h"
#include "platform/host_interface.h"
#include "platform/module_loader.h"

// What the host puts in the fields read start may write, so that a field it
// left alone can be told from one it wrote. The colour tables start as zeros.
enum : int16_t { unset_short = INT16_MIN };
enum : int32_t { unset_long = INT32_MIN };

// The budget the host offers at read prepare.
enum : int32_t { host_max_data = 0x10000000 };

// Exit statuses.
enum {
    status_read = 0,
    status_refused = 1,
    status_usage = 2,
    status_cancelled = 3,
    status_no_memory = 4,
    status_damaged = 5,     // read, but with warnings or rows without data
};

struct BandSink {
    // 0 to go on; otherwise the exit status that stops the read.
    int (*take)(void *context, const Band &band);
    void *context;
};

struct DocumentRequest {
    std::string path;
    std::string name;               // the document name passed to the module
    ChooserAnswer answer = answer_preset;
    int layer = 0;
    bool read_planes = true;        // false: finish right after read start
    bool progress = false;
    int32_t max_data = host_max_data;   // the budget offered at read prepare
    bool supports_32bit = false;        // bands of pictures beyond 32767 accepted
    BandSink sink = {nullptr, nullptr};
};

// What the module's parse found at read start, as the host keeps it: the
// module's record lasts only until its next read start.
struct ResourcePlace {
    int32_t id;
    int64_t data_at;                // the file position of its data
    int64_t length;
    bool damaged;                   // its data run past the resource section
    std::string name;               // as stored, mostly empty
};

// A layer record as the parse found it (LaminorLayerFact).
struct LayerFact {
    int32_t number = 0;             // as --layer takes it
    std::string name;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t channel_count = 0;
    std::string blend_key;          // the four bytes as stored
    int32_t opacity = 0, fill_opacity = 0;
    bool clipping = false;
    int32_t flags = 0;
    bool visible = false;
    int32_t section = 0;            // fact_layer, fact_open_folder, ...
    int32_t folder_depth = 0;
    int32_t kind = 0;               // fact_kind_pixels, ...
    bool read_whole = false;        // the record was read whole, not skipped or cut
};

struct DocumentFacts {
    bool known = false;             // the module answered laminor_document_facts
    bool parsed = false;            // its parse found a document
    int32_t version = 0;            // 1 PSD, 2 PSB
    int32_t channels = 0;
    int32_t mode = 0, depth = 0, rows = 0, cols = 0;
    int32_t layer_count = 0;
    bool composes = false;          // the layers can be composed
    int32_t merged_is_real = -1;    // 1 real, 0 not (Version Info says so), -1 unknown
    std::vector<ResourcePlace> resources;
    std::vector<LayerFact> layers;  // layer_count of them
};

struct DocumentRead {
    int status = status_read;
    bool started = false;           // read start was called
    bool planes_asked = false;      // read start gave a picture and its planes were asked for
    int16_t start_result = 0;
    FormatRecord record;            // as read start left it
    int32_t rows = 0, cols = 0;     // of the picture, 32-bit where the module gave them
    int planes_delivered = 0;
    bool warning_count_known = false;
    int32_t warning_count = 0;
    ChooserSession chooser;
    DocumentFacts facts;            // as read start left them
};

void prepare_record(FormatRecord *record);
int status_for_result(int16_t result);
// The exit status for this document; the details are in read.
int read_document(const LoadedModule &module, const DocumentRequest &request, DocumentRead *read);
