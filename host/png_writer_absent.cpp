// A build without libpng: PNG output is refused with a clear message.
#include "host/picture_writers.h"

bool png_available()
{
    return false;
}

std::string png_refusal(const Picture &, int *left_out)
{
    if (left_out)
        *left_out = 0;
    return "this laminor was built without PNG output; --planes gives the planes as received";
}

std::string write_png(const Picture &picture, const char *)
{
    return png_refusal(picture, nullptr);
}

std::vector<int> png_sample_planes(const Picture &)
{
    return {};
}

std::string write_png_in_chunks(const Picture &picture, const char *, int, size_t)
{
    return png_refusal(picture, nullptr);
}
