/*
 * Finds the EXIF directory in a block of TIFF-form bytes, copies its entries out and reads single
 * values from them as integers or reals. read_exif_directory checks the header, searches the first
 * directory for the pointer to the EXIF one and keeps the entries whose values lie within the
 * block. Values stay in the block's byte order until exif_integer or exif_real turns them, so an
 * entry must be read together with the directory it came from.
 */
#include "host/exif_directory.h"

#include <cstring>

namespace {

const uint16_t exif_pointer_tag = 34665;
// A directory with more entries than this is no real one.
const uint32_t most_entries = 4096;

// A view of the caller's bytes, not a copy; offsets count from its start.
struct Bytes {
    const uint8_t *data;
    size_t size;
    bool little;
};

// Checks no bounds, so callers must know that the bytes are there. The bytes 1, 2 give 513 in
// little order and 258 in big.
uint32_t u16(const Bytes &b, size_t at)
{
    const uint8_t *p = b.data + at;
    return b.little ? (uint32_t)(p[0] | p[1] << 8) : (uint32_t)(p[0] << 8 | p[1]);
}

// Each byte is widened before its shift, as a signed int shifted by 24 could run into the sign
// bit. Bounds are the caller's part here too.
uint32_t u32(const Bytes &b, size_t at)
{
    const uint8_t *p = b.data + at;
    return b.little ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                          (uint32_t)p[3] << 24
                    : (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The count of entries of the directory at `at`, or -1 when it does not
// lie within the bytes.
int64_t directory_entries(const Bytes &b, uint32_t at)
{
    if (at > b.size || b.size - at < 2)
        return -1;
    uint32_t count = u16(b, at);
    // A directory is a 2-byte count and 12 bytes per entry, so 3 entries need 38 bytes.
    // Subtracting and dividing keeps a huge count or offset from wrapping past the check.
    if (count > most_entries || (b.size - at - 2) / 12 < count)
        return -1;
    return count;
}

// Entry i of the directory at `at`, with its value; false when its value is
// not within the bytes or its type is unknown.
bool read_entry(const Bytes &b, uint32_t at, uint32_t i, ExifEntry *entry)
{
    // Entry i must be below the count that directory_entries accepted, which is what keeps these
    // reads within the bytes.
    size_t e = (size_t)at + 2 + 12 * (size_t)i;
    entry->tag = (uint16_t)u16(b, e);
    entry->type = (uint16_t)u16(b, e + 2);
    entry->count = u32(b, e + 4);
    size_t unit = exif_type_size(entry->type);
    // Tested by division, since unit times count could overflow where size_t has 32 bits.
    if (unit == 0 || entry->count > b.size / unit)
        return false;
    size_t bytes = unit * entry->count;
    size_t from = e + 8;
    // Up to 4 bytes are stored in the entry itself, such as two shorts; a rational's 8 bytes lie
    // elsewhere, at the offset stored there.
    if (bytes > 4) {
        from = u32(b, e + 8);
        if (from > b.size || bytes > b.size - from)
            return false;
    }
    entry->value.assign(b.data + from, b.data + from + bytes);
    return true;
}

// The value bytes of value k of an entry, in the machine's order.
void value_bytes(const ExifDirectory &directory, const ExifEntry &entry, size_t offset,
                 size_t size, uint8_t *out)
{
    // Cleared first, so a value beyond the entry's end reads as 0.
    memset(out, 0, 8);
    if (offset > entry.value.size() || entry.value.size() - offset < size)
        return;
    const uint8_t *p = entry.value.data() + offset;
    // The machines the host runs on are little-endian.
    for (size_t i = 0; i < size; ++i)
        out[i] = directory.little_endian ? p[i] : p[size - 1 - i];
}

}  // namespace

// 0 marks an unknown type, and read_entry drops such an entry.
size_t exif_type_size(uint16_t type)
{
    switch (type) {
    case exif_byte: case exif_ascii: case exif_sbyte: case exif_undefined: return 1;
    case exif_short: case exif_sshort: return 2;
    case exif_long: case exif_slong: case exif_float: return 4;
    case exif_rational: case exif_srational: case exif_double: return 8;
    default: return 0;
    }
}

// Answers an empty text when it succeeds, otherwise the reason. The directory is reset first, so a
// failure leaves no old entries in it.
std::string read_exif_directory(const uint8_t *data, size_t size, ExifDirectory *directory)
{
    *directory = ExifDirectory{};
    if (size < 8)
        return "too short for a TIFF header";
    bool little = memcmp(data, "II*\0", 4) == 0;
    if (!little && memcmp(data, "MM\0*", 4) != 0)
        return "no TIFF header";
    Bytes b = {data, size, little};
    directory->little_endian = little;
    uint32_t first = u32(b, 4);
    int64_t count = directory_entries(b, first);
    if (count < 0)
        return "its first directory lies outside it";
    // 0 can mean "not found" because the header lies at offset 0, so no directory can. If several
    // pointers are present, the last one counts.
    uint32_t exif_at = 0;
    for (uint32_t i = 0; i < (uint32_t)count; ++i) {
        size_t e = (size_t)first + 2 + 12 * (size_t)i;
        if (u16(b, e) == exif_pointer_tag && u32(b, e + 4) == 1)
            exif_at = u32(b, e + 8);
    }
    if (exif_at == 0)
        return "it has no EXIF directory";
    count = directory_entries(b, exif_at);
    if (count < 0)
        return "its EXIF directory lies outside it";
    for (uint32_t i = 0; i < (uint32_t)count; ++i) {
        ExifEntry entry;
        // An unreadable entry is skipped and the others kept, so there may be fewer entries than
        // the directory counts.
        if (read_entry(b, exif_at, i, &entry))
            directory->entries.push_back(std::move(entry));
    }
    return "";
}

// Gives 0 for a k past the last value and for rational, float and double types, which exif_real
// reads.
int64_t exif_integer(const ExifDirectory &directory, const ExifEntry &entry, uint32_t k)
{
    size_t unit = exif_type_size(entry.type);
    uint8_t v[8];
    value_bytes(directory, entry, unit * k, unit, v);
    switch (entry.type) {
    case exif_byte: case exif_undefined: case exif_ascii: return v[0];
    // The byte 255 becomes -1 here, but stays 255 as exif_byte.
    case exif_sbyte: return (int8_t)v[0];
    case exif_short: return (uint16_t)(v[0] | v[1] << 8);
    case exif_sshort: return (int16_t)(uint16_t)(v[0] | v[1] << 8);
    case exif_long: {
        uint32_t u;
        memcpy(&u, v, 4);
        return u;
    }
    case exif_slong: {
        int32_t s;
        memcpy(&s, v, 4);
        return s;
    }
    default: return 0;
    }
}

double exif_real(const ExifDirectory &directory, const ExifEntry &entry, uint32_t k)
{
    uint8_t a[8], b[8];
    switch (entry.type) {
    case exif_rational:
    case exif_srational: {
        value_bytes(directory, entry, 8 * (size_t)k, 4, a);
        value_bytes(directory, entry, 8 * (size_t)k + 4, 4, b);
        uint32_t n, d;
        memcpy(&n, a, 4);
        memcpy(&d, b, 4);
        // Also catches a k past the end, whose parts both read as 0.
        if (d == 0)
            return 0.0;
        // Both parts are taken as signed: 4294967295 over 2 is -1 / 2 = -0.5.
        if (entry.type == exif_srational)
            return (double)(int32_t)n / (double)(int32_t)d;
        return (double)n / (double)d;
    }
    case exif_float: {
        value_bytes(directory, entry, 4 * (size_t)k, 4, a);
        float f;
        memcpy(&f, a, 4);
        return f;
    }
    case exif_double: {
        value_bytes(directory, entry, 8 * (size_t)k, 8, a);
        double d;
        memcpy(&d, a, 8);
        return d;
    }
    default: return (double)exif_integer(directory, entry, k);
    }
}
