#include "bench/document_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/psd_builder.h"

namespace bench {

namespace {

struct Out {
    FILE *file = nullptr;
    bool failed = false;
};

}  // namespace

static void put(Out &out, const psdb::Bytes &bytes)
{
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size())
        out.failed = true;
}

static void put_u16(Out &out, uint32_t value)
{
    psdb::Bytes bytes;
    psdb::put_u16(bytes, value);
    put(out, bytes);
}

static void put_u32(Out &out, uint32_t value)
{
    psdb::Bytes bytes;
    psdb::put_u32(bytes, value);
    put(out, bytes);
}

static uint64_t position(Out &out)
{
    off_t at = ftello(out.file);
    if (at < 0)
        out.failed = true;
    return at < 0 ? 0 : (uint64_t)at;
}

// Writes bytes over what is at `at`, then goes back to the end.
static void patch(Out &out, uint64_t at, const psdb::Bytes &bytes)
{
    if (fseeko(out.file, (off_t)at, SEEK_SET) != 0)
        out.failed = true;
    put(out, bytes);
    if (fseeko(out.file, 0, SEEK_END) != 0)
        out.failed = true;
}

static void patch_u32(Out &out, uint64_t at, uint64_t value)
{
    psdb::Bytes bytes;
    psdb::put_u32(bytes, (uint32_t)value);
    patch(out, at, bytes);
}

// What a packed row unpacks to from runs: a header byte above 128 repeats
// the next byte 257 - header times; 128 is skipped.
static uint64_t run_bytes(const psdb::Bytes &packed)
{
    uint64_t from_runs = 0;
    size_t i = 0;
    while (i < packed.size()) {
        uint8_t header = packed[i++];
        if (header < 128) {
            i += (size_t)header + 1;
        } else if (header > 128) {
            from_runs += 257u - header;
            i++;
        }
    }
    return from_runs;
}

// The rows of each channel, in order: the counts table as zeros, the packed
// rows, then the counts written over the zeros. Counts are 2 bytes (PSD).
static void put_rle_rows(Out &out, const Content &content, const std::vector<int> &channels,
                         WriteTally *tally)
{
    uint64_t counts_at = position(out);
    size_t count_total = channels.size() * content.rows;
    put(out, psdb::Bytes(count_total * 2, 0));
    psdb::Bytes counts, row(content.cols);
    counts.reserve(count_total * 2);
    for (int channel : channels) {
        for (uint32_t r = 0; r < content.rows && !out.failed; r++) {
            content_row(content, channel, r, row.data());
            psdb::Bytes packed = psdb::packbits_encode(row);
            put(out, packed);
            psdb::put_u16(counts, (uint32_t)packed.size());
            tally->unpacked += row.size();
            tally->packed += packed.size();
            tally->from_runs += run_bytes(packed);
        }
    }
    patch(out, counts_at, counts);
}

static void put_raw_rows(Out &out, const Content &content, int channels)
{
    psdb::Bytes row(content.cols);
    for (int channel = 0; channel < channels; channel++) {
        for (uint32_t r = 0; r < content.rows && !out.failed; r++) {
            content_row(content, channel, r, row.data());
            put(out, row);
        }
    }
}

static void put_header(Out &out, const DocumentPlan &plan)
{
    psdb::Bytes bytes;
    psdb::put_text(bytes, "8BPS");
    psdb::put_u16(bytes, 1);
    psdb::put_u32(bytes, 0);
    psdb::put_u16(bytes, 0);
    psdb::put_u16(bytes, 3);            // channels
    psdb::put_u32(bytes, plan.rows);
    psdb::put_u32(bytes, plan.cols);
    psdb::put_u16(bytes, 8);            // depth
    psdb::put_u16(bytes, 3);            // RGB
    psdb::put_u32(bytes, 0);            // colour mode data
    psdb::put_u32(bytes, 0);            // image resources
    put(out, bytes);
}

enum { colour_channels = 3 };

// The rectangle a layer's pixels cover.
struct LayerRect {
    int32_t top, left, bottom, right;
    uint32_t rows() const { return (uint32_t)(bottom - top); }
    uint32_t cols() const { return (uint32_t)(right - left); }
};

// Folder records and adjustment layers have no pixels, nor a mask here.
static bool has_pixels(const LayerPlan &layer)
{
    return layer.section == section_none && layer.pixels;
}

static LayerRect rect_of(const DocumentPlan &plan, const LayerPlan &layer)
{
    if (!has_pixels(layer))
        return {0, 0, 0, 0};
    if (layer.whole_canvas)
        return {0, 0, (int32_t)plan.rows, (int32_t)plan.cols};
    return {layer.top, layer.left, layer.bottom, layer.right};
}

// The channels of a record, in order: transparency, colour, then the mask.
static std::vector<int> channel_ids_of(const LayerPlan &layer)
{
    std::vector<int> ids = {-1, 0, 1, 2};
    if (layer.mask.present && has_pixels(layer))
        ids.push_back(-2);
    return ids;
}

// The record's extra data: the mask data, no blending ranges, the name
// padded to 4, the section divider block and the plan's own blocks.
static psdb::Bytes extra_data(const LayerPlan &layer)
{
    psdb::Bytes extra;
    if (layer.mask.present && has_pixels(layer)) {
        const MaskPlan &m = layer.mask;
        psdb::put_u32(extra, 20);
        for (int32_t v : {m.top, m.left, m.bottom, m.right})
            psdb::put_u32(extra, (uint32_t)v);
        psdb::put_u8(extra, m.default_colour);
        psdb::put_u8(extra, 0);         // flags
        psdb::put_u16(extra, 0);        // padding
    } else {
        psdb::put_u32(extra, 0);
    }
    psdb::put_u32(extra, 0);
    std::string name = layer.name.substr(0, 255);
    psdb::put_u8(extra, (uint32_t)name.size());
    psdb::put_text(extra, name);
    while (extra.size() % 4 != 0)
        psdb::put_u8(extra, 0);
    if (layer.section != section_none) {
        // Its type, then the signature and the folder's own blend mode.
        psdb::put_text(extra, "8BIMlsct");
        psdb::put_u32(extra, 12);
        psdb::put_u32(extra, (uint32_t)layer.section);
        psdb::put_text(extra, "8BIM");
        psdb::put_text(extra, layer.blend);
    }
    psdb::put_bytes(extra, layer.blocks);
    return extra;
}

// One layer record; gives where its channel lengths go.
static std::vector<uint64_t> put_layer_record(Out &out, const DocumentPlan &plan,
                                              const LayerPlan &layer)
{
    LayerRect r = rect_of(plan, layer);
    std::vector<int> ids = channel_ids_of(layer);
    psdb::Bytes bytes;
    for (int32_t v : {r.top, r.left, r.bottom, r.right})
        psdb::put_u32(bytes, (uint32_t)v);
    psdb::put_u16(bytes, (uint32_t)ids.size());
    put(out, bytes);
    std::vector<uint64_t> length_at;
    for (int id : ids) {
        put_u16(out, (uint32_t)id);
        length_at.push_back(position(out));
        put_u32(out, 0);
    }
    bytes.clear();
    psdb::put_text(bytes, "8BIM");
    psdb::put_text(bytes, layer.blend);
    psdb::put_u8(bytes, layer.opacity);
    psdb::put_u8(bytes, layer.clipping);
    psdb::put_u8(bytes, 0);             // flags
    psdb::put_u8(bytes, 0);
    psdb::Bytes extra = extra_data(layer);
    psdb::put_u32(bytes, (uint32_t)extra.size());
    psdb::put_bytes(bytes, extra);
    put(out, bytes);
    return length_at;
}

// Content of a layer's rectangle: the plan's kind and seed at its size.
static Content sized(const Content &content, uint32_t rows, uint32_t cols)
{
    Content c = content;
    c.rows = rows;
    c.cols = cols;
    return c;
}

// Each channel's data block: the compression word (RLE), counts and rows;
// a folder's channels hold only the word.
static void put_layer_data(Out &out, const DocumentPlan &plan, const LayerPlan &layer,
                           const std::vector<uint64_t> &length_at, WriteTally *tally)
{
    LayerRect r = rect_of(plan, layer);
    std::vector<int> ids = channel_ids_of(layer);
    for (size_t i = 0; i < ids.size(); i++) {
        uint64_t start = position(out);
        int id = ids[i];
        if (!has_pixels(layer)) {
            put_u16(out, 0);
        } else {
            put_u16(out, 1);
            if (id == -1)
                put_rle_rows(out, sized(layer.transparency, r.rows(), r.cols()), {0}, tally);
            else if (id == -2)
                put_rle_rows(out, sized(layer.mask.content, (uint32_t)(layer.mask.bottom - layer.mask.top),
                                        (uint32_t)(layer.mask.right - layer.mask.left)), {0}, tally);
            else
                put_rle_rows(out, sized(layer.color, r.rows(), r.cols()), {id}, tally);
        }
        patch_u32(out, length_at[i], position(out) - start);
    }
    tally->layer_data_end.push_back(position(out));
}

// The layer and mask section: its length, the layer info (length, count,
// records, channel data, padded to an even size), an empty global mask.
static void put_layers(Out &out, const DocumentPlan &plan, WriteTally *tally)
{
    uint64_t section_at = position(out);
    put_u32(out, 0);
    if (plan.layers.empty())
        return;
    uint64_t info_at = position(out);
    put_u32(out, 0);
    put_u16(out, (uint32_t)plan.layers.size());
    std::vector<std::vector<uint64_t>> lengths;
    for (const LayerPlan &layer : plan.layers)
        lengths.push_back(put_layer_record(out, plan, layer));
    for (size_t i = 0; i < plan.layers.size(); i++)
        put_layer_data(out, plan, plan.layers[i], lengths[i], tally);
    if ((position(out) - info_at) % 2 != 0)
        put(out, psdb::Bytes(1, 0));
    patch_u32(out, info_at, position(out) - info_at - 4);
    put_u32(out, 0);
    patch_u32(out, section_at, position(out) - section_at - 4);
}

int write_document(const std::string &path, const DocumentPlan &plan, WriteTally *tally,
                   std::string *why)
{
    *tally = WriteTally();
    Out out;
    out.file = fopen(path.c_str(), "wb");
    if (!out.file) {
        *why = path + ": " + strerror(errno);
        return -1;
    }
    setvbuf(out.file, nullptr, _IOFBF, 1 << 20);
    put_header(out, plan);
    put_layers(out, plan, tally);
    put_u16(out, plan.merged_rle ? 1 : 0);
    if (plan.merged_rle)
        put_rle_rows(out, plan.merged, {0, 1, 2}, tally);
    else
        put_raw_rows(out, plan.merged, colour_channels);
    tally->file_size = position(out);
    if (fclose(out.file) != 0)
        out.failed = true;
    if (out.failed) {
        *why = path + ": the document could not be written whole";
        return -1;
    }
    return 0;
}

}  // namespace bench
