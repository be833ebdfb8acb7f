// PNG through libpng: bitmap, grayscale and duotone as gray, indexed colour
// with its palette, RGB, and CMYK and Lab converted to sRGB; 8 and 16 bits;
// the transparency plane as alpha. The colour profile goes into iCCP, XMP
// into iTXt "XML:com.adobe.xmp", EXIF into eXIf, the resolution into pHYs.
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/picture_writers.h"
#include "host/png_filters.h"
#include "host/png_idat.h"
#include "host/srgb_conversion.h"

namespace {

struct PngPlan {
    SampleLayout layout;
    int color_type;
    int bit_depth;
    std::vector<int> sources;           // the plane of each output sample
    bool invert_bits;                   // bitmap: in the document 1 is black
    bool expand_palette;                // indexed with alpha: RGBA through the palette
    bool to_srgb;                       // CMYK or Lab: the colour planes converted
    int palette_size;
};

// What the rows of a converted picture pass through: the colour rows, each
// copied (a row lasts only until the next is asked for), and their sRGB.
struct Conversion {
    SrgbConversion *srgb = nullptr;
    std::vector<uint8_t> colour[4];
    std::vector<uint8_t> rgb;
};

struct PngFailure {
    char message[200];
    char warning[200];                  // the last warning
};

void on_error(png_structp png, png_const_charp message)
{
    PngFailure *failure = (PngFailure *)png_get_error_ptr(png);
    snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message)
{
    PngFailure *failure = (PngFailure *)png_get_error_ptr(png);
    snprintf(failure->warning, sizeof failure->warning, "%s", message);
}

std::string plan_png(const Picture &picture, PngPlan *plan, int *left_out)
{
    std::string why = lay_out_samples(picture, &plan->layout);
    if (!why.empty())
        return why;
    const SampleLayout &layout = plan->layout;
    const char *mode = mode_name(picture.mode);
    int depth = picture.depth;
    bool alpha = layout.alpha_plane >= 0;
    plan->invert_bits = plan->expand_palette = plan->to_srgb = false;
    plan->palette_size = 0;
    switch (layout.base_mode) {
    case mode_bitmap:
        if (depth != 1)
            return std::string("PNG holds a bitmap picture only at 1 bit; write TIFF (.tif)");
        if (alpha)
            return "PNG holds no 1-bit picture with transparency; write TIFF (.tif)";
        plan->color_type = PNG_COLOR_TYPE_GRAY;
        plan->invert_bits = true;
        break;
    case mode_gray:
    case mode_duotone:
    case mode_rgb:
        if (depth != 8 && depth != 16)
            return std::string("PNG holds ") + mode + " only at 8 or 16 bits, not " +
                   std::to_string(depth) + "; write TIFF (.tif)";
        if (layout.base_mode == mode_rgb)
            plan->color_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        else
            plan->color_type = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
        break;
    case mode_indexed:
        if (depth != 8)
            return "PNG holds indexed colour only at 8 bits; write TIFF (.tif)";
        plan->color_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_PALETTE;
        plan->expand_palette = alpha;
        break;
    case mode_hsl:
    case mode_hsb:
        return std::string("neither PNG nor TIFF holds ") + mode +
               " colour; --planes gives the planes as received";
    case mode_cmyk:
    case mode_lab:
        if (depth == 32)
            return std::string("neither PNG nor TIFF holds 32-bit ") + mode +
                   "; --planes gives the planes as received";
        if (!picture.png_converts || (depth != 8 && depth != 16))
            return std::string("PNG cannot hold ") + mode + " pictures; write TIFF (.tif)";
        plan->to_srgb = true;
        plan->color_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        break;
    default:
        return std::string("PNG cannot hold ") + mode + " pictures; write TIFF (.tif)";
    }
    plan->bit_depth = depth;
    plan->sources.clear();
    for (int p = 0; p < layout.colour_planes; ++p)
        plan->sources.push_back(p);
    if (alpha)
        plan->sources.push_back(layout.alpha_plane);
    if (left_out)
        *left_out = (int)layout.extra_planes.size();
    return "";
}

// Every index in the picture gets a palette entry: entries past the count
// the module gave come from the tables as the host filled them (zeros).
// -1 when the plane's rows cannot be read back.
int palette_size(const Picture &picture)
{
    int size = picture.lut_entries >= 0 && picture.lut_entries <= 256 ? picture.lut_entries
                                                                        : 256;
    for (int y = 0; y < picture.rows; ++y) {
        const uint8_t *row = plane_row(picture, 0, y);
        if (!row)
            return -1;
        for (int x = 0; x < picture.cols; ++x)
            if (row[x] >= size)
                size = row[x] + 1;
    }
    return size > 0 ? size : 1;
}

// A converted row: the colour planes' rows through the conversion, then alpha.
bool compose_converted_row(const Picture &picture, const PngPlan &plan, Conversion *c, int y,
                           uint8_t *out)
{
    int colour = plan.layout.colour_planes;
    const uint8_t *rows[4];
    for (int p = 0; p < colour; ++p) {
        const uint8_t *row = plane_row(picture, p, y);
        if (!row)
            return false;
        memcpy(c->colour[p].data(), row, c->colour[p].size());
        rows[p] = c->colour[p].data();
    }
    srgb_row(c->srgb, rows, picture.cols, c->rgb.data());
    size_t bytes = (size_t)plan.bit_depth / 8;
    if (plan.layout.alpha_plane < 0) {
        memcpy(out, c->rgb.data(), c->rgb.size());
        return true;
    }
    const uint8_t *alpha = plane_row(picture, plan.layout.alpha_plane, y);
    if (!alpha)
        return false;
    for (int x = 0; x < picture.cols; ++x) {
        memcpy(out, c->rgb.data() + 3 * bytes * (size_t)x, 3 * bytes);
        memcpy(out + 3 * bytes, alpha + bytes * (size_t)x, bytes);
        out += 4 * bytes;
    }
    return true;
}

// One output row from the planes' rows; false when a row cannot be read back.
bool compose_row(const Picture &picture, const PngPlan &plan, Conversion *conversion, int y,
                 uint8_t *out)
{
    if (plan.to_srgb)
        return compose_converted_row(picture, plan, conversion, y, out);
    if (plan.invert_bits) {
        const uint8_t *row = plane_row(picture, 0, y);
        if (!row)
            return false;
        for (size_t i = 0; i < ((size_t)picture.cols + 7) / 8; ++i)
            out[i] = (uint8_t)~row[i];
        return true;
    }
    if (plan.expand_palette) {
        const uint8_t *index = plane_row(picture, 0, y);
        const uint8_t *alpha = plane_row(picture, plan.layout.alpha_plane, y);
        if (!index || !alpha)
            return false;
        for (int x = 0; x < picture.cols; ++x) {
            for (int c = 0; c < 3; ++c)
                *out++ = picture.lut[c][index[x]];
            *out++ = alpha[x];
        }
        return true;
    }
    size_t bytes = (size_t)plan.bit_depth / 8;
    size_t samples = plan.sources.size();
    for (size_t s = 0; s < samples; ++s) {
        const uint8_t *row = plane_row(picture, plan.sources[s], y);
        if (!row)
            return false;
        uint8_t *to = out + s * bytes;
        size_t step = samples * bytes;
        if (bytes == 1) {
            for (int x = 0; x < picture.cols; ++x, to += step)
                *to = row[x];
        } else {
            for (int x = 0; x < picture.cols; ++x, to += step, row += 2)
                to[0] = row[0], to[1] = row[1];
        }
    }
    return true;
}

void say(const Picture &picture, const std::string &line)
{
    if (picture.notes)
        picture.notes->push_back(line);
}

// The colour space a profile must describe to go with the PNG's samples.
const char *profile_space_for(int color_type)
{
    return color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA
               ? "GRAY"
               : "RGB ";
}

// The profile: sRGB's for converted colours, otherwise the document's where
// it describes the samples as written. libpng checks it again and, asked to
// take its complaints as warnings, leaves it out rather than failing.
void set_profile(png_structp png, png_infop info, const Picture &picture, const PngPlan &plan,
                 const std::vector<uint8_t> &profile, PngFailure *failure)
{
    if (profile.empty())
        return;
    const char *wanted = profile_space_for(plan.color_type);
    std::string space = profile.size() >= 20 ? std::string((const char *)&profile[16], 4) : "";
    if (space != wanted) {
        say(picture, "its colour profile describes '" + space + "' colours, not the PNG's '" +
                         wanted + "'; left out");
        return;
    }
    failure->warning[0] = '\0';
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                 (png_uint_32)profile.size());
    if (!png_get_valid(png, info, PNG_INFO_iCCP))
        say(picture, std::string("libpng refused its colour profile (") + failure->warning +
                         "); left out");
}

void set_metadata(png_structp png, png_infop info, const PictureExtras &extras,
                  std::string *xmp)
{
    if (!extras.xmp.empty()) {
        // libpng takes the text up to its NUL, which the checked XMP has only at its end.
        xmp->assign(extras.xmp.begin(), extras.xmp.end());
        png_text text;
        memset(&text, 0, sizeof text);
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = (png_charp) "XML:com.adobe.xmp";
        text.text = &(*xmp)[0];
        text.itxt_length = xmp->size();
        text.lang = (png_charp) "";
        text.lang_key = (png_charp) "";
        png_set_text(png, info, &text, 1);
    }
    if (!extras.exif.empty())
        png_set_eXIf_1(png, info, (png_uint_32)extras.exif.size(),
                       (png_bytep)extras.exif.data());
}

// The rows composed for the threads that filter and deflate them.
struct ComposedRows {
    const Picture *picture;
    const PngPlan *plan;
    Conversion *conversion;
};

bool composed_row(void *context, int y, uint8_t *out)
{
    ComposedRows *rows = (ComposedRows *)context;
    return compose_row(*rows->picture, *rows->plan, rows->conversion, y, out);
}

// The rows as libpng's own writing filters and deflates them when
// chunk_bytes is 0; otherwise IDAT deflated in chunks of about that many
// bytes on `threads` threads, which come out the same with one chunk.
struct RowWriting {
    int threads;
    size_t chunk_bytes;
    size_t row_bytes;
    size_t pixel_bytes;
};

// libpng reports failures by longjmp: everything with a destructor lives in
// the caller, so nothing is skipped, and no libpng call is made once the
// chunks are on their threads.
bool write_rows(FILE *file, const Picture &picture, const PngPlan &plan, Conversion *conversion,
                uint8_t *row, const RowWriting &how, std::string *xmp, PngFailure *failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, on_error,
                                              on_warning);
    if (!png) {
        snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info)
            snprintf(failure->message, sizeof failure->message, "out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    // libpng's complaints about a profile (one it knows as sRGB's, say) are
    // warnings: the profile is written as it is, or left out, never the file.
    png_set_benign_errors(png, 1);
    int bit_depth = plan.expand_palette ? 8 : plan.bit_depth;
    png_set_IHDR(png, info, (png_uint_32)picture.cols, (png_uint_32)picture.rows, bit_depth,
                 plan.color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (plan.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < plan.palette_size; ++i)
            palette[i] = png_color{picture.lut[0][i], picture.lut[1][i], picture.lut[2][i]};
        png_set_PLTE(png, info, palette, plan.palette_size);
        // The document's transparent entry: opaque entries before it, none after.
        int clear = picture.transparent_index;
        if (clear >= 0 && clear < plan.palette_size) {
            png_byte alpha[256];
            memset(alpha, 0xff, sizeof alpha);
            alpha[clear] = 0;
            png_set_tRNS(png, info, alpha, clear + 1, nullptr);
        }
    }
    if (plan.to_srgb)
        set_profile(png, info, picture, plan, srgb_profile(), failure);
    else if (picture.extras)
        set_profile(png, info, picture, plan, picture.extras->icc_profile, failure);
    png_set_pHYs(png, info, (png_uint_32)(picture.ppi_x / 0.0254 + 0.5),
                 (png_uint_32)(picture.ppi_y / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    if (picture.extras)
        set_metadata(png, info, *picture.extras, xmp);
    // Deflate's run-length strategy over libpng's adaptive row filters: on
    // photographs the filtered rows hold few long repeats, so that the full
    // string search costs many times the time for a file within about 1% of
    // its size (bench/png_speed.sh has the figures).
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    if (how.chunk_bytes > 0) {
        IdatShape shape = {(uint32_t)picture.rows, how.row_bytes, how.pixel_bytes,
                           png_filters_to_try(plan.color_type, bit_depth, (uint32_t)picture.cols,
                                              (uint32_t)picture.rows),
                           Z_RLE};
        ComposedRows composed = {&picture, &plan, conversion};
        std::string why = write_idat(file, shape, IdatRows{composed_row, &composed}, how.threads,
                                     how.chunk_bytes);
        if (why.empty() && !write_iend(file))
            why = "the file cannot be written";
        png_destroy_write_struct(&png, &info);
        snprintf(failure->message, sizeof failure->message, "%s", why.c_str());
        return why.empty();
    }
    for (int y = 0; y < picture.rows; ++y) {
        if (!compose_row(picture, plan, conversion, y, row)) {
            snprintf(failure->message, sizeof failure->message,
                     "a plane's rows cannot be read back");
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_write_row(png, row);
    }
    // Every chunk went before the rows; libpng 1.6.39 would write eXIf again here.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool png_available()
{
    return true;
}

std::vector<int> png_sample_planes(const Picture &picture)
{
    PngPlan plan;
    if (!plan_png(picture, &plan, nullptr).empty())
        return {};
    if (plan.expand_palette)
        return {0, plan.layout.alpha_plane};
    return plan.sources;
}

std::string png_refusal(const Picture &picture, int *left_out)
{
    PngPlan plan;
    return plan_png(picture, &plan, left_out);
}

namespace {

std::string write_png_rows(const Picture &picture, const char *path, int threads,
                           size_t chunk_bytes)
{
    PngPlan plan;
    std::string why = plan_png(picture, &plan, nullptr);
    if (!why.empty())
        return why;
    if (plan.color_type == PNG_COLOR_TYPE_PALETTE)
        plan.palette_size = palette_size(picture);
    if (plan.palette_size < 0)
        return "PNG writing failed: a plane's rows cannot be read back";
    size_t samples = plan.expand_palette ? 4 : plan.to_srgb ? 3 + (plan.layout.alpha_plane >= 0)
                                                            : plan.sources.size();
    std::vector<uint8_t> row;
    Conversion conversion;
    std::string xmp;
    try {
        row.resize(((size_t)picture.cols * samples * (size_t)plan.bit_depth + 7) / 8);
        if (plan.to_srgb) {
            for (int p = 0; p < plan.layout.colour_planes; ++p)
                conversion.colour[p].resize(picture.row_bytes);
            conversion.rgb.resize((size_t)picture.cols * 3 * (size_t)plan.bit_depth / 8);
        }
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
    if (plan.to_srgb) {
        std::string how;
        static const std::vector<uint8_t> none;
        why = srgb_open(plan.layout.base_mode, plan.bit_depth, picture.cols,
                        picture.extras ? picture.extras->icc_profile : none, &conversion.srgb,
                        &how);
        if (!why.empty())
            return why;
        say(picture, how);
    }
    if (plan.layout.base_mode == mode_duotone)
        say(picture, "duotone written as its stored grayscale: PNG has no inks to print it with");
    FILE *file = fopen(path, "wb");
    if (!file) {
        srgb_close(conversion.srgb);
        return std::string("cannot create it: ") + strerror(errno);
    }
    PngFailure failure;
    failure.message[0] = failure.warning[0] = '\0';
    // Pictures of more than one chunk are deflated in chunks whatever the
    // threads, so that every count of threads writes the same file; libpng
    // writes the others itself, as it does where it would shrink deflate's
    // window, and one chunk would come out the same.
    size_t pixel_bits = samples * (size_t)plan.bit_depth;
    IdatShape shape = {(uint32_t)picture.rows, row.size(), (pixel_bits + 7) / 8, 0, Z_RLE};
    if (!idat_window_is_full(shape))
        chunk_bytes = 0;
    RowWriting how = {threads, chunk_bytes, row.size(), shape.pixel_bytes};
    bool written = write_rows(file, picture, plan, &conversion, row.data(), how, &xmp, &failure);
    srgb_close(conversion.srgb);
    if (fclose(file) != 0 && written) {
        written = false;
        snprintf(failure.message, sizeof failure.message, "%s", strerror(errno));
    }
    if (!written) {
        remove(path);
        return std::string("PNG writing failed: ") + failure.message;
    }
    return "";
}

}  // namespace

std::string write_png(const Picture &picture, const char *path)
{
    return write_png_rows(picture, path, picture.threads, idat_chunk_bytes);
}

std::string write_png_in_chunks(const Picture &picture, const char *path, int threads,
                                size_t chunk_bytes)
{
    return write_png_rows(picture, path, threads, chunk_bytes);
}
