// The channel data paths: unpacking rows, locating the large merged image,
// and reading back every row of it once located.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_inputs.h"
#include "channel/channel.h"
#include "psd/stream.h"
#include "tests/support/test_io.h"

using bench::large_channels;
using bench::large_cols;
using bench::large_rows;

// Unpacked bytes per second for rows of one kind, 4000 bytes each.
static void BM_UnpackRow(benchmark::State &state)
{
    const int kind = (int)state.range(0);
    const int row_count = 256;
    std::vector<psdb::Bytes> packed;
    int64_t packed_bytes = 0;
    for (int r = 0; r < row_count; r++) {
        // Packing is done ahead of the timed loop, so only unpacking is measured.
        packed.push_back(psdb::packbits_encode(bench::picture_row(kind, large_cols, (uint32_t)r)));
        packed_bytes += (int64_t)packed.back().size();
    }
    std::vector<uint8_t> row(large_cols);
    for (auto _ : state)
        for (const psdb::Bytes &source : packed) {
            // Without this and the clobber the compiler could drop the work, since nothing reads
            // row afterwards.
            benchmark::DoNotOptimize(unpack_rle_row(row.data(), source.data(), large_cols,
                                                    (int64_t)source.size()));
            benchmark::ClobberMemory();
        }
    state.SetLabel(bench::row_kind_name(kind));
    state.SetItemsProcessed(state.iterations() * row_count);
    state.SetBytesProcessed(state.iterations() * row_count * large_cols);
    // Below 1 means the rows shrink when packed. A row of literals alone gives at least 4032 /
    // 4000, as PackBits needs a header for every 128 bytes.
    state.counters["packed/unpacked"] = (double)packed_bytes / ((double)row_count * large_cols);
}
BENCHMARK(BM_UnpackRow)->DenseRange(bench::row_photo, bench::row_mixed)->Unit(benchmark::kMicrosecond);

// The entries of tables point into the vectors of rows, so those must not be resized, and a copy
// would still point at the original's storage.
struct Tables {
    std::vector<std::vector<int64_t>> rows;
    std::vector<RowPositionTable> tables;
    Tables() : rows(large_channels, std::vector<int64_t>(large_rows + 1))
    {
        for (auto &table : rows)
            tables.push_back(table.data());
    }
};

static int32_t locate_large(Stream *file, const psdb::Built &built, Tables *tables)
{
    DocumentHeader header{};
    // Version 1 is PSD, where an RLE count takes 2 bytes; in PSB it takes 4.
    header.version = 1;
    // Every pass starts again at the merged image, as the one before has moved the stream.
    stream_seek(file, (int64_t)built.merged_pos, stream_from_start);
    return dochannel(file, nullptr, 0, large_channels, large_rows, large_cols, 8,
                     tables->tables.data(), &header);
}

// Stored bytes of the merged image per second: the counts and every row
// are read once.
static void BM_LocateMergedRle(benchmark::State &state)
{
    const psdb::Built &built = bench::large_document(true);
    psdb::ByteFile file(built.bytes);
    bench::ReadStream read(file.handle());
    Tables tables;
    for (auto _ : state)
        if (locate_large(&read.stream, built, &tables) != compression_rle)
            state.SkipWithError("the merged image did not locate as RLE");
    // The merged image is the last section of a PSD, so it reaches to the end of the file:
    // compression word, counts and rows.
    int64_t stored = (int64_t)(built.bytes.size() - built.merged_pos);
    state.SetItemsProcessed(state.iterations() * large_channels * large_rows);
    state.SetBytesProcessed(state.iterations() * stored);
    state.counters["stored_bytes"] = (double)stored;
}
BENCHMARK(BM_LocateMergedRle)->Unit(benchmark::kMillisecond);

// Unpacked bytes per second delivered by read_channel_row for all rows of
// all channels of the located merged image, raw (0) or RLE (1).
static void BM_ReadChannelRows(benchmark::State &state)
{
    const bool rle = state.range(0) != 0;
    const psdb::Built &built = bench::large_document(rle);
    psdb::ByteFile file(built.bytes);
    bench::ReadStream read(file.handle());
    Tables tables;
    // Locating fills the tables once, before the timing starts. Its one result is copied to all
    // three channels, since the merged image has a single compression word.
    std::vector<int32_t> compression(large_channels, locate_large(&read.stream, built, &tables));
    // One plane of 12,000,000 bytes serves all channels; each overwrites the one before.
    std::vector<uint8_t> plane((size_t)bench::large_plane_bytes());
    std::vector<uint8_t> row_buffer(2 * large_cols);
    for (auto _ : state)
        for (int32_t c = 0; c < large_channels; c++)
            for (int32_t r = 0; r < large_rows; r++)
                read_channel_row(&read.stream, compression.data(), tables.tables.data(), c, r,
                                 large_cols, plane.data() + (int64_t)r * large_cols,
                                 row_buffer.data());
    state.SetLabel(rle ? "RLE" : "raw");
    state.SetItemsProcessed(state.iterations() * large_channels * large_rows);
    // One pass counts as 3 * 12,000,000 = 36,000,000 bytes whether raw or RLE, so the two rates
    // compare directly.
    state.SetBytesProcessed(state.iterations() * large_channels * bench::large_plane_bytes());
}
BENCHMARK(BM_ReadChannelRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
