// Action descriptors: the typed key-value trees ('Objc') that many tagged
// blocks hold, such as fill settings, layer effects and some adjustments.
// The tree is read from a block's bytes in memory into one array of nodes;
// every count and length is checked against the bytes, and nesting is
// bounded, so a damaged descriptor ends the read with an error code instead
// of reading outside the block or recursing without end.
#pragma once
#include <cstdint>

// Results of descriptor_read.
enum DescriptorResult : int32_t {
    descriptor_ok = 0,
    descriptor_truncated = -1,      // a count or length runs past the bytes
    descriptor_bad_type = -2,       // an item type that isn't known
    descriptor_too_deep = -3,       // nesting beyond descriptor_max_depth
    descriptor_too_many = -4,       // more nodes than descriptor_max_nodes
    descriptor_no_memory = -5,
};

enum { descriptor_max_depth = 32, descriptor_max_nodes = 1 << 20 };

// Bytes of the source: a key, a class or enumeration ID, UTF-16BE text, raw data.
struct DescriptorSpan {
    uint32_t at;
    uint32_t length;
};

// Four-character type codes as big-endian numbers: 'doub' is 0x646F7562.
constexpr uint32_t descriptor_type(const char (&code)[5])
{
    return (uint32_t)(uint8_t)code[0] << 24 | (uint32_t)(uint8_t)code[1] << 16
         | (uint32_t)(uint8_t)code[2] << 8 | (uint32_t)(uint8_t)code[3];
}

struct DescriptorNode {
    uint32_t type;              // 'Objc', 'VlLs', 'doub', 'UntF', 'long', 'comp', 'bool',
                                // 'enum', 'TEXT', 'tdta', 'obj ', 'type', 'GlbO', 'GlbC',
                                // 'alis', 'Pth ', 'UnFl', 'ObAr'; under an 'obj ' its
                                // elements: 'prop', 'Clss', 'Enmr', 'rele', 'Idnt', 'indx', 'name'
    DescriptorSpan key;         // the item's key; empty for a list's items and the root;
                                // 'Enmr': the enumeration's type
    DescriptorSpan class_id;    // 'Objc', 'GlbO', 'ObAr', 'type', 'GlbC' and the elements of a
                                // reference: the class; 'enum': its type
    DescriptorSpan value;       // 'TEXT': UTF-16BE units; 'enum', 'Enmr': the value's ID;
                                // 'tdta', 'alis', 'Pth ': the data; 'UnFl': its doubles;
                                // 'Objc', 'GlbO', 'ObAr', 'type', 'GlbC': the Unicode name;
                                // 'prop': the key ID; 'name': the Unicode name
    double number;              // 'doub', 'UntF', and the first value of 'UnFl'
    uint32_t unit;              // 'UntF', 'UnFl': '#Ang', '#Pxl', '#Prc', ...
    int64_t integer;            // 'long', 'comp', 'bool'; 'ObAr': its object count;
                                // 'rele': the offset; 'Idnt', 'indx': the number
    int32_t parent;             // -1 for the root
    int32_t first_child;        // -1 when none: items of an 'Objc', entries of a 'VlLs'
    int32_t next_sibling;       // -1 when none
    int32_t child_count;
};

struct Descriptor {
    const uint8_t *source;      // the bytes read; they must outlive the tree
    uint32_t length;
    DescriptorNode *nodes;      // node 0 is the root descriptor
    int32_t count;
    uint32_t end;               // the offset just after the descriptor
};

// Reads the descriptor that starts at data[0] (its Unicode name, class ID,
// item count and items) into `out`. On any result other than descriptor_ok
// the tree is empty and nothing needs releasing.
int32_t descriptor_read(const uint8_t *data, uint32_t length, Descriptor *out);
void descriptor_release(Descriptor *descriptor);

// Whether a span of the source holds exactly `text` (an ID such as "Clr ").
bool descriptor_span_is(const Descriptor *d, DescriptorSpan span, const char *text);
// The item of an 'Objc' node whose key is `key`; -1 when none.
int32_t descriptor_child(const Descriptor *d, int32_t node, const char *key);
// Entry `index` of a 'VlLs' node (or item `index` of an 'Objc'); -1 when none.
int32_t descriptor_item(const Descriptor *d, int32_t node, int32_t index);
// The number of an item: 'doub', 'UntF', 'long' or 'comp'. False when absent.
bool descriptor_number(const Descriptor *d, int32_t node, const char *key, double *value);
// 'long', 'comp' or 'bool'.
bool descriptor_integer(const Descriptor *d, int32_t node, const char *key, int64_t *value);
bool descriptor_bool(const Descriptor *d, int32_t node, const char *key, bool *value);
// Whether an 'enum' item's value is `value`.
bool descriptor_enum_is(const Descriptor *d, int32_t node, const char *key, const char *value);

// The item `key` of an 'Objc' node when it is an 'Objc' or 'GlbO'; -1 otherwise.
int32_t descriptor_object(const Descriptor *d, int32_t node, const char *key);
// The item `key` when it is a 'VlLs'; -1 otherwise.
int32_t descriptor_list(const Descriptor *d, int32_t node, const char *key);
// A number with its unit ('#Ang', '#Prc', ...; 0 for a unitless number).
bool descriptor_unit_number(const Descriptor *d, int32_t node, const char *key, double *value,
                            uint32_t *unit);
// A 'TEXT' item as ASCII into `text` (capacity bytes with the terminating
// zero): units beyond ASCII become '?', the text ends at a zero unit, and
// what doesn't fit is cut. Answers the length written, -1 when absent.
int32_t descriptor_text(const Descriptor *d, int32_t node, const char *key, char *text,
                        int32_t capacity);

// An item's number, or `otherwise` when it is absent or beyond +-1e9 (a
// damaged value that no setting holds).
double descriptor_number_or(const Descriptor *d, int32_t node, const char *key, double otherwise);
bool descriptor_bool_or(const Descriptor *d, int32_t node, const char *key, bool otherwise);
