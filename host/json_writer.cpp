/*
 * Builds JSON text in w->text, one call per token. Each key, value and opening bracket first
 * passes through before_value, which decides on comma and line break from three pieces of shared
 * state: the depth, an "empty" flag for the open container and after_key. json_begin resets that
 * state and must come first; after it the caller keeps begin and end calls paired and gives a key
 * before each value in an object, since the writer does not check this.
 */
#include "host/json_writer.h"

#include <cstdio>
#include <cstring>

namespace {

// The index stays inside the array at any depth: depths 0 and 1 both use empty[0], depths from 16
// on use empty[15].
bool *open_empty(JsonWriter *w)
{
    int level = w->depth <= json_most_depth ? w->depth : json_most_depth;
    return &w->empty[level > 0 ? level - 1 : 0];
}

void line_break(JsonWriter *w, int depth)
{
    if (w->indent <= 0)
        return;
    w->text += '\n';
    w->text.append((size_t)(w->indent * depth), ' ');
}

// What goes before a value or a key: nothing after a key; otherwise the
// comma after the member before, and the value's own line.
void before_value(JsonWriter *w)
{
    // The key already wrote the comma and the line break, so its value only clears the flag.
    if (w->after_key) {
        w->after_key = false;
        return;
    }
    // A value outside any container has no neighbours to be separated from.
    if (w->depth == 0)
        return;
    bool *empty = open_empty(w);
    if (!*empty)
        w->text += ',';
    *empty = false;
    line_break(w, w->depth);
}

void open_container(JsonWriter *w, char bracket)
{
    // Must run before depth grows, because the comma and the indentation belong to the container
    // around this one.
    before_value(w);
    w->text += bracket;
    ++w->depth;
    *open_empty(w) = true;
}

void close_container(JsonWriter *w, char bracket)
{
    if (w->depth == 0)
        return;
    // Read before depth drops, while the flag still is this container's. Without members no line
    // break is written, so an empty object comes out as {} even when indented.
    bool had_members = !*open_empty(w);
    --w->depth;
    if (had_members)
        line_break(w, w->depth);
    w->text += bracket;
}

// The length of the well-formed UTF-8 sequence at `at`, or, when it is
// ill-formed, minus the length of its longest well-formed start (at least
// one byte), which becomes one U+FFFD.
int utf8_sequence(const uint8_t *at, size_t left)
{
    uint8_t lead = at[0];
    if (lead < 0x80)
        return 1;
    int more;
    uint8_t low = 0x80, high = 0xBF;    // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF)
        more = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        if (lead == 0xE0)
            low = 0xA0;                 // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;                // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;                // nothing beyond U+10FFFF
    } else
        return -1;
    // Only the first continuation byte has a narrowed range; later ones take 80 to BF. Example: E2
    // 82 followed by a quote passes k = 1 and fails at k = 2, giving -2: two bytes become one
    // U+FFFD and the quote is read afresh.
    for (int k = 1; k <= more; ++k) {
        if ((size_t)k >= left || at[k] < low || at[k] > high)
            return -k;
        low = 0x80;
        high = 0xBF;
    }
    return more + 1;
}

void escape_byte(std::string *out, uint8_t byte)
{
    switch (byte) {
    case '"': *out += "\\\""; return;
    case '\\': *out += "\\\\"; return;
    case '\n': *out += "\\n"; return;
    case '\r': *out += "\\r"; return;
    case '\t': *out += "\\t"; return;
    default: break;
    }
    if (byte < 0x20) {
        char code[8];
        snprintf(code, sizeof code, "\\u%04x", byte);
        *out += code;
        return;
    }
    *out += (char)byte;
}

void append_string(std::string *out, const char *bytes, size_t size)
{
    const uint8_t *at = (const uint8_t *)bytes;
    *out += '"';
    for (size_t i = 0; i < size;) {
        // Never 0, so the loop always moves on. Only single bytes can need escaping; longer
        // sequences are copied whole.
        int length = utf8_sequence(at + i, size - i);
        if (length == 1) {
            escape_byte(out, at[i]);
        } else if (length > 1) {
            out->append((const char *)at + i, (size_t)length);
        } else {
            *out += "\xEF\xBF\xBD";
            length = -length;
        }
        i += (size_t)length;
    }
    *out += '"';
}

}  // namespace

void json_begin(JsonWriter *w, int indent)
{
    *w = JsonWriter{};
    w->indent = indent;
}

void json_begin_object(JsonWriter *w)
{
    open_container(w, '{');
}

void json_end_object(JsonWriter *w)
{
    close_container(w, '}');
}

void json_begin_array(JsonWriter *w)
{
    open_container(w, '[');
}

void json_end_array(JsonWriter *w)
{
    close_container(w, ']');
}

void json_key(JsonWriter *w, const char *name)
{
    before_value(w);
    append_string(&w->text, name, strlen(name));
    w->text += w->indent > 0 ? ": " : ":";
    // Set last, since before_value above would otherwise take the key itself for a value.
    w->after_key = true;
}

void json_int(JsonWriter *w, int64_t value)
{
    before_value(w);
    w->text += std::to_string((long long)value);
}

void json_bool(JsonWriter *w, bool value)
{
    before_value(w);
    w->text += value ? "true" : "false";
}

void json_null(JsonWriter *w)
{
    before_value(w);
    w->text += "null";
}

void json_string(JsonWriter *w, const char *bytes, size_t size)
{
    before_value(w);
    append_string(&w->text, bytes, size);
}

void json_string(JsonWriter *w, const std::string &text)
{
    json_string(w, text.data(), text.size());
}

void json_int_member(JsonWriter *w, const char *name, int64_t value)
{
    json_key(w, name);
    json_int(w, value);
}

void json_bool_member(JsonWriter *w, const char *name, bool value)
{
    json_key(w, name);
    json_bool(w, value);
}

void json_null_member(JsonWriter *w, const char *name)
{
    json_key(w, name);
    json_null(w);
}

void json_string_member(JsonWriter *w, const char *name, const std::string &text)
{
    json_key(w, name);
    json_string(w, text);
}

void json_int_or_null_member(JsonWriter *w, const char *name, int64_t value, int64_t unknown)
{
    if (value == unknown)
        json_null_member(w, name);
    else
        json_int_member(w, name, value);
}
