// The state of one read, from read start to read finish, in one record that
// every routine of the read is handed: the stream over the host's file, the
// document the parse found, the chooser's rows, the planes being delivered
// and the composite being made. The module keeps nothing else between the
// host's calls but the pointer to it and the warning count, which outlives
// reads.
#pragma once
#include <cstdint>

#include "channel/channel.h"
#include "platform/host_interface.h"
#include "psd/document.h"
#include "psd/format.h"
#include "psd/stream.h"

// What chosen_entry holds besides a layer's number (1 and up).
enum { entry_merged = 0, entry_composite = -1 };

// The chooser's rows, from the filling of the list until OK or Cancel: the
// entry each row stands for.
struct ChooserRows {
    int32_t *entries;
    int32_t count;
};

struct CompositeRead;
struct ChannelPrefetch;

struct ReadContext {
    char file_name[256];
    int32_t host_budget;            // offered at read prepare, before the module lowered it
    int32_t threads;                // the read's work may go on this many threads
    Stream stream;                  // every read of the document goes through it
    DocumentHeader document;
    LaminorDocumentFacts facts;     // the parse's facts for the host, over the two lists below
    LaminorResourceFact *resource_facts;
    LaminorLayerFact *layer_facts;

    ChooserRows chooser;
    int32_t chosen_entry;           // entry_merged, entry_composite or a layer's number
    const LayerRecord *chosen_layer;

    // The planes delivered.
    int32_t plane_map[max_channels];
    int32_t channel_compression[max_channels];
    ChannelRows channel_rows[max_channels];     // how each located channel's rows come out
    RowPositionTable *row_tables;
    int32_t *row_table_rows;        // rows each table has room for, + 1 for the end
    uint8_t *plane_buffer;
    uint8_t *rle_scratch;
    uint8_t *band_flags;            // per row of the band delivered last: 1 from stored data
    int32_t channel_count;
    int32_t row_bytes;
    int32_t h_res, v_res;
    int32_t rows, cols;             // the picture's size
    int32_t band_rows;              // rows the plane buffer holds: all, or a band's
    int32_t band_first;             // the first row of the band delivered last
    int32_t band_delivered;         // rows of that band
    int32_t band_channel;           // the channel that band comes from; -1 none
    CompositeRead *composite;       // the composite being delivered; null otherwise
    ChannelPrefetch *prefetch;      // a layer's ZIP channels inflated side by side; null otherwise
    LaminorCompositeSummary composite_summary;  // kept past read finish for the host

    // For the host's damage verdict: counted from read start on.
    int64_t rows_stored;
    int64_t rows_missing;
    int32_t warnings_at_start;
};
