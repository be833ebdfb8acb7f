// Locating a channel's rows and reading them back.
#pragma once
#include <cstdint>

#include "platform/file_io.h"
#include "psd/document.h"

// The stored compression word.
enum CompressionCode : int32_t {
    compression_raw = 0,
    compression_rle = 1,
    compression_zip = 2,
    compression_zip_prediction = 3,
    compression_unusable = -1,  // in memory: a channel without usable data
};

// For one channel: rows + 1 file positions, the last one the channel's end.
typedef int64_t *RowPositionTable;

int32_t dochannel(FileHandle file, const LayerRecord *layer, int32_t channel,
                  int32_t channel_count, int32_t rows, int32_t cols, int32_t depth,
                  RowPositionTable *tables, const DocumentHeader *header);

// True when the row came from stored data; false when it was delivered as
// zeros because its data were missing, unreadable or unusable.
bool read_channel_row(FileHandle file, const int32_t *compression, const RowPositionTable *tables,
                      int32_t channel, int32_t row, int64_t row_bytes, uint8_t *destination,
                      uint8_t *row_buffer);

int64_t unpack_rle_row(uint8_t *destination, const uint8_t *source, int64_t destination_length,
                       int64_t source_length);

// (columns x depth + 7) / 8, in 64-bit arithmetic.
int64_t row_bytes_for(int32_t cols, int32_t depth);
