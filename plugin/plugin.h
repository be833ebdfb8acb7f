// The module as the host meets it: the entry point, the read cycle and the
// layer chooser.
#pragma once
#include <cstdint>

#include "channel/channel.h"
#include "platform/host_interface.h"
#include "psd/document.h"

LAMINOR_EXPORT void PluginMain(int16_t selector, void *block, intptr_t *data, int16_t *result);

int32_t lower_max_data(int32_t max_data);
void show_about(AboutRecord *about);

enum { plane_map_size = max_channels };

// The state of one read, from read start to read finish.
struct ReadState {
    char file_name[256];
    int32_t chosen_entry;
    const LayerRecord *chosen_layer;
    int32_t plane_map[plane_map_size];
    int32_t channel_compression[plane_map_size];
    ChannelRows channel_rows[plane_map_size];   // how each located channel's rows come out
    RowPositionTable *row_tables;
    int32_t *row_table_rows;        // rows each table has room for, + 1 for the end
    uint8_t *plane_buffer;
    uint8_t *rle_scratch;
    int32_t channel_count;
    int32_t row_bytes;
    int32_t h_res, v_res;
    Stream stream;                  // every read of the document goes through it
    int32_t rows, cols;             // the picture's size
    int32_t band_rows;              // rows the plane buffer holds: all, or a band's
    int32_t band_first;             // the first row of the band delivered last
    int32_t band_channel;           // the channel that band comes from; -1 none
    // For the host's damage verdict: counted from read start on.
    int64_t rows_stored;
    int64_t rows_missing;
    int32_t warnings_at_start;
};

extern ReadState read_state;
extern DocumentHeader document;
extern void *module_instance;

int16_t read_start(FormatRecord *record);
int16_t read_continue(FormatRecord *record);
int16_t read_finish(FormatRecord *record);
// The budget the host offers at read prepare, before the module lowers it.
void note_host_budget(int32_t max_data);
// Releases whatever a read left, for a module that goes away.
void release_read();
void getchannel(FormatRecord *record);
void copy_pascal_name(char *destination, const uint8_t *pascal);

bool choose_layer(FormatRecord *record);
