#include "host/srgb_conversion.h"

#include <lcms2.h>

#include <cstring>
#include <new>

#include "psd/format.h"

struct SrgbConversion {
    int base_mode = 0;
    int depth = 8;
    int cols = 0;                       // the longest row it takes
    cmsHTRANSFORM transform = nullptr;  // null: the plain formula
    std::vector<uint8_t> in;            // one row, interleaved as LittleCMS takes it
    std::vector<uint16_t> out16;        // one row of 16-bit results, machine order
};

namespace {

// Each pixel through the profiles' own pipeline, not through the table of
// precalculated points LittleCMS builds by default: near the edge of the
// gamut that table's interpolation strays by up to 20 steps of 8 bits from
// the colour the profiles give (ImageMagick and tificc -c0 give the
// latter).
const cmsUInt32Number exact_pipeline = cmsFLAGS_NOOPTIMIZE;

uint32_t sample(const uint8_t *row, int depth, int x)
{
    return depth == 8 ? row[x] : (uint32_t)row[2 * x] << 8 | row[2 * x + 1];
}

// The profile's colour space as LittleCMS names it; 0 when it cannot be opened.
cmsColorSpaceSignature profile_space(cmsHPROFILE profile)
{
    return profile ? cmsGetColorSpace(profile) : (cmsColorSpaceSignature)0;
}

cmsHTRANSFORM cmyk_transform(const std::vector<uint8_t> &bytes, int depth, std::string *why)
{
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(bytes.data(), (cmsUInt32Number)bytes.size());
    if (profile_space(cmyk) != cmsSigCmykData) {
        *why = cmyk ? "the document's profile is not a CMYK profile"
                    : "LittleCMS cannot open the document's profile";
        if (cmyk)
            cmsCloseProfile(cmyk);
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        srgb ? cmsCreateTransform(cmyk, depth == 8 ? TYPE_CMYK_8 : TYPE_CMYK_16, srgb,
                                  depth == 8 ? TYPE_RGB_8 : TYPE_RGB_16,
                                  INTENT_RELATIVE_COLORIMETRIC,
                                  cmsFLAGS_BLACKPOINTCOMPENSATION | exact_pipeline)
             : nullptr;
    if (!transform)
        *why = "LittleCMS cannot convert from the document's profile";
    cmsCloseProfile(cmyk);
    if (srgb)
        cmsCloseProfile(srgb);
    return transform;
}

cmsHTRANSFORM lab_transform(int depth)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);    // D50
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        lab && srgb ? cmsCreateTransform(lab, depth == 8 ? TYPE_Lab_8 : TYPE_Lab_16, srgb,
                                         depth == 8 ? TYPE_RGB_8 : TYPE_RGB_16,
                                         INTENT_RELATIVE_COLORIMETRIC, exact_pipeline)
                    : nullptr;
    if (lab)
        cmsCloseProfile(lab);
    if (srgb)
        cmsCloseProfile(srgb);
    return transform;
}

// The row as LittleCMS takes it: CMYK as ink amounts (0 is no ink); Lab at
// 16 bits with a and b in the encoding whose zero is 0x8080, not 0x8000.
void interleave(const SrgbConversion &c, const uint8_t *const *planes, int cols, uint8_t *in)
{
    int channels = c.base_mode == mode_cmyk ? 4 : 3;
    uint32_t top = c.depth == 8 ? 0xff : 0xffff;
    for (int x = 0; x < cols; ++x) {
        for (int k = 0; k < channels; ++k) {
            uint32_t v = sample(planes[k], c.depth, x);
            if (c.base_mode == mode_cmyk)
                v = top - v;
            else if (k > 0 && c.depth == 16) {
                // a = (v - 32768) / 256 in the document, v' / 257 - 128 for LittleCMS.
                uint32_t scaled = (v * 257 + 128) / 256;
                v = scaled > 0xffff ? 0xffff : scaled;
            }
            size_t at = (size_t)x * (size_t)channels + (size_t)k;
            if (c.depth == 8) {
                in[at] = (uint8_t)v;
            } else {
                uint16_t v16 = (uint16_t)v;
                memcpy(in + 2 * at, &v16, 2);
            }
        }
    }
}

// R = (1 - C)(1 - K) on the stored values, where 1 - C is the stored C.
void plain_formula(const SrgbConversion &c, const uint8_t *const *planes, int cols, uint8_t *rgb)
{
    uint32_t top = c.depth == 8 ? 0xff : 0xffff;
    for (int x = 0; x < cols; ++x) {
        uint32_t k = sample(planes[3], c.depth, x);
        for (int s = 0; s < 3; ++s) {
            uint32_t v = (uint32_t)(((uint64_t)sample(planes[s], c.depth, x) * k + top / 2) / top);
            size_t at = (size_t)x * 3 + (size_t)s;
            if (c.depth == 8) {
                rgb[at] = (uint8_t)v;
            } else {
                rgb[2 * at] = (uint8_t)(v >> 8);
                rgb[2 * at + 1] = (uint8_t)v;
            }
        }
    }
}

// The header's creation date (bytes 24 to 35, six 16-bit numbers) and
// primary platform (bytes 40 to 43) as LittleCMS writes them are the time
// and the system of the run: fixed here, so that every run on every
// platform writes the same profile. No profile ID (bytes 84 to 99) covers
// them: LittleCMS leaves it zero.
void fix_header(std::vector<uint8_t> *bytes)
{
    static const uint16_t date[6] = {2022, 11, 1, 0, 0, 0};    // LittleCMS 2.14's
    if (bytes->size() < 128)
        return;
    for (int i = 0; i < 6; ++i) {
        (*bytes)[24 + 2 * (size_t)i] = (uint8_t)(date[i] >> 8);
        (*bytes)[25 + 2 * (size_t)i] = (uint8_t)date[i];
    }
    memset(bytes->data() + 40, 0, 4);
}

std::vector<uint8_t> make_srgb_profile()
{
    std::vector<uint8_t> bytes;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    if (srgb && cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(srgb, bytes.data(), &size))
            bytes.clear();
        fix_header(&bytes);
    }
    if (srgb)
        cmsCloseProfile(srgb);
    return bytes;
}

}  // namespace

std::string srgb_open(int base_mode, int depth, int cols, const std::vector<uint8_t> &profile,
                      SrgbConversion **opened, std::string *how)
{
    *opened = nullptr;
    if ((base_mode != mode_cmyk && base_mode != mode_lab) || (depth != 8 && depth != 16))
        return "only CMYK and Lab at 8 and 16 bits are converted to sRGB";
    SrgbConversion *c = new (std::nothrow) SrgbConversion;
    if (!c)
        return "out of memory";
    c->base_mode = base_mode;
    c->depth = depth;
    c->cols = cols > 0 ? cols : 0;
    size_t bytes = (size_t)depth / 8;
    try {
        c->in.resize((size_t)c->cols * 4 * bytes);
        c->out16.resize(depth == 16 ? (size_t)c->cols * 3 : 0);
    } catch (const std::bad_alloc &) {
        delete c;
        return "out of memory";
    }
    std::string why;
    if (base_mode == mode_lab) {
        c->transform = lab_transform(depth);
        *how = "Lab converted to sRGB from Lab D50";
        if (!c->transform)
            why = "LittleCMS cannot convert Lab to sRGB";
    } else if (profile.empty()) {
        *how = "CMYK converted to sRGB by the plain formula R = (1 - C)(1 - K): the document "
               "has no colour profile";
    } else {
        c->transform = cmyk_transform(profile, depth, &why);
        *how = "CMYK converted to sRGB through the document's profile (relative colorimetric, "
               "black point compensation)";
        if (!c->transform) {
            *how = "CMYK converted to sRGB by the plain formula R = (1 - C)(1 - K): " + why;
            why.clear();
        }
    }
    if (!why.empty()) {
        srgb_close(c);
        return why;
    }
    *opened = c;
    return "";
}

void srgb_row(SrgbConversion *c, const uint8_t *const *planes, int cols, uint8_t *rgb)
{
    if (!c->transform) {
        plain_formula(*c, planes, cols, rgb);
        return;
    }
    if (cols > c->cols)
        cols = c->cols;
    interleave(*c, planes, cols, c->in.data());
    if (c->depth == 8) {
        cmsDoTransform(c->transform, c->in.data(), rgb, (cmsUInt32Number)cols);
        return;
    }
    cmsDoTransform(c->transform, c->in.data(), c->out16.data(), (cmsUInt32Number)cols);
    for (size_t i = 0; i < (size_t)cols * 3; ++i) {
        rgb[2 * i] = (uint8_t)(c->out16[i] >> 8);
        rgb[2 * i + 1] = (uint8_t)c->out16[i];
    }
}

void srgb_close(SrgbConversion *c)
{
    if (!c)
        return;
    if (c->transform)
        cmsDeleteTransform(c->transform);
    delete c;
}

const std::vector<uint8_t> &srgb_profile()
{
    static const std::vector<uint8_t> bytes = make_srgb_profile();
    return bytes;
}
