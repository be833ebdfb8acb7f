// The byte stream: silent end of file with out-of-range values, short block
// reads, seeks and the end test, on a real descriptor.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "psd/stream.h"
#include "tests/support/test_io.h"

using psdb::ByteFile;
using psdb::Bytes;

namespace {

// A reader applied at a position of a small file, and what it must give.
struct ReaderCase {
    const char *what;
    Bytes file;
    long start;
    int64_t (*read)(Stream *);
    int64_t expected;
    long position_after;
};

int64_t u16(Stream *f) { return read_u16(f); }
int64_t s16(Stream *f) { return read_s16(f); }
int64_t u32_signed(Stream *f) { return (int32_t)read_u32(f); }
int64_t u64_signed(Stream *f) { return (int64_t)read_u64(f); }
int64_t length_psd(Stream *f) { return read_length(f, 1); }
int64_t length_psb(Stream *f) { return read_length(f, 2); }

void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.what; }

class ReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, GivesTheValueAndConsumesItsBytes)
{
    const ReaderCase &c = GetParam();
    ByteFile file(c.file);
    ASSERT_EQ(0, stream_seek(file.stream(), c.start, stream_from_start));
    EXPECT_EQ(c.expected, c.read(file.stream()));
    EXPECT_EQ(c.position_after, stream_tell(file.stream()));
}

const Bytes abc = {0x41, 0x42, 0x43};
const Bytes one_then_ones = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    EndOfFileValues, ReaderTest,
    testing::Values(
        ReaderCase{"u16", abc, 0, u16, 0x4142, 2},
        // One byte left: the value is cut and comes out as -1 / below -32768.
        ReaderCase{"u16 cut", abc, 2, u16, -1, 3},
        ReaderCase{"s16 cut", abc, 2, s16, -65537, 3},
        ReaderCase{"u16 at end", abc, 3, u16, -1, 3},
        ReaderCase{"s16 at end", abc, 3, s16, -65537, 3},
        ReaderCase{"u32 cut", abc, 0, u32_signed, -1, 3},
        ReaderCase{"u64 cut", one_then_ones, 5, u64_signed, -1, 8},
        ReaderCase{"s16 FF FE", {0xFF, 0xFE}, 0, s16, -2, 2},
        ReaderCase{"u16 FF FE", {0xFF, 0xFE}, 0, u16, 65534, 2},
        ReaderCase{"s16 80 00", {0x80, 0x00}, 0, s16, -32768, 2},
        ReaderCase{"u64", one_then_ones, 0, u64_signed, 0x1FFFFFFFFll, 8},
        // The PSD length is 4 bytes: the second word stays unread.
        ReaderCase{"psd length", one_then_ones, 0, length_psd, 1, 4},
        ReaderCase{"psd length -1", {0xFF, 0xFF, 0xFF, 0xFF}, 0, length_psd, -1, 4},
        ReaderCase{"psb length", one_then_ones, 0, length_psb, 0x1FFFFFFFFll, 8},
        ReaderCase{"psd length at end", abc, 3, length_psd, -1, 3}),
    [](const testing::TestParamInfo<ReaderCase> &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return name;
    });

TEST(StreamGetc, GivesBytesThenMinusOne)
{
    ByteFile file({0x00, 0xFF});
    EXPECT_EQ(0x00, stream_getc(file.stream()));
    EXPECT_EQ(0xFF, stream_getc(file.stream()));
    EXPECT_EQ(-1, stream_getc(file.stream()));
    EXPECT_EQ(-1, stream_getc(file.stream()));
}

TEST(StreamRead, ShortReadCountsAsCompleteAndLeavesTheTail)
{
    ByteFile file({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(0, stream_seek(file.stream(), 2, stream_from_start));
    uint8_t buffer[10];
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(10, stream_read(buffer, 1, 10, file.stream()));
    const uint8_t expected[10] = {3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, memcmp(expected, buffer, sizeof buffer));
    // Nothing left: nothing delivered.
    EXPECT_EQ(0, stream_read(buffer, 1, 10, file.stream()));
}

TEST(StreamRead, ZeroBytesIsAFailedRead)
{
    ByteFile file({1, 2, 3});
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(0, stream_read(buffer, 1, 0, file.stream()));
    EXPECT_EQ(0, stream_read(buffer, 0, 4, file.stream()));
    EXPECT_EQ(9, buffer[0]);
    EXPECT_EQ(0, stream_tell(file.stream()));
}

TEST(StreamRead, ItemsOfSeveralBytes)
{
    ByteFile file(psdb::ramp(12, 0));
    uint8_t buffer[12] = {};
    EXPECT_EQ(3, stream_read(buffer, 4, 3, file.stream()));
    EXPECT_EQ(11, buffer[11]);
    EXPECT_EQ(12, stream_tell(file.stream()));
}

TEST(StreamSeek, WhenceCodes)
{
    ByteFile file(psdb::ramp(10, 0));
    Stream *h = file.stream();
    EXPECT_EQ(0, stream_seek(h, 6, stream_from_start));
    EXPECT_EQ(0, stream_seek(h, -4, stream_from_current));
    EXPECT_EQ(2, stream_tell(h));
    EXPECT_EQ(2, stream_getc(h));
    EXPECT_EQ(0, stream_seek(h, -1, stream_from_end));
    EXPECT_EQ(9, stream_tell(h));
    // An unknown whence fails and does not move.
    EXPECT_EQ(-1, stream_seek(h, 0, 5));
    EXPECT_EQ(9, stream_tell(h));
    // A negative absolute position fails and leaves the position.
    EXPECT_EQ(-1, stream_seek(h, -3, stream_from_start));
    EXPECT_EQ(9, stream_tell(h));
    // Past the end is allowed; the next read delivers nothing.
    EXPECT_EQ(0, stream_seek(h, 100, stream_from_start));
    EXPECT_EQ(100, stream_tell(h));
    EXPECT_EQ(-1, stream_getc(h));
}

TEST(StreamAtEnd, OnlyOnceTheLastByteIsRead)
{
    ByteFile file({1, 2, 3});
    Stream *h = file.stream();
    stream_getc(h);
    stream_getc(h);
    EXPECT_EQ(0, stream_at_end(h));
    stream_getc(h);
    EXPECT_EQ(1, stream_at_end(h));
    stream_seek(h, 50, stream_from_start);
    EXPECT_EQ(1, stream_at_end(h));
}

TEST(StreamAtEnd, EmptyFileIsAtTheEnd)
{
    ByteFile file(Bytes{});
    EXPECT_EQ(1, stream_at_end(file.stream()));
}

// Positions beyond 4 GiB are kept whole, not cut to their low 32 bits. The
// file is sparse: only the bytes written take memory.
TEST(StreamPositions, BeyondFourGiB)
{
    ByteFile file(Bytes{});
    const int64_t far = 0x100000010ll;
    ASSERT_EQ(0, ftruncate(file.fd, far + 16));
    const uint8_t value[8] = {0, 0, 0, 2, 0, 0, 0, 3};
    ASSERT_EQ(8, pwrite(file.fd, value, 8, far));
    Stream *h = file.stream();
    ASSERT_EQ(0, stream_seek(h, far, stream_from_start));
    EXPECT_EQ(far, stream_tell(h));
    EXPECT_EQ(0x200000003ll, (int64_t)read_u64(h));
    EXPECT_EQ(far + 8, stream_tell(h));
    EXPECT_EQ(0, stream_at_end(h));
    ASSERT_EQ(0, stream_seek(h, 8, stream_from_current));
    EXPECT_EQ(1, stream_at_end(h));
}

// The read-ahead buffer must not show: reads that cross its edges, reads
// larger than it, seeks back into it and peeks give the file's bytes.
TEST(StreamBuffer, ReadsAcrossItsEdgesGiveTheFileBytes)
{
    Bytes bytes = psdb::ramp(100, 0);
    ByteFile file(bytes);
    Stream *h = file.stream();      // a 16-byte buffer
    uint8_t out[40];
    EXPECT_EQ(0, stream_getc(h));
    ASSERT_EQ(1, stream_read(out, 10, 1, h));          // inside the buffer
    EXPECT_EQ(0, memcmp(out, bytes.data() + 1, 10));
    ASSERT_EQ(1, stream_read(out, 20, 1, h));          // across its end
    EXPECT_EQ(0, memcmp(out, bytes.data() + 11, 20));
    ASSERT_EQ(0, stream_seek(h, 5, stream_from_start));    // back, outside it
    ASSERT_EQ(1, stream_read(out, 40, 1, h));          // larger than it: direct
    EXPECT_EQ(0, memcmp(out, bytes.data() + 5, 40));
    EXPECT_EQ(45, stream_tell(h));
    EXPECT_EQ(0x2D2E, read_u16(h));
    const uint8_t *peeked = nullptr;
    ASSERT_EQ(16, stream_peek(h, 30, &peeked));        // at most the buffer
    EXPECT_EQ(0, memcmp(peeked, bytes.data() + 47, 16));
    EXPECT_EQ(47, stream_tell(h));
    ASSERT_EQ(0, stream_seek(h, 98, stream_from_start));
    EXPECT_EQ(2, stream_peek(h, 10, &peeked));         // cut by the end of the file
    EXPECT_EQ(98, peeked[0]);
    ASSERT_EQ(0, stream_seek(h, 100, stream_from_start));
    EXPECT_EQ(0, stream_peek(h, 10, &peeked));
}

// Far past the end (damaged lengths reach beyond what a file system can seek
// to), a seek succeeds, the position is kept, and reads deliver nothing.
TEST(StreamBuffer, FarPositionsReadNothing)
{
    ByteFile file({1, 2, 3});
    Stream *h = file.stream();
    const int64_t far = INT64_C(1) << 50;
    ASSERT_EQ(0, stream_seek(h, far, stream_from_start));
    EXPECT_EQ(far, stream_tell(h));
    EXPECT_EQ(-1, stream_getc(h));
    EXPECT_EQ(1, stream_at_end(h));
    EXPECT_TRUE(stream_read_would_fail(h, far, 1));
    EXPECT_FALSE(stream_read_would_fail(h, 2, 5));
    EXPECT_TRUE(stream_read_would_fail(h, 2, 0));
    ASSERT_EQ(0, stream_seek(h, -far + 1, stream_from_current));
    EXPECT_EQ(2, stream_getc(h));
}

// The file layer's status codes, on which the stream's results rest.
TEST(FileLayer, ReadStatusCodes)
{
    ByteFile file({1, 2, 3});
    FileHandle h = file.handle();
    uint8_t buffer[8];
    int32_t count = 8;
    EXPECT_EQ(file_ok, file_read(h, &count, buffer));
    EXPECT_EQ(3, count);
    count = 8;
    EXPECT_EQ(file_end, file_read(h, &count, buffer));
    EXPECT_EQ(0, count);
    ASSERT_EQ(file_ok, file_seek(h, seek_from_start, 0));
    count = 0;
    EXPECT_EQ(file_end, file_read(h, &count, buffer));
    int64_t size = 0, position = -1;
    EXPECT_EQ(file_ok, file_size(h, &size));
    EXPECT_EQ(3, size);
    EXPECT_EQ(file_ok, file_seek(h, seek_from_end, -1));
    EXPECT_EQ(file_ok, file_tell(h, &position));
    EXPECT_EQ(2, position);
    EXPECT_NE(file_ok, file_seek(h, seek_from_current, -10));
    EXPECT_EQ(file_ok, file_tell(h, &position));
    EXPECT_EQ(2, position);
}

TEST(FileLayer, ClosedHandleIsAnIoError)
{
    int fd = memfd_create("closed", 0);
    ASSERT_GE(fd, 0);
    close(fd);
    uint8_t byte;
    int32_t count = 1;
    int64_t value = 77;
    EXPECT_EQ(file_io_error, file_read((FileHandle)fd, &count, &byte));
    EXPECT_EQ(file_io_error, file_tell((FileHandle)fd, &value));
    EXPECT_EQ(file_io_error, file_size((FileHandle)fd, &value));
    EXPECT_EQ(77, value);
    // A stream on a handle that fails reads nothing and, its size unknown,
    // never reports the end.
    Stream stream;
    stream_open(&stream, (FileHandle)fd, 64);
    EXPECT_EQ(-1, stream_getc(&stream));
    EXPECT_EQ(0, stream_read(&byte, 1, 1, &stream));
    EXPECT_EQ(0, stream_at_end(&stream));
    stream_close(&stream);
}

}  // namespace
