// The entries of the EXIF directory in a document's EXIF resource (a TIFF
// structure of its own: a first directory that points at the EXIF one with
// tag 34665), read so that a TIFF output can carry them in an EXIF directory
// of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ExifType {
    exif_byte = 1, exif_ascii = 2, exif_short = 3, exif_long = 4, exif_rational = 5,
    exif_sbyte = 6, exif_undefined = 7, exif_sshort = 8, exif_slong = 9, exif_srational = 10,
    exif_float = 11, exif_double = 12,
};

struct ExifEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;     // count values, in the byte order of the resource
};

struct ExifDirectory {
    bool little_endian = false;
    std::vector<ExifEntry> entries;
};

// The EXIF directory's entries, from the bytes of a TIFF structure (the
// resource after any "Exif\0\0"). Entries whose values lie outside the bytes
// or whose type is unknown are passed over; empty text when there was a
// directory to read, otherwise why not.
std::string read_exif_directory(const uint8_t *data, size_t size, ExifDirectory *directory);

// Value k of an entry of an integer type, as a signed or unsigned number.
int64_t exif_integer(const ExifDirectory &directory, const ExifEntry &entry, uint32_t k);
// Value k of a rational entry (or a float or double) as a double.
double exif_real(const ExifDirectory &directory, const ExifEntry &entry, uint32_t k);
// The size of one value of a type; 0 for an unknown type.
size_t exif_type_size(uint16_t type);
