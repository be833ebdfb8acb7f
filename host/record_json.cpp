#include "host/record_json.h"

#include <cstdio>

namespace {

struct JsonWriter {
    std::string text;
    bool first = true;
};

void key(JsonWriter *w, const char *name)
{
    w->text += w->first ? "\n \"" : ",\n \"";
    w->first = false;
    w->text += name;
    w->text += "\": ";
}

void number_field(JsonWriter *w, const char *name, long long value)
{
    key(w, name);
    w->text += std::to_string(value);
}

void short_field(JsonWriter *w, const char *name, int16_t value)
{
    key(w, name);
    w->text += value == unset_short ? "null" : std::to_string(value);
}

void long_field(JsonWriter *w, const char *name, int32_t value)
{
    key(w, name);
    w->text += value == unset_long ? "null" : std::to_string(value);
}

std::string hex(const uint8_t *bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

void lut_field(JsonWriter *w, const FormatRecord &r)
{
    key(w, "lut");
    w->text += "{\n  \"blue\": \"" + hex(r.blueLUT, 256) + "\",\n  \"green\": \"" +
               hex(r.greenLUT, 256) + "\",\n  \"red\": \"" + hex(r.redLUT, 256) + "\"\n }";
}

void digests_field(JsonWriter *w, const std::vector<std::string> &digests)
{
    key(w, "plane_sha256");
    if (digests.empty()) {
        w->text += "[]";
        return;
    }
    w->text += "[";
    for (size_t i = 0; i < digests.size(); ++i)
        w->text += (i ? ",\n  \"" : "\n  \"") + digests[i] + "\"";
    w->text += "\n ]";
}

}  // namespace

std::string record_json(const RecordSummary &summary)
{
    const DocumentRead &read = *summary.read;
    const FormatRecord &r = read.record;
    JsonWriter w;
    w.text = "{";
    // Keys in sorted order.
    number_field(&w, "choice", summary.choice);
    short_field(&w, "colBytes", r.colBytes);
    short_field(&w, "cols", r.imageSize.h);
    short_field(&w, "depth", r.depth);
    long_field(&w, "imageHRes", r.imageHRes);
    short_field(&w, "imageMode", r.imageMode);
    long_field(&w, "imageVRes", r.imageVRes);
    // The tables are given only when read start wrote their entry count.
    if (r.lutCount != unset_long)
        lut_field(&w, r);
    long_field(&w, "lut_entries", r.lutCount);
    digests_field(&w, summary.plane_sha256);
    short_field(&w, "planes", r.planes);
    number_field(&w, "planes_delivered", read.planes_delivered);
    number_field(&w, "result", read.start_result);
    long_field(&w, "rowBytes", r.rowBytes);
    short_field(&w, "rows", r.imageSize.v);
    long_field(&w, "transparency_plane", r.transparencyPlane);
    key(&w, "warning_count");
    w.text += read.warning_count_known ? std::to_string(read.warning_count) : "null";
    w.text += "\n}";
    return w.text;
}
