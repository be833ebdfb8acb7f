// A build without libtiff: TIFF output is refused with a clear message.
#include "host/picture_writers.h"

bool tiff_available()
{
    return false;
}

std::string tiff_refusal(const Picture &)
{
    return "this laminor was built without TIFF output; --planes gives the planes as received";
}

// The path goes unused, so no file is created.
std::string write_tiff(const Picture &picture, const char *)
{
    return tiff_refusal(picture);
}

// The stream is set to null along with the refusal, so a caller that still closes it passes null.
std::string tiff_open(const Picture &picture, const char *, TiffStream **stream)
{
    *stream = nullptr;
    return tiff_refusal(picture);
}

std::string tiff_write_band(TiffStream *, int, int, int, const uint8_t *, size_t)
{
    return "this laminor was built without TIFF output";
}

// Empty means success: no stream was opened, so nothing needs freeing.
std::string tiff_close(TiffStream *, bool)
{
    return "";
}
