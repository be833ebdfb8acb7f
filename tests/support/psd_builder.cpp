/*
 * Turns a DocSpec into the bytes of a whole layered image file by appending big-endian fields to
 * one growing vector. The channel, mask, tagged block and path helpers return self-contained
 * pieces that a test puts into the spec. build_document then lays them out through put_layer_info
 * and put_record, noting offsets in Built on the way. Lengths not known in advance go in as zero
 * and are overwritten afterwards. The version chooses between narrow and wide fields, so the
 * helpers and the spec need the same one. Counts and lengths given by the caller are stored
 * without being compared with the data.
 */
#include "tests/support/psd_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace psdb {

void put_u8(Bytes &out, uint32_t value)
{
    out.push_back((uint8_t)value);
}

// Keeps only the low 16 bits, which is also how signed fields get stored: a channel id of -1, cast
// to unsigned, comes out as FF FF.
void put_u16(Bytes &out, uint32_t value)
{
    out.push_back((uint8_t)(value >> 8));
    out.push_back((uint8_t)value);
}

void put_u32(Bytes &out, uint32_t value)
{
    put_u16(out, value >> 16);
    put_u16(out, value);
}

void put_u64(Bytes &out, uint64_t value)
{
    put_u32(out, (uint32_t)(value >> 32));
    put_u32(out, (uint32_t)value);
}

void put_length(Bytes &out, int version, int64_t value)
{
    if (version == 1)
        put_u32(out, (uint32_t)value);
    else
        put_u64(out, (uint64_t)value);
}

void put_bytes(Bytes &out, const Bytes &bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_text(Bytes &out, const std::string &text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The set functions overwrite and do not grow the vector, so a field that would reach past the end
// throws before its bytes are touched.
static void check_room(const Bytes &bytes, size_t at, size_t width)
{
    if (at + width > bytes.size())
        throw std::out_of_range("field outside the document");
}

void set_u8(Bytes &bytes, size_t at, uint32_t value)
{
    check_room(bytes, at, 1);
    bytes[at] = (uint8_t)value;
}

void set_u16(Bytes &bytes, size_t at, uint32_t value)
{
    check_room(bytes, at, 2);
    bytes[at] = (uint8_t)(value >> 8);
    bytes[at + 1] = (uint8_t)value;
}

// Each half is checked separately by set_u16, so the room for the lower two bytes is tested only
// after the upper two are stored.
void set_u32(Bytes &bytes, size_t at, uint32_t value)
{
    set_u16(bytes, at, value >> 16);
    set_u16(bytes, at + 2, value);
}

void set_u64(Bytes &bytes, size_t at, uint64_t value)
{
    set_u32(bytes, at, (uint32_t)(value >> 32));
    set_u32(bytes, at + 4, (uint32_t)value);
}

void set_length(Bytes &bytes, size_t at, int version, int64_t value)
{
    if (version == 1)
        set_u32(bytes, at, (uint32_t)value);
    else
        set_u64(bytes, at, (uint64_t)value);
}

// Without the comparison, resize would append zeros when the size lies beyond the end; such a call
// leaves the bytes as they are.
void cut(Bytes &bytes, size_t size)
{
    if (size < bytes.size())
        bytes.resize(size);
}

// Alternates between runs and literals until the row is used up. The bytes 5 5 5 7 8 become 254 5
// (three copies) and then 1 7 8 (two literal bytes). An empty row gives empty output.
Bytes packbits_encode(const Bytes &row)
{
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        // Capped at 128 copies, the longest run a header can express. Of 130 equal bytes, 128 go
        // out as a run with header 129 and the other two become a literal.
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            run++;
        if (run >= 3) {
            put_u8(out, (uint32_t)(257 - run));     // header 1 - n: n + 1 copies
            put_u8(out, row[i]);
            i += run;
            continue;
        }
        // A literal up to the next run of three.
        size_t start = i;
        // At least one byte is taken here: the run just measured was shorter than three, so the
        // test for a run cannot succeed at the first position. That keeps the header below from
        // going under zero and the outer loop moving. A pair of equal bytes stays inside the
        // literal.
        while (i < row.size() && i - start < 128) {
            if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2])
                break;
            i++;
        }
        // The header is the literal's length less one, 0 to 127. Run headers span 129 to 254, so
        // the value 128 is not produced.
        put_u8(out, (uint32_t)(i - start - 1));
        out.insert(out.end(), row.begin() + (long)start, row.begin() + (long)i);
    }
    return out;
}

// Row byte counts have their own widths, half those of put_length: 2 bytes in version 1 and 4
// otherwise.
static void put_count(Bytes &out, int version, int64_t count)
{
    if (version == 1)
        put_u16(out, (uint32_t)count);
    else
        put_u32(out, (uint32_t)count);
}

Bytes channel_raw(const std::vector<Bytes> &rows, uint32_t compression)
{
    Bytes out;
    put_u16(out, compression);
    for (const Bytes &row : rows)
        put_bytes(out, row);
    return out;
}

// The whole table of counts comes before the first packed row, so a reader can find any row by
// adding up the counts ahead of it. The number of counts need not equal the number of rows either.
Bytes channel_rle_packed(int version, const std::vector<int64_t> &counts,
                         const std::vector<Bytes> &packed_rows, uint32_t compression)
{
    Bytes out;
    put_u16(out, compression);
    for (int64_t count : counts)
        put_count(out, version, count);
    for (const Bytes &row : packed_rows)
        put_bytes(out, row);
    return out;
}

// Appends to both lists without clearing them, which lets merged_rle gather the rows of several
// channels into one table by calling it once per channel.
static void pack_rows(const std::vector<Bytes> &rows, std::vector<int64_t> &counts,
                      std::vector<Bytes> &packed)
{
    for (const Bytes &row : rows) {
        packed.push_back(packbits_encode(row));
        counts.push_back((int64_t)packed.back().size());
    }
}

Bytes channel_rle(int version, const std::vector<Bytes> &rows)
{
    std::vector<int64_t> counts;
    std::vector<Bytes> packed;
    pack_rows(rows, counts, packed);
    return channel_rle_packed(version, counts, packed);
}

Bytes merged_raw(const std::vector<std::vector<Bytes>> &channels, uint32_t compression)
{
    Bytes out;
    put_u16(out, compression);
    for (const std::vector<Bytes> &rows : channels)
        for (const Bytes &row : rows)
            put_bytes(out, row);
    return out;
}

Bytes merged_rle_packed(int version, const std::vector<int64_t> &counts,
                        const std::vector<Bytes> &packed_rows)
{
    return channel_rle_packed(version, counts, packed_rows);
}

// Channels are packed in turn before anything is written, because the counts of all of them must
// stand in front of the first row's data.
Bytes merged_rle(int version, const std::vector<std::vector<Bytes>> &channels)
{
    std::vector<int64_t> counts;
    std::vector<Bytes> packed;
    for (const std::vector<Bytes> &rows : channels)
        pack_rows(rows, counts, packed);
    return merged_rle_packed(version, counts, packed);
}

// Works in place on a single row, so the first sample keeps its value and each row can be decoded
// without the one before it. A depth other than 8, 16 or 32 leaves the row unchanged.
static void predict_row(Bytes &row, uint32_t depth)
{
    if (depth == 8) {
        // Runs from the end backwards so that row[i - 1] still holds its original value when it is
        // subtracted. 10 12 15 becomes 10 2 3, and a 5 after a 250 wraps to 11.
        for (size_t i = row.size(); i-- > 1;)
            row[i] = (uint8_t)(row[i] - row[i - 1]);
    } else if (depth == 16) {
        // Here i is the offset just past the current sample, and the loop stops at the second one
        // because the first has no predecessor. Subtracting whole samples carries the borrow
        // between bytes: 0x0100 after 0x00FF gives 00 01, where separate byte differences would
        // give 01 01.
        for (size_t i = row.size() / 2 * 2; i >= 4; i -= 2) {
            unsigned sample = ((unsigned)row[i - 2] << 8) | row[i - 1];
            unsigned before = ((unsigned)row[i - 4] << 8) | row[i - 3];
            unsigned delta = (sample - before) & 0xFFFF;
            row[i - 2] = (uint8_t)(delta >> 8);
            row[i - 1] = (uint8_t)delta;
        }
    } else if (depth == 32) {
        size_t cols = row.size() / 4;
        Bytes planar(row.size());
        // Two samples A0 A1 A2 A3 and B0 B1 B2 B3 are regrouped as A0 B0 A1 B1 A2 B2 A3 B3.
        for (size_t x = 0; x < cols; x++)
            for (size_t b = 0; b < 4; b++)
                planar[b * cols + x] = row[4 * x + b];
        row = planar;
        // The byte differences run over the regrouped row as a whole, so the first byte of the
        // second, third and fourth group is stored relative to the last byte of the group before
        // it.
        predict_row(row, 8);
    }
}

Bytes predict_rows(const std::vector<Bytes> &rows, uint32_t depth)
{
    Bytes out;
    // Iterates by value on purpose: predict_row changes its argument, and the caller's rows must
    // stay as they were for later comparison.
    for (Bytes row : rows) {
        predict_row(row, depth);
        put_bytes(out, row);
    }
    return out;
}

// Feeds the input in pieces of flush_every bytes, or in one piece when that is 0. Ten bytes
// flushed every 4 go in as 4, 4 and 2, which records two points: the final piece ends the stream
// and adds none. Empty input still yields a complete stream.
Bytes zlib_stream(const Bytes &data, size_t flush_every, std::vector<size_t> *flush_points)
{
    z_stream z;
    // deflateInit reads the allocator fields, and zeros there select zlib's default allocators.
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit");
    Bytes out;
    size_t at = 0;
    uint8_t chunk[4096];
    for (;;) {
        size_t take = flush_every ? std::min(flush_every, data.size() - at) : data.size() - at;
        bool last = at + take == data.size();
        z.next_in = const_cast<Bytef *>(data.data() + at);
        z.avail_in = (uInt)take;
        int flush = last ? Z_FINISH : Z_FULL_FLUSH;
        int status;
        // A full output chunk means deflate may hold more, so it is called again with the same
        // flush mode until it leaves space. The last piece also has to reach Z_STREAM_END, or the
        // stream would lack its end and checksum.
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            status = deflate(&z, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
        at += take;
        if (last)
            break;
        if (flush_points)
            flush_points->push_back(out.size());
    }
    deflateEnd(&z);
    return out;
}

Bytes channel_zip(const std::vector<Bytes> &rows, uint32_t depth, bool prediction)
{
    Bytes out;
    put_u16(out, prediction ? 3 : 2);
    Bytes data;
    if (prediction)
        data = predict_rows(rows, depth);
    else
        for (const Bytes &row : rows)
            put_bytes(data, row);
    put_bytes(out, zlib_stream(data));
    return out;
}

// Joining the channels into one list of rows gives one compression word and one stream for the
// whole image, while prediction still starts afresh on every row.
Bytes merged_zip(const std::vector<std::vector<Bytes>> &channels, uint32_t depth,
                 bool prediction)
{
    std::vector<Bytes> rows;
    for (const std::vector<Bytes> &channel : channels)
        rows.insert(rows.end(), channel.begin(), channel.end());
    return channel_zip(rows, depth, prediction);
}

bool tagged_block_has_long_length(const std::string &key)
{
    static const char *const keys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                       "Alph", "FMsk", "lnk2", "lnk3", "lnkE", "FEid", "FXid",
                                       "PxSD", "pths", "extd", "cinf", "artd"};
    for (const char *k : keys)
        if (key == k)
            return true;
    return false;
}

// Signature and key are padded with spaces or cut to exactly four characters, since a reader
// expects fixed positions. The length is a separate argument so that build_document can write 0
// first and fill it in later.
static void put_block_head(Bytes &out, int version, const std::string &key, int64_t length,
                           const std::string &signature)
{
    std::string sig = signature, k = key;
    sig.resize(4, ' ');
    k.resize(4, ' ');
    put_text(out, sig);
    put_text(out, k);
    if (version != 1 && tagged_block_has_long_length(k))
        put_u64(out, (uint64_t)length);
    else
        put_u32(out, (uint32_t)length);
}

Bytes tagged_block(int version, const std::string &key, const Bytes &data,
                   const std::string &signature)
{
    Bytes out;
    put_block_head(out, version, key, (int64_t)data.size(), signature);
    put_bytes(out, data);
    // The stored length excludes this padding. Counting from the block's start works because the
    // head takes 12 or 16 bytes, both multiples of 4: five data bytes after a 12-byte head make
    // 17, so three zeros follow.
    while (out.size() % 4 != 0)
        put_u8(out, 0);
    return out;
}

Bytes resource_block(const ResourceBlock &block, int64_t data_length)
{
    Bytes out;
    std::string signature = block.signature;
    signature.resize(4, ' ');
    put_text(out, signature);
    put_u16(out, block.id);
    // The length byte and the name take an even number of bytes.
    put_u8(out, (uint32_t)block.name.size());
    put_text(out, block.name);
    // An even name plus its length byte is odd, so a zero is added: "ab" takes 1 + 2 + 1 bytes. An
    // empty name is stored as two zero bytes.
    if (block.name.size() % 2 == 0)
        put_u8(out, 0);
    put_u32(out, (uint32_t)data_length);
    put_bytes(out, block.data);
    // Padding follows the real data size, not data_length, so overriding the length changes that
    // one field and leaves the following blocks where they were.
    if (block.data.size() % 2 == 1)
        put_u8(out, 0);
    return out;
}

Bytes resource_block(const ResourceBlock &block)
{
    return resource_block(block, (int64_t)block.data.size());
}

// The section length is the sum of the complete blocks, including their heads and padding bytes.
Bytes resource_section(const std::vector<ResourceBlock> &blocks)
{
    Bytes body;
    for (const ResourceBlock &block : blocks)
        put_bytes(body, resource_block(block));
    Bytes out;
    put_u32(out, (uint32_t)body.size());
    put_bytes(out, body);
    return out;
}

// An absent mask is only a zero length field. Otherwise the fixed part is 18 bytes, a 16-byte
// rectangle, colour and flags, which is then extended by the extras or resized to the requested
// length.
static Bytes mask_bytes(const MaskSpec &mask)
{
    Bytes out;
    if (!mask.present) {
        put_u32(out, 0);
        return out;
    }
    Bytes body;
    put_u32(body, (uint32_t)mask.top);
    put_u32(body, (uint32_t)mask.left);
    put_u32(body, (uint32_t)mask.bottom);
    put_u32(body, (uint32_t)mask.right);
    put_u8(body, mask.default_color);
    put_u8(body, mask.flags);
    if (!mask.extras.empty()) {
        put_bytes(body, mask.extras);
        put_u32(out, (uint32_t)body.size());
        put_bytes(out, body);
        return out;
    }
    // A length of 4 keeps only the top coordinate, and 20 adds two zeros. A negative length leaves
    // all 18 bytes in place and is stored as a large unsigned number, -1 as 0xFFFFFFFF.
    if (mask.length >= 0)
        body.resize((size_t)mask.length, 0);
    put_u32(out, (uint32_t)mask.length);
    put_bytes(out, body);
    return out;
}

Bytes mask_densities(int user_density, int vector_density)
{
    Bytes out;
    // Bit 1 announces the user density and bit 4 the vector density. With 128 and -1 the result is
    // 01 80; with both left out it is a single zero byte.
    put_u8(out, (user_density >= 0 ? 1u : 0u) | (vector_density >= 0 ? 4u : 0u));
    if (user_density >= 0)
        put_u8(out, (uint32_t)user_density);
    if (vector_density >= 0)
        put_u8(out, (uint32_t)vector_density);
    return out;
}

// The field order differs from the first mask in mask_bytes: flags and colour come before the
// rectangle here and after it there, with the flags first.
Bytes real_user_mask(uint8_t flags, uint8_t default_color, int32_t top, int32_t left,
                     int32_t bottom, int32_t right)
{
    Bytes out;
    put_u8(out, flags);
    put_u8(out, default_color);
    put_u32(out, (uint32_t)top);
    put_u32(out, (uint32_t)left);
    put_u32(out, (uint32_t)bottom);
    put_u32(out, (uint32_t)right);
    return out;
}

Bytes blend_range(const std::array<uint8_t, 4> &source, const std::array<uint8_t, 4> &destination)
{
    Bytes out(source.begin(), source.end());
    out.insert(out.end(), destination.begin(), destination.end());
    return out;
}

Bytes blend_range_all()
{
    return blend_range({0, 0, 255, 255}, {0, 0, 255, 255});
}

// The data is 4 bytes with the type alone, or 12 when a blend key and its signature follow, so the
// block's length tells a reader whether a blend mode is there.
Bytes section_divider(int version, uint32_t type, const std::string &blend_key)
{
    Bytes data;
    put_u32(data, type);
    if (!blend_key.empty()) {
        std::string key = blend_key;
        key.resize(4, ' ');
        put_text(data, "8BIM");
        put_text(data, key);
    }
    return tagged_block(version, "lsct", data);
}

LayerSpec empty_record(const std::string &name, int32_t colour_channels)
{
    LayerSpec layer;
    layer.name = name;
    // Ids start at -1 for transparency, so three colours give the four channels -1, 0, 1 and 2.
    // Each holds a 2-byte raw compression word and no rows, which agrees with the record's empty
    // rectangle.
    for (int32_t id = -1; id < colour_channels; id++) {
        ChannelSpec channel;
        channel.id = id;
        channel.data = channel_raw({});
        layer.channels.push_back(channel);
    }
    return layer;
}

// The three zeros are part of the data rather than padding, so the stored length is 4, not 1.
Bytes byte_block(int version, const std::string &key, uint8_t value)
{
    return tagged_block(version, key, Bytes{value, 0, 0, 0});
}

Bytes channel_restrictions(int version, const std::vector<uint32_t> &channels)
{
    Bytes data;
    for (uint32_t channel : channels)
        put_u32(data, channel);
    return tagged_block(version, "brst", data);
}

// A path coordinate: signed fixed point with 24 fraction bits, a fraction
// of the document's extent.
static uint32_t path_fraction(double pixels, int32_t extent)
{
    // The middle of a 100-pixel extent is 50 / 100 * 2^24 = 8388608, stored as 0x00800000.
    // Positions outside the document give negative values or values above one.
    double f = pixels / extent * (1 << 24);
    // Adding or subtracting a half rounds to nearest, because the cast alone truncates towards
    // zero. Going through int32_t gives negative values their two's complement form; converting a
    // negative double straight to unsigned would be undefined.
    return (uint32_t)(int32_t)(f < 0 ? f - 0.5 : f + 0.5);
}

// After the 8 bytes of version and flags, everything is a 26-byte record: a 2-byte selector and 24
// bytes of content, zero-filled where unused. A rectangle takes five records, one for the subpath
// and four for its knots, so a single one without the initial fill makes 8 + 26 + 130 = 164 bytes.
Bytes vector_mask_data(uint32_t flags, int32_t rows, int32_t cols,
                       const std::vector<PathRect> &rects, bool starts_full)
{
    const uint32_t closed_length = 0, closed_knot_unlinked = 2, fill_rule = 6, initial_fill = 8;
    Bytes out;
    put_u32(out, 3);
    put_u32(out, flags);
    put_u16(out, fill_rule);
    out.resize(out.size() + 24, 0);
    if (starts_full) {
        put_u16(out, initial_fill);
        put_u16(out, 1);
        out.resize(out.size() + 22, 0);
    }
    for (const PathRect &r : rects) {
        put_u16(out, closed_length);
        // The number of knot records that follow; it has to match the four corners written below.
        put_u16(out, 4);
        put_u16(out, r.operation);
        put_u16(out, 1);
        out.resize(out.size() + 18, 0);
        const double corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom},
                                      {r.left, r.bottom}};
        for (const auto &corner : corners) {
            put_u16(out, closed_knot_unlinked);
            // Before, anchor and after are the corner itself: straight sides.
            for (int k = 0; k < 3; k++) {
                // The vertical coordinate is stored first and measured against the rows, then the
                // horizontal one against the columns, the reverse of the x, y order in corners.
                put_u32(out, path_fraction(corner[1], rows));
                put_u32(out, path_fraction(corner[0], cols));
            }
        }
    }
    return out;
}

// "Layer" takes 1 + 5 bytes and two zeros, 8 in all, and an empty name takes four zero bytes. The
// padding is relative to the name itself, not to its position in the file.
static Bytes name_bytes(const std::string &name)
{
    // The length byte, the characters and the padding take a multiple of 4.
    Bytes out;
    put_u8(out, (uint32_t)name.size());
    put_text(out, name);
    while (out.size() % 4 != 0)
        put_u8(out, 0);
    return out;
}

// Writes one layer's record and fills in its offsets. The pixel data is not part of it:
// put_layer_info writes that after the last record.
static void put_record(Built &built, int version, const LayerSpec &layer, LayerOffsets &at)
{
    Bytes &out = built.bytes;
    at.record_start = out.size();
    put_u32(out, (uint32_t)layer.top);
    put_u32(out, (uint32_t)layer.left);
    put_u32(out, (uint32_t)layer.bottom);
    put_u32(out, (uint32_t)layer.right);
    at.channel_count_pos = out.size();
    put_u16(out, (uint32_t)layer.channels.size());
    for (const ChannelSpec &channel : layer.channels) {
        at.channel_entry_pos.push_back(out.size());
        put_u16(out, (uint32_t)channel.id);
        put_length(out, version,
                   channel.length_given ? channel.length : (int64_t)channel.data.size());
    }
    at.blend_pos = out.size();
    std::string key = layer.blend_key;
    key.resize(4, ' ');
    put_text(out, "8BIM");
    put_text(out, key);
    put_u8(out, layer.opacity);
    put_u8(out, layer.clipping);
    put_u8(out, layer.flags);
    put_u8(out, 0);

    // The variable part is built in its own buffer because its total length must be stored ahead
    // of it. Offsets noted meanwhile are relative to this buffer.
    Bytes extra = mask_bytes(layer.mask);
    size_t blending_at = extra.size();
    put_u32(extra, (uint32_t)layer.blending_ranges.size());
    put_bytes(extra, layer.blending_ranges);
    size_t name_at = extra.size();
    if (layer.has_name)
        put_bytes(extra, name_bytes(layer.name));
    put_bytes(extra, layer.additional_info);

    at.extra_length_pos = out.size();
    put_u32(out, (uint32_t)extra.size());
    at.mask_pos = out.size();
    // Adding mask_pos, where the buffer will start in the file, turns the relative offsets into
    // file positions. For a layer without a name, name_pos is where the additional information
    // begins.
    at.blending_ranges_pos = at.mask_pos + blending_at;
    at.name_pos = at.mask_pos + name_at;
    put_bytes(out, extra);
    at.record_end = out.size();
}

static void put_layer_info(Built &built, const DocSpec &spec)
{
    int version = (int)spec.version;
    Bytes &out = built.bytes;
    built.layer_count_pos = out.size();
    // A given count replaces only this field; the records written still follow spec.layers. A
    // negative one keeps its sign in 16 bits, so -2 is stored as FF FE.
    put_u16(out, spec.layer_count_given ? (uint32_t)spec.layer_count
                                        : (uint32_t)spec.layers.size());
    // Sized before the loop so that put_record can fill each element through a reference.
    built.layers.resize(spec.layers.size());
    for (size_t i = 0; i < spec.layers.size(); i++)
        put_record(built, version, spec.layers[i], built.layers[i]);
    built.channel_data_start = out.size();
    // Channel data has no offsets in the file, so a reader relies on it following the order of the
    // records and, within each, of their channel entries.
    for (size_t i = 0; i < spec.layers.size(); i++) {
        for (const ChannelSpec &channel : spec.layers[i].channels) {
            built.layers[i].channel_data_pos.push_back(out.size());
            put_bytes(out, channel.data);
        }
    }
    built.layer_info_end = out.size();
}

// Writes the header, colour mode data, resources, layer and mask section and merged image in that
// order. Offsets of parts that the spec leaves out keep their defaults from Built.
Built build_document(const DocSpec &spec)
{
    Built built;
    Bytes &out = built.bytes;
    int version = (int)spec.version;
    std::string signature = spec.signature;
    signature.resize(4, ' ');
    put_text(out, signature);
    put_u16(out, spec.version);
    put_u32(out, 0);
    put_u16(out, 0);
    put_u16(out, spec.channels);
    put_u32(out, spec.rows);
    put_u32(out, spec.cols);
    put_u16(out, spec.depth);
    put_u16(out, spec.mode);

    built.color_mode_pos = out.size();
    put_u32(out, (uint32_t)spec.color_mode_data.size());
    put_bytes(out, spec.color_mode_data);

    built.resources_pos = out.size();
    put_bytes(out, resource_section(spec.resources));

    // Lengths are patched in once the contents are known.
    built.layer_mask_length_pos = out.size();
    put_length(out, version, 0);
    // A given count or the always flag brings in the layer info even when there are no layers; the
    // section then holds a count with no records behind it.
    bool has_layers = !spec.layers.empty() || spec.layer_section_always || spec.layer_count_given;
    bool in_block = has_layers && !spec.layer_block_key.empty();
    if (in_block) {
        // An empty layer info; the layers follow in their tagged block.
        built.layer_info_length_pos = out.size();
        put_length(out, version, 0);
        if (spec.global_tail.empty())
            put_u32(out, 0);
        else
            put_bytes(out, spec.global_tail);
        put_bytes(out, spec.blocks_before);
        built.layer_block_pos = out.size();
        put_block_head(out, version, spec.layer_block_key, 0, "8BIM");
        // Must make the same choice as put_block_head, because the position of the length field is
        // found by stepping back over its width and the patch below has to write that same width.
        bool long_length = version != 1 && tagged_block_has_long_length(spec.layer_block_key);
        built.layer_block_length_pos = out.size() - (long_length ? 8 : 4);
        built.layer_block_data_pos = out.size();
        put_layer_info(built, spec);
        // Measured before the zeros below are added, so the stored length covers the layer data
        // alone.
        int64_t length = (int64_t)(out.size() - built.layer_block_data_pos);
        if (long_length)
            set_u64(out, built.layer_block_length_pos, (uint64_t)length);
        else
            set_u32(out, built.layer_block_length_pos, (uint32_t)length);
        while (out.size() % 4 != 0)
            put_u8(out, 0);
    } else if (has_layers) {
        built.layer_info_length_pos = out.size();
        put_length(out, version, 0);
        // Taken after the length field, which does not count itself.
        size_t info_start = out.size();
        put_layer_info(built, spec);
        set_length(out, built.layer_info_length_pos, version, (int64_t)(out.size() - info_start));
    }
    // With a layer block the tail has already been written ahead of it, so writing it here too
    // would store it twice.
    if (!in_block)
        put_bytes(out, spec.global_tail);
    if (has_layers || !spec.global_tail.empty()) {
        // Skips the length field, 4 or 8 bytes wide, so that the patched value covers only what
        // follows it. With neither layers nor a tail, the zero written earlier stands.
        size_t section_start = built.layer_mask_length_pos + (version == 1 ? 4 : 8);
        set_length(out, built.layer_mask_length_pos, version,
                   (int64_t)(out.size() - section_start));
    }
    built.layer_mask_end = out.size();

    built.merged_pos = out.size();
    if (!spec.merged_omitted) {
        if (!spec.merged.empty()) {
            put_bytes(out, spec.merged);
        } else {
            // Raw zeros for every row; a test of a huge header gets the word only.
            uint64_t size = (uint64_t)spec.channels * spec.rows * (((uint64_t)spec.cols * spec.depth + 7) / 8);
            put_u16(out, 0);
            // The default spec needs 3 channels * 4 rows * 4 bytes = 48 zeros. Bits are rounded up
            // to whole bytes per row, so 10 pixels at depth 1 take 2 bytes. A size of exactly 1
            // MiB is still written out.
            if (size <= (1u << 20))
                out.resize(out.size() + (size_t)size, 0);
        }
    }
    return built;
}

// The generator uses unsigned arithmetic that wraps, so a seed gives the same bytes on every run.
// Its state carries on from row to row, which keeps the grain from repeating on each line.
std::vector<Bytes> grainy_rows(int32_t count, int64_t row_bytes, uint32_t seed)
{
    std::vector<Bytes> out;
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t r = 0; r < count; r++) {
        Bytes row((size_t)row_bytes);
        for (int64_t i = 0; i < row_bytes; i++) {
            state = state * 1103515245u + 12345u;
            // Adds a slope of 37 per row and 11 per byte to a grain of 0 to 28, then keeps the low
            // byte. Row 2, byte 3 with a grain of 13 gives 74 + 33 + 13 = 120.
            row[(size_t)i] = (uint8_t)(r * 37 + i * 11 + (state >> 24) % 29);
        }
        out.push_back(row);
    }
    return out;
}

Bytes joined(const std::vector<Bytes> &rows)
{
    Bytes out;
    for (const Bytes &row : rows)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

// Values wrap after 255: four bytes from 254 are 254, 255, 0 and 1.
Bytes ramp(size_t size, uint8_t first)
{
    Bytes out(size);
    for (size_t i = 0; i < size; i++)
        out[i] = (uint8_t)(first + i);
    return out;
}

}  // namespace psdb
