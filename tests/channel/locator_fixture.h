// Documents built, parsed by the real parser, and their channels located
// where the read cycle would locate them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "channel/channel.h"
#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"
#include "tests/support/test_io.h"

class LocatorTest : public testing::Test {
protected:
    DocumentHeader header{};
    psdb::Built built;
    std::unique_ptr<psdb::ByteFile> file;
    psdb::Captured parse_output;
    psdb::Captured output;      // of the last dochannel call

    void SetUp() override { diag_reset_for_tests(); }
    void TearDown() override { release_layers(&header); }

    Stream *handle() const { return file->stream(); }
    int64_t tell() const { return stream_tell(handle()); }

    // Parses the document; the stream is then at the first layer's data.
    void open(const psdb::Bytes &bytes)
    {
        file.reset(new psdb::ByteFile(bytes));
        int result = 0;
        parse_output = psdb::capture(
            [&] { result = parse_document(handle(), "doc.psd", &header); });
        ASSERT_EQ(1, result) << parse_output.err;
    }
    void open(const psdb::DocSpec &spec)
    {
        built = psdb::build_document(spec);
        open(built.bytes);
    }

    // Locates one layer channel from the current position, as the read cycle
    // does: one channel, the layer's rows and columns.
    int32_t locate(int layer, int channel, int64_t *table)
    {
        const LayerRecord *record = &header.layers[layer];
        RowPositionTable slot = table;
        int32_t result = 0;
        output = psdb::capture([&] {
            result = dochannel(handle(), record, channel, 1, record->bottom - record->top,
                               record->right - record->left, header.depth,
                               table ? &slot : nullptr, &header);
        });
        return result;
    }

    // Seeks to the merged image data and locates all its channels.
    int32_t locate_merged(std::vector<std::vector<int64_t>> *tables)
    {
        stream_seek(handle(), header.layer_mask_pos + header.layer_mask_len, stream_from_start);
        std::vector<RowPositionTable> slots;
        if (tables) {
            tables->assign((size_t)header.channels, std::vector<int64_t>((size_t)header.rows + 1, 0));
            for (auto &table : *tables)
                slots.push_back(table.data());
        }
        int32_t result = 0;
        output = psdb::capture([&] {
            result = dochannel(handle(), nullptr, 0, header.channels, header.rows, header.cols,
                               header.depth, tables ? slots.data() : nullptr, &header);
        });
        return result;
    }

    void seek_to_channel(int layer, int channel)
    {
        stream_seek(handle(), (int64_t)built.layers[layer].channel_data_pos[channel],
                    stream_from_start);
    }
    int64_t channel_start(int layer, int channel) const
    {
        return (int64_t)built.layers[layer].channel_data_pos[channel];
    }
};

// A layer whose channels are given as data blocks.
inline psdb::LayerSpec layer_with(int32_t rows, int32_t cols,
                                  const std::vector<std::pair<int32_t, psdb::Bytes>> &channels)
{
    psdb::LayerSpec layer;
    layer.bottom = rows;
    layer.right = cols;
    for (const auto &channel : channels) {
        psdb::ChannelSpec spec;
        spec.id = channel.first;
        spec.data = channel.second;
        layer.channels.push_back(spec);
    }
    layer.name = "layer";
    return layer;
}
