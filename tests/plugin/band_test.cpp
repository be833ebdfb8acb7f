// Pictures beyond the host's 16-bit coordinates, and planes beyond its
// budget: a host that takes 32-bit coordinates gets them in bands of whole
// rows, named in theRect32; any other host gets the refusal as before.
#include <gtest/gtest.h>

#include "tests/plugin/module_host.h"

namespace plugin_test {
namespace {

using psdb::DocSpec;

// A flat PSB merged image in RLE: row r of channel c is all (r * 7 + c) % 251.
struct FlatDocument {
    DocSpec spec;
    std::vector<std::vector<Bytes>> planes;     // [channel][row]
};

FlatDocument flat_document(uint32_t rows, uint32_t cols, uint32_t channels)
{
    FlatDocument doc;
    doc.spec.version = 2;
    doc.spec.mode = channels == 1 ? 1 : 3;
    doc.spec.channels = channels;
    doc.spec.rows = rows;
    doc.spec.cols = cols;
    doc.planes.resize(channels);
    for (uint32_t c = 0; c < channels; c++)
        for (uint32_t r = 0; r < rows; r++)
            doc.planes[c].push_back(Bytes(cols, (uint8_t)((r * 7 + c) % 251)));
    doc.spec.merged = psdb::merged_rle(2, doc.planes);
    return doc;
}

// Every delivery of a read, as the host sees it.
struct Delivery {
    int16_t plane;
    HostRect32 rect;
    Bytes bytes;
};

struct BandRead {
    int16_t start = no_answer;
    std::vector<Delivery> deliveries;
    std::string out, err;
};

// Prepare with the budget, then read start and read continue until the
// module sets data to null, keeping each delivery.
BandRead read_in_bands(const Module &module, Host &host, int32_t budget)
{
    BandRead read;
    FormatRecord &record = host.record;
    record.HostSupports32BitCoordinates = 1;
    record.maxData = budget;
    psdb::Captured captured = psdb::capture([&] {
        call(module, formatSelectorReadPrepare, &record);
        read.start = call(module, formatSelectorReadStart, &record);
        for (int n = 0; read.start == noErr && record.data && n < 100000; n++) {
            const HostRect32 &rect = record.theRect32;
            size_t size = (size_t)(rect.bottom - rect.top) * (size_t)record.rowBytes;
            const uint8_t *data = (const uint8_t *)record.data;
            read.deliveries.push_back({record.loPlane, rect, Bytes(data, data + size)});
            call(module, formatSelectorReadContinue, &record);
        }
        call(module, formatSelectorReadFinish, &record);
    });
    read.out = captured.out;
    read.err = captured.err;
    return read;
}

// The planes put together from their bands, checking that each plane's
// bands come in row order and cover every row once.
std::vector<Bytes> planes_of(const BandRead &read, int32_t rows, int32_t cols)
{
    std::vector<Bytes> planes;
    int32_t next_row = 0;
    for (const Delivery &d : read.deliveries) {
        if (d.plane != (int16_t)planes.size() - 1 || next_row == rows) {
            EXPECT_EQ(next_row, planes.empty() ? 0 : rows) << "plane " << d.plane;
            EXPECT_EQ(d.plane, (int16_t)planes.size());
            planes.emplace_back();
            next_row = 0;
        }
        EXPECT_EQ(d.rect.top, next_row);
        EXPECT_EQ(d.rect.left, 0);
        EXPECT_EQ(d.rect.right, cols);
        EXPECT_GT(d.rect.bottom, d.rect.top);
        next_row = d.rect.bottom;
        planes.back().insert(planes.back().end(), d.bytes.begin(), d.bytes.end());
    }
    EXPECT_EQ(next_row, rows);
    return planes;
}

class Bands : public ModuleTest {};

// Tall, wide, and within 16 bits but beyond the budget: read in bands, the
// planes are the stored ones, and the plane line comes once per plane.
TEST_F(Bands, PlanesComeWholeFromTheirBands)
{
    const struct {
        const char *what;
        uint32_t rows, cols, channels;
        int32_t budget;
        size_t least_deliveries;
    } cases[] = {
        {"33000 rows", 33000, 40, 3, 1 << 20, 3 * 2},
        {"33000 cols", 20, 33000, 1, 1 << 20, 1},
        {"beyond the budget", 300, 200, 3, 10000, 3 * 6},
        {"a budget below one row", 10, 300, 1, 100, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FlatDocument doc = flat_document(c.rows, c.cols, c.channels);
        Document file(psdb::build_document(doc.spec).bytes, "big.psb");
        BandRead read = read_in_bands(module, file.host, c.budget);
        ASSERT_EQ(read.start, noErr) << read.err;
        EXPECT_EQ(file.host.record.PluginUsing32BitCoordinates, 1);
        EXPECT_EQ(file.host.record.imageSize32.v, (int32_t)c.rows);
        EXPECT_EQ(file.host.record.imageSize32.h, (int32_t)c.cols);
        EXPECT_GE(read.deliveries.size(), c.least_deliveries);
        std::vector<Bytes> planes = planes_of(read, (int32_t)c.rows, (int32_t)c.cols);
        ASSERT_EQ(planes.size(), c.channels);
        for (uint32_t k = 0; k < c.channels; k++)
            EXPECT_TRUE(planes[k] == psdb::joined(doc.planes[k])) << "plane " << k;
        EXPECT_EQ(lines_starting(read.out, "getchannel").size(), c.channels);
        EXPECT_EQ(read.err, "");
    }
}

// Within 16 bits and the budget: one delivery per plane, with theRect as
// always and theRect32 naming the same rows.
TEST_F(Bands, SmallPlanesComeWhole)
{
    FlatDocument doc = flat_document(30, 20, 3);
    Document file(psdb::build_document(doc.spec).bytes, "small.psb");
    BandRead read = read_in_bands(module, file.host, 1 << 20);
    ASSERT_EQ(read.start, noErr) << read.err;
    ASSERT_EQ(read.deliveries.size(), 3u);
    for (const Delivery &d : read.deliveries) {
        EXPECT_EQ(d.rect.top, 0);
        EXPECT_EQ(d.rect.bottom, 30);
        EXPECT_TRUE(d.bytes == psdb::joined(doc.planes[d.plane]));
    }
    EXPECT_EQ(file.host.record.theRect.bottom, 30);
    EXPECT_EQ(file.host.record.theRect.right, 20);
}

// A host that doesn't take 32-bit coordinates is refused a picture beyond
// 16 bits, and gets whole planes whatever its budget.
TEST_F(Bands, HostWithout32BitCoordinates)
{
    FlatDocument tall = flat_document(33000, 4, 1);
    Document file(psdb::build_document(tall.spec).bytes, "big.psb");
    Read read = read_document(module, file.host);
    EXPECT_EQ(read.start, formatCannotRead);
    EXPECT_NE(read.err.find("### picture of 33000 rows x 4 cols is too large for the host, "
                            "giving up.\n"), std::string::npos) << read.err;
    EXPECT_EQ(file.host.record.PluginUsing32BitCoordinates, 0);

    FlatDocument small = flat_document(300, 200, 1);
    Document budgeted(psdb::build_document(small.spec).bytes, "small.psb");
    budgeted.host.record.maxData = 1000;
    call(module, formatSelectorReadPrepare, &budgeted.host.record);
    read = read_document(module, budgeted.host);
    ASSERT_EQ(read.start, noErr);
    ASSERT_EQ(read.planes.size(), 1u);
    EXPECT_TRUE(read.planes[0] == psdb::joined(small.planes[0]));
}

// Even a host that takes 32-bit coordinates is refused what the formats
// can't hold: a PSD beyond 16 bits, a PSB beyond 300000.
TEST_F(Bands, BeyondTheFormatsIsRefused)
{
    const struct {
        const char *what;
        uint32_t version, rows, cols;
        const char *message;
    } cases[] = {
        {"PSD, 33000 rows", 1, 33000, 4,
         "### picture of 33000 rows x 4 cols is too large for the host, giving up.\n"},
        {"PSB, 300001 cols", 2, 2, 300001,
         "### picture of 2 rows x 300001 cols is too large for the host, giving up.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DocSpec spec;
        spec.version = c.version;
        spec.mode = 1;
        spec.channels = 1;
        spec.rows = c.rows;
        spec.cols = c.cols;
        spec.merged_omitted = true;
        Document file(psdb::build_document(spec).bytes, "big.psd");
        BandRead read = read_in_bands(module, file.host, 1 << 20);
        EXPECT_EQ(read.start, formatCannotRead);
        EXPECT_NE(read.err.find(c.message), std::string::npos) << read.err;
        EXPECT_TRUE(read.deliveries.empty());
    }
}

}  // namespace
}  // namespace plugin_test
