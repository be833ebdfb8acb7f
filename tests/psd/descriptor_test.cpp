// The descriptor reader: every value type as Photoshop writes it, nesting,
// and damaged bytes, which end the read with an error and an empty tree and
// never a read outside the bytes given.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/module_memory.h"
#include "psd/descriptor.h"
#include "tests/support/descriptor_builder.h"

using namespace psdb;

namespace {

// The bytes on the heap at exactly their size, so that the sanitizer sees a
// read one byte past them.
struct HeapBytes {
    // The bytes are copied, so a temporary may be passed in and go away while the tree read from
    // the copy is still in use.
    explicit HeapBytes(const Bytes &bytes) : size(bytes.size())
    {
        data = new uint8_t[size ? size : 1];
        // The copy is skipped for empty input because an empty vector's data() may be null, and
        // memcpy does not accept a null pointer even for length zero.
        if (size)
            memcpy(data, bytes.data(), size);
    }
    ~HeapBytes() { delete[] data; }
    // The destructor frees data, so a copied object would free the same block twice.
    HeapBytes(const HeapBytes &) = delete;
    HeapBytes &operator=(const HeapBytes &) = delete;
    uint8_t *data;
    size_t size;
};

// One read together with the bytes it was made from. The tree's spans are offsets that span_text
// resolves through d.source, so the bytes are kept as long as the tree: the destructor releases d
// first, and heap is destroyed after that. A failed read is released in the same way.
struct Read {
    explicit Read(const Bytes &bytes) : heap(bytes)
    {
        result = descriptor_read(heap.data, (uint32_t)heap.size, &d);
    }
    ~Read() { descriptor_release(&d); }
    HeapBytes heap;
    Descriptor d;
    int32_t result;
};

// The root object becomes node 0 and the item node 1, which is where the tests below look for it.
Bytes one_item(const DescItem &item)
{
    return descriptor_body("null", {item});
}

// Packs the first four characters, first one highest: "long" gives 0x6C6F6E67. Shorter strings are
// filled with zero bytes, and characters after the fourth are ignored. The cast to uint8_t keeps a
// character of 0x80 or more from being sign-extended over the bytes already packed.
uint32_t code_of(const std::string &type)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; i++)
        code = code << 8 | (i < type.size() ? (uint8_t)type[i] : 0);
    return code;
}

// Built with an explicit length, so zero bytes inside a span are kept. The span is not checked
// here; the caller needs a successful read.
std::string span_text(const Descriptor *d, DescriptorSpan span)
{
    return std::string((const char *)d->source + span.at, span.length);
}

// A gradient fill's descriptor as Photoshop writes it, with a little of everything.
Bytes gradient_fill()
{
    auto stop = [](double red, int32_t location) {
        return d_object("", "Clrt", {d_rgb("Clr ", red, 0, 25), d_enum("Type", "Clry", "UsrS"),
                                     d_long("Lctn", location), d_long("Mdpn", 50)});
    };
    auto opacity = [](double percent, int32_t location) {
        return d_object("", "TrnS", {d_unit("Opct", "#Prc", percent), d_long("Lctn", location),
                                     d_long("Mdpn", 50)});
    };
    // The tests below rely on these values: six items at the root, a name longer than the small
    // text buffer, two entries in "Trns" with 40 and 4096 in the second, and one key longer than
    // four characters.
    return descriptor_body(
        "null",
        {d_bool("Dthr", true), d_unit("Angl", "#Ang", 90), d_enum("Type", "GrdT", "Lnr "),
         d_object("Grad", "Grdn",
                  {d_text("Nm  ", "Red, Green"), d_enum("GrdF", "GrdF", "CstS"),
                   d_double("Intr", 4096),
                   d_list("Clrs", {stop(225, 0), stop(0, 4096)}),
                   d_list("Trns", {opacity(100, 0), opacity(40, 4096)})}),
         d_object("Ofst", "Pnt ", {d_unit("Hrzn", "#Prc", -2.5), d_unit("Vrtc", "#Prc", 0)}),
         d_enum("gradientsInterpolationMethod", "gradientInterpolationMethodType", "Perc")});
}

// Visits every node through the accessors, as a user of the tree would.
void walk_tree(const Descriptor *d)
{
    // Nodes lie in one flat array and refer to each other by index, with a negative index ending a
    // chain of siblings. A failed ASSERT returns from this function only, not from the test that
    // called it.
    for (int32_t i = 0; i < d->count; i++) {
        const DescriptorNode &n = d->nodes[i];
        // The sums are made in 64 bits: in 32 bits an offset of 0xFFFFFFF0 and a length of 0x20
        // would wrap to 0x10 and pass the check.
        ASSERT_LE((uint64_t)n.key.at + n.key.length, d->length);
        ASSERT_LE((uint64_t)n.value.at + n.value.length, d->length);
        ASSERT_LE((uint64_t)n.class_id.at + n.class_id.length, d->length);
        int32_t seen = 0;
        for (int32_t c = n.first_child; c >= 0; c = d->nodes[c].next_sibling) {
            // Checked before the next line and the loop step use c as an index.
            ASSERT_LT(c, d->count);
            ASSERT_EQ(d->nodes[c].parent, i);
            seen++;
        }
        ASSERT_EQ(seen, n.child_count);
        double number;
        int64_t integer;
        char text[16];
        // The results are ignored on purpose. Most nodes lack these keys or have another type, and
        // the calls only have to stay inside the tree and the buffers.
        descriptor_number(d, i, "Angl", &number);
        descriptor_integer(d, i, "Lctn", &integer);
        descriptor_text(d, i, "Nm  ", text, sizeof text);
        // For a node without children this asks for item -1, so the index below the range is tried
        // as well.
        descriptor_item(d, i, n.child_count - 1);
    }
}

// One value type. The loop in the test compares type, key and parent for each case, so check looks
// only at what is particular to the type.
struct ValueCase {
    const char *name;
    DescItem item;
    std::function<void(const Descriptor *, const DescriptorNode &)> check;
};

TEST(DescriptorRead, EveryValueType)
{
    Bytes alias = {1, 2, 3};
    // One unit and a count, then the bare doubles. The node keeps the first double, 1.5, as its
    // number, and its value span covers both: 2 * 8 = 16 bytes.
    Bytes unit_doubles;
    put_text(unit_doubles, "#Pxl");
    put_u32(unit_doubles, 2);
    put_bytes(unit_doubles, d_double("", 1.5).value);
    put_bytes(unit_doubles, d_double("", -3).value);
    // A name followed by a class ID, the layout shared by the "type" and "GlbC" cases.
    Bytes type_value;
    put_unicode(type_value, "Layer");
    put_id(type_value, "Lyr ");
    // A length and then that many bytes, shared by "alis" and "tdta". The value span must hold the
    // three bytes without the length before them.
    Bytes data_value;
    put_u32(data_value, 3);
    put_bytes(data_value, alias);
    const ValueCase cases[] = {
        {"doub", d_double("Intr", 4096.25),
         [](const Descriptor *, const DescriptorNode &n) { EXPECT_EQ(n.number, 4096.25); }},
        {"UntF", d_unit("Angl", "#Ang", -90),
         [](const Descriptor *, const DescriptorNode &n) {
             EXPECT_EQ(n.number, -90.0);
             EXPECT_EQ(n.unit, descriptor_type("#Ang"));
         }},
        {"long", d_long("Lctn", -7),
         [](const Descriptor *, const DescriptorNode &n) { EXPECT_EQ(n.integer, -7); }},
        {"comp", d_comp("Sz  ", -((int64_t)1 << 40)),
         [](const Descriptor *, const DescriptorNode &n) {
             // The low 32 bits of this value are all zero, so a reader that kept only half of the
             // eight bytes would give 0.
             EXPECT_EQ(n.integer, -((int64_t)1 << 40));
         }},
        {"bool", d_bool("Rvrs", true),
         [](const Descriptor *, const DescriptorNode &n) { EXPECT_EQ(n.integer, 1); }},
        {"enum", d_enum("Type", "GrdT", "Rdl "),
         [](const Descriptor *d, const DescriptorNode &n) {
             // An enum has two IDs: its type goes to class_id and the chosen value to value.
             EXPECT_EQ(span_text(d, n.class_id), "GrdT");
             EXPECT_EQ(span_text(d, n.value), "Rdl ");
         }},
        {"long IDs", d_enum("gradientsInterpolationMethod", "gradientInterpolationMethodType", "Perc"),
         [](const Descriptor *d, const DescriptorNode &n) {
             EXPECT_EQ(span_text(d, n.key), "gradientsInterpolationMethod");
             EXPECT_EQ(span_text(d, n.class_id), "gradientInterpolationMethodType");
         }},
        {"TEXT", d_text("Nm  ", "Water"),
         [](const Descriptor *, const DescriptorNode &n) { EXPECT_EQ(n.value.length, 12u); }},
        {"UnFl", d_raw("Hrzn", "UnFl", unit_doubles),
         [](const Descriptor *, const DescriptorNode &n) {
             EXPECT_EQ(n.unit, descriptor_type("#Pxl"));
             EXPECT_EQ(n.number, 1.5);
             EXPECT_EQ(n.value.length, 16u);
         }},
        {"type", d_raw("Usng", "type", type_value),
         [](const Descriptor *d, const DescriptorNode &n) {
             EXPECT_EQ(span_text(d, n.class_id), "Lyr ");
         }},
        {"GlbC", d_raw("Usng", "GlbC", type_value),
         [](const Descriptor *d, const DescriptorNode &n) {
             EXPECT_EQ(span_text(d, n.class_id), "Lyr ");
         }},
        {"alis", d_raw("Als ", "alis", data_value),
         [](const Descriptor *d, const DescriptorNode &n) {
             EXPECT_EQ(span_text(d, n.value), "\x01\x02\x03");
         }},
        {"tdta", d_raw("EngineData", "tdta", data_value),
         [](const Descriptor *d, const DescriptorNode &n) {
             EXPECT_EQ(span_text(d, n.value), "\x01\x02\x03");
         }},
        {"GlbO", d_raw("Ofst", "GlbO", descriptor_body("Pnt ", {d_long("Hrzn", 3)})),
         [](const Descriptor *d, const DescriptorNode &n) {
             EXPECT_EQ(span_text(d, n.class_id), "Pnt ");
             EXPECT_EQ(n.child_count, 1);
         }},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = one_item(c.item);
        Read read(bytes);
        // This has to stop the case, because a failed read leaves nodes null and node 1 is used
        // below.
        ASSERT_EQ(read.result, descriptor_ok);
        // At least two, not exactly two: the "GlbO" case adds a node for the item inside it.
        ASSERT_GE(read.d.count, 2);
        // The read must use up every byte, which catches a type whose value is right but whose
        // length is taken wrongly.
        EXPECT_EQ(read.d.end, bytes.size());
        const DescriptorNode &n = read.d.nodes[1];
        EXPECT_EQ(n.type, code_of(c.item.type));
        EXPECT_EQ(span_text(&read.d, n.key), c.item.key);
        EXPECT_EQ(n.parent, 0);
        c.check(&read.d, n);
    }
}

TEST(DescriptorRead, NestedObjectsAndLists)
{
    Bytes bytes = gradient_fill();
    Read read(bytes);
    ASSERT_EQ(read.result, descriptor_ok);
    const Descriptor *d = &read.d;
    EXPECT_TRUE(descriptor_span_is(d, d->nodes[0].class_id, "null"));
    EXPECT_EQ(d->nodes[0].child_count, 6);
    // Lookups give a node index, or -1 when there is none, so each result is asserted before it is
    // used as an index.
    int32_t grad = descriptor_object(d, 0, "Grad");
    ASSERT_GE(grad, 0);
    EXPECT_TRUE(descriptor_enum_is(d, grad, "GrdF", "CstS"));
    // The key and type match here and only the value differs.
    EXPECT_FALSE(descriptor_enum_is(d, grad, "GrdF", "ClNs"));
    int32_t stops = descriptor_list(d, grad, "Trns");
    ASSERT_GE(stops, 0);
    EXPECT_EQ(d->nodes[stops].child_count, 2);
    int32_t second = descriptor_item(d, stops, 1);
    ASSERT_GE(second, 0);
    double opacity = 0;
    uint32_t unit = 0;
    EXPECT_TRUE(descriptor_unit_number(d, second, "Opct", &opacity, &unit));
    EXPECT_EQ(opacity, 40.0);
    EXPECT_EQ(unit, descriptor_type("#Prc"));
    // Items count from 0, so index 2 of a two-item list is one past the end.
    EXPECT_EQ(descriptor_item(d, stops, 2), -1);
    int64_t location = 0;
    EXPECT_TRUE(descriptor_integer(d, second, "Lctn", &location));
    EXPECT_EQ(location, 4096);
    char name[8];
    // The buffer has room for seven characters and the closing zero, so "Red, Green" is cut to
    // "Red, Gr". The result is the length written, 7, not the full length of 10.
    EXPECT_EQ(descriptor_text(d, grad, "Nm  ", name, sizeof name), 7);
    EXPECT_STREQ(name, "Red, Gr");
    bool dither = false;
    EXPECT_TRUE(descriptor_bool(d, 0, "Dthr", &dither));
    EXPECT_TRUE(dither);
    EXPECT_TRUE(descriptor_enum_is(d, 0, "gradientsInterpolationMethod", "Perc"));
    walk_tree(d);
}

TEST(DescriptorRead, AccessorsAnswerOnlyForTheirTypes)
{
    Bytes bytes = gradient_fill();
    Read read(bytes);
    ASSERT_EQ(read.result, descriptor_ok);
    const Descriptor *d = &read.d;
    // The sevens are markers: the checks at the end show that a failed call leaves its output as
    // it was.
    double number = 7;
    int64_t integer = 7;
    bool flag = false;
    char text[4];
    // "Type" exists but is an enum, while "Nope" does not exist; both give the same answer.
    EXPECT_FALSE(descriptor_number(d, 0, "Type", &number));
    EXPECT_FALSE(descriptor_number(d, 0, "Nope", &number));
    // "Angl" holds a number with a unit, and the integer accessor does not convert it.
    EXPECT_FALSE(descriptor_integer(d, 0, "Angl", &integer));
    EXPECT_FALSE(descriptor_bool(d, 0, "Angl", &flag));
    EXPECT_EQ(descriptor_text(d, 0, "Angl", text, sizeof text), -1);
    EXPECT_EQ(descriptor_object(d, 0, "Angl"), -1);
    EXPECT_EQ(descriptor_list(d, 0, "Grad"), -1);
    // The -1 of a failed lookup can itself be passed as the node, and gives -1 again.
    EXPECT_EQ(descriptor_child(d, -1, "Grad"), -1);
    EXPECT_EQ(descriptor_child(d, d->count, "Grad"), -1);
    EXPECT_EQ(number, 7.0);
    EXPECT_EQ(integer, 7);
}

TEST(DescriptorRead, ReferencesWithEveryPart)
{
    Bytes ref;
    // The number of elements, which must match the element calls below.
    put_u32(ref, 7);
    // Writes the part before an element's own data: the type, then a name and class for all types
    // but "Idnt" and "indx". The caller appends the rest straight after, so the order of these
    // statements is the order of the bytes.
    auto element = [&](const char *type) {
        put_text(ref, type);
        if (strcmp(type, "Idnt") != 0 && strcmp(type, "indx") != 0) {
            put_unicode(ref, "Layer");
            put_id(ref, "Lyr ");
        }
    };
    element("prop");
    put_id(ref, "Bckg");
    element("Clss");
    element("Enmr");
    put_id(ref, "Ordn");
    put_id(ref, "Trgt");
    element("rele");
    put_u32(ref, (uint32_t)-2);
    element("Idnt");
    put_u32(ref, 12);
    element("indx");
    put_u32(ref, 3);
    element("name");
    put_unicode(ref, "Shape 1");
    Read read(one_item(d_raw("null", "obj ", ref)));
    ASSERT_EQ(read.result, descriptor_ok);
    const Descriptor *d = &read.d;
    ASSERT_EQ(d->nodes[1].child_count, 7);
    const char *types[] = {"prop", "Clss", "Enmr", "rele", "Idnt", "indx", "name"};
    for (int32_t i = 0; i < 7; i++)
        EXPECT_EQ(d->nodes[descriptor_item(d, 1, i)].type, code_of(types[i]));
    const DescriptorNode &prop = d->nodes[descriptor_item(d, 1, 0)];
    EXPECT_EQ(span_text(d, prop.class_id), "Lyr ");
    EXPECT_EQ(span_text(d, prop.value), "Bckg");
    const DescriptorNode &enmr = d->nodes[descriptor_item(d, 1, 2)];
    // "Enmr" carries two IDs besides its class, so the first is kept in key and the second in
    // value.
    EXPECT_EQ(span_text(d, enmr.key), "Ordn");
    EXPECT_EQ(span_text(d, enmr.value), "Trgt");
    EXPECT_EQ(d->nodes[descriptor_item(d, 1, 3)].integer, -2);
    EXPECT_EQ(d->nodes[descriptor_item(d, 1, 4)].integer, 12);
    // Two bytes for each of the seven characters and two for the closing zero: 16.
    EXPECT_EQ(d->nodes[descriptor_item(d, 1, 6)].value.length, 16u);
}

TEST(DescriptorRead, ObjectArrayHoldsItsValuesSideBySide)
{
    Bytes values;
    put_text(values, "#Pxl");
    put_u32(values, 3);
    for (double x : {1.0, 2.0, 3.0})
        put_bytes(values, d_double("", x).value);
    Bytes array;
    // The array's count comes before an ordinary descriptor body. It becomes the node's integer,
    // 3, while child_count is the number of fields, 2.
    put_u32(array, 3);
    put_bytes(array, descriptor_body("rationalPoint", {d_raw("Hrzn", "UnFl", values),
                                                       d_raw("Vrtc", "UnFl", values)}));
    Read read(one_item(d_raw("customEnvelopeWarp", "ObAr", array)));
    ASSERT_EQ(read.result, descriptor_ok);
    const DescriptorNode &n = read.d.nodes[1];
    EXPECT_EQ(n.integer, 3);
    EXPECT_EQ(span_text(&read.d, n.class_id), "rationalPoint");
    EXPECT_EQ(n.child_count, 2);
}

TEST(DescriptorRead, TrailingBytesAreLeftAndEndSaysWhere)
{
    Bytes bytes = one_item(d_long("Lctn", 1));
    size_t size = bytes.size();
    bytes.push_back(0);
    bytes.push_back(0);
    Read read(bytes);
    ASSERT_EQ(read.result, descriptor_ok);
    // The end excludes the two extra bytes, so a caller can go on reading from there.
    EXPECT_EQ(read.d.end, size);
}

TEST(DescriptorRead, DamageEndsTheReadWithItsCode)
{
    Bytes deep = one_item(d_long("Lctn", 1));
    // Each round wraps everything built so far in one more object, from the inside out, until the
    // nesting is past the limit.
    for (int i = 0; i < descriptor_max_depth + 1; i++)
        deep = one_item(d_raw("Nest", "Objc", deep));
    Bytes deep_lists;
    // The innermost list is empty. Each outer list holds one element, which has a type but no key.
    put_u32(deep_lists, 0);
    for (int i = 0; i < descriptor_max_depth + 1; i++) {
        Bytes outer;
        put_u32(outer, 1);
        put_text(outer, "VlLs");
        put_bytes(outer, deep_lists);
        deep_lists = outer;
    }
    Bytes huge_count;
    put_unicode(huge_count, "");
    put_id(huge_count, "null");
    put_u32(huge_count, 0xFFFFFFFFu);
    Bytes huge_text;
    // Counted in two-byte characters: doubled in 32 bits, this length would wrap to 2 and look
    // harmless.
    put_u32(huge_text, 0x80000001u);
    Bytes huge_id;
    put_unicode(huge_id, "");
    // As a signed number this is -16, which a signed comparison with the remaining bytes would let
    // through.
    put_u32(huge_id, 0xFFFFFFF0u);
    Bytes bad_part;
    put_u32(bad_part, 1);
    put_text(bad_part, "what");
    put_u32(bad_part, 0);
    struct Case {
        const char *name;
        Bytes bytes;
        int32_t result;
    } cases[] = {
        {"unknown type", one_item(d_raw("Lctn", "lonG", Bytes(4, 0))), descriptor_bad_type},
        {"unknown reference element", one_item(d_raw("null", "obj ", bad_part)), descriptor_bad_type},
        {"objects nested too deep", deep, descriptor_too_deep},
        {"lists nested too deep", one_item(d_raw("List", "VlLs", deep_lists)), descriptor_too_deep},
        {"item count past the bytes", huge_count, descriptor_truncated},
        {"text longer than the bytes", one_item(d_raw("Nm  ", "TEXT", huge_text)),
         descriptor_truncated},
        {"class ID longer than the bytes", huge_id, descriptor_truncated},
        {"empty", Bytes(), descriptor_truncated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read read(c.bytes);
        EXPECT_EQ(read.result, c.result);
        // The deep cases fail after many levels have been read, and even then no partial tree may
        // remain.
        EXPECT_EQ(read.d.nodes, nullptr);
        EXPECT_EQ(read.d.count, 0);
    }
}

TEST(DescriptorRead, NodeCountIsBounded)
{
    Bytes list;
    // The root and the list are nodes too, so this many elements goes over the limit by two. The
    // elements are really there, so the failure cannot be put down to missing bytes.
    put_u32(list, descriptor_max_nodes);
    for (int i = 0; i < descriptor_max_nodes; i++) {
        put_text(list, "bool");
        put_u8(list, 1);
    }
    Read read(one_item(d_raw("List", "VlLs", list)));
    EXPECT_EQ(read.result, descriptor_too_many);
    EXPECT_EQ(read.d.count, 0);
}

TEST(DescriptorRead, EveryFailedAllocationIsAnErrorWithoutLeaks)
{
    Bytes list;
    put_u32(list, 300);
    for (int i = 0; i < 300; i++) {
        put_text(list, "long");
        put_u32(list, (uint32_t)i);
    }
    Bytes bytes = one_item(d_raw("List", "VlLs", list));
    module_memory_fail_at(0);
    {
        Read whole(bytes);
        ASSERT_EQ(whole.result, descriptor_ok);
    }
    // The call returns the number of allocations made since the previous call, here those of the
    // one whole read. That read sits in its own block so that its tree is released first.
    int64_t made = module_memory_fail_at(0);
    ASSERT_GE(made, 3);
    // Fails the first allocation, then the second, up to the last one a whole read needs, so each
    // point of failure is passed once.
    for (int64_t k = 1; k <= made; k++) {
        module_memory_fail_at(k);
        Read read(bytes);
        EXPECT_EQ(read.result, descriptor_no_memory) << "allocation " << k;
        EXPECT_EQ(read.d.nodes, nullptr);
    }
    // Switches the failures off again, so that none is left set for later tests in the same
    // process.
    module_memory_fail_at(0);
}

// Every cut of a realistic descriptor ends in an error; every overwritten
// byte ends in an error or in a tree whose spans and links lie inside.
TEST(DescriptorRead, EveryCutAndEveryByteOverwritten)
{
    Bytes whole = gradient_fill();
    // Stops one byte short of the whole, the only length that may succeed. Size 0 is the empty
    // input.
    for (size_t size = 0; size < whole.size(); size++) {
        Bytes cut_bytes(whole.begin(), whole.begin() + (ptrdiff_t)size);
        Read read(cut_bytes);
        ASSERT_NE(read.result, descriptor_ok) << "cut at " << size;
    }
    // Zero, one, the largest positive signed byte, the sign bit alone and all bits set: values
    // that turn counts and lengths into empty, huge or negative ones.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (size_t at = 0; at < whole.size(); at++) {
        for (uint8_t value : values) {
            // A fresh copy each time, so only one byte is damaged at once. The new value may equal
            // the old one or change only a number, which is why a successful read is accepted and
            // its tree walked.
            Bytes damaged = whole;
            damaged[at] = value;
            Read read(damaged);
            if (read.result == descriptor_ok) {
                ASSERT_LE(read.d.end, damaged.size());
                walk_tree(&read.d);
            } else {
                ASSERT_EQ(read.d.count, 0);
            }
        }
    }
}

}  // namespace
