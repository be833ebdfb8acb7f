// A reader for the flat JSON of the expected records: numbers, null, strings,
// arrays of strings and one object of strings. Nothing else occurs there.
#include "expected_record.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

bool read_whole_file(const std::string &path, std::string *content)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    content->clear();
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        content->append(buffer, got);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

namespace {

struct Scanner {
    const std::string &text;
    size_t at;
};

void skip_space(Scanner *s)
{
    while (s->at < s->text.size() && isspace((unsigned char)s->text[s->at]))
        s->at++;
}

bool take(Scanner *s, char c)
{
    skip_space(s);
    if (s->at < s->text.size() && s->text[s->at] == c) {
        s->at++;
        return true;
    }
    return false;
}

// The expected files hold no escapes inside strings.
bool take_string(Scanner *s, std::string *value)
{
    if (!take(s, '"'))
        return false;
    size_t end = s->text.find('"', s->at);
    if (end == std::string::npos)
        return false;
    *value = s->text.substr(s->at, end - s->at);
    s->at = end + 1;
    return true;
}

// Positions the scanner just after "key": at the top level of the object.
bool find_key(Scanner *s, const char *key)
{
    std::string quoted = std::string("\"") + key + "\"";
    size_t found = s->text.find(quoted);
    if (found == std::string::npos)
        return false;
    s->at = found + quoted.size();
    return take(s, ':');
}

bool take_null(Scanner *s)
{
    skip_space(s);
    if (s->text.compare(s->at, 4, "null") == 0) {
        s->at += 4;
        return true;
    }
    return false;
}

bool read_number(const std::string &text, const char *key, std::optional<int64_t> *value)
{
    Scanner s{text, 0};
    if (!find_key(&s, key))
        return false;
    if (take_null(&s)) {
        value->reset();
        return true;
    }
    skip_space(&s);
    const char *start = text.c_str() + s.at;
    char *end = nullptr;
    long long number = strtoll(start, &end, 10);
    if (end == start)
        return false;
    *value = number;
    return true;
}

bool read_strings(const std::string &text, const char *key, std::vector<std::string> *values)
{
    Scanner s{text, 0};
    if (!find_key(&s, key) || !take(&s, '['))
        return false;
    values->clear();
    if (take(&s, ']'))
        return true;
    do {
        std::string value;
        if (!take_string(&s, &value))
            return false;
        values->push_back(value);
    } while (take(&s, ','));
    return take(&s, ']');
}

bool read_lut(const std::string &text, std::optional<ExpectedLut> *lut)
{
    Scanner s{text, 0};
    if (!find_key(&s, "lut"))
        return true;    // the field is written only for some documents
    if (take_null(&s)) {
        lut->reset();
        return true;
    }
    if (!take(&s, '{'))
        return false;
    ExpectedLut tables;
    do {
        std::string name, value;
        if (!take_string(&s, &name) || !take(&s, ':') || !take_string(&s, &value))
            return false;
        if (name == "red")
            tables.red = value;
        else if (name == "green")
            tables.green = value;
        else if (name == "blue")
            tables.blue = value;
        else
            return false;
    } while (take(&s, ','));
    if (!take(&s, '}'))
        return false;
    *lut = tables;
    return true;
}

} // namespace

bool read_expected_record(const std::string &path, ExpectedRecord *record, std::string *error)
{
    std::string text;
    if (!read_whole_file(path, &text)) {
        *error = "cannot read " + path;
        return false;
    }
    struct NumberField {
        const char *key;
        std::optional<int64_t> *value;
    } numbers[] = {
        {"result", &record->result},
        {"imageMode", &record->image_mode},
        {"depth", &record->depth},
        {"planes", &record->planes},
        {"rows", &record->rows},
        {"cols", &record->cols},
        {"rowBytes", &record->row_bytes},
        {"colBytes", &record->col_bytes},
        {"imageHRes", &record->image_h_res},
        {"imageVRes", &record->image_v_res},
        {"transparency_plane", &record->transparency_plane},
        {"lut_entries", &record->lut_entries},
        {"planes_delivered", &record->planes_delivered},
    };
    for (const NumberField &field : numbers) {
        if (!read_number(text, field.key, field.value)) {
            *error = std::string("no number or null for \"") + field.key + "\" in " + path;
            return false;
        }
    }
    if (!read_strings(text, "plane_sha256", &record->plane_sha256)) {
        *error = "no \"plane_sha256\" list in " + path;
        return false;
    }
    if (!read_lut(text, &record->lut)) {
        *error = "unreadable \"lut\" in " + path;
        return false;
    }
    return true;
}
