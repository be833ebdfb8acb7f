// The module as the host meets it: the entry point, the read cycle and the
// layer chooser, over one read context.
#pragma once
#include <cstdint>

#include "plugin/read_context.h"

LAMINOR_EXPORT void PluginMain(int16_t selector, void *block, intptr_t *data, int16_t *result);

int32_t lower_max_data(int32_t max_data);
void show_about(AboutRecord *about);

extern void *module_instance;

// A new read context, empty, with the budget the host offered at read
// prepare (0 when none came) and the threads its work may use; null when
// its memory can't be had.
ReadContext *read_context_create(int32_t host_budget, int32_t threads);
// Releases the read's buffers and the document's records, then the context.
void read_context_destroy(ReadContext *context);

int16_t read_start(ReadContext *context, FormatRecord *record);
// The parse alone, from the handle's position, for the host's questions:
// 1 when a document was found, 0 after the parse's message.
int32_t parse_only(ReadContext *context, FileHandle file, const char *name);
int16_t read_continue(ReadContext *context, FormatRecord *record);
// Releases the read's buffers; the document's records stay for the host's
// questions until the context goes.
int16_t read_finish(ReadContext *context);
void getchannel(ReadContext *context, FormatRecord *record);
void copy_pascal_name(char *destination, const uint8_t *pascal);

bool choose_layer(ReadContext *context, FormatRecord *record);

// Shared by the reads of the merged image, a layer and the composite.
bool fits_16_bits(int32_t rows, int32_t cols);
// Whether the host can be given a picture of this size; a message when not.
bool fits_host(const ReadContext *context, const FormatRecord *record, int32_t rows, int32_t cols);
void describe_size(ReadContext *context, FormatRecord *record, int32_t rows, int32_t cols);
int16_t allocate_plane_buffer(ReadContext *context, const FormatRecord *record, int32_t rows);
// Read continue's step, whatever the picture: the next band of the plane
// when there is one, else the next plane, else the end (data null).
typedef void (*DeliverStep)(ReadContext *context, FormatRecord *record);
int16_t step_bands(ReadContext *context, FormatRecord *record, DeliverStep next_band,
                   DeliverStep next_plane);
// Names the band that starts at band_first in the record and points data at
// the plane buffer; answers its rows.
int32_t name_band(ReadContext *context, FormatRecord *record);

// The composite of the layers as a picture: read start's part, each read
// continue's, and the release at read finish.
int16_t start_composite(ReadContext *context, FormatRecord *record);
int16_t continue_composite(ReadContext *context, FormatRecord *record);
void finish_composite(ReadContext *context);

// A layer's ZIP channels, inflated side by side at read start when threads,
// memory and whole planes allow; each plane is then delivered from them.
bool prefetch_layer_channels(ReadContext *context, int16_t planes);
// Rows of a prefetched channel, with what its inflating said; false when the
// channel wasn't prefetched or the rows asked for aren't all of it.
bool deliver_prefetched(ReadContext *context, int32_t channel, int32_t first, int32_t rows,
                        uint8_t *destination, RowTally *tally);
void release_prefetch(ReadContext *context);

// The parse's facts for the host aid, kept with the context.
void note_document_facts(ReadContext *context);
void release_document_facts(ReadContext *context);
