// ZIP decoding in a whole read through the real module's PluginMain: bytes
// of delivered planes per second for the merged image of a 4000 x 4000 RGB
// document, photo-like (the bar's picture) or flat artwork, stored as ZIP at
// 8 bits and as ZIP with prediction at 16 and 32 bits. Inflating and undoing
// the prediction are both inside the read. BM_ZlibInflateAlone is the floor
// under it: zlib inflating the same stream in one call.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "bench/bench_inputs.h"
#include "bench/module_read.h"
#include "bench/picture_content.h"
#include "channel/channel.h"
#include "host/drive.h"
#include "platform/whole_inflate.h"
#include "platform/module_loader.h"
#include "tests/support/test_io.h"

namespace {

const uint32_t zip_side = 4000, zip_channels = 3;

// A sample of the photo's 8-bit row as the depth stores it: 16-bit samples
// carry the 8-bit tone with fine grain below it, 32-bit ones are the tone as
// a big-endian float from 0 to 1, as Photoshop keeps 32-bit pictures.
psdb::Bytes deep_row(const uint8_t *tones, uint32_t cols, uint32_t depth, uint32_t seed)
{
    psdb::Bytes row;
    row.reserve((size_t)cols * depth / 8);
    uint32_t grain = seed * 2654435761u + 7;
    for (uint32_t x = 0; x < cols; x++) {
        grain = grain * 1103515245u + 12345u;
        if (depth == 8) {
            row.push_back(tones[x]);
        } else if (depth == 16) {
            uint32_t sample = tones[x] * 257u + (grain >> 28);
            sample = sample > 0xFFFF ? 0xFFFF : sample;
            psdb::put_u16(row, sample);
        } else {
            float value = (float)tones[x] / 255.0f + (float)(grain >> 28) / 65536.0f;
            uint32_t bits;
            memcpy(&bits, &value, 4);
            psdb::put_u32(row, bits);
        }
    }
    return row;
}

// One channel's rows of a side x side picture of the content, at the depth;
// `channel` picks the content's channel and the grain's seeds.
std::vector<psdb::Bytes> deep_rows(bench::ContentKind kind, uint32_t side, uint32_t depth,
                                   uint32_t channel)
{
    bench::Content content;
    content.kind = kind;
    content.rows = side;
    content.cols = side;
    std::vector<psdb::Bytes> rows;
    std::vector<uint8_t> tones(side);
    for (uint32_t r = 0; r < side; r++) {
        bench::content_row(content, (int)channel, r, tones.data());
        rows.push_back(deep_row(tones.data(), side, depth, channel * side + r));
    }
    return rows;
}

// The document for a depth and content, built once: ZIP at 8 bits, with
// prediction above.
const psdb::Built &zip_document(uint32_t depth, bench::ContentKind kind)
{
    static std::map<std::pair<uint32_t, int>, psdb::Built> built;
    auto found = built.find({depth, (int)kind});
    if (found != built.end())
        return found->second;
    std::vector<std::vector<psdb::Bytes>> channels;
    for (uint32_t c = 0; c < zip_channels; c++)
        channels.push_back(deep_rows(kind, zip_side, depth, c));
    psdb::DocSpec spec;
    spec.rows = zip_side;
    spec.cols = zip_side;
    spec.channels = zip_channels;
    spec.depth = depth;
    spec.merged = psdb::merged_zip(channels, depth, depth != 8);
    return built[{depth, (int)kind}] = psdb::build_document(spec);
}

// Delivered plane bytes per second (rows x row bytes x planes).
void BM_ZipMergedRead(benchmark::State &state)
{
    const uint32_t depth = (uint32_t)state.range(0);
    const LoadedModule *m = bench::bench_module();
    if (!m) {
        state.SkipWithError("the module did not load");
        return;
    }
    const bench::ContentKind kind = (bench::ContentKind)state.range(1);
    const psdb::Built &built = zip_document(depth, kind);
    psdb::ByteFile file(built.bytes);
    int64_t planes = 0;
    {
        bench::QuietStdout quiet;
        for (auto _ : state) {
            int got = bench::read_through_module(m, file.handle(), "zip.psd");
            if (got != (int)zip_channels) {
                state.SkipWithError("the read did not deliver every plane");
                break;
            }
            planes += got;
        }
    }
    int64_t plane = (int64_t)zip_side * zip_side * depth / 8;
    state.SetLabel(std::string(depth == 8 ? "ZIP, 8 bit" : depth == 16 ? "ZIP with prediction, 16 bit"
                                                                       : "ZIP with prediction, 32 bit")
                   + (kind == bench::content_photo ? ", photo" : ", flat"));
    state.SetBytesProcessed(planes * plane);
    state.counters["stored/delivered"] =
        (double)(built.bytes.size() - built.merged_pos) / (double)(plane * zip_channels);
}

// The floor under the read: zlib alone inflating the same merged stream in
// one call into one buffer, without prediction, the module or a host.
void BM_ZlibInflateAlone(benchmark::State &state)
{
    const uint32_t depth = (uint32_t)state.range(0);
    const psdb::Built &built = zip_document(depth, (bench::ContentKind)state.range(1));
    const uint8_t *stream = built.bytes.data() + built.merged_pos + 2;
    size_t stored = built.bytes.size() - built.merged_pos - 2;
    int64_t plane = (int64_t)zip_side * zip_side * depth / 8;
    std::vector<uint8_t> out((size_t)(plane * zip_channels));
    for (auto _ : state) {
        uLongf size = (uLongf)out.size();
        if (uncompress(out.data(), &size, stream, (uLong)stored) != Z_OK || size != out.size()) {
            state.SkipWithError("the stream did not inflate whole");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * plane * zip_channels);
}

// One layer channel of layer_side x layer_side, alone in its stream as layer
// channels are: its stored bytes (the compression word first) and its rows.
const int32_t layer_side = 1400;

struct LayerChannel {
    psdb::Bytes stored;
    int64_t row_bytes;
};

const LayerChannel &layer_channel(uint32_t depth, bench::ContentKind kind)
{
    static std::map<std::pair<uint32_t, int>, LayerChannel> made;
    auto found = made.find({depth, (int)kind});
    if (found != made.end())
        return found->second;
    std::vector<psdb::Bytes> rows = deep_rows(kind, (uint32_t)layer_side, depth, 0);
    LayerChannel channel{psdb::channel_zip(rows, depth, depth != 8), (int64_t)rows[0].size()};
    return made[{depth, (int)kind}] = channel;
}

// A layer channel inflated whole by the codec, as a layer read asks for it:
// in one call by the whole-buffer inflater where the build has one (1), or
// as a stream by zlib (0). Bytes of the channel's rows per second.
void BM_ZipLayerChannel(benchmark::State &state)
{
    const uint32_t depth = (uint32_t)state.range(0);
    const LayerChannel &channel = layer_channel(depth, (bench::ContentKind)state.range(1));
    psdb::ByteFile file(channel.stored);
    bench::ReadStream read(file.handle());
    // Every row's entry is the stream's start, the end entry its end.
    std::vector<int64_t> table((size_t)layer_side + 1, 2);
    table[(size_t)layer_side] = (int64_t)channel.stored.size();
    ChannelRows rows = {};
    rows.compression = depth == 8 ? compression_zip : compression_zip_prediction;
    rows.table = table.data();
    rows.rows = layer_side;
    rows.zip_start = table[0];
    rows.zip_end = table[(size_t)layer_side];
    rows.depth = (int32_t)depth;
    rows.row_bytes = channel.row_bytes;
    rows.alone_in_stream = state.range(2) != 0;
    std::vector<uint8_t> plane((size_t)(layer_side * channel.row_bytes));
    std::vector<uint8_t> scratch((size_t)(2 * channel.row_bytes));
    for (auto _ : state) {
        RowTally tally = {0, 0, nullptr, 0, nullptr};
        produce_channel_rows(&read.stream, &rows, 0, layer_side, plane.data(), scratch.data(), &tally);
        end_channel_rows(&rows);
        if (tally.stored != layer_side) {
            state.SkipWithError("the channel did not inflate whole");
            break;
        }
        benchmark::DoNotOptimize(plane.data());
    }
    state.SetLabel(std::string(rows.alone_in_stream && whole_inflate_available() ? "in one call"
                                                                                 : "as a stream"));
    state.SetBytesProcessed(state.iterations() * (int64_t)plane.size());
    state.counters["stored/delivered"] = (double)channel.stored.size() / (double)plane.size();
}

}  // namespace

// Depth, content (0 photo-like, 1 flat), then whether the channel is alone in
// its stream.
BENCHMARK(BM_ZipLayerChannel)
    ->ArgsProduct({{8, 16, 32}, {bench::content_photo, bench::content_flat}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Depth, then content: 0 photo-like, 1 flat.
BENCHMARK(BM_ZlibInflateAlone)
    ->ArgsProduct({{8, 16, 32}, {bench::content_photo, bench::content_flat}})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZipMergedRead)
    ->ArgsProduct({{8, 16, 32}, {bench::content_photo, bench::content_flat}})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
