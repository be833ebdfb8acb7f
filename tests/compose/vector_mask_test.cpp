// Vector masks: the records as read, and the coverage drawn from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "compose/path_records.h"
#include "compose/vector_mask.h"
#include "platform/module_memory.h"
#include "tests/support/psd_builder.h"

namespace {

using psdb::Bytes;
using psdb::put_u16;
using psdb::put_u32;

// A power of two, so that whole and half pixels are exact fractions.
const int32_t doc = 128;

// A position in document pixels, x to the right and y downward; fraction() turns it into the
// stored form.
struct Pt {
    double x, y;
};

int32_t fraction(double pixels)
{
    return (int32_t)std::lround(pixels / doc * (1 << 24));
}

void put_point(Bytes &b, Pt p)
{
    // The record stores the vertical coordinate first, so y goes before x.
    put_u32(b, (uint32_t)fraction(p.y));
    put_u32(b, (uint32_t)fraction(p.x));
}

void put_zeros(Bytes &b, size_t count)
{
    b.insert(b.end(), count, 0);
}

// Eight bytes of version and flags, then one 26-byte fill rule record: 34 bytes in all. Every
// record helper below also appends exactly 26 bytes, which the truncation cases rely on when they
// cut by 26 or 13.
Bytes block_header(uint32_t flags = 0)
{
    Bytes b;
    put_u32(b, path_version);
    put_u32(b, flags);
    put_u16(b, path_fill_rule);
    put_zeros(b, 24);
    return b;
}

void put_initial_fill(Bytes &b, uint32_t value)
{
    put_u16(b, path_initial_fill);
    put_u16(b, value);
    put_zeros(b, 22);
}

// A length record as Photoshop writes it since it stores operations.
void put_length(Bytes &b, uint32_t selector, uint32_t knots, uint32_t operation)
{
    // The four 16-bit fields take 8 bytes, so 18 zeros complete the record. Counts above 65535
    // would not fit the knot field.
    put_u16(b, selector);
    put_u16(b, knots);
    put_u16(b, operation);
    put_u16(b, 1);
    put_zeros(b, 18);
}

// A selector and three points of 8 bytes each make 26 bytes. The points run in path order: the
// control towards the previous knot, the knot itself, the control towards the next.
void put_knot(Bytes &b, uint32_t selector, Pt before, Pt anchor, Pt after)
{
    put_u16(b, selector);
    put_point(b, before);
    put_point(b, anchor);
    put_point(b, after);
}

void put_polygon(Bytes &b, const std::vector<Pt> &corners, uint32_t operation)
{
    put_length(b, path_closed_length, (uint32_t)corners.size(), operation);
    // Both controls lie on the anchor, so each curve degenerates to a straight side, and the
    // closed length record joins the last corner to the first.
    for (Pt p : corners)
        put_knot(b, path_closed_knot_unlinked, p, p, p);
}

void put_rect(Bytes &b, double x0, double y0, double x1, double y1, uint32_t operation = path_combine)
{
    put_polygon(b, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, operation);
}

// Four quarter arcs, as Photoshop's ellipse tool stores a circle.
void put_circle(Bytes &b, double cx, double cy, double r, uint32_t operation = path_combine)
{
    // The usual control distance for a quarter circle drawn as one cubic Bezier curve. For r = 24
    // the controls lie about 13.25 pixels from their anchor.
    const double k = 0.5522847498 * r;
    put_length(b, path_closed_length, 4, operation);
    // Top, right, bottom, left: each knot's after control and the next knot's before control shape
    // the arc between them, so the order of knots and of controls must agree.
    put_knot(b, path_closed_knot_linked, {cx - k, cy - r}, {cx, cy - r}, {cx + k, cy - r});
    put_knot(b, path_closed_knot_linked, {cx + r, cy - k}, {cx + r, cy}, {cx + r, cy + k});
    put_knot(b, path_closed_knot_linked, {cx + k, cy + r}, {cx, cy + r}, {cx - k, cy + r});
    put_knot(b, path_closed_knot_linked, {cx - r, cy + k}, {cx - r, cy}, {cx - r, cy - k});
}

// A mask read from `b` that releases itself.
struct Mask {
    VectorMask m;
    int32_t result;
    explicit Mask(const Bytes &b, int32_t rows = doc, int32_t cols = doc)
    {
        // The result is kept and not asserted here, because a constructor cannot end the test;
        // callers check it where it matters. The release in the destructor runs whatever the
        // result was.
        result = vector_mask_read(b.data(), (uint32_t)b.size(), rows, cols, &m);
    }
    ~Mask() { vector_mask_release(&m); }
    std::vector<uint16_t> row(int32_t y, int32_t x0 = 0, int32_t count = doc, uint32_t max = 255) const
    {
        // One element more than requested holds a marker that must survive the call. The same fill
        // also exposes pixels left unwritten at the 8-bit maximum, since 0xBEEF is 48879 and far
        // above 255.
        std::vector<uint16_t> out((size_t)count + 1, 0xBEEF);
        vector_mask_row(&m, y, x0, count, max, out.data());
        EXPECT_EQ(out[(size_t)count], 0xBEEF) << "wrote past the row";
        out.pop_back();
        return out;
    }
    uint16_t at(int32_t x, int32_t y, uint32_t max = 255) const { return row(y, x, 1, max)[0]; }
    double total() const
    {
        // Adds coverage as fractions of a pixel, giving the area in square pixels. Only the canvas
        // is summed, so a shape to be measured must lie wholly within it.
        double sum = 0;
        for (int32_t y = 0; y < doc; y++)
            for (uint16_t v : row(y))
                sum += v / 255.0;
        return sum;
    }
};

// ---- The records ----

struct RecordCase {
    // The counts are those expected after reading, also when the block is damaged: they show which
    // records are still kept.
    const char *name;
    Bytes block;
    int32_t result;
    int32_t subpaths;
    int32_t knots;
    bool starts_full;
};

std::vector<RecordCase> record_cases()
{
    std::vector<RecordCase> cases;
    Bytes b;

    // Seven bytes, one short of the version and flags.
    cases.push_back({"shorter than the header", Bytes{0, 0, 0, 3, 0, 0, 0}, vector_mask_truncated, 0, 0, false});
    b = block_header();
    // Byte 3 is the low byte of the big-endian version.
    b[3] = 2;
    cases.push_back({"version 2", b, vector_mask_bad_version, 0, 0, false});
    cases.push_back({"header and fill rule only", block_header(), vector_mask_ok, 0, 0, false});

    b = block_header();
    put_initial_fill(b, 1);
    cases.push_back({"initial fill with all pixels", b, vector_mask_ok, 0, 0, true});
    b = block_header();
    // Only the value 1 starts from full coverage; 2 is accepted without an error but leaves the
    // mask empty.
    put_initial_fill(b, 2);
    cases.push_back({"initial fill of another value", b, vector_mask_ok, 0, 0, false});

    b = block_header();
    put_u16(b, path_clipboard);
    put_zeros(b, 24);
    put_rect(b, 1, 1, 5, 5);
    cases.push_back({"clipboard record", b, vector_mask_ok, 1, 4, false});

    b = block_header();
    put_length(b, path_open_length, 2, path_combine);
    put_knot(b, path_open_knot_linked, {1, 1}, {1, 1}, {1, 1});
    put_knot(b, path_open_knot_unlinked, {9, 9}, {9, 9}, {9, 9});
    cases.push_back({"open subpath", b, vector_mask_ok, 1, 2, false});

    b = block_header();
    put_rect(b, 1, 1, 5, 5);
    // A tail shorter than a record is ignored as long as the knots promised by the last length
    // record have all come. Compare the half knot below, where one is still owed.
    put_zeros(b, 2);
    cases.push_back({"padding after the last record", b, vector_mask_ok, 1, 4, false});

    b = block_header();
    put_rect(b, 1, 1, 5, 5);
    // Removes the fourth knot record entirely, while the length record still promises four.
    b.resize(b.size() - 26);
    cases.push_back({"length record claims a knot past the end", b, vector_mask_damaged, 1, 3, false});

    b = block_header();
    put_rect(b, 1, 1, 5, 5);
    b.resize(b.size() - 13);
    cases.push_back({"last knot record cut in half", b, vector_mask_damaged, 1, 3, false});

    b = block_header();
    // One of three promised knots comes before the next length record. The short subpath is kept,
    // so the totals are 2 subpaths and 1 + 4 = 5 knots.
    put_length(b, path_closed_length, 3, path_combine);
    put_knot(b, path_closed_knot_linked, {1, 1}, {1, 1}, {1, 1});
    put_rect(b, 1, 1, 5, 5);
    cases.push_back({"length record before all knots came", b, vector_mask_damaged, 2, 5, false});

    b = block_header();
    // One stray knot comes before any length record and another after the rectangle has received
    // its four. Neither is counted, and the rectangle survives.
    put_knot(b, path_closed_knot_linked, {1, 1}, {1, 1}, {1, 1});
    put_rect(b, 1, 1, 5, 5);
    put_knot(b, path_closed_knot_linked, {1, 1}, {1, 1}, {1, 1});
    cases.push_back({"knots outside any subpath", b, vector_mask_damaged, 1, 4, false});

    b = block_header();
    // Reading goes on with the next 26-byte record, so the rectangle after the unknown one is
    // still found.
    put_u16(b, 9);
    put_zeros(b, 24);
    put_rect(b, 1, 1, 5, 5);
    cases.push_back({"unknown selector", b, vector_mask_damaged, 1, 4, false});

    b = block_header();
    // The subpath stays in the list despite its operation; only the result tells of the damage.
    put_rect(b, 1, 1, 5, 5, 7);
    cases.push_back({"unknown operation", b, vector_mask_damaged, 1, 4, false});
    return cases;
}

TEST(VectorMaskRecords, EachSelectorAndDamage)
{
    for (const RecordCase &c : record_cases()) {
        SCOPED_TRACE(c.name);
        // Exactly the block's bytes on the heap, so that a read past them is caught.
        std::vector<uint8_t> bytes(c.block);
        PathRecords r;
        EXPECT_EQ(path_records_read(bytes.data(), (uint32_t)bytes.size(), &r), c.result);
        EXPECT_EQ(r.subpath_count, c.subpaths);
        EXPECT_EQ(r.knot_count, c.knots);
        EXPECT_EQ(r.starts_full, c.starts_full);
        path_records_release(&r);
    }
}

TEST(VectorMaskRecords, OperationsAndFixedPointValues)
{
    // The four rectangles take operations 0 to 3 in turn and use knots 0 to 15, so the
    // hand-written fifth subpath starts at knot 16.
    Bytes b = block_header();
    for (uint32_t op = 0; op < 4; op++)
        put_rect(b, 1, 1, 5, 5, op);
    // Vertical first, then horizontal, signed with 24 fraction bits.
    put_length(b, path_closed_length, 1, 0);
    // The knot is written raw because put_knot() scales from pixels and could not give these exact
    // bit patterns. The six values are y and x of before, anchor and after; 0x01800000 is 1.5 *
    // 2^24.
    put_u16(b, path_closed_knot_linked);
    for (uint32_t v : {0x00800000u, 0xFF000000u, 0x01800000u, 0x7FFFFFFFu, 0x80000000u, 0x00000001u})
        put_u32(b, v);
    PathRecords r;
    ASSERT_EQ(path_records_read(b.data(), (uint32_t)b.size(), &r), vector_mask_ok);
    ASSERT_EQ(r.subpath_count, 5);
    EXPECT_EQ(r.subpaths[0].operation, path_exclude);
    EXPECT_EQ(r.subpaths[1].operation, path_combine);
    EXPECT_EQ(r.subpaths[2].operation, path_subtract);
    EXPECT_EQ(r.subpaths[3].operation, path_intersect);
    EXPECT_EQ(r.subpaths[4].first_knot, 16);
    const PathKnot &k = r.knots[16];
    EXPECT_EQ(k.before.y, 1 << 23);             // 0.5
    EXPECT_EQ(k.before.x, -(1 << 24));          // -1
    EXPECT_EQ(k.anchor.y, 3 << 23);             // 1.5
    EXPECT_EQ(k.anchor.x, INT32_MAX);
    EXPECT_EQ(k.after.y, INT32_MIN);
    EXPECT_EQ(k.after.x, 1);
    path_records_release(&r);
}

TEST(VectorMaskRecords, FlagsGoToTheRecord)
{
    // The values 1, 2 and 4 are separate bits, and 7 shows that they combine without disturbing
    // one another.
    struct {
        uint32_t flags;
        bool inverted, not_linked, disabled;
    } cases[] = {
        {0, false, false, false},
        {1, true, false, false},
        {2, false, true, false},
        {4, false, false, true},
        {7, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        Bytes b = block_header(c.flags);
        put_rect(b, 1, 1, 5, 5);
        Mask m(b);
        ASSERT_EQ(m.result, vector_mask_ok);
        EXPECT_EQ(m.m.flags, c.flags);
        EXPECT_EQ(m.m.inverted, c.inverted);
        EXPECT_EQ(m.m.not_linked, c.not_linked);
        EXPECT_EQ(m.m.disabled, c.disabled);
    }
}

TEST(VectorMaskRecords, DocumentSizeIsChecked)
{
    Bytes b = block_header();
    put_rect(b, 1, 1, 5, 5);
    // Each bad size is tried as the row count and then as the column count, with a valid partner,
    // so that neither check can hide the other. 300001 is one more than the largest size used by
    // the tests below.
    for (int32_t size : {0, -5, 300001}) {
        VectorMask m;
        EXPECT_EQ(vector_mask_read(b.data(), (uint32_t)b.size(), size, doc, &m), vector_mask_bad_size);
        EXPECT_EQ(vector_mask_read(b.data(), (uint32_t)b.size(), doc, size, &m), vector_mask_bad_size);
    }
}

// ---- Coverage ----

TEST(VectorMaskCoverage, RectangleOnPixelEdgesIsWhole)
{
    Bytes b = block_header();
    put_rect(b, 10, 20, 40, 50);
    Mask m(b);
    ASSERT_EQ(m.result, vector_mask_ok);
    EXPECT_EQ(m.m.top, 20);
    EXPECT_EQ(m.m.left, 10);
    // The rectangle is half open: rows 20 and 49 are its first and last, 19 and 50 its nearest
    // neighbours outside. The same holds for columns 10 and 39.
    for (int32_t y : {19, 20, 35, 49, 50}) {
        std::vector<uint16_t> row = m.row(y);
        std::vector<uint16_t> deep = m.row(y, 0, doc, 65535);
        for (int32_t x = 0; x < doc; x++) {
            bool inside = y >= 20 && y < 50 && x >= 10 && x < 40;
            ASSERT_EQ(row[x], inside ? 255 : 0) << x << "," << y;
            ASSERT_EQ(deep[x], inside ? 65535 : 0) << x << "," << y;
        }
    }
}

// 17 sample columns and 15 sample rows put a sample exactly on a half-pixel
// edge; it counts on the inside of a left or upper edge only, so that two
// shapes meeting there share the pixel's samples without overlap.
TEST(VectorMaskCoverage, RectangleOnHalfPixelsIsHalfAtItsEdges)
{
    Bytes b = block_header();
    put_rect(b, 10.5, 20.5, 40.5, 50.5);
    Mask m(b);
    // Of 17 sample columns, the ninth lies on x = 10.5 and counts, leaving 9 * 15 = 135 samples at
    // the left. At x = 40.5 it does not count, leaving 8 * 15 = 120. Likewise the eighth of 15
    // rows gives 8 * 17 = 136 at the top and 7 * 17 = 119 at the bottom.
    const int32_t left = 9 * 15, right = 8 * 15, top = 8 * 17, bottom = 7 * 17;
    EXPECT_EQ(m.at(10, 30), left);
    EXPECT_EQ(m.at(40, 30), right);
    EXPECT_EQ(m.at(25, 20), top);
    EXPECT_EQ(m.at(25, 50), bottom);
    // At a corner the counts of columns and rows multiply: 72 samples at the upper left, 56 at the
    // lower right.
    EXPECT_EQ(m.at(10, 20), 9 * 8);
    EXPECT_EQ(m.at(40, 50), 8 * 7);
    EXPECT_EQ(m.at(25, 30), 255);
    EXPECT_EQ(m.at(9, 30), 0);
    EXPECT_EQ(m.at(41, 30), 0);
    // Half a row of samples is 8.5, and 0.5 more makes a tolerance of 9. The largest deviation is
    // 8.5, at the top and bottom.
    for (int32_t v : {left, right, top, bottom})
        EXPECT_NEAR(v, 127.5, 255.0 / 15 / 2 + 0.5);
    // A neighbour from the half pixel on takes the rest of the samples.
    Bytes n = block_header();
    put_rect(n, 40.5, 20.5, 60, 50.5);
    Mask neighbour(n);
    // The shared edge gives 120 to one shape and 135 to the other, which add up to the full 255.
    EXPECT_EQ(neighbour.at(40, 30) + m.at(40, 30), 255);
    // 65535 / 255 is 257, so 120 samples become 30840 at the deeper range.
    EXPECT_EQ(m.at(40, 30, 65535), right * 257);
}

TEST(VectorMaskCoverage, CircleCoversPiRSquared)
{
    for (double r : {3.0, 24.0, 60.0}) {
        SCOPED_TRACE(r);
        Bytes b = block_header();
        put_circle(b, 64, 64, r);
        Mask m(b);
        ASSERT_EQ(m.result, vector_mask_ok);
        double area = 3.14159265358979 * r * r;
        // The relative part allows for curves cut into straight pieces, the constant for sampling
        // when the circle is tiny: at r = 3 the area is 28.27 and the tolerance about 0.56.
        EXPECT_NEAR(m.total(), area, 0.002 * area + 0.5);
        EXPECT_EQ(m.at(64, 64), 255);
        // This pixel ends exactly where the circle begins: for r = 3 it spans y from 60 to 61, and
        // the top of the circle is at 61. Even r = 60 stays inside the canvas.
        EXPECT_EQ(m.at(64, (int32_t)(64 - r - 1)), 0);
    }
}

TEST(VectorMaskCoverage, OperationsCombineInOrder)
{
    // A = [10, 70)^2 first, B = [40, 100)^2 with the operation.
    struct {
        // The last four columns are the values expected in the four regions that two overlapping
        // squares make. Each row follows from applying the first operation to the initial fill and
        // the second to that result. Subtracting A from all pixels and then adding B leaves only A
        // without B empty.
        const char *name;
        uint32_t first, second;
        bool starts_full;
        int32_t a_only, both, b_only, neither;
    } cases[] = {
        {"combine", path_combine, path_combine, false, 255, 255, 255, 0},
        {"subtract", path_combine, path_subtract, false, 255, 0, 0, 0},
        {"intersect", path_combine, path_intersect, false, 0, 255, 0, 0},
        {"exclude", path_combine, path_exclude, false, 255, 0, 255, 0},
        {"both exclude, as written before operations were stored", 0, 0, false, 255, 0, 255, 0},
        {"subtract first from nothing", path_subtract, path_combine, false, 0, 255, 255, 0},
        {"subtract first from all pixels", path_subtract, path_combine, true, 0, 255, 255, 255},
        {"intersect with all pixels", path_intersect, path_subtract, true, 255, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = block_header();
        if (c.starts_full)
            put_initial_fill(b, 1);
        put_rect(b, 10, 10, 70, 70, c.first);
        put_rect(b, 40, 40, 100, 100, c.second);
        Mask m(b);
        ASSERT_EQ(m.result, vector_mask_ok);
        EXPECT_EQ(m.at(20, 20), c.a_only);
        EXPECT_EQ(m.at(50, 50), c.both);
        EXPECT_EQ(m.at(80, 80), c.b_only);
        // Row 5 lies above both squares and row 120 below both, so the initial fill must also show
        // on rows that no edge crosses.
        EXPECT_EQ(m.at(5, 5), c.neither);
        EXPECT_EQ(m.at(5, 120), c.neither);
    }
}

TEST(VectorMaskCoverage, SubtractedSubpathMakesAHole)
{
    Bytes b = block_header();
    put_circle(b, 64, 64, 50);
    put_circle(b, 64, 64, 20, path_subtract);
    Mask m(b);
    EXPECT_EQ(m.at(64, 64), 0);
    // This pixel is about 34 pixels from the centre, between the radii 20 and 50, so the
    // subtraction must not reach it.
    EXPECT_EQ(m.at(64, 30), 255);
    double area = 3.14159265358979 * (50 * 50 - 20 * 20);
    EXPECT_NEAR(m.total(), area, 0.002 * area);
}

// Within a subpath the even-odd rule fills: a square run round twice is empty.
TEST(VectorMaskCoverage, EvenOddWithinASubpath)
{
    Bytes b = block_header();
    // The same four corners are listed twice, so a ray from the middle crosses two coincident
    // edges on each side. An even count means outside, where a nonzero winding rule would have
    // filled the square.
    put_polygon(b, {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}, {50, 10}, {50, 50}, {10, 50}},
                path_combine);
    Mask m(b);
    EXPECT_EQ(m.at(30, 30), 0);
    // A bow tie crosses itself: both wings fill.
    Bytes t = block_header();
    // The diagonals cross at (30, 30), and the left and right wings run in opposite directions.
    // Both fill because only the number of crossings counts, not their sign; the area above the
    // crossing stays outside.
    put_polygon(t, {{10, 10}, {50, 50}, {50, 10}, {10, 50}}, path_combine);
    Mask tie(t);
    EXPECT_EQ(tie.at(15, 30), 255);
    EXPECT_EQ(tie.at(45, 30), 255);
    EXPECT_EQ(tie.at(30, 15), 0);
}

TEST(VectorMaskCoverage, InversionFlag)
{
    for (uint32_t flags : {0u, 1u}) {
        Bytes b = block_header(flags);
        // The left side is on a half pixel, so that partial coverage is inverted too: 135 becomes
        // 255 - 135 = 120.
        put_rect(b, 10.5, 20, 40, 50);
        Mask m(b);
        bool inverted = flags != 0;
        EXPECT_EQ(m.at(20, 30), inverted ? 0 : 255);
        // The first pixel is beside the rectangle on a row it crosses, the second on a row below
        // it. Both must be filled by inversion.
        EXPECT_EQ(m.at(100, 30), inverted ? 255 : 0);
        EXPECT_EQ(m.at(20, 100), inverted ? 255 : 0);
        EXPECT_EQ(m.at(10, 30), inverted ? 255 - 9 * 15 : 9 * 15);
        EXPECT_EQ(m.at(100, 30, 65535), inverted ? 65535 : 0);
    }
}

TEST(VectorMaskCoverage, EmptyPathIsTheInitialFill)
{
    for (uint32_t fill : {0u, 1u}) {
        for (uint32_t flags : {0u, 1u}) {
            Bytes b = block_header(flags);
            put_initial_fill(b, fill);
            Mask m(b);
            ASSERT_EQ(m.result, vector_mask_ok);
            EXPECT_EQ(m.m.edge_count, 0);
            // Inversion applies after the initial fill, so a pixel is full when exactly one of the
            // two is set. No edges exist to draw it from.
            EXPECT_EQ(m.at(5, 5), (fill != 0) != (flags != 0) ? 255 : 0);
        }
    }
}

// Points outside the canvas, fractions below 0 and above 1, are kept.
TEST(VectorMaskCoverage, PathReachingPastTheCanvas)
{
    Bytes b = block_header();
    put_polygon(b, {{-200, -50}, {doc + 300.0, -50}, {doc + 300.0, 64}, {-200, 64}}, path_combine);
    Mask m(b);
    // The window covers columns -20 to 147, past the canvas on both sides, and the path covers x
    // from -200 to 428. Coverage is therefore not clipped to the canvas; row 63 is the last inside
    // and row 64 the first outside.
    std::vector<uint16_t> inside = m.row(63, -20, doc + 40);
    std::vector<uint16_t> outside = m.row(64, -20, doc + 40);
    for (size_t x = 0; x < inside.size(); x++) {
        ASSERT_EQ(inside[x], 255);
        ASSERT_EQ(outside[x], 0);
    }
}

// ---- Rows in any order ----

Bytes ring_and_triangle()
{
    // Off-grid curves and slanted sides give many partly covered pixels, and three different
    // operations overlap. The block has 34 + 14 * 26 = 398 bytes.
    Bytes b = block_header();
    put_circle(b, 60.3, 58.7, 45.2);
    put_circle(b, 61, 57, 17.9, path_subtract);
    put_polygon(b, {{5.2, 100.1}, {120.7, 90.4}, {70.9, 127.3}}, path_exclude);
    return b;
}

TEST(VectorMaskRows, AnyOrderAndWindowGivesTheSameValues)
{
    Bytes b = ring_and_triangle();
    Mask reference(b);
    std::vector<std::vector<uint16_t>> rows;
    // The reference is read from top to bottom in one pass, with two rows of margin above and
    // below and three columns on each side. Hence row y is stored at index y + 2 and column x at x
    // + 3.
    for (int32_t y = -2; y < doc + 2; y++)
        rows.push_back(reference.row(y, -3, doc + 6));

    // A second mask, so that the jumps below cannot profit from or disturb the reference's own
    // reads.
    Mask m(b);
    // Bands that restart, a row repeated, and a stride through the rows.
    std::vector<int32_t> order;
    for (int32_t y = 70; y < 90; y++)
        order.push_back(y);
    for (int32_t y = 10; y < 30; y++)
        order.push_back(y);
    order.push_back(29);
    // 37 and 132 have no common factor, so the stride visits each row from -2 to 129 exactly once.
    for (int32_t i = 0; i < doc + 4; i++)
        order.push_back((i * 37) % (doc + 4) - 2);
    for (int32_t y : order)
        ASSERT_EQ(m.row(y, -3, doc + 6), rows[y + 2]) << y;
    // Narrow windows are slices of the whole row.
    for (int32_t y = 0; y < doc; y += 5)
        for (int32_t x0 : {-3, 0, 13, 60, doc - 6}) {
            std::vector<uint16_t> slice = m.row(y, x0, 9);
            for (int32_t i = 0; i < 9; i++)
                ASSERT_EQ(slice[i], rows[y + 2][x0 + 3 + i]) << x0 << "," << y;
        }
}

// ---- Hostile blocks ----

TEST(VectorMaskHostile, CutAtEveryByte)
{
    Bytes whole = ring_and_triangle();
    for (size_t size = 0; size <= whole.size(); size++) {
        // The copy holds exactly the cut bytes, so a memory checker can notice a read past them.
        // At size 0 its data pointer may be null.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        VectorMask m;
        int32_t result = vector_mask_read(cut.data(), (uint32_t)cut.size(), doc, doc, &m);
        // Both a clean read and an accepted damaged one are drawn. No particular result is
        // demanded; the calls just have to finish, and release follows either way.
        if (result >= 0) {
            std::vector<uint16_t> row(doc);
            for (int32_t y = 0; y < doc; y += 7)
                vector_mask_row(&m, y, 0, doc, 255, row.data());
        }
        vector_mask_release(&m);
    }
}

TEST(VectorMaskHostile, DamagedBytesAndExtremeValues)
{
    Bytes whole = ring_and_triangle();
    // A fixed seed and unsigned wraparound make the damage identical in each run, so a failing
    // round can be repeated.
    uint32_t seed = 12345;
    for (int32_t round = 0; round < 300; round++) {
        std::vector<uint8_t> bytes(whole);
        for (int32_t k = 0; k < 6; k++) {
            seed = seed * 1103515245 + 12345;
            // Bytes 0 to 7 stay intact; a changed version would end the read before the records
            // were tried.
            size_t at = 8 + (seed >> 8) % (bytes.size() - 8);
            // Extreme bytes often, to reach huge fractions and counts.
            uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, (uint8_t)(seed >> 24)};
            bytes[at] = values[(seed >> 4) % 5];
        }
        // The smallest and the largest accepted size stretch the same fractions from almost
        // nothing to huge pixel positions.
        for (int32_t size : {1, 300000}) {
            VectorMask m;
            int32_t result = vector_mask_read(bytes.data(), (uint32_t)bytes.size(), size, size, &m);
            if (result >= 0) {
                std::vector<uint16_t> row(64);
                for (int32_t y = -1; y < 130; y += 13)
                    vector_mask_row(&m, y, -8, 64, 65535, row.data());
                // The last row of the large document, with a window from 299950 to 300013 that
                // runs past its right edge.
                vector_mask_row(&m, 299999, 299950, 64, 255, row.data());
            }
            vector_mask_release(&m);
        }
    }
}

TEST(VectorMaskHostile, TooManySegmentsIsRefused)
{
    // Loops whose controls reach across a huge document need the most pieces each.
    Bytes b = block_header();
    // One segment more than the limit holds when each needs the maximum number of pieces: a limit
    // of 1000 with 10 pieces would give 101 knots. The count must also fit the 16-bit field of the
    // length record.
    int32_t knots = vector_mask_max_edges / vector_mask_max_pieces + 1;
    put_length(b, path_closed_length, (uint32_t)knots, path_combine);
    for (int32_t k = 0; k < knots; k++) {
        put_u16(b, path_closed_knot_linked);
        // The anchor is the same for every knot, at x = 0.5 and y = 0, with its controls at (0, 0)
        // and (1, 1). Each segment thus returns to its start after a loop across the document.
        for (uint32_t v : {0u, 0u, 0u, 0x00800000u, 0x01000000u, 0x01000000u})
            put_u32(b, v);
    }
    VectorMask m;
    EXPECT_EQ(vector_mask_read(b.data(), (uint32_t)b.size(), 300000, 300000, &m), vector_mask_too_many);
    // A refused mask must hold no edges, and releasing it must still work.
    EXPECT_EQ(m.edges, nullptr);
    vector_mask_release(&m);
}

TEST(VectorMaskHostile, EveryAllocationMayFail)
{
    Bytes b = ring_and_triangle();
    // Fails the first allocation, then the second, and so on until the read no longer reaches the
    // failing one. If it makes three, rounds 1 to 3 fail and round 4 succeeds with made = 3, so
    // every failure path has run.
    for (int64_t k = 1;; k++) {
        module_memory_fail_at(k);
        VectorMask m;
        int32_t result = vector_mask_read(b.data(), (uint32_t)b.size(), doc, doc, &m);
        // Passing 0 disarms the failure and returns how many allocations were made; it comes
        // before the checks so that nothing later can fail on purpose.
        int64_t made = module_memory_fail_at(0);
        if (result == vector_mask_ok) {
            EXPECT_LT(made, k);
            vector_mask_release(&m);
            break;
        }
        EXPECT_EQ(result, vector_mask_no_memory);
        EXPECT_EQ(m.edges, nullptr);
        EXPECT_EQ(m.scan, nullptr);
        // A mask left by a failed read must still accept a row call. The buffer starts at zero, so
        // both writing nothing and writing zeros pass.
        std::vector<uint16_t> row(8);
        vector_mask_row(&m, 3, 0, 8, 255, row.data());
        EXPECT_EQ(row[0], 0);
        vector_mask_release(&m);
    }
}

}  // namespace
