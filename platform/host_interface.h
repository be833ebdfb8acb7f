// What the module uses of the host's file format plug-in interface: the
// selectors, the result codes and the parameter blocks, laid out so that the
// 32-bit build puts every field at the byte offset the host expects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"

enum {
    formatSelectorAbout = 0,
    formatSelectorReadPrepare = 1,
    formatSelectorReadStart = 2,
    formatSelectorReadContinue = 3,
    formatSelectorReadFinish = 4,
    formatSelectorOptionsPrepare = 5,
    formatSelectorOptionsStart = 6,
    formatSelectorOptionsContinue = 7,
    formatSelectorOptionsFinish = 8,
    formatSelectorEstimatePrepare = 9,
    formatSelectorEstimateStart = 10,
    formatSelectorEstimateContinue = 11,
    formatSelectorEstimateFinish = 12,
    formatSelectorWritePrepare = 13,
    formatSelectorWriteStart = 14,
    formatSelectorWriteContinue = 15,
    formatSelectorWriteFinish = 16,
    formatSelectorFilterFile = 17,
    format_selector_count = 18,
};

enum {
    noErr = 0,
    formatBadParameters = -30500,
    formatCannotRead = -30501,
    memFullErr = -108,
    userCanceledErr = -128,
};

struct PlatformData {
    void *hwnd;                  // the host's parent window
};

struct AboutRecord {
    PlatformData *platformData;
};

// The host's file specification: the document name is a Pascal string 8
// bytes into the record.
struct FileSpec {
    uint8_t reserved[8];
    uint8_t name[256];
};

struct HostPoint {
    int16_t v;
    int16_t h;
};

struct HostRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct HostPoint32 {
    int32_t v;
    int32_t h;
};

struct HostRect32 {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

struct FormatRecord {
    int32_t serialNumber;               //    0
    void *abortProc;                    //    4
    void *progressProc;                 //    8
    int32_t maxData;                    //   12
    int32_t reserved_16[4];             //   16
    FileHandle dataFork;                //   32
    void *rsrcFork;                     //   36
    FileSpec *fileSpec;                 //   40
    int16_t imageMode;                  //   44
    HostPoint imageSize;                //   46: v, then h
    int16_t depth;                      //   50
    int16_t planes;                     //   52
    int16_t reserved_54;                //   54
    int32_t imageHRes;                  //   56, 16.16 fixed
    int32_t imageVRes;                  //   60, 16.16 fixed
    uint8_t redLUT[256];                //   64
    uint8_t greenLUT[256];              //  320
    uint8_t blueLUT[256];               //  576
    void *data;                         //  832
    HostRect theRect;                   //  836
    int16_t loPlane;                    //  844
    int16_t hiPlane;                    //  846
    int16_t colBytes;                   //  848
    int16_t reserved_850;               //  850
    int32_t rowBytes;                   //  852
    uint8_t reserved_856[112];          //  856
    PlatformData *platformData;         //  968
    uint8_t reserved_972[84];           //  972
    int32_t lutCount;                   // 1056: indexed colour table entries
    uint8_t reserved_1060[20];          // 1060
    int32_t transparencyPlane;          // 1080: plane index of transparency
    uint8_t reserved_1084[20];          // 1084
    int32_t HostSupports32BitCoordinates; // 1104: set by the host
    int32_t PluginUsing32BitCoordinates;  // 1108: set to 1 by a module that uses the fields below
    HostPoint32 imageSize32;            // 1112: v, then h
    HostRect32 theRect32;               // 1120
    uint8_t reserved_1136[8];           // 1136
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(FormatRecord, maxData) == 12, "maxData");
static_assert(offsetof(FormatRecord, dataFork) == 32, "dataFork");
static_assert(offsetof(FormatRecord, fileSpec) == 40, "fileSpec");
static_assert(offsetof(FormatRecord, imageMode) == 44, "imageMode");
static_assert(offsetof(FormatRecord, imageSize) == 46, "imageSize");
static_assert(offsetof(FormatRecord, imageSize.h) == 48, "imageSize.h");
static_assert(offsetof(FormatRecord, depth) == 50, "depth");
static_assert(offsetof(FormatRecord, planes) == 52, "planes");
static_assert(offsetof(FormatRecord, imageHRes) == 56, "imageHRes");
static_assert(offsetof(FormatRecord, imageVRes) == 60, "imageVRes");
static_assert(offsetof(FormatRecord, redLUT) == 64, "redLUT");
static_assert(offsetof(FormatRecord, greenLUT) == 320, "greenLUT");
static_assert(offsetof(FormatRecord, blueLUT) == 576, "blueLUT");
static_assert(offsetof(FormatRecord, data) == 832, "data");
static_assert(offsetof(FormatRecord, theRect) == 836, "theRect");
static_assert(offsetof(FormatRecord, loPlane) == 844, "loPlane");
static_assert(offsetof(FormatRecord, hiPlane) == 846, "hiPlane");
static_assert(offsetof(FormatRecord, colBytes) == 848, "colBytes");
static_assert(offsetof(FormatRecord, rowBytes) == 852, "rowBytes");
static_assert(offsetof(FormatRecord, platformData) == 968, "platformData");
static_assert(offsetof(FormatRecord, lutCount) == 0x420, "lutCount");
static_assert(offsetof(FormatRecord, transparencyPlane) == 0x438, "transparencyPlane");
static_assert(offsetof(FormatRecord, HostSupports32BitCoordinates) == 1104, "HostSupports32BitCoordinates");
static_assert(offsetof(FormatRecord, PluginUsing32BitCoordinates) == 1108, "PluginUsing32BitCoordinates");
static_assert(offsetof(FormatRecord, imageSize32) == 1112, "imageSize32");
static_assert(offsetof(FormatRecord, imageSize32.h) == 1116, "imageSize32.h");
static_assert(offsetof(FormatRecord, theRect32) == 1120, "theRect32");
static_assert(sizeof(FormatRecord) >= 1144, "FormatRecord size");
static_assert(offsetof(FileSpec, name) == 8, "FileSpec name");
#endif

// The one export. The calling convention is the platform's default C one.
#ifdef _WIN32
#define LAMINOR_EXPORT extern "C" __declspec(dllexport)
#else
#define LAMINOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Aids for our own hosts and tests, exported beside PluginMain under names
// that begin with laminor_. A host that doesn't know them never looks them up.
#define LAMINOR_HOST_AID LAMINOR_EXPORT

// What the last read delivered, counted by the module from read start on:
// rows (of every delivered plane) that came from stored data, rows delivered
// as zeros because their data were missing, unreadable or unusable, and the
// capped warnings issued, of which warnings_shown were printed.
struct LaminorReadTally {
    int64_t rows_stored;
    int64_t rows_missing;
    int32_t warnings;
    int32_t warnings_shown;
};
typedef void (*ReadTallyProc)(LaminorReadTally *tally);

typedef void (*PluginMainProc)(int16_t selector, void *block, intptr_t *data, int16_t *result);

// The chooser's row for the composite of the layers: its last, where the
// document's layers compose.
#define composite_row_text "Composite of the layers"

// What the parse of the last read start found, for hosts that report it or
// need a resource's bytes: a plain record that the module keeps until the
// next read start or until it is unloaded. Text is UTF-8 and terminated.
enum { laminor_fact_text = 256 };

struct LaminorResourceFact {
    char signature[4];              // normally "8BIM"
    int32_t id;
    char name[laminor_fact_text];
    int64_t data_at;                // the file position of its data
    int64_t length;                 // of its data, as stored
    int32_t damaged;                // 1: the data run past the resource section
};

// What a layer record holds of its section divider: a plain layer, a folder
// (open or closed in the Layers panel) or the hidden end of a folder.
enum { fact_layer = 0, fact_open_folder = 1, fact_closed_folder = 2, fact_folder_end = 3 };

// What the layer's tagged blocks make it: pixels, or something drawn from
// settings (the stored pixels, where there are any, show what was drawn).
enum {
    fact_kind_pixels = 0,
    fact_kind_adjustment = 1,       // an adjustment layer
    fact_kind_fill = 2,             // a solid colour, gradient or pattern fill
    fact_kind_text = 3,
    fact_kind_smart_object = 4,
    fact_kind_shape = 5,            // a fill with a vector mask
    fact_kind_3d_or_video = 6,
};

struct LaminorLayerFact {
    int32_t number;                 // as --layer takes it: the record's place, from 1
    char name[laminor_fact_text];   // the Unicode name where the record has one
    int32_t top, left, bottom, right;
    int32_t channel_count;
    char blend_key[4];              // "norm", "mul ", ...
    int32_t opacity;                // 0 .. 255
    int32_t fill_opacity;           // 0 .. 255; 255 when the record stores none
    int32_t clipping;               // 1: clipped to the layer below
    int32_t flags;                  // as stored: bit 1 set means hidden
    int32_t visible;
    int32_t section;                // fact_layer, fact_open_folder, ...
    int32_t folder_depth;           // folders around it: 0 at the top level
    int32_t kind;                   // fact_kind_pixels, ...
    int32_t read;                   // 1: the record was read whole; 0: skipped or cut
};

struct LaminorDocumentFacts {
    int32_t parsed;                 // 0: the last read start found no document
    int32_t version;                // 1 PSD, 2 PSB
    int32_t channels, rows, cols, depth, mode;
    int32_t resource_count;
    const LaminorResourceFact *resources;
    int32_t layer_count;
    const LaminorLayerFact *layers;
    int32_t merged_alpha;           // the first alpha channel is the merged image's transparency
    // 1: the merged image is real; 0: Version Info says it isn't; -1: no
    // Version Info (then it is taken as real)
    int32_t merged_is_real;
    int32_t composes;               // the document's layers can be composed
};
typedef const LaminorDocumentFacts *(*DocumentFactsProc)(void);
// The parse alone over an open document, from its position: report, messages
// and facts as read start would give them, no picture. 1 when a document was found.
typedef int32_t (*ParseDocumentProc)(FileHandle file, const char *name);

// The threads the reads after it may use; 0 or less: the module's choice.
typedef int32_t (*SetThreadsProc)(int32_t threads);

// Which rows of the band delivered last came from stored data (1) and which
// were delivered without (0): answers the band's rows, writing at most
// `capacity` flags.
typedef int32_t (*BandRowsStoredProc)(uint8_t *flags, int32_t capacity);

// What the last read's composite held, and what it left out, by kind.
struct LaminorCompositeSummary {
    int32_t composed;               // 1: the last read delivered the composite
    int32_t layers;                 // layers composed
    int32_t adjustments;            // adjustment layers left out
    int32_t effects;                // layers whose effects were all left out
    int32_t video_3d;               // 3D and video layers left out
    int32_t fills;                  // fill layers without stored pixels, left out
    int32_t vector_masks;           // vector masks without a stored rendering, left out
    int32_t unlocated;              // layers whose data could not be found
    int32_t unknown_modes;          // blend modes not known, composed as normal
    int32_t colour_lookups;         // colour lookups without their table, left out
    int32_t bevels;                 // bevels and embosses, left out
    int32_t satins;                 // satins, left out
    int32_t effect_others;          // other effects that could not be drawn
};
typedef void (*CompositeSummaryProc)(LaminorCompositeSummary *summary);
