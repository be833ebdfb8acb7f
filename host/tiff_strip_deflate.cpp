/*
 * Turns one strip of rows into a zlib stream in memory, through libdeflate or zlib.
 * strip_deflate_of must run first: it reads from the open TIFF which library applies and how large
 * the output buffer is. deflate_strip then works from that record alone, without the TIFF handle,
 * so strips can be deflated on several threads if each uses its own deflater. The caller keeps the
 * deflater between strips and ends with strip_deflater_free.
 */
#include "host/tiff_strip_deflate.h"

#include <zlib.h>

#include <cstring>
#include <new>

#if LAMINOR_TIFF_LIBDEFLATE
#include <libdeflate.h>
#endif

struct StripDeflater {
#if LAMINOR_TIFF_LIBDEFLATE
    // Stays null until a strip first goes through libdeflate, then serves later strips too.
    libdeflate_compressor *compressor = nullptr;
#endif
};

namespace {

// libtiff's zlib path: deflateInit at its default level, the whole strip in
// one call, then the end.
bool deflate_with_zlib(const uint8_t *data, size_t size, std::vector<uint8_t> *out)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    bool ok = true;
    try {
        out->resize(deflateBound(&z, (uLong)size) + 64);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    size_t made = 0;
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)size;
    // Input is fed without flushing until it is used up with output room to spare; only then does
    // Z_FINISH end the stream. A full buffer grows by half plus 4096 bytes, so deflate never
    // starts a call with no room.
    for (int flush = Z_NO_FLUSH; ok;) {
        if (made == out->size()) {
            try {
                out->resize(out->size() + out->size() / 2 + 4096);
            } catch (const std::bad_alloc &) {
                ok = false;
                break;
            }
        }
        z.next_out = out->data() + made;
        z.avail_out = (uInt)(out->size() - made);
        int result = deflate(&z, flush);
        made = out->size() - z.avail_out;
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means no progress was possible this time, so the loop goes on.
        if (result != Z_OK && result != Z_BUF_ERROR)
            ok = false;
        else if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out > 0)
            flush = Z_FINISH;
    }
    deflateEnd(&z);
    if (ok)
        out->resize(made);
    return ok;
}

}  // namespace

bool strip_deflate_of(TIFF *tif, StripDeflate *how)
{
    int subcodec = 0;
#ifdef TIFFTAG_DEFLATE_SUBCODEC
    if (!TIFFGetField(tif, TIFFTAG_DEFLATE_SUBCODEC, &subcodec))
        subcodec = DEFLATE_SUBCODEC_ZLIB;
    how->libdeflate = subcodec == DEFLATE_SUBCODEC_LIBDEFLATE;
#else
    how->libdeflate = false;
#endif
    // TIFFWriteBufferSetup's size: a strip and a tenth, at least 8 KiB.
    tmsize_t strip = TIFFStripSize(tif);
    if (strip <= 0)
        return false;
    size_t size = (size_t)strip + (size_t)strip / 10;
    // A strip of 262144 bytes gives 288358; one of 5000 gives 5500, raised to 8192.
    how->buffer_size = size < 8 * 1024 ? 8 * 1024 : size;
#if LAMINOR_TIFF_LIBDEFLATE
    return true;
#else
    // False leaves the deflating to libtiff, since zlib's bytes would differ from libdeflate's.
    return !how->libdeflate;
#endif
}

void strip_deflater_free(StripDeflater *deflater)
{
    if (!deflater)
        return;
#if LAMINOR_TIFF_LIBDEFLATE
    libdeflate_free_compressor(deflater->compressor);
#endif
    delete deflater;
}

bool deflate_strip(const StripDeflate &how, StripDeflater **deflater, const uint8_t *data,
                   size_t size, std::vector<uint8_t> *out)
{
#if LAMINOR_TIFF_LIBDEFLATE
    if (how.libdeflate) {
        if (!*deflater) {
            *deflater = new (std::nothrow) StripDeflater;
            if (!*deflater)
                return false;
        }
        StripDeflater *d = *deflater;
        // libtiff asks for one level more than zlib's default, to do as well.
        if (!d->compressor)
            d->compressor = libdeflate_alloc_compressor(7);
        if (!d->compressor)
            return false;
        // A strip whose worst case exceeds the buffer falls through to zlib below, even with a
        // compressor at hand.
        if (libdeflate_zlib_compress_bound(d->compressor, size) <= how.buffer_size) {
            try {
                out->resize(how.buffer_size);
            } catch (const std::bad_alloc &) {
                return false;
            }
            size_t made = libdeflate_zlib_compress(d->compressor, data, size, out->data(),
                                                   out->size());
            // libdeflate answers 0 when the output does not fit.
            if (made == 0)
                return false;
            out->resize(made);
            return true;
        }
    }
#else
    (void)how;
    (void)deflater;
#endif
    return deflate_with_zlib(data, size, out);
}
