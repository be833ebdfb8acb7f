// A build without LittleCMS: CMYK and Lab pictures are refused for PNG.
#include "host/srgb_conversion.h"

std::string srgb_open(int, int, int, const std::vector<uint8_t> &, SrgbConversion **conversion,
                      std::string *)
{
    *conversion = nullptr;
    return "this laminor was built without LittleCMS, which converts them for PNG; write TIFF "
           "(.tif)";
}

void srgb_row(SrgbConversion *, const uint8_t *const *, int, uint8_t *) {}

void srgb_close(SrgbConversion *) {}

const std::vector<uint8_t> &srgb_profile()
{
    static const std::vector<uint8_t> none;
    return none;
}
