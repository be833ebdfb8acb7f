/*
 * Copies parsed EXIF entries into a custom directory of an open TIFF, converting each to the form
 * libtiff expects for its tag. write_exif_directory makes the EXIF directory current first, so
 * that set_entry looks tags up among the EXIF fields, then writes the result out. An entry that
 * does not fit its field is skipped and left out of the count, without failing the rest.
 */
#include "host/tiff_exif.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool integer_type(uint16_t type)
{
    return type == exif_byte || type == exif_sbyte || type == exif_short ||
           type == exif_sshort || type == exif_long || type == exif_slong ||
           type == exif_undefined;
}

bool real_type(uint16_t type)
{
    return type == exif_rational || type == exif_srational || type == exif_float ||
           type == exif_double;
}

// The values as libtiff stores them for the field: `size` bytes each.
std::vector<uint8_t> values_for(const ExifDirectory &d, const ExifEntry &e, TIFFDataType type,
                                int size, uint32_t count)
{
    std::vector<uint8_t> out((size_t)count * (size_t)size);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t *to = out.data() + (size_t)k * (size_t)size;
        if (type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
            type == TIFF_DOUBLE) {
            double v = exif_real(d, e, k);
            // The width comes from the field, not from the entry: libtiff may take a rational as
            // float or as double.
            if (size == 4) {
                float f = (float)v;
                memcpy(to, &f, 4);
            } else {
                memcpy(to, &v, 8);
            }
            continue;
        }
        int64_t v = exif_integer(d, e, k);
        if (size == 1) {
            to[0] = (uint8_t)v;
        } else if (size == 2) {
            // Narrowed first, then copied in machine order, since libtiff does any byte swapping
            // when it writes.
            uint16_t v16 = (uint16_t)v;
            memcpy(to, &v16, 2);
        } else if (size == 4) {
            uint32_t v32 = (uint32_t)v;
            memcpy(to, &v32, 4);
        } else {
            uint64_t v64 = (uint64_t)v;
            memcpy(to, &v64, 8);
        }
    }
    return out;
}

// One entry, set as libtiff's field for its tag takes it; false when the
// field is unknown, of another kind of value, or refused.
bool set_entry(TIFF *tif, const ExifDirectory &d, const ExifEntry &e)
{
    const TIFFField *field = TIFFFindField(tif, e.tag, TIFF_ANY);
    if (!field || e.count == 0)
        return false;
    TIFFDataType type = TIFFFieldDataType(field);
    if (type == TIFF_ASCII) {
        if (e.type != exif_ascii)
            return false;
        std::string text((const char *)e.value.data(), e.value.size());
        text = text.c_str();    // up to its NUL
        return TIFFSetField(tif, e.tag, text.c_str()) == 1;
    }
    bool reals = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
                 type == TIFF_DOUBLE;
    // A real field also takes integers, but an integer field refuses reals, which would lose their
    // fraction.
    if (!(reals ? real_type(e.type) || integer_type(e.type) : integer_type(e.type)))
        return false;
    int size = TIFFFieldSetGetSize(field);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return false;
    bool pass = TIFFFieldPassCount(field) != 0;
    int writes = TIFFFieldWriteCount(field);
    if (!pass && writes == 1) {
        // One value, passed as itself.
        if (reals)
            return TIFFSetField(tif, e.tag, exif_real(d, e, 0)) == 1;
        int64_t v = exif_integer(d, e, 0);
        // TIFFSetField is variadic, so the argument's width must match what libtiff reads: up to 4
        // bytes go as a 32-bit value, 8 bytes as uint64_t.
        return size <= 4 ? TIFFSetField(tif, e.tag, size == 4 ? (uint32_t)v : (unsigned)v) == 1
                         : TIFFSetField(tif, e.tag, (uint64_t)v) == 1;
    }
    // libtiff reads a fixed number of values through the bare pointer: for a field of 4, an entry
    // of 3 is refused and one of 6 gives its first 4.
    if (!pass && writes > 1 && e.count < (uint32_t)writes)
        return false;
    uint32_t count = !pass && writes > 1 ? (uint32_t)writes : e.count;
    if (pass && TIFFFieldSetGetCountSize(field) == 2 && count > 0xffff)
        return false;
    std::vector<uint8_t> values = values_for(d, e, type, size, count);
    if (!pass)
        return TIFFSetField(tif, e.tag, values.data()) == 1;
    // The count is variadic too: a 16-bit one is passed as int, a 32-bit one as uint32_t.
    if (TIFFFieldSetGetCountSize(field) == 2)
        return TIFFSetField(tif, e.tag, (int)count, values.data()) == 1;
    return TIFFSetField(tif, e.tag, count, values.data()) == 1;
}

}  // namespace

bool write_exif_directory(TIFF *tif, const ExifDirectory &directory, uint64_t *offset,
                          int *carried)
{
    *carried = 0;
    // Zero means success here, unlike the calls that return 1. This replaces the current directory
    // in memory, so fields set there must already be written.
    if (TIFFCreateEXIFDirectory(tif) != 0)
        return false;
    for (const ExifEntry &entry : directory.entries)
        if (set_entry(tif, directory, entry))
            ++*carried;
    return TIFFWriteCustomDirectory(tif, offset) == 1;
}
