/*
 * Takes white back out of the colour samples of a merged RGB image. picture_has_matte says whether
 * a picture qualifies; matte_source then wraps its row source, and each colour row asked for is
 * copied and run with its alpha row through remove_white_matte, while other planes pass through
 * unchanged.
 */
#include "host/matte.h"

#include "host/picture.h"

bool has_white_matte(int mode, int depth)
{
    return (mode == mode_rgb || mode == mode_rgb48) && (depth == 8 || depth == 16);
}

// round(white * (stored - white + alpha) / alpha), within 0..white; exact in
// integers, so that no sample moves by a rounding error.
static uint32_t unmatte(uint32_t stored, uint32_t alpha, uint32_t white)
{
    if (alpha == 0 || alpha >= white)
        return stored;
    // Also keeps the unsigned subtraction below from wrapping.
    if (stored + alpha <= white)
        return 0;
    uint64_t above = stored + alpha - white;
    // Adding alpha, half the divisor, rounds to nearest. Stored 224 with alpha 51 and white 255:
    // above is 20, and (10200 + 51) / 102 gives 100. At 16 bits the product exceeds 32 bits.
    uint64_t colour = (2 * (uint64_t)white * above + alpha) / (2 * (uint64_t)alpha);
    return colour > white ? white : (uint32_t)colour;
}

void remove_white_matte(uint8_t *colour, const uint8_t *alpha, size_t row_bytes, int rows,
                        int cols, int depth)
{
    for (int y = 0; y < rows; ++y) {
        uint8_t *c = colour + (size_t)y * row_bytes;
        const uint8_t *a = alpha + (size_t)y * row_bytes;
        if (depth == 8) {
            for (int x = 0; x < cols; ++x)
                c[x] = (uint8_t)unmatte(c[x], a[x], 0xff);
            continue;
        }
        for (int x = 0; x < cols; ++x) {
            uint8_t *s = c + 2 * (size_t)x;
            uint32_t value = unmatte((uint32_t)s[0] << 8 | s[1],
                                     (uint32_t)a[2 * x] << 8 | a[2 * x + 1], 0xffff);
            s[0] = (uint8_t)(value >> 8);
            s[1] = (uint8_t)value;
        }
    }
}

bool picture_has_matte(const Picture &picture)
{
    int t = picture.transparency_plane;
    // The first three planes are the colours, so the transparency plane must be at 3 or later; the
    // row must hold cols whole samples.
    return has_white_matte(picture.mode, picture.depth) && t >= 3 && t < planes_of(picture) &&
           picture.cols > 0 && picture.row_bytes >= (size_t)picture.cols * (size_t)(picture.depth / 8);
}

static const uint8_t *matte_row(void *context, int plane, int y)
{
    MatteRows *m = (MatteRows *)context;
    const uint8_t *row = m->inner.row(m->inner.context, plane, y);
    if (!row || plane < 0 || plane >= 3)
        return row;
    // The inner row lasts only until the next call: copied before the alpha
    // row is asked for.
    std::vector<uint8_t> &copy = m->rows[plane];
    copy.assign(row, row + m->row_bytes);
    const uint8_t *alpha = m->inner.row(m->inner.context, m->alpha_plane, y);
    if (!alpha)
        return nullptr;
    remove_white_matte(copy.data(), alpha, m->row_bytes, 1, m->cols, m->depth);
    // Valid until the same plane is asked for again, since each colour plane has its own copy.
    return copy.data();
}

PlaneSource matte_source(MatteRows *rows, const Picture &picture, PlaneSource inner)
{
    // The returned source points at *rows, which must outlive it.
    rows->inner = inner;
    rows->alpha_plane = picture.transparency_plane;
    rows->depth = picture.depth;
    rows->cols = picture.cols;
    rows->row_bytes = picture.row_bytes;
    return PlaneSource{matte_row, rows};
}
