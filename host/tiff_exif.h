// The document's EXIF metadata as the EXIF directory of a TIFF output,
// through libtiff's own table of EXIF tags: each entry of the document's
// EXIF directory that libtiff knows, with a value of a type it can take.
#pragma once
#include <tiffio.h>

#include <cstddef>
#include <cstdint>

#include "host/exif_directory.h"

// Writes the EXIF directory of the current file and answers its offset in
// *offset and how many entries went in. libtiff's current directory is the
// EXIF one afterwards. False when libtiff could not write it.
bool write_exif_directory(TIFF *tif, const ExifDirectory &directory, uint64_t *offset,
                          int *carried);
