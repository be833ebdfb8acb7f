// Every layer channel of every document, walked in file order as a read of
// the last layer walks them: each one must leave the stream at its recorded
// end, and the messages must be those the expected reads show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "channel/channel.h"
#include "psd/document.h"
#include "psd/stream.h"
#include "report/diag.h"
#include "tests/corpus/corpus_index.h"
#include "tests/support/test_io.h"

// Walks the channels of layers 1..count and records every place where the
// stream did not end at the channel's recorded end.
static std::string walk_layers(Stream *file, DocumentHeader *header, int32_t count)
{
    std::string misplaced;
    for (int32_t i = 0; i < count; i++) {
        const LayerRecord *layer = &header->layers[i];
        for (int32_t k = 0; k < layer->channel_count; k++) {
            int64_t start = stream_tell(file);
            int64_t length = layer->channel_lengths[k];
            int64_t end = length >= 2 ? start + length : length == 1 ? start + 1 : start;
            dochannel(file, layer, k, 1, bounds_span(layer->top, layer->bottom),
                      bounds_span(layer->left, layer->right), header->depth, nullptr, header);
            if (stream_tell(file) != end)
                misplaced += "layer " + std::to_string(i) + " channel " + std::to_string(k) + "\n";
        }
    }
    return misplaced;
}

// Layers up to the first that was not read in full: past it nothing can be found.
static int32_t walkable_layers(const DocumentHeader *header)
{
    int32_t n = 0;
    while (n < header->layer_count && header->layers[n].state == layer_read)
        n++;
    return n;
}

class CorpusLayerWalk : public testing::TestWithParam<std::string> {};

TEST_P(CorpusLayerWalk, EveryChannelEndsAtItsRecordedEnd)
{
    std::string path = corpus_dir() + "/" + GetParam();
    std::string name = base_name(GetParam());
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    static DocumentHeader header;
    diag_reset_for_tests();
    int32_t walked = 0;
    std::string misplaced;
    Stream stream;
    stream_open(&stream, (FileHandle)fd, stream_buffer_size);
    psdb::Captured messages = psdb::capture([&] {
        if (!parse_document(&stream, name.c_str(), &header))
            return;
        walked = walkable_layers(&header);
        misplaced = walk_layers(&stream, &header, walked);
    });
    stream_close(&stream);
    close(fd);
    EXPECT_EQ(misplaced, "");
    // A read of the last layer prints the same messages first.
    std::string last = expected_path(name, "layer-" + std::to_string(walked) + ".err");
    if (walked > 0 && walked == header.layer_count && file_exists(last)) {
        EXPECT_EQ(read_file(last).substr(0, messages.err.size()), messages.err);
    }
    release_layers(&header);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusLayerWalk, testing::ValuesIn(corpus_documents()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return test_name(info.param);
                         });
