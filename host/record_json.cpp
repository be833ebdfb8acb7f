/*
 * Flattens one finished read into a JSON object, pulling the module's fields from the stored
 * FormatRecord and the host's own counts from DocumentRead. Small helpers each add one member to a
 * shared JsonWriter, whose text is the result. The writer is fed in strict sequence, so the order
 * of the calls is the order of the keys.
 */
#include "host/record_json.h"

#include "host/json_writer.h"

namespace {

void short_member(JsonWriter *w, const char *name, int16_t value)
{
    json_int_or_null_member(w, name, value, unset_short);
}

void long_member(JsonWriter *w, const char *name, int32_t value)
{
    json_int_or_null_member(w, name, value, unset_long);
}

// Two lowercase digits a byte, high half first: 0x3F becomes "3f". A table of 256 entries thus
// gives 512 characters.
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

void lut_member(JsonWriter *w, const FormatRecord &r)
{
    json_key(w, "lut");
    json_begin_object(w);
    json_string_member(w, "blue", hex(r.blueLUT, 256));
    json_string_member(w, "green", hex(r.greenLUT, 256));
    json_string_member(w, "red", hex(r.redLUT, 256));
    json_end_object(w);
}

void digests_member(JsonWriter *w, const std::vector<std::string> &digests)
{
    json_key(w, "plane_sha256");
    json_begin_array(w);
    for (const std::string &digest : digests)
        json_string(w, digest);
    json_end_array(w);
}

}  // namespace

// summary.read must point to a read that is still alive. A new member has to be put at its sorted
// place by hand, as nothing here sorts.
std::string record_json(const RecordSummary &summary)
{
    const DocumentRead &read = *summary.read;
    const FormatRecord &r = read.record;
    JsonWriter w;
    json_begin(&w, 1);
    json_begin_object(&w);
    // Keys in sorted order.
    json_int_member(&w, "choice", summary.choice);
    short_member(&w, "colBytes", r.colBytes);
    short_member(&w, "cols", r.imageSize.h);
    short_member(&w, "depth", r.depth);
    long_member(&w, "imageHRes", r.imageHRes);
    short_member(&w, "imageMode", r.imageMode);
    long_member(&w, "imageVRes", r.imageVRes);
    // The tables are given only when read start wrote their entry count.
    if (r.lutCount != unset_long)
        lut_member(&w, r);
    long_member(&w, "lut_entries", r.lutCount);
    digests_member(&w, summary.plane_sha256);
    short_member(&w, "planes", r.planes);
    json_int_member(&w, "planes_delivered", read.planes_delivered);
    json_int_member(&w, "result", read.start_result);
    long_member(&w, "rowBytes", r.rowBytes);
    short_member(&w, "rows", r.imageSize.v);
    long_member(&w, "transparency_plane", r.transparencyPlane);
    // A module that can't count its warnings gives null, which keeps it apart from a count of 0.
    if (read.warning_count_known)
        json_int_member(&w, "warning_count", read.warning_count);
    else
        json_null_member(&w, "warning_count");
    json_end_object(&w);
    return w.text;
}
