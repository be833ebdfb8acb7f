// The host's one JSON writer: for the record of --planes (indented, one
// member a line) and for --json (one document a line). Text from a document
// may be any bytes; the writer gives UTF-8 that every reader takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum { json_most_depth = 16 };

struct JsonWriter {
    std::string text;
    int indent = 0;                 // spaces a level; 0 writes everything on one line
    int depth = 0;                  // containers open
    bool empty[json_most_depth] = {};   // each open container has no member yet
    bool after_key = false;         // a key was written, its value comes next
};

void json_begin(JsonWriter *w, int indent);

void json_begin_object(JsonWriter *w);
void json_end_object(JsonWriter *w);
void json_begin_array(JsonWriter *w);
void json_end_array(JsonWriter *w);
// The name of the next member of the open object.
void json_key(JsonWriter *w, const char *name);

void json_int(JsonWriter *w, int64_t value);
void json_bool(JsonWriter *w, bool value);
void json_null(JsonWriter *w);
// Any bytes: valid UTF-8 is kept, each ill-formed sequence becomes U+FFFD,
// and quotes, backslashes and control characters are escaped.
void json_string(JsonWriter *w, const char *bytes, size_t size);
void json_string(JsonWriter *w, const std::string &text);

// A key and its value.
void json_int_member(JsonWriter *w, const char *name, int64_t value);
void json_bool_member(JsonWriter *w, const char *name, bool value);
void json_null_member(JsonWriter *w, const char *name);
void json_string_member(JsonWriter *w, const char *name, const std::string &text);
// The value, or null when it is `unknown`.
void json_int_or_null_member(JsonWriter *w, const char *name, int64_t value, int64_t unknown);
