/*
 * Picks out the image resources that go with a written picture, reads their bytes from the
 * document and keeps those that pass a check of their structure. gather_metadata drives it: for
 * each kind wanted it finds the resource's place in the parsed facts, reads it whole, runs the
 * matching fault function and stores the result. Each fault function answers an empty string for
 * good bytes, otherwise a phrase that completes a note. A resource that fails costs only itself:
 * it leaves a note and the next kind is still tried, while one the document lacks is passed over
 * in silence.
 */
#include "host/document_metadata.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/host_files.h"
#include "psd/big_endian.h"

namespace {

// A resource larger than this is not carried into a picture: no profile or
// metadata packet of a real document comes near it.
const int64_t largest_resource = 64 << 20;

// High byte first: 0x01 0x02 gives 258.
uint16_t be16(const uint8_t *p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

const char *resource_title(int id)
{
    switch (id) {
    case resource_resolution: return "resolution";
    case resource_iptc: return "IPTC metadata";
    case resource_thumbnail_bgr:
    case resource_thumbnail: return "embedded preview";
    case resource_icc_profile: return "colour profile";
    case resource_transparent_index: return "transparent palette entry";
    case resource_exif: return "EXIF metadata";
    case resource_xmp: return "XMP metadata";
    default: return "resource";
    }
}

void note(DocumentMetadata *metadata, int id, const std::string &why)
{
    // `why` has to begin with a verb and carry no full stop, as it lands mid-sentence: "its colour
    // profile (resource 1039) is damaged: it has no profile signature; left out".
    metadata->notes.push_back(std::string("its ") + resource_title(id) + " (resource " +
                              std::to_string(id) + ") " + why + "; left out");
}

// The first resource of this id, or null.
const ResourcePlace *find_resource(const DocumentFacts &facts, int id)
{
    // When an id occurs twice the later one is ignored. The pointer leads into facts.resources and
    // holds only as long as that vector is unchanged.
    for (const ResourcePlace &place : facts.resources)
        if (place.id == id)
            return &place;
    return nullptr;
}

// The resource's bytes, or false with a note.
bool read_resource(const ResourcePlace &place, const char *path, DocumentMetadata *metadata,
                   std::vector<uint8_t> *bytes)
{
    if (place.damaged) {
        note(metadata, place.id, "is damaged: its data run past the resource section");
        return false;
    }
    // Must come before the cast to size_t below, which would turn a negative length into a huge
    // one.
    if (place.length < 0 || place.data_at < 0) {
        note(metadata, place.id, "has no place in the file");
        return false;
    }
    // Tested before the buffer is made, so a false length can't ask for a huge block. Exactly
    // 67108864 bytes still pass.
    if (place.length > largest_resource) {
        note(metadata, place.id, "is too large to carry (" + std::to_string(place.length) +
                                     " bytes)");
        return false;
    }
    try {
        bytes->assign((size_t)place.length, 0);
    } catch (const std::bad_alloc &) {
        note(metadata, place.id, "does not fit in memory");
        return false;
    }
    char why[256];
    // A nonzero answer means failure. An empty resource is not read at all and returns true with
    // no bytes; whether that is acceptable is left to the kind's own check.
    if (place.length > 0 &&
        read_document_bytes(path, place.data_at, bytes->size(), bytes->data(), why, sizeof why)) {
        note(metadata, place.id, std::string("cannot be read: ") + why);
        bytes->clear();
        return false;
    }
    return true;
}

// Reads the resource and keeps it in *kept when its check passes; `check`
// answers what is wrong and how many bytes from where are the resource's own.
template <typename Check>
void take_resource(const DocumentFacts &facts, const char *path, int id, Check check,
                   DocumentMetadata *metadata, std::vector<uint8_t> *kept)
{
    const ResourcePlace *place = find_resource(facts, id);
    std::vector<uint8_t> bytes;
    // read_resource has already noted its own failure, so nothing more is said here.
    if (!place || !read_resource(*place, path, metadata, &bytes))
        return;
    // The range starts as the whole resource, and a check changes only what it needs to: the
    // profile and XMP checks shorten it, EXIF may also move its start, IPTC leaves it alone.
    size_t from = 0, size = bytes.size();
    std::string fault = check(bytes.data(), bytes.size(), &from, &size);
    if (!fault.empty()) {
        note(metadata, id, "is damaged: " + fault);
        return;
    }
    // Needs from + size to be within the bytes, which the checks ensure. An EXIF resource of 100
    // bytes with its prefix gives from 6 and size 94.
    kept->assign(bytes.begin() + (std::ptrdiff_t)from, bytes.begin() + (std::ptrdiff_t)(from + size));
}

void take_transparent_index(const DocumentFacts &facts, const char *path,
                            DocumentMetadata *metadata)
{
    const ResourcePlace *place = find_resource(facts, resource_transparent_index);
    std::vector<uint8_t> bytes;
    if (!place || !read_resource(*place, path, metadata, &bytes))
        return;
    // A resource under two bytes is given 0xffff, which fails the palette test below just as a
    // stored 300 does, so one note serves both.
    uint16_t index = bytes.size() >= 2 ? be16(bytes.data()) : 0xffff;
    if (index > 255) {
        note(metadata, place->id, "names no palette entry");
        return;
    }
    metadata->transparent_index = index;
}

void take_resolution(const DocumentFacts &facts, const char *path, DocumentMetadata *metadata)
{
    const ResourcePlace *place = find_resource(facts, resource_resolution);
    std::vector<uint8_t> bytes;
    if (!place || !read_resource(*place, path, metadata, &bytes))
        return;
    // Writes straight into the metadata: the two values are set only once both have passed, so
    // after a fault they keep their 0 for "none".
    std::string fault = resolution_fault(bytes.data(), bytes.size(), &metadata->ppi_x,
                                         &metadata->ppi_y);
    if (!fault.empty())
        note(metadata, place->id, "is damaged: " + fault);
}

// The preview: 1036 where there is one, else the older 1033.
void take_thumbnail(const DocumentFacts &facts, const char *path, DocumentMetadata *metadata)
{
    // The choice is made by presence alone: when a 1036 is there but fails its check, the 1033 is
    // not tried.
    const ResourcePlace *place = find_resource(facts, resource_thumbnail);
    if (!place)
        place = find_resource(facts, resource_thumbnail_bgr);
    std::vector<uint8_t> bytes;
    if (!place || !read_resource(*place, path, metadata, &bytes))
        return;
    Thumbnail thumbnail;
    std::string fault = thumbnail_fault(bytes.data(), bytes.size(), &thumbnail);
    if (!fault.empty()) {
        note(metadata, place->id, "is damaged: " + fault);
        return;
    }
    // The check sees only bytes, so the id is added here; it tells later code whether the JPEG
    // holds BGR. The local is moved over only after the check, so a failed preview leaves
    // `present` false.
    thumbnail.id = place->id;
    metadata->thumbnail = std::move(thumbnail);
}

// True for 0x80 to 0xbf, the bytes that may follow a lead byte in UTF-8.
bool utf8_continuation(uint8_t byte)
{
    return (byte & 0xc0) == 0x80;
}

}  // namespace

std::string icc_profile_fault(const uint8_t *data, size_t length, size_t *size)
{
    const size_t header = 128;
    // The header and the four-byte tag count behind it: 132 bytes at least, which makes the fixed
    // offsets read below lie within the data.
    if (length < header + 4)
        return "it is too short for a profile's header (" + std::to_string(length) + " bytes)";
    // From here on the profile's own size is the limit, not the resource's, because only that many
    // bytes are kept. A tag that reaches into the padding is therefore a fault.
    uint32_t declared = big_endian_u32(data);
    if (declared < header + 4 || declared > length)
        return "its header claims " + std::to_string(declared) + " bytes, its resource holds " +
               std::to_string(length);
    if (memcmp(data + 36, "acsp", 4) != 0)
        return "it has no profile signature";
    uint32_t tags = big_endian_u32(data + header);
    // Dividing the room left avoids a product that could overflow: a profile of 156 bytes has 24
    // after the count, room for two entries of 12.
    if (tags > (declared - header - 4) / 12)
        return "its tag table runs past the profile";
    for (uint32_t t = 0; t < tags; ++t) {
        const uint8_t *entry = data + header + 4 + 12 * (size_t)t;
        // An entry is a signature, an offset and a size. The offset is tested first, so that
        // declared - at can't wrap; at + bytes could overflow in 32 bits.
        uint32_t at = big_endian_u32(entry + 4), bytes = big_endian_u32(entry + 8);
        if (at > declared || bytes > declared - at)
            return "a tag's data run past the profile";
    }
    *size = declared;
    return "";
}

std::string icc_colour_space(const std::vector<uint8_t> &profile)
{
    // Bytes 16 to 19 of the header, trailing space included, so a caller has to compare with "RGB
    // " and not "RGB". A profile too short for them gives an empty string.
    return profile.size() >= 20 ? std::string((const char *)profile.data() + 16, 4) : "";
}

std::string xmp_fault(const uint8_t *data, size_t length, size_t *size)
{
    size_t end = length;
    // Padding goes first, so that a NUL found in the loop below is one inside the text.
    while (end > 0 && data[end - 1] == 0)
        --end;
    if (end == 0)
        return "it is empty";
    for (size_t i = 0; i < end;) {
        uint8_t lead = data[i];
        // The number of bytes that must follow this lead: 0xe2 wants two. The value 4 marks a byte
        // that can't begin a character, such as a stray 0x80.
        size_t follow = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2
                                     : (lead & 0xf8) == 0xf0     ? 3
                                                                 : 4;
        if (lead == 0)
            return "it holds a NUL byte at " + std::to_string(i);
        // Leads 0xc0 and 0xc1 could only spell an ASCII character in two bytes, which UTF-8
        // forbids. The last test catches a character cut off at the end, and so keeps data[i + k]
        // below within the text.
        if (follow == 4 || (follow == 1 && lead < 0xc2) || end - i <= follow)
            return "it is not UTF-8 text at byte " + std::to_string(i);
        for (size_t k = 1; k <= follow; ++k)
            if (!utf8_continuation(data[i + k]))
                return "it is not UTF-8 text at byte " + std::to_string(i);
        i += follow + 1;
    }
    *size = end;
    return "";
}

std::string exif_fault(const uint8_t *data, size_t length, size_t *skip)
{
    // The offsets inside a TIFF structure count from its own header, so the prefix is stepped over
    // before anything is measured.
    size_t from = length >= 6 && memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
    const uint8_t *tiff = data + from;
    size_t size = length - from;
    if (size < 8)
        return "it is too short for a TIFF header";
    bool little = memcmp(tiff, "II*\0", 4) == 0;
    if (!little && memcmp(tiff, "MM\0*", 4) != 0)
        return "it does not begin with a TIFF header";
    // Each byte is widened before the shift, so that a top byte of 0x80 or more doesn't reach an
    // int's sign bit.
    uint32_t first = little ? (uint32_t)tiff[4] | (uint32_t)tiff[5] << 8 | (uint32_t)tiff[6] << 16 |
                                  (uint32_t)tiff[7] << 24
                            : big_endian_u32(tiff + 4);
    // A directory begins with a two-byte count, so it may start no later than size - 2: in 26
    // bytes, from 8 to 24. The length test above keeps that subtraction from wrapping.
    if (first < 8 || first > size - 2)
        return "its first directory lies outside it";
    *skip = from;
    return "";
}

std::string iptc_fault(const uint8_t *data, size_t length)
{
    size_t at = 0;
    int sets = 0;
    while (at < length && data[at] == 0x1c) {
        if (length - at < 5)
            return "a data set's head runs past the end";
        uint32_t size = be16(data + at + 3);
        size_t head = 5;
        // With the top bit set the field gives the width of the length, not the length. 0x8004
        // followed by 00 01 00 00 means 65536 bytes of data after a head of 9.
        if (size & 0x8000) {
            // An extended data set: the next (size & 0x7fff) bytes hold its length.
            size_t count = size & 0x7fff;
            // More than four length bytes would not fit the 32-bit size, whose upper bits would be
            // lost in the shifts.
            if (count > 4 || length - at - 5 < count)
                return "an extended data set's length runs past the end";
            size = 0;
            for (size_t k = 0; k < count; ++k)
                size = size << 8 | data[at + 5 + k];
            head += count;
        }
        // at + head is already known to be within the length, so the subtraction can't wrap. Each
        // set moves `at` on by at least 5, which ends the loop.
        if (size > length - at - head)
            return "a data set runs past the end";
        at += head + size;
        ++sets;
    }
    for (; at < length; ++at)
        if (data[at] != 0)
            return "byte " + std::to_string(at) + " begins no data set";
    // An empty resource, or one of zeros alone, gets through both loops and is refused here.
    return sets > 0 ? "" : "it holds no data set";
}

std::string resolution_fault(const uint8_t *data, size_t length, double *ppi_x, double *ppi_y)
{
    if (length < 16)
        return "it is too short (" + std::to_string(length) + " bytes)";
    // The horizontal value is at byte 0 and the vertical at 8, with two unit fields of two bytes
    // after each. 72 pixels per inch is stored as 0x00480000, which divided by 65536 gives 72.
    uint32_t h = big_endian_u32(data), v = big_endian_u32(data + 8);
    // Above zero, and below 2^31 as a signed fixed value.
    if (h == 0 || v == 0 || h > 0x7fffffff || v > 0x7fffffff)
        return "its resolution is not above zero";
    *ppi_x = h / 65536.0;
    *ppi_y = v / 65536.0;
    return "";
}

std::string thumbnail_fault(const uint8_t *data, size_t length, Thumbnail *thumbnail)
{
    const size_t head = 28;
    if (length < head)
        return "it is too short for its head (" + std::to_string(length) + " bytes)";
    uint32_t format = big_endian_u32(data);
    uint32_t width = big_endian_u32(data + 4), height = big_endian_u32(data + 8);
    uint32_t compressed = big_endian_u32(data + 20);
    if (format != 1)
        return "its format is " + std::to_string(format) + ", not JPEG (1)";
    // The upper bound makes the casts to int32_t below keep the value.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return "its size is " + std::to_string(width) + " x " + std::to_string(height);
    // Has to come before the data are looked at: together with the minimum of 4 below it proves
    // that the two marker bytes exist.
    if (compressed > length - head)
        return "its JPEG data (" + std::to_string(compressed) + " bytes) run past the resource";
    if (compressed < 4 || data[head] != 0xff || data[head + 1] != 0xd8)
        return "its data are not JPEG";
    // Filled in only after the last test. Bytes after the compressed size are left out of the
    // JPEG.
    thumbnail->present = true;
    thumbnail->width = (int32_t)width;
    thumbnail->height = (int32_t)height;
    thumbnail->jpeg.assign(data + head, data + head + compressed);
    return "";
}

void gather_metadata(const DocumentFacts &facts, const char *path, const MetadataWanted &wanted,
                     DocumentMetadata *metadata)
{
    *metadata = DocumentMetadata{};
    // The metadata have been reset by now, so an unparsed document gives empty results and no
    // notes, and nothing from an earlier document stays behind.
    if (!facts.parsed)
        return;
    if (wanted.profile)
        take_resource(facts, path, resource_icc_profile,
                      [](const uint8_t *d, size_t n, size_t *, size_t *size) {
                          return icc_profile_fault(d, n, size);
                      },
                      metadata, &metadata->extras.icc_profile);
    if (wanted.metadata) {
        take_resource(facts, path, resource_xmp,
                      [](const uint8_t *d, size_t n, size_t *, size_t *size) {
                          return xmp_fault(d, n, size);
                      },
                      metadata, &metadata->extras.xmp);
        take_resource(facts, path, resource_exif,
                      [](const uint8_t *d, size_t n, size_t *from, size_t *size) {
                          // exif_fault sets *from only on success; after a fault it is still 0 and
                          // the size is not used. The size must follow the call, since it depends
                          // on the prefix found.
                          std::string fault = exif_fault(d, n, from);
                          *size = n - *from;
                          return fault;
                      },
                      metadata, &metadata->extras.exif);
        // The range is left at the whole resource, so zero padding after the last data set is
        // carried along.
        take_resource(facts, path, resource_iptc,
                      [](const uint8_t *d, size_t n, size_t *, size_t *) {
                          return iptc_fault(d, n);
                      },
                      metadata, &metadata->extras.iptc);
    }
    if (wanted.transparent_index)
        take_transparent_index(facts, path, metadata);
    if (wanted.resolution)
        take_resolution(facts, path, metadata);
    if (wanted.thumbnail)
        take_thumbnail(facts, path, metadata);
}
