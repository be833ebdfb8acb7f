#include "host/png_idat.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

#include "host/ordered_jobs.h"
#include "host/png_filters.h"

namespace {

// One chunk of rows on its way: filled by the writing thread, filtered and
// deflated by whichever thread takes it.
struct Chunk {
    std::vector<uint8_t> raw;           // its rows, unfiltered
    std::vector<uint8_t> above;         // the row before its first, unfiltered
    std::vector<uint8_t> filtered;      // filter byte and row, for each row
    std::vector<uint8_t> spare;         // one filtered row of scratch
    std::vector<uint8_t> deflated;
    uint32_t rows = 0;
    bool first = false, last = false;
    size_t deflated_size = 0;
    uLong adler = 1;
    bool failed = false;
};

struct IdatWork {
    IdatShape shape;
    std::vector<Chunk> chunks;
};

// libpng's buffer for deflate's output, and so the size of its IDAT chunks.
const size_t idat_size = 8192;

void put_u32(uint8_t *at, uint32_t value)
{
    at[0] = (uint8_t)(value >> 24);
    at[1] = (uint8_t)(value >> 16);
    at[2] = (uint8_t)(value >> 8);
    at[3] = (uint8_t)value;
}

bool write_chunk(FILE *file, const char *type, const uint8_t *data, size_t size)
{
    uint8_t head[8];
    put_u32(head, (uint32_t)size);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, (const Bytef *)type, 4);
    if (size)
        crc = crc32(crc, data, (uInt)size);
    uint8_t tail[4];
    put_u32(tail, (uint32_t)crc);
    return fwrite(head, 1, 8, file) == 8 && (size == 0 || fwrite(data, 1, size, file) == size) &&
           fwrite(tail, 1, 4, file) == 4;
}

// Deflates the chunk's filtered rows one row a call, as libpng feeds them,
// with its level, window and memory; the first chunk carries the zlib
// header, the others are bare deflate data.
bool deflate_chunk(const IdatShape &shape, Chunk *chunk)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, chunk->first ? 15 : -15, 8,
                     shape.strategy) != Z_OK)
        return false;
    size_t filtered_row = shape.row_bytes + 1;
    size_t made = 0;
    bool ok = true;
    for (uint32_t r = 0; r <= chunk->rows && ok; ++r) {
        bool end = r == chunk->rows;
        int flush = !end ? Z_NO_FLUSH : chunk->last ? Z_FINISH : Z_FULL_FLUSH;
        z.next_in = chunk->filtered.data() + (size_t)r * filtered_row;
        z.avail_in = end ? 0 : (uInt)filtered_row;
        for (;;) {
            if (made == chunk->deflated.size()) {
                size_t grown = chunk->deflated.size() + chunk->deflated.size() / 2 + 4096;
                try {
                    chunk->deflated.resize(grown);
                } catch (const std::bad_alloc &) {
                    ok = false;
                    break;
                }
            }
            z.next_out = chunk->deflated.data() + made;
            z.avail_out = (uInt)(chunk->deflated.size() - made);
            int result = deflate(&z, flush);
            made = chunk->deflated.size() - z.avail_out;
            if (result == Z_STREAM_END)
                break;
            if (result != Z_OK && result != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            // Done with this call once the input is taken and the output had room.
            if (z.avail_in == 0 && z.avail_out > 0)
                break;
        }
    }
    deflateEnd(&z);
    chunk->deflated_size = made;
    return ok;
}

void filter_and_deflate(void *context, int slot)
{
    IdatWork *work = (IdatWork *)context;
    const IdatShape &shape = work->shape;
    Chunk &chunk = work->chunks[(size_t)slot];
    size_t width = shape.row_bytes;
    for (uint32_t r = 0; r < chunk.rows; ++r) {
        const uint8_t *row = chunk.raw.data() + (size_t)r * width;
        const uint8_t *above = r == 0 ? chunk.above.data() : row - width;
        png_filter_row(shape.filters, shape.pixel_bytes, row, above, width,
                       chunk.filtered.data() + (size_t)r * (width + 1), chunk.spare.data());
    }
    chunk.adler = adler32(1L, chunk.filtered.data(), (uInt)((size_t)chunk.rows * (width + 1)));
    chunk.failed = !deflate_chunk(shape, &chunk);
}

// The stream cut into IDAT chunks of idat_size bytes, the last shorter.
struct IdatOut {
    FILE *file;
    std::vector<uint8_t> pending;
    bool ok = true;
};

void send(IdatOut *out, const uint8_t *data, size_t size)
{
    while (size > 0 && out->ok) {
        size_t room = idat_size - out->pending.size();
        size_t take = size < room ? size : room;
        out->pending.insert(out->pending.end(), data, data + take);
        data += take;
        size -= take;
        if (out->pending.size() == idat_size) {
            out->ok = write_chunk(out->file, "IDAT", out->pending.data(), idat_size);
            out->pending.clear();
        }
    }
}

bool make_chunks(IdatWork *work, int slots, uint32_t rows_per_chunk)
{
    const IdatShape &shape = work->shape;
    try {
        work->chunks.resize((size_t)slots);
        for (Chunk &chunk : work->chunks) {
            chunk.raw.resize((size_t)rows_per_chunk * shape.row_bytes);
            chunk.above.resize(shape.row_bytes);
            chunk.filtered.resize((size_t)rows_per_chunk * (shape.row_bytes + 1));
            chunk.spare.resize(shape.row_bytes + 1);
            chunk.deflated.resize(deflateBound(nullptr, (uLong)chunk.filtered.size()) + 64);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

}  // namespace

bool idat_window_is_full(const IdatShape &shape)
{
    // libpng keeps the 32 KiB window only for more than 16 KiB of data.
    return (uint64_t)shape.rows * (shape.row_bytes + 1) > 16384;
}

std::string write_idat(FILE *file, const IdatShape &shape, IdatRows rows, int threads,
                       size_t chunk_bytes)
{
    if (threads < 1)
        threads = 1;
    size_t per_chunk = chunk_bytes / (shape.row_bytes + 1);
    uint32_t rows_per_chunk = (uint32_t)(per_chunk < 1 ? 1
                                         : per_chunk > shape.rows ? shape.rows : per_chunk);
    uint32_t chunk_count = (shape.rows + rows_per_chunk - 1) / rows_per_chunk;
    // A chunk for each thread and two more keep the threads busy while the
    // oldest is written.
    uint32_t wanted = (uint32_t)threads + 2;
    int slots = (int)(chunk_count < wanted ? chunk_count : wanted);
    IdatWork work;
    work.shape = shape;
    std::vector<uint8_t> last_row;
    try {
        last_row.assign(shape.row_bytes, 0);
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
    if (!make_chunks(&work, slots, rows_per_chunk))
        return "out of memory";
    // The writing thread composes the rows and writes the chunks: the
    // threads asked for deflate, or with one, the writing thread itself.
    OrderedJobs *jobs = jobs_open(slots, threads > 1 ? threads : 0, filter_and_deflate, &work);
    if (!jobs)
        return "out of memory";
    IdatOut out;
    out.file = file;
    try {
        out.pending.reserve(idat_size);
    } catch (const std::bad_alloc &) {
        jobs_close(jobs);
        return "out of memory";
    }
    uLong adler = 1;
    std::string why;
    uint32_t next_row = 0;
    while ((next_row < shape.rows || jobs_pending(jobs)) && why.empty()) {
        if (next_row < shape.rows && !jobs_full(jobs)) {
            Chunk &chunk = work.chunks[(size_t)jobs_next_slot(jobs)];
            chunk.first = next_row == 0;
            chunk.rows = shape.rows - next_row < rows_per_chunk ? shape.rows - next_row
                                                                : rows_per_chunk;
            chunk.last = next_row + chunk.rows == shape.rows;
            memcpy(chunk.above.data(), last_row.data(), shape.row_bytes);
            for (uint32_t r = 0; r < chunk.rows && why.empty(); ++r)
                if (!rows.row(rows.context, (int)(next_row + r),
                              chunk.raw.data() + (size_t)r * shape.row_bytes))
                    why = "a plane's rows cannot be read back";
            if (!why.empty())
                break;
            memcpy(last_row.data(), chunk.raw.data() + (size_t)(chunk.rows - 1) * shape.row_bytes,
                   shape.row_bytes);
            next_row += chunk.rows;
            jobs_put(jobs);
            continue;
        }
        Chunk &done = work.chunks[(size_t)jobs_take(jobs)];
        if (done.failed) {
            why = "out of memory";
        } else {
            adler = done.first ? done.adler
                               : adler32_combine(adler, done.adler,
                                                 (z_off_t)((size_t)done.rows * (shape.row_bytes + 1)));
            send(&out, done.deflated.data(), done.deflated_size);
            // The first chunk's own stream ends with its own Adler-32 when it is the only one.
            if (done.last && !done.first) {
                uint8_t trailer[4];
                put_u32(trailer, (uint32_t)adler);
                send(&out, trailer, 4);
            }
        }
        jobs_release(jobs);
    }
    jobs_close(jobs);
    if (why.empty() && out.ok && !out.pending.empty())
        out.ok = write_chunk(file, "IDAT", out.pending.data(), out.pending.size());
    if (why.empty() && !out.ok)
        why = "the file cannot be written";
    return why;
}

bool write_iend(FILE *file)
{
    return write_chunk(file, "IEND", nullptr, 0);
}
