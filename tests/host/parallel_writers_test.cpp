// The writers on several threads: PNG's image data deflated in chunks and
// joined, TIFF's strips deflated apart and written raw. One chunk makes
// libpng's own file; more read back to the same rows; any count of threads,
// and threads that cannot be started, make the same file.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>

#include "host/ordered_jobs.h"
#include "host/picture_writers.h"
#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

// Rows with runs, gradients and noise, so that every filter wins somewhere
// and deflate meets both repeats and bytes it cannot shorten.
std::vector<uint8_t> plane_bytes(size_t rows, size_t row_bytes, uint32_t seed)
{
    std::vector<uint8_t> bytes(rows * row_bytes);
    // The state must not be 0, because the shifts and exclusive ors below would keep it there for
    // good; adding 1 covers a seed of 0. The same seed gives the same bytes, which the comparisons
    // between runs rely on.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < row_bytes; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            uint8_t value;
            // The pattern changes every 7 rows and every 50 bytes. Row 0, byte 0 is flat; row 7,
            // byte 50 gives 1 + 1 = 2, the smooth kind. A picture one byte wide still meets all
            // four kinds on its way down.
            switch ((y / 7 + x / 50) % 4) {
            case 0: value = (uint8_t)(seed * 40); break;                    // flat
            case 1: value = (uint8_t)(x + 3 * y); break;                    // gradient
            case 2: value = (uint8_t)(x * y / 5 + (state & 3)); break;      // smooth, a little noise
            default: value = (uint8_t)state; break;                         // noise
            }
            bytes[y * row_bytes + x] = value;
        }
    }
    return bytes;
}

// Owns the memory that picture points into: both the planes and the colour tables. It has to
// outlive every use of picture, and a copy of picture still points into the original.
struct TestPicture {
    Picture picture;
    std::vector<std::vector<uint8_t>> planes;
    uint8_t lut[3][256];
};

void make_picture(TestPicture *t, int mode, int depth, int planes, int transparency, int cols,
                  int rows)
{
    Picture &p = t->picture;
    p.mode = mode;
    p.depth = depth;
    p.rows = rows;
    p.cols = cols;
    // Rows are rounded up to whole bytes: 999 columns of 1 bit need (999 + 7) / 8 = 125 bytes.
    p.row_bytes = ((size_t)cols * (size_t)depth + 7) / 8;
    t->planes.clear();
    for (int k = 0; k < planes; ++k)
        t->planes.push_back(plane_bytes((size_t)rows, p.row_bytes, (uint32_t)k + 1));
    // With the first byte of each sample fixed at 0x3f and read as the highest, the exponent can
    // only be 126 or 127, never the 255 that marks infinities and NaN.
    if (depth == 32)
        for (auto &plane : t->planes)
            for (size_t i = 0; i < plane.size(); i += 4)
                plane[i] = 0x3f;      // finite floats
    p.planes.clear();
    for (auto &plane : t->planes)
        p.planes.push_back(plane.data());
    p.transparency_plane = transparency;
    // The three tables rise at different speeds and wrap at 256, so entry 200 is 200, 144 and 88.
    // Channels written in the wrong order would therefore show up as different colours.
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i)
            t->lut[c][i] = (uint8_t)(i * (c + 1));
        p.lut[c] = t->lut[c];
    }
    p.lut_entries = 256;
    p.ppi_x = p.ppi_y = 300;
    p.png_converts = true;
}

struct PngChunk {
    std::string type;
    std::string data;
};

// Splits a PNG into its chunks in file order without libpng, so that two files can be compared
// chunk by chunk. Checksums are stepped over, neither kept nor checked.
std::vector<PngChunk> png_chunks(const std::string &file)
{
    std::vector<PngChunk> chunks;
    // The walk starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, its
    // data and 4 of checksum, so 12 bytes is the smallest possible, which is what the closing IEND
    // takes.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t size = (uint32_t)(uint8_t)file[at] << 24 | (uint32_t)(uint8_t)file[at + 1] << 16 |
                        (uint32_t)(uint8_t)file[at + 2] << 8 | (uint8_t)file[at + 3];
        chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, size)});
        at += 12 + size;
    }
    return chunks;
}

// The rows as stored, read back by libpng without transformations; empty
// when libpng refuses the file.
std::vector<uint8_t> png_rows(const std::string &path)
{
    std::vector<uint8_t> rows;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A jump back from libpng lands here, whatever call below failed, and turns the result into an
    // empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    std::vector<uint8_t> all(row_bytes * height);
    // One pass gives whole rows only for a picture without interlacing. No transformation is set,
    // so 1-bit rows stay packed and 16-bit samples stay in file order.
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, all.data() + y * row_bytes, nullptr);
    // Reading on to the end chunk makes a file that breaks off after its last row count as refused
    // too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return all;
}

// Files compared whole, without printing them when they differ.
::testing::AssertionResult same_file(const std::string &a, const std::string &b)
{
    // Two empty contents would count as equal, so the callers first assert that both writes
    // succeeded. If one file is the beginning of the other, the reported position is the length of
    // the shorter one.
    std::string x = read_file(a), y = read_file(b);
    if (x == y)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at])
        ++at;
    return ::testing::AssertionFailure() << a << " (" << x.size() << " bytes) and " << b << " ("
                                         << y.size() << " bytes) differ from byte " << at;
}

// The environment knob of the thread seam, set for one scope.
struct ThreadsRefused {
    ThreadsRefused() { setenv("LAMINOR_THREAD_STARTS", "0", 1); }
    ~ThreadsRefused() { unsetenv("LAMINOR_THREAD_STARTS"); }
};

// One picture to write. transparency is the index of the plane that holds alpha, or -1 for none:
// with 5 planes and 3, planes 0 to 2 are colour, 3 is alpha and 4 is left over.
struct WriterCase {
    const char *what;
    int mode, depth, planes, transparency, cols, rows;
};

// The shapes stretch the splitting both ways: 20000 rows of one byte, and a single row of 40000
// bytes that is far longer than the chunk sizes used below.
const WriterCase png_cases[] = {
    {"RGB 8", mode_rgb, 8, 3, -1, 301, 200},
    {"RGB 16 with alpha", mode_rgb, 16, 4, 3, 97, 161},
    {"gray 8, one column", mode_gray, 8, 1, -1, 1, 20000},
    {"gray 8, one row", mode_gray, 8, 1, -1, 40000, 1},
    {"gray 16 with alpha", mode_gray, 16, 2, 1, 250, 130},
    {"palette", mode_indexed, 8, 1, -1, 500, 300},
    {"indexed with alpha, as RGBA", mode_indexed, 8, 2, 1, 211, 190},
    {"bitmap", mode_bitmap, 1, 1, -1, 999, 333},
    {"CMYK as sRGB", mode_cmyk, 8, 4, -1, 180, 150},
    {"RGB 8, small", mode_rgb, 8, 3, -1, 20, 20},
};

TEST(ParallelPng, OneChunkIsLibpngsFileAndMoreReadBackTheSame)
{
    TempDir dir;
    for (const WriterCase &c : png_cases) {
        SCOPED_TRACE(c.what);
        TestPicture t;
        make_picture(&t, c.mode, c.depth, c.planes, c.transparency, c.cols, c.rows);
        // Three files from one picture: libpng's own as the reference, one made with a chunk size
        // of 1 << 30, larger than any picture here and so a single chunk despite 3 threads, and
        // one cut at 1000 to force many joints.
        ASSERT_EQ(write_png_in_chunks(t.picture, (dir / "libpng.png").c_str(), 1, 0), "");
        ASSERT_EQ(write_png_in_chunks(t.picture, (dir / "one.png").c_str(), 3, (size_t)1 << 30),
                  "");
        ASSERT_EQ(write_png_in_chunks(t.picture, (dir / "many.png").c_str(), 4, 1000), "");
        std::string libpng = read_file(dir / "libpng.png");
        EXPECT_TRUE(same_file(dir / "one.png", dir / "libpng.png"));

        // Every chunk but the image data's as libpng wrote it, in its place.
        std::vector<PngChunk> theirs = png_chunks(libpng);
        std::vector<PngChunk> ours = png_chunks(read_file(dir / "many.png"));
        std::vector<PngChunk> theirs_kept, ours_kept;
        // The image data is left out of the comparison because deflating in pieces may give other
        // compressed bytes. Everything else must agree in type, content and order.
        for (const PngChunk &k : theirs)
            if (k.type != "IDAT")
                theirs_kept.push_back(k);
        // Image data is only held to a limit here, at most 8192 bytes in a chunk; whether it is
        // right is decided by the rows read back at the end.
        for (const PngChunk &k : ours) {
            if (k.type != "IDAT")
                ours_kept.push_back(k);
            else
                EXPECT_LE(k.data.size(), 8192u);
        }
        // This has to stop the test on a mismatch, since the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(ours_kept.size(), theirs_kept.size());
        for (size_t k = 0; k < ours_kept.size(); ++k) {
            EXPECT_EQ(ours_kept[k].type, theirs_kept[k].type);
            EXPECT_EQ(ours_kept[k].data, theirs_kept[k].data);
        }
        std::vector<uint8_t> rows = png_rows(dir / "libpng.png");
        // Without this check, two files that libpng refuses would both give empty rows and pass as
        // equal.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(png_rows(dir / "many.png"), rows);
    }
}

TEST(ParallelPng, EveryCountOfThreadsWritesTheSameFile)
{
    TempDir dir;
    for (const WriterCase &c : png_cases) {
        SCOPED_TRACE(c.what);
        TestPicture t;
        make_picture(&t, c.mode, c.depth, c.planes, c.transparency, c.cols, c.rows);
        // write_png takes the number of threads from the picture and is given no chunk size,
        // unlike write_png_in_chunks, which receives both as arguments.
        t.picture.threads = 1;
        ASSERT_EQ(write_png(t.picture, (dir / "1.png").c_str()), "");
        t.picture.threads = 7;
        ASSERT_EQ(write_png(t.picture, (dir / "7.png").c_str()), "");
        EXPECT_TRUE(same_file(dir / "7.png", dir / "1.png"));
        {
            // No thread can be started: the caller's own does it all.
            ThreadsRefused refused;
            ASSERT_EQ(write_png(t.picture, (dir / "refused.png").c_str()), "");
        }
        EXPECT_TRUE(same_file(dir / "refused.png", dir / "1.png"));
        // Cutting at 700 makes even the small picture cross a joint: 20 rows of 3 × 20 bytes are
        // already 1200 bytes.
        ASSERT_EQ(write_png_in_chunks(t.picture, (dir / "small-1.png").c_str(), 1, 700), "");
        ASSERT_EQ(write_png_in_chunks(t.picture, (dir / "small-5.png").c_str(), 5, 700), "");
        EXPECT_TRUE(same_file(dir / "small-5.png", dir / "small-1.png"));
    }
}

// A row that cannot be read back, on the way: no file, and every thread ends.
const uint8_t *row_until_fifty(void *context, int plane, int y)
{
    const TestPicture *t = (const TestPicture *)context;
    // A null pointer is how a source reports failure. Rows 0 to 49 point straight into the test
    // picture's planes, so they stay valid as long as it does.
    return y >= 50 ? nullptr : t->planes[(size_t)plane].data() + (size_t)y * t->picture.row_bytes;
}

TEST(ParallelPng, RowsThatCannotBeReadBackLeaveNoFile)
{
    TempDir dir;
    TestPicture t;
    make_picture(&t, mode_rgb, 8, 3, -1, 300, 400);
    // With no plane pointers, the number of planes has to be given separately and the rows come
    // through the callback. The context is the address of t, which must stay alive until write_png
    // returns.
    t.picture.planes.clear();
    t.picture.plane_count = 3;
    t.picture.source = PlaneSource{row_until_fifty, &t};
    t.picture.threads = 4;
    // The failure starts at row 50 of 400, after good rows have been handed over, so an unfinished
    // file would have to be removed again.
    std::string why = write_png(t.picture, (dir / "x.png").c_str());
    EXPECT_NE(why.find("cannot be read back"), std::string::npos) << why;
    EXPECT_FALSE(file_exists(dir / "x.png"));
}

// The widest bitmap has 3001 columns, which leaves a single used bit in the last of its 376 bytes
// per row. The last case is small enough for one strip, where there is nothing to share out.
const WriterCase tiff_cases[] = {
    {"RGB 8", mode_rgb, 8, 3, -1, 700, 500},
    {"RGB 16 with alpha and an extra plane", mode_rgb, 16, 5, 3, 300, 500},
    {"gray 32", mode_gray, 32, 1, -1, 300, 700},
    {"CMYK 8", mode_cmyk, 8, 4, -1, 600, 500},
    {"Lab 8", mode_lab, 8, 3, -1, 600, 500},
    {"bitmap", mode_bitmap, 1, 1, -1, 3001, 800},
    {"indexed with alpha", mode_indexed, 8, 2, 1, 600, 500},
    {"palette, one strip", mode_indexed, 8, 1, -1, 30, 20},
};

TEST(ParallelTiff, EveryCountOfThreadsWritesTheSameFile)
{
    TempDir dir;
    for (const WriterCase &c : tiff_cases) {
        SCOPED_TRACE(c.what);
        TestPicture t;
        make_picture(&t, c.mode, c.depth, c.planes, c.transparency, c.cols, c.rows);
        t.picture.threads = 1;
        ASSERT_EQ(write_tiff(t.picture, (dir / "1.tif").c_str()), "");
        // Each round overwrites n.tif, so the file read back through libtiff further down is the
        // one made with 7 threads.
        for (int threads : {2, 7}) {
            t.picture.threads = threads;
            ASSERT_EQ(write_tiff(t.picture, (dir / "n.tif").c_str()), "");
            EXPECT_TRUE(same_file(dir / "n.tif", dir / "1.tif")) << threads << " threads";
        }
        {
            ThreadsRefused refused;
            // Asking for 4 threads while none can start takes the writer through its fallback;
            // asking for 1 might never try to start one.
            t.picture.threads = 4;
            ASSERT_EQ(write_tiff(t.picture, (dir / "refused.tif").c_str()), "");
        }
        EXPECT_TRUE(same_file(dir / "refused.tif", dir / "1.tif"));

        // libtiff reads every strip back.
        TIFF *tif = TIFFOpen((dir / "n.tif").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::vector<uint8_t> strip((size_t)TIFFStripSize(tif));
        // The last strip may hold fewer rows, so any positive size passes; libtiff returns -1 when
        // a strip cannot be decoded. The buffer has the size of a full strip and fits them all.
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
            EXPECT_GT(TIFFReadEncodedStrip(tif, s, strip.data(), (tmsize_t)strip.size()), 0)
                << "strip " << s;
        TIFFClose(tif);
    }
}

// Bands of many rows, as the module delivers them, plane after plane; a
// stream dropped halfway leaves no file and stops its threads.
TEST(ParallelTiff, BandsAsTheyArrive)
{
    TempDir dir;
    TestPicture t;
    make_picture(&t, mode_rgb, 8, 3, -1, 640, 900);
    // The copy describes the picture without its samples: the pointers are dropped and only their
    // number is kept. Its colour tables still lie in t.
    Picture description = t.picture;
    description.planes.clear();
    description.plane_count = 3;
    for (int threads : {1, 6}) {
        description.threads = threads;
        std::string path = dir / ("bands-" + std::to_string(threads) + ".tif");
        TiffStream *stream = nullptr;
        ASSERT_EQ(tiff_open(description, path.c_str(), &stream), "");
        for (int p = 0; p < 3; ++p)
            for (int top = 0; top < t.picture.rows; top += 37) {
                // The last band is shorter: 24 bands of 37 rows reach row 888, which leaves 12 of
                // the 900.
                int count = std::min(37, t.picture.rows - top);
                ASSERT_EQ(tiff_write_band(stream, p, top, count,
                                          t.planes[(size_t)p].data() + (size_t)top * 640, 640),
                          "");
            }
        // The close is checked as well, because an error can still turn up when the remaining
        // strips are written out.
        ASSERT_EQ(tiff_close(stream, true), "");
    }
    EXPECT_TRUE(same_file(dir / "bands-6.tif", dir / "bands-1.tif"));

    TiffStream *stream = nullptr;
    ASSERT_EQ(tiff_open(description, (dir / "dropped.tif").c_str(), &stream), "");
    ASSERT_EQ(tiff_write_band(stream, 0, 0, 500, t.planes[0].data(), 640), "");
    // Only 500 of the 900 rows of the first plane have arrived. Closing with false gives the file
    // up, so the returned message is not looked at, only that no file remains.
    tiff_close(stream, false);
    EXPECT_FALSE(file_exists(dir / "dropped.tif"));
}

// The jobs come back in the order they were put, whichever thread did them.
struct Squares {
    std::vector<uint64_t> input, output;
};

void square(void *context, int slot)
{
    Squares *s = (Squares *)context;
    uint64_t v = s->input[(size_t)slot];
    // Work of a length that varies with the job, so that later jobs can end first.
    uint64_t sum = 0;
    // Job 6 runs 120000 rounds and job 7 none, so 7 can finish first and would come back early if
    // the order were not kept.
    for (uint64_t i = 0; i < (v % 7) * 20000; ++i)
        sum += i ^ v;
    // The masked sum is 0, so the result is exactly v * v.
    s->output[(size_t)slot] = v * v + (sum & 0);
}

TEST(OrderedJobs, TakenBackInOrderWithOrWithoutHelpers)
{
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "no helper started" : "helpers");
        // This must come before jobs_open, as the number of helpers is checked directly after it.
        if (refused)
            setenv("LAMINOR_THREAD_STARTS", "0", 1);
        Squares squares;
        squares.input.assign(5, 0);
        squares.output.assign(5, 0);
        OrderedJobs *jobs = jobs_open(5, 3, square, &squares);
        ASSERT_NE(jobs, nullptr);
        EXPECT_EQ(jobs_helpers(jobs), refused ? 0 : 3);
        std::vector<uint64_t> got;
        for (uint64_t n = 1; n <= 100; ++n) {
            // With all 5 slots in use, the oldest job has to be taken and released before another
            // slot can be asked for. Its output is copied out before the release, after which the
            // slot may be filled again.
            if (jobs_full(jobs)) {
                got.push_back(squares.output[(size_t)jobs_take(jobs)]);
                jobs_release(jobs);
            }
            squares.input[(size_t)jobs_next_slot(jobs)] = n;
            jobs_put(jobs);
        }
        // Jobs still waiting after the last put are collected in the same way before closing;
        // otherwise got would hold fewer than 100 results.
        while (jobs_pending(jobs)) {
            got.push_back(squares.output[(size_t)jobs_take(jobs)]);
            jobs_release(jobs);
        }
        jobs_close(jobs);
        unsetenv("LAMINOR_THREAD_STARTS");
        ASSERT_EQ(got.size(), 100u);
        // Results must stand in the order of the puts: got[2] belongs to n = 3 and has to be 9.
        for (uint64_t n = 1; n <= 100; ++n)
            EXPECT_EQ(got[n - 1], n * n);
    }
}

}  // namespace
