// The reader of action descriptors. One pass over the bytes appends a node
// per descriptor, item, list entry and reference element to a growing array;
// children are linked by index, so the array may move as it grows.
#include "psd/descriptor.h"

#include <cstring>

#include "platform/module_memory.h"
#include "psd/big_endian.h"

// The state of one read: the bytes, the position in them, and the nodes so
// far. `result` holds the first failure; once it is set every read answers
// zero and the walk unwinds.
struct DescriptorReader {
    const uint8_t *data;
    uint32_t length;
    uint32_t at;
    DescriptorNode *nodes;
    int32_t count;
    int32_t capacity;
    int32_t result;
};

static bool failed(const DescriptorReader *r)
{
    return r->result != descriptor_ok;
}

static void fail(DescriptorReader *r, int32_t result)
{
    if (r->result == descriptor_ok)
        r->result = result;
}

static uint32_t bytes_left(const DescriptorReader *r)
{
    return r->length - r->at;
}

// Takes `size` bytes, answering where they start; on a short read the
// reader fails and the position stays.
static uint32_t take(DescriptorReader *r, uint64_t size)
{
    if (failed(r))
        return r->at;
    if (size > bytes_left(r)) {
        fail(r, descriptor_truncated);
        return r->at;
    }
    uint32_t start = r->at;
    r->at += (uint32_t)size;
    return start;
}

static uint32_t read_u32(DescriptorReader *r)
{
    uint32_t at = take(r, 4);
    if (failed(r))
        return 0;
    const uint8_t *p = r->data + at;
    return big_endian_u32(p);
}

static uint32_t read_u8(DescriptorReader *r)
{
    uint32_t at = take(r, 1);
    return failed(r) ? 0 : r->data[at];
}

static uint64_t read_u64(DescriptorReader *r)
{
    uint64_t high = read_u32(r);
    return high << 32 | read_u32(r);
}

// A big-endian IEEE double, taken bit for bit.
static double read_double(DescriptorReader *r)
{
    uint64_t bits = read_u64(r);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// A count of things that take at least `least` bytes each: more than the
// bytes left could hold is a truncation, found here before any loop runs.
static uint32_t read_count(DescriptorReader *r, uint32_t least)
{
    uint32_t count = read_u32(r);
    if (!failed(r) && (uint64_t)count * least > bytes_left(r))
        fail(r, descriptor_truncated);
    return failed(r) ? 0 : count;
}

// A class ID, key or enumeration ID: a 4-byte length, then that many bytes
// of string ID, or with a length of 0 a 4-byte ID.
static DescriptorSpan read_id(DescriptorReader *r)
{
    uint32_t length = read_u32(r);
    if (length == 0)
        length = 4;
    DescriptorSpan span;
    span.at = take(r, length);
    span.length = failed(r) ? 0 : length;
    return span;
}

// A Unicode string: a 4-byte count of UTF-16 units, then the units.
static DescriptorSpan read_unicode(DescriptorReader *r)
{
    uint32_t units = read_u32(r);
    DescriptorSpan span;
    span.at = take(r, (uint64_t)units * 2);
    span.length = failed(r) ? 0 : units * 2;
    return span;
}

// Room for one more node: the array doubles, from 64 nodes, up to the bound.
static bool reserve_node(DescriptorReader *r)
{
    if (r->count < r->capacity)
        return true;
    if (r->count >= descriptor_max_nodes) {
        fail(r, descriptor_too_many);
        return false;
    }
    int32_t capacity = r->capacity ? r->capacity * 2 : 64;
    if (capacity > descriptor_max_nodes)
        capacity = descriptor_max_nodes;
    DescriptorNode *nodes =
        (DescriptorNode *)module_alloc((uint64_t)capacity * sizeof(DescriptorNode));
    if (!nodes) {
        fail(r, descriptor_no_memory);
        return false;
    }
    if (r->count)
        memcpy(nodes, r->nodes, (size_t)r->count * sizeof(DescriptorNode));
    module_free(r->nodes);
    r->nodes = nodes;
    r->capacity = capacity;
    return true;
}

// A new node under `parent`, after `previous` (its last child so far, or -1).
static int32_t add_node(DescriptorReader *r, int32_t parent, int32_t previous, uint32_t type)
{
    if (failed(r) || !reserve_node(r))
        return -1;
    int32_t index = r->count++;
    DescriptorNode *node = &r->nodes[index];
    memset(node, 0, sizeof *node);
    node->type = type;
    node->parent = parent;
    node->first_child = -1;
    node->next_sibling = -1;
    if (previous >= 0)
        r->nodes[previous].next_sibling = index;
    else if (parent >= 0)
        r->nodes[parent].first_child = index;
    if (parent >= 0)
        r->nodes[parent].child_count++;
    return index;
}

static void read_value(DescriptorReader *r, int32_t node, int32_t depth);

// The body of a descriptor into `node`: Unicode name, class ID, item count
// and items, each a key, a type and a value. An item takes at least 13
// bytes: a 4-byte ID, its length, the type and a 1-byte value.
static void read_descriptor_body(DescriptorReader *r, int32_t node, int32_t depth)
{
    if (depth > descriptor_max_depth) {
        fail(r, descriptor_too_deep);
        return;
    }
    DescriptorSpan name = read_unicode(r);
    DescriptorSpan class_id = read_id(r);
    uint32_t count = read_count(r, 13);
    if (failed(r))
        return;
    r->nodes[node].value = name;
    r->nodes[node].class_id = class_id;
    int32_t previous = -1;
    for (uint32_t i = 0; i < count && !failed(r); i++) {
        DescriptorSpan key = read_id(r);
        uint32_t type = read_u32(r);
        int32_t item = add_node(r, node, previous, type);
        if (item < 0)
            return;
        r->nodes[item].key = key;
        read_value(r, item, depth);
        previous = item;
    }
}

// A list ('VlLs'): a count, then per entry a type and a value (at least 5 bytes).
static void read_list(DescriptorReader *r, int32_t node, int32_t depth)
{
    if (depth > descriptor_max_depth) {
        fail(r, descriptor_too_deep);
        return;
    }
    uint32_t count = read_count(r, 5);
    int32_t previous = -1;
    for (uint32_t i = 0; i < count && !failed(r); i++) {
        uint32_t type = read_u32(r);
        int32_t entry = add_node(r, node, previous, type);
        if (entry < 0)
            return;
        read_value(r, entry, depth);
        previous = entry;
    }
}

// One element of a reference ('obj '): a type, then its data. Each element
// becomes a child node of that type:
//   'prop'  class name, class ID, key ID (in `value`)
//   'Clss'  class name, class ID
//   'Enmr'  class name, class ID, enumeration type ID (in `key`), value ID
//   'rele'  class name, class ID, 4-byte offset (in `integer`)
//   'Idnt', 'indx'  4 bytes (in `integer`)
//   'name'  class name, class ID, Unicode name (in `value`)
// The class name is dropped.
static void read_reference_element(DescriptorReader *r, int32_t element)
{
    DescriptorNode *p = &r->nodes[element];
    uint32_t type = p->type;
    if (type == descriptor_type("Idnt") || type == descriptor_type("indx")) {
        int64_t integer = (int32_t)read_u32(r);
        r->nodes[element].integer = integer;
        return;
    }
    bool known = type == descriptor_type("prop") || type == descriptor_type("Clss")
              || type == descriptor_type("Enmr") || type == descriptor_type("rele")
              || type == descriptor_type("name");
    if (!known) {
        fail(r, descriptor_bad_type);
        return;
    }
    read_unicode(r);
    DescriptorSpan class_id = read_id(r);
    DescriptorSpan key = {0, 0}, value = {0, 0};
    int64_t integer = 0;
    if (type == descriptor_type("prop")) {
        value = read_id(r);
    } else if (type == descriptor_type("Enmr")) {
        key = read_id(r);
        value = read_id(r);
    } else if (type == descriptor_type("rele")) {
        integer = (int32_t)read_u32(r);
    } else if (type == descriptor_type("name")) {
        value = read_unicode(r);
    }
    if (failed(r))
        return;
    p = &r->nodes[element];
    p->class_id = class_id;
    p->key = key;
    p->value = value;
    p->integer = integer;
}

// A reference: a count, then the elements (at least 8 bytes each).
static void read_reference(DescriptorReader *r, int32_t node, int32_t depth)
{
    if (depth > descriptor_max_depth) {
        fail(r, descriptor_too_deep);
        return;
    }
    uint32_t count = read_count(r, 8);
    int32_t previous = -1;
    for (uint32_t i = 0; i < count && !failed(r); i++) {
        uint32_t type = read_u32(r);
        int32_t element = add_node(r, node, previous, type);
        if (element < 0)
            return;
        read_reference_element(r, element);
        previous = element;
    }
}

// Data with a 4-byte length before it: 'tdta', 'alis' and 'Pth '.
static DescriptorSpan read_data(DescriptorReader *r)
{
    uint32_t length = read_u32(r);
    DescriptorSpan span;
    span.at = take(r, length);
    span.length = failed(r) ? 0 : length;
    return span;
}

// A list of doubles with a unit ('UnFl'): unit, count, the doubles; the
// first in `number`, all of them in `value`.
static void read_unit_doubles(DescriptorReader *r, int32_t node)
{
    uint32_t unit = read_u32(r);
    uint32_t count = read_count(r, 8);
    DescriptorSpan span;
    span.at = take(r, (uint64_t)count * 8);
    span.length = failed(r) ? 0 : count * 8;
    if (failed(r))
        return;
    DescriptorNode *n = &r->nodes[node];
    n->unit = unit;
    n->value = span;
    if (count) {
        uint32_t after = r->at;
        r->at = span.at;
        double first = read_double(r);
        r->at = after;
        r->nodes[node].number = first;
    }
}

// An object array ('ObAr'): a 4-byte count of objects, then one descriptor
// body whose items each hold that many values side by side (usually 'UnFl'
// lists). The count is kept in `integer`; the body's items are the children.
static void read_object_array(DescriptorReader *r, int32_t node, int32_t depth)
{
    int64_t objects = read_u32(r);
    if (failed(r))
        return;
    r->nodes[node].integer = objects;
    read_descriptor_body(r, node, depth);
}

// The value of an item or list entry whose type the node holds.
static void read_value(DescriptorReader *r, int32_t node, int32_t depth)
{
    uint32_t type = r->nodes[node].type;
    switch (type) {
    case descriptor_type("Objc"):
    case descriptor_type("GlbO"):
        read_descriptor_body(r, node, depth + 1);
        return;
    case descriptor_type("VlLs"):
        read_list(r, node, depth + 1);
        return;
    case descriptor_type("obj "):
        read_reference(r, node, depth + 1);
        return;
    case descriptor_type("ObAr"):
        read_object_array(r, node, depth + 1);
        return;
    case descriptor_type("UnFl"):
        read_unit_doubles(r, node);
        return;
    default:
        break;
    }
    DescriptorNode value;
    memset(&value, 0, sizeof value);
    switch (type) {
    case descriptor_type("doub"):
        value.number = read_double(r);
        break;
    case descriptor_type("UntF"):
        value.unit = read_u32(r);
        value.number = read_double(r);
        break;
    case descriptor_type("TEXT"):
        value.value = read_unicode(r);
        break;
    case descriptor_type("enum"):
        value.class_id = read_id(r);
        value.value = read_id(r);
        break;
    case descriptor_type("long"):
        value.integer = (int32_t)read_u32(r);
        break;
    case descriptor_type("comp"):
        value.integer = (int64_t)read_u64(r);
        break;
    case descriptor_type("bool"):
        value.integer = read_u8(r) != 0;
        break;
    case descriptor_type("type"):
    case descriptor_type("GlbC"):
        value.value = read_unicode(r);
        value.class_id = read_id(r);
        break;
    case descriptor_type("alis"):
    case descriptor_type("tdta"):
    case descriptor_type("Pth "):
        value.value = read_data(r);
        break;
    default:
        fail(r, descriptor_bad_type);
        break;
    }
    if (failed(r))
        return;
    DescriptorNode *n = &r->nodes[node];
    n->number = value.number;
    n->unit = value.unit;
    n->integer = value.integer;
    n->class_id = value.class_id;
    n->value = value.value;
}

int32_t descriptor_read(const uint8_t *data, uint32_t length, Descriptor *out)
{
    memset(out, 0, sizeof *out);
    DescriptorReader r;
    memset(&r, 0, sizeof r);
    r.data = data;
    r.length = data ? length : 0;
    int32_t root = add_node(&r, -1, -1, descriptor_type("Objc"));
    if (root >= 0)
        read_descriptor_body(&r, root, 0);
    if (failed(&r)) {
        module_free(r.nodes);
        return r.result;
    }
    out->source = data;
    out->length = length;
    out->nodes = r.nodes;
    out->count = r.count;
    out->end = r.at;
    return descriptor_ok;
}

void descriptor_release(Descriptor *descriptor)
{
    module_free(descriptor->nodes);
    memset(descriptor, 0, sizeof *descriptor);
}

bool descriptor_span_is(const Descriptor *d, DescriptorSpan span, const char *text)
{
    size_t length = strlen(text);
    return span.length == length && memcmp(d->source + span.at, text, length) == 0;
}

static const DescriptorNode *node_at(const Descriptor *d, int32_t node)
{
    return node >= 0 && node < d->count ? &d->nodes[node] : nullptr;
}

int32_t descriptor_child(const Descriptor *d, int32_t node, const char *key)
{
    const DescriptorNode *n = node_at(d, node);
    if (!n)
        return -1;
    for (int32_t child = n->first_child; child >= 0; child = d->nodes[child].next_sibling)
        if (descriptor_span_is(d, d->nodes[child].key, key))
            return child;
    return -1;
}

int32_t descriptor_item(const Descriptor *d, int32_t node, int32_t index)
{
    const DescriptorNode *n = node_at(d, node);
    if (!n || index < 0 || index >= n->child_count)
        return -1;
    int32_t child = n->first_child;
    for (int32_t i = 0; i < index && child >= 0; i++)
        child = d->nodes[child].next_sibling;
    return child;
}

bool descriptor_number(const Descriptor *d, int32_t node, const char *key, double *value)
{
    const DescriptorNode *n = node_at(d, descriptor_child(d, node, key));
    if (!n)
        return false;
    if (n->type == descriptor_type("doub") || n->type == descriptor_type("UntF")) {
        *value = n->number;
        return true;
    }
    if (n->type == descriptor_type("long") || n->type == descriptor_type("comp")) {
        *value = (double)n->integer;
        return true;
    }
    return false;
}

bool descriptor_integer(const Descriptor *d, int32_t node, const char *key, int64_t *value)
{
    const DescriptorNode *n = node_at(d, descriptor_child(d, node, key));
    if (!n)
        return false;
    if (n->type != descriptor_type("long") && n->type != descriptor_type("comp")
        && n->type != descriptor_type("bool"))
        return false;
    *value = n->integer;
    return true;
}

bool descriptor_bool(const Descriptor *d, int32_t node, const char *key, bool *value)
{
    const DescriptorNode *n = node_at(d, descriptor_child(d, node, key));
    if (!n || n->type != descriptor_type("bool"))
        return false;
    *value = n->integer != 0;
    return true;
}

bool descriptor_enum_is(const Descriptor *d, int32_t node, const char *key, const char *value)
{
    const DescriptorNode *n = node_at(d, descriptor_child(d, node, key));
    return n && n->type == descriptor_type("enum") && descriptor_span_is(d, n->value, value);
}

int32_t descriptor_object(const Descriptor *d, int32_t node, const char *key)
{
    int32_t child = descriptor_child(d, node, key);
    const DescriptorNode *n = node_at(d, child);
    if (!n || (n->type != descriptor_type("Objc") && n->type != descriptor_type("GlbO")))
        return -1;
    return child;
}

int32_t descriptor_list(const Descriptor *d, int32_t node, const char *key)
{
    int32_t child = descriptor_child(d, node, key);
    const DescriptorNode *n = node_at(d, child);
    return n && n->type == descriptor_type("VlLs") ? child : -1;
}

bool descriptor_unit_number(const Descriptor *d, int32_t node, const char *key, double *value,
                            uint32_t *unit)
{
    const DescriptorNode *n = node_at(d, descriptor_child(d, node, key));
    if (!n || !descriptor_number(d, node, key, value))
        return false;
    *unit = n->type == descriptor_type("UntF") ? n->unit : 0;
    return true;
}

int32_t descriptor_text(const Descriptor *d, int32_t node, const char *key, char *text,
                        int32_t capacity)
{
    const DescriptorNode *n = node_at(d, descriptor_child(d, node, key));
    if (!n || n->type != descriptor_type("TEXT") || capacity < 1)
        return -1;
    int32_t written = 0;
    for (uint32_t i = 0; i + 1 < n->value.length; i += 2) {
        const uint8_t *unit = d->source + n->value.at + i;
        uint32_t code = (uint32_t)unit[0] << 8 | unit[1];
        if (code == 0)
            break;
        if (written + 1 >= capacity)
            break;
        text[written++] = code < 0x80 ? (char)code : '?';
    }
    text[written] = 0;
    return written;
}

double descriptor_number_or(const Descriptor *d, int32_t node, const char *key, double otherwise)
{
    double value;
    if (!descriptor_number(d, node, key, &value) || !(value > -1e9 && value < 1e9))
        return otherwise;
    return value;
}

bool descriptor_bool_or(const Descriptor *d, int32_t node, const char *key, bool otherwise)
{
    bool value;
    return descriptor_bool(d, node, key, &value) ? value : otherwise;
}
