// The output formats. Each writer answers an empty text when the file was
// written, and otherwise why not; a picture the format cannot hold is
// refused before anything is written, naming the format that can.
#pragma once
#include <string>

#include "host/picture.h"

// Whether this build has the writer at all.
bool png_available();
bool tiff_available();

// Empty when PNG can hold the picture; planes beyond colour and alpha are
// left out, and *left_out (when given) tells how many.
std::string png_refusal(const Picture &picture, int *left_out);
std::string write_png(const Picture &picture, const char *path);

std::string tiff_refusal(const Picture &picture);
std::string write_tiff(const Picture &picture, const char *path);
