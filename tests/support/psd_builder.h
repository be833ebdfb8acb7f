// Writes PSD and PSB documents byte by byte for the tests, and remembers where
// every field went so that a test can damage it or cut the file there.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace psdb {

typedef std::vector<uint8_t> Bytes;

// Big-endian appends.
void put_u8(Bytes &out, uint32_t value);
void put_u16(Bytes &out, uint32_t value);
void put_u32(Bytes &out, uint32_t value);
void put_u64(Bytes &out, uint64_t value);
// The length field: 4 bytes in version 1 (PSD), 8 bytes otherwise (PSB).
void put_length(Bytes &out, int version, int64_t value);
void put_bytes(Bytes &out, const Bytes &bytes);
void put_text(Bytes &out, const std::string &text);

// Damage in place: overwrite a big-endian field at an offset.
void set_u8(Bytes &bytes, size_t at, uint32_t value);
void set_u16(Bytes &bytes, size_t at, uint32_t value);
void set_u32(Bytes &bytes, size_t at, uint32_t value);
void set_u64(Bytes &bytes, size_t at, uint64_t value);
void set_length(Bytes &bytes, size_t at, int version, int64_t value);
// Cut the file: keep only its first `size` bytes.
void cut(Bytes &bytes, size_t size);

// PackBits as Photoshop writes it: runs of 3 or more equal bytes become runs,
// everything else literals of at most 128 bytes.
Bytes packbits_encode(const Bytes &row);

// Channel image data blocks, starting with the compression word.
// Raw rows with any compression word (so that a bad word can be stored).
Bytes channel_raw(const std::vector<Bytes> &rows, uint32_t compression = 0);
// RLE: rows are packed here; counts are 2 bytes in PSD, 4 bytes in PSB.
Bytes channel_rle(int version, const std::vector<Bytes> &rows);
// RLE from packed rows and counts given as they are to be stored (they need
// not match the packed sizes); the packed rows are written back to back.
Bytes channel_rle_packed(int version, const std::vector<int64_t> &counts,
                         const std::vector<Bytes> &packed_rows, uint32_t compression = 1);

// The merged image block: one compression word for all channels, then (RLE)
// the counts of every row of every channel, then the rows.
Bytes merged_raw(const std::vector<std::vector<Bytes>> &channels, uint32_t compression = 0);
Bytes merged_rle(int version, const std::vector<std::vector<Bytes>> &channels);
Bytes merged_rle_packed(int version, const std::vector<int64_t> &counts,
                        const std::vector<Bytes> &packed_rows);

// ZIP: one zlib stream of the rows, one after another. With prediction each
// row is stored as differences first: of bytes at 8 bits, of big-endian
// 16-bit samples at 16 bits, and at 32 bits of the row's bytes regrouped as
// all first bytes of its samples, then all second bytes, and so on. 1-bit
// rows have no prediction.
Bytes predict_rows(const std::vector<Bytes> &rows, uint32_t depth);
// The zlib stream of `data`; with `flush_every` > 0 the deflater flushes
// after each run of that many input bytes (a full flush), so that a stream
// cut at `flush_points` holds exactly the bytes before each point.
Bytes zlib_stream(const Bytes &data, size_t flush_every = 0,
                  std::vector<size_t> *flush_points = nullptr);
// A channel: the word (2, or 3 with prediction) and the stream of its rows.
Bytes channel_zip(const std::vector<Bytes> &rows, uint32_t depth, bool prediction);
// The merged image: one word, then one stream of every channel's rows.
Bytes merged_zip(const std::vector<std::vector<Bytes>> &channels, uint32_t depth,
                 bool prediction);

// A tagged block of the layer and mask section: signature, key, length (4
// bytes, or 8 in PSB for the keys that have them) and data padded to 4.
Bytes tagged_block(int version, const std::string &key, const Bytes &data,
                   const std::string &signature = "8BIM");
// Whether a key's length is 8 bytes in PSB.
bool tagged_block_has_long_length(const std::string &key);

struct ResourceBlock {
    std::string signature = "8BIM";
    uint32_t id = 1005;         // stored as 2 bytes
    std::string name;           // Pascal string, padded to an even size
    Bytes data;                 // padded to an even size
};
// A resource block as stored; data_length overrides the stored data length
// (the data itself is written as given, padded to an even size).
Bytes resource_block(const ResourceBlock &block);
Bytes resource_block(const ResourceBlock &block, int64_t data_length);
// The section: a 4-byte length (the blocks' size unless given) and the blocks.
Bytes resource_section(const std::vector<ResourceBlock> &blocks);

struct ChannelSpec {
    int32_t id = 0;             // stored as 2 bytes
    Bytes data;                 // the channel image data block
    bool length_given = false;  // store `length` instead of data.size()
    int64_t length = 0;
};

struct MaskSpec {
    bool present = false;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint8_t default_color = 0, flags = 0;
    // Stored mask data length; 20 writes the 18 bytes and 2 zero bytes. A value
    // below 18 writes only that many bytes of the rectangle and the two bytes.
    int32_t length = 20;
    // What follows the flags (mask_densities, then real_user_mask); when
    // given, the stored length is 18 and their size, and `length` is not used.
    Bytes extras;
};

// The densities after a mask's flags, which must then have bit 4 (0x10): a
// byte saying which follow, then each; -1 leaves one out.
Bytes mask_densities(int user_density, int vector_density);
// The user's own mask of a layer whose first mask is the vector mask as
// rendered (flag 8): its flags, its default colour and its rectangle. Its
// pixels are channel -3.
Bytes real_user_mask(uint8_t flags, uint8_t default_color, int32_t top, int32_t left,
                     int32_t bottom, int32_t right);
// One blending range ("blend if") as a record stores it: this layer's
// (source) range, then the range of what lies below it (destination), each
// black low, black high, white low, white high. The gray range comes first,
// then one per colour channel.
Bytes blend_range(const std::array<uint8_t, 4> &source, const std::array<uint8_t, 4> &destination);
// A range that keeps every value on both sides.
Bytes blend_range_all();

// Tagged blocks of a layer that steer how it is composed, as Photoshop writes
// them. 'lsct': the section divider, 1 an open folder, 2 a closed one, 3 the
// hidden record that ends a folder (the one below its contents), with the
// folder's own blend mode when given.
Bytes section_divider(int version, uint32_t type, const std::string &blend_key = "");
// A block of one byte padded to 4: 'iOpa' (fill opacity), 'clbl' (clipped
// layers blend as a group: 1, the default), 'infx', 'knko'.
Bytes byte_block(int version, const std::string &key, uint8_t value);
// 'brst': the channels the layer leaves alone, 4 bytes each.
Bytes channel_restrictions(int version, const std::vector<uint32_t> &channels);

// A rectangle of a vector mask's path, in pixels, and how it combines with
// the subpaths before it: 0 exclude, 1 combine, 2 subtract, 3 intersect.
struct PathRect {
    double left, top, right, bottom;
    uint32_t operation = 1;
};
// The data of a 'vmsk' or 'vsms' block: version 3, the flags (1 inverted,
// 2 not linked, 4 disabled), the fill rule record, the initial fill record
// when the fill starts with every pixel, then each rectangle as a closed
// subpath of four corner knots, stored as fractions of a document of
// rows x cols.
Bytes vector_mask_data(uint32_t flags, int32_t rows, int32_t cols,
                       const std::vector<PathRect> &rects, bool starts_full = false);

struct LayerSpec {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<ChannelSpec> channels;
    std::string blend_key = "norm";
    uint8_t opacity = 255, clipping = 0, flags = 0;
    MaskSpec mask;
    Bytes blending_ranges;      // written after their 4-byte length
    bool has_name = true;
    std::string name;           // Pascal string padded to a multiple of 4
    Bytes additional_info;      // after the name, inside the extra data
};

// A record without pixels, as a folder's two records are: empty bounds, and
// channels for transparency and `colour_channels` colours that hold only
// their compression word.
LayerSpec empty_record(const std::string &name, int32_t colour_channels);

struct DocSpec {
    std::string signature = "8BPS";
    uint32_t version = 1;
    uint32_t channels = 3, rows = 4, cols = 4, depth = 8, mode = 3;
    Bytes color_mode_data;
    std::vector<ResourceBlock> resources;
    // The layer and mask information. Without layers the section is empty
    // (length 0) unless layer_section_always is set.
    std::vector<LayerSpec> layers;
    bool layer_section_always = false;
    bool layer_count_given = false;
    int32_t layer_count = 0;    // stored as 2 bytes signed when given
    Bytes global_tail;          // after the layer info: global mask and more
    // "Lr16" or "Lr32": the layers go into a tagged block of that key, after
    // an empty layer info, global_tail (an empty global layer mask info when
    // not given) and blocks_before, as 16- and 32-bit documents hold them.
    std::string layer_block_key;
    Bytes blocks_before;        // tagged blocks before the layer block
    Bytes merged;               // the merged image block; raw zeros when empty
                                // (only the word when that would pass 1 MiB)
    bool merged_omitted = false;
};

struct LayerOffsets {
    size_t record_start = 0;
    size_t channel_count_pos = 0;
    std::vector<size_t> channel_entry_pos;  // each entry's id field
    size_t blend_pos = 0;
    size_t extra_length_pos = 0;
    size_t mask_pos = 0;                    // the mask data length field
    size_t blending_ranges_pos = 0;
    size_t name_pos = 0;                    // the name length byte
    size_t record_end = 0;
    std::vector<size_t> channel_data_pos;   // each channel's data block
};

struct Built {
    Bytes bytes;
    size_t color_mode_pos = 26;
    size_t resources_pos = 0;
    size_t layer_mask_length_pos = 0;   // the section length field
    size_t layer_info_length_pos = 0;   // the layer info length field
    size_t layer_count_pos = 0;
    std::vector<LayerOffsets> layers;
    size_t channel_data_start = 0;      // where the first layer's data begins
    size_t layer_info_end = 0;
    size_t merged_pos = 0;              // the merged image data
    size_t layer_block_pos = 0;         // the layer block's signature
    size_t layer_block_length_pos = 0;  // its length field
    size_t layer_block_data_pos = 0;    // its data: the layer count
    size_t layer_mask_end = 0;          // the end of the layer and mask section
};

Built build_document(const DocSpec &spec);

// A row of `size` bytes counting up from `first`, to make rows recognisable.
Bytes ramp(size_t size, uint8_t first);
// Photo-like rows: smooth ramps with grain, every byte value in use, so that
// the differences of prediction wrap and carry. The seed picks the grain.
std::vector<Bytes> grainy_rows(int32_t count, int64_t row_bytes, uint32_t seed);
// The rows one after another: the plane they make.
Bytes joined(const std::vector<Bytes> &rows);

}  // namespace psdb
