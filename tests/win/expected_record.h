// What a whole read of a corpus document must give the host: the fields of
// expected/<document>/merged.json. A field that read start must leave alone
// is empty.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ExpectedLut {
    std::string red, green, blue;   // hex, two digits per entry
};

struct ExpectedRecord {
    std::optional<int64_t> result, image_mode, depth, planes, rows, cols;
    std::optional<int64_t> row_bytes, col_bytes, image_h_res, image_v_res;
    std::optional<int64_t> transparency_plane, lut_entries, planes_delivered;
    std::optional<ExpectedLut> lut;
    std::vector<std::string> plane_sha256;
};

// Reads the file's text; answers false with a reason when the text does not
// hold every field.
bool read_expected_record(const std::string &path, ExpectedRecord *record, std::string *error);

// The whole content of a file, as bytes; false when it cannot be read.
bool read_whole_file(const std::string &path, std::string *content);
