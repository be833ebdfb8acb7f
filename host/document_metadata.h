// The image resources of a document that go with the pictures the host
// writes: its colour profile (1039), XMP (1060), EXIF (1058) and IPTC (1028)
// metadata, the transparent palette entry (1047) and the preview Photoshop
// embeds (1036; 1033 in older documents). The module's parse says where
// each resource's data lie (DocumentFacts); the host reads those bytes from
// the file and checks them before any goes into a picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/picture.h"
#include "host/read_document.h"

enum {
    resource_resolution = 1005,
    resource_iptc = 1028,
    resource_thumbnail_bgr = 1033,      // the older preview: its JPEG holds BGR
    resource_thumbnail = 1036,
    resource_icc_profile = 1039,
    resource_transparent_index = 1047,
    resource_exif = 1058,
    resource_xmp = 1060,
};

// The embedded preview, as its resource describes it.
struct Thumbnail {
    bool present = false;
    int id = 0;                         // resource_thumbnail or resource_thumbnail_bgr
    int32_t width = 0, height = 0;
    std::vector<uint8_t> jpeg;          // the JPEG data as stored
};

struct DocumentMetadata {
    PictureExtras extras;               // the profile and metadata, checked
    int transparent_index = -1;         // -1: the document names none
    double ppi_x = 0, ppi_y = 0;        // the resolution; 0 where the document gives none
    Thumbnail thumbnail;
    // What was left out, and why: one line each for the host's messages.
    std::vector<std::string> notes;
};

struct MetadataWanted {
    bool profile = true;
    bool metadata = true;               // XMP, EXIF and IPTC; --strip leaves them
    bool transparent_index = true;
    bool resolution = true;
    bool thumbnail = false;
};

// Reads and checks the resources `facts` names in the document at `path`.
// A resource the parse marked damaged, one that cannot be read whole, and
// one whose bytes are not what its kind must be are left out with a note.
void gather_metadata(const DocumentFacts &facts, const char *path, const MetadataWanted &wanted,
                     DocumentMetadata *metadata);

// The checks, on a resource's bytes: empty when they can go into a picture,
// otherwise what is wrong with them.
//
// An ICC profile: a header whose size field the bytes hold, 'acsp' at byte
// 36, and a tag table whose tags lie within the profile. *size is the
// profile's own size (bytes after it are padding).
std::string icc_profile_fault(const uint8_t *data, size_t length, size_t *size);
// The colour space of a checked profile: "RGB ", "GRAY", "CMYK", "Lab ", ...
std::string icc_colour_space(const std::vector<uint8_t> &profile);
// XMP: UTF-8 text, without NUL bytes but for padding at the end, which
// *size leaves out.
std::string xmp_fault(const uint8_t *data, size_t length, size_t *size);
// EXIF: a TIFF structure ("II*\0" or "MM\0*") whose first directory lies
// within the bytes; *skip is 6 when the bytes begin with "Exif\0\0".
std::string exif_fault(const uint8_t *data, size_t length, size_t *skip);
// IPTC-IIM: data sets (0x1C, record, data set, length, data) that end
// within the bytes, then nothing but zero padding.
std::string iptc_fault(const uint8_t *data, size_t length);
// The resolution resource: horizontal resolution (16.16 fixed pixels per
// inch, whatever unit Photoshop shows it in), its unit, the width's unit,
// then the same three for the vertical; both resolutions above zero.
std::string resolution_fault(const uint8_t *data, size_t length, double *ppi_x, double *ppi_y);
// The preview resource: format 1 (JPEG), width, height, width bytes, total
// size, compressed size, bits per pixel, planes, then compressed-size bytes
// of JPEG data that begin with a JPEG's start of image.
std::string thumbnail_fault(const uint8_t *data, size_t length, Thumbnail *thumbnail);
