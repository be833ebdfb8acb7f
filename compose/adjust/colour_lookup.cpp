// Colour lookup ('clrL'): a 2-byte version (1), a 4-byte descriptor version
// (16) and a descriptor. A 3D table the document holds itself is the text
// of a .cube or .3dl file in 'LUT3DFileData'; a profile ('profile') is an
// ICC abstract or device link profile, which needs a colour engine the
// module doesn't carry; and a layer that names only a file holds nothing to
// draw. Only the stored tables are drawn, in RGB (and gray, as neutrals),
// each pixel looked up between the table's nodes trilinearly.
#include <cstring>

#include "compose/adjust/descriptor_block.h"
#include "compose/adjust/kinds.h"
#include "platform/module_memory.h"
#include "psd/format.h"

namespace {

// Tables up to 65 nodes a side, the largest .cube files Photoshop writes.
enum { lookup_most_size = 65 };

// A table being read: the settings record it becomes, and its nodes.
struct LookupTable {
    ColourLookupSettings *settings;
    uint16_t *nodes;
};

// The text of a file, read number by number.
struct Text {
    const uint8_t *at;
    const uint8_t *end;
};

bool is_space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

void skip_to_line_end(Text *t)
{
    while (t->at < t->end && *t->at != '\n')
        t->at++;
}

// Skips blanks and '#' comments; false at the end.
bool skip_blank(Text *t)
{
    while (t->at < t->end) {
        if (*t->at == '#')
            skip_to_line_end(t);
        else if (is_space(*t->at))
            t->at++;
        else
            return true;
    }
    return false;
}

bool word_is(const Text *t, const char *word)
{
    size_t n = strlen(word);
    return (size_t)(t->end - t->at) >= n && memcmp(t->at, word, n) == 0
        && (t->at + n == t->end || is_space(t->at[n]));
}

const double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal number: sign, digits, a point and digits, an exponent. The
// digits are summed as an integer and scaled by an exact power of ten, the
// same on every platform. False when no number starts here.
bool read_number(Text *t, double *value)
{
    if (!skip_blank(t))
        return false;
    bool negative = *t->at == '-';
    if (*t->at == '-' || *t->at == '+')
        t->at++;
    uint64_t digits = 0;
    int32_t scale = 0, count = 0;
    bool point = false;
    for (; t->at < t->end; t->at++) {
        uint8_t c = *t->at;
        if (c == '.' && !point) {
            point = true;
        } else if (is_digit(c)) {
            count++;
            if (digits < 100000000000000000ull) {
                digits = digits * 10 + (c - '0');
                scale -= point ? 1 : 0;
            } else {
                scale += point ? 0 : 1;
            }
        } else {
            break;
        }
    }
    if (count == 0)
        return false;
    if (t->at < t->end && (*t->at == 'e' || *t->at == 'E')) {
        t->at++;
        bool down = t->at < t->end && *t->at == '-';
        if (t->at < t->end && (*t->at == '-' || *t->at == '+'))
            t->at++;
        int32_t e = 0;
        while (t->at < t->end && is_digit(*t->at)) {
            e = e < 1000 ? e * 10 + (*t->at - '0') : e;
            t->at++;
        }
        scale += down ? -e : e;
    }
    double v = (double)digits;
    if (scale > 22 || scale < -22)
        v = scale > 0 ? 1e300 : 0.0;
    else
        v = scale >= 0 ? v * powers_of_ten[scale] : v / powers_of_ten[-scale];
    *value = negative ? -v : v;
    return true;
}

bool allocate_nodes(LookupTable *table, int32_t size)
{
    uint64_t count = (uint64_t)size * size * size * 3;
    table->settings = (ColourLookupSettings *)module_alloc(sizeof(ColourLookupSettings)
                                                           + count * sizeof(uint16_t));
    if (!table->settings)
        return false;
    table->settings->size = size;
    table->settings->unused = 0;
    table->nodes = (uint16_t *)(table->settings + 1);
    return true;
}

uint16_t node_sample(double v, double low, double high)
{
    return sample_of(high > low ? (v - low) / (high - low) : 0.0, 65535);
}

// .cube: keywords (TITLE, LUT_3D_SIZE, DOMAIN_MIN, DOMAIN_MAX), then the
// nodes, red fastest, as fractions of the domain.
int32_t read_cube(Text t, LookupTable *table)
{
    int32_t size = 0;
    double low = 0.0, high = 1.0;
    while (skip_blank(&t) && !is_digit(*t.at) && *t.at != '-' && *t.at != '.' && *t.at != '+') {
        if (word_is(&t, "LUT_3D_SIZE")) {
            t.at += 11;
            double n;
            if (!read_number(&t, &n))
                return adjustment_bad_data;
            size = n >= 2 && n <= lookup_most_size ? (int32_t)n : -1;
        } else if (word_is(&t, "LUT_1D_SIZE")) {
            return adjustment_cannot_draw;
        } else if (word_is(&t, "DOMAIN_MIN") || word_is(&t, "DOMAIN_MAX")) {
            bool minimum = word_is(&t, "DOMAIN_MIN");
            t.at += 10;
            double v[3];
            for (double &x : v)
                if (!read_number(&t, &x))
                    return adjustment_bad_data;
            // Tolerance: the domain is taken as one for all three channels.
            (minimum ? low : high) = v[0];
            continue;
        }
        skip_to_line_end(&t);
    }
    if (size < 0)
        return adjustment_cannot_draw;
    if (size == 0)
        return adjustment_bad_data;
    if (!allocate_nodes(table, size))
        return adjustment_no_memory;
    int32_t count = size * size * size * 3;
    for (int32_t i = 0; i < count; i++) {
        double v;
        if (!read_number(&t, &v))
            return adjustment_bad_data;
        table->nodes[i] = node_sample(v, low, high);
    }
    return adjustment_ok;
}

// .3dl: a line of the size's input levels, then the nodes as integers, blue
// fastest, on the scale the largest of them shows (10, 12 or 16 bits).
int32_t read_3dl(Text t, LookupTable *table)
{
    Text first = t;
    int32_t size = 0;
    double v;
    const uint8_t *line_end = t.at;
    if (skip_blank(&first)) {
        line_end = first.at;
        while (line_end < first.end && *line_end != '\n')
            line_end++;
    }
    Text line = {first.at, line_end};
    while (read_number(&line, &v))
        size++;
    if (size < 2 || size > lookup_most_size)
        return size < 2 ? adjustment_bad_data : adjustment_cannot_draw;
    t.at = line_end;
    if (!allocate_nodes(table, size))
        return adjustment_no_memory;
    int32_t count = size * size * size;
    double largest = 0.0;
    const uint8_t *nodes_start = t.at;
    for (int32_t pass = 0; pass < 2; pass++) {
        t.at = nodes_start;
        double top = largest <= 1023.0 ? 1023.0 : largest <= 4095.0 ? 4095.0 : 65535.0;
        for (int32_t i = 0; i < count * 3; i++) {
            if (!read_number(&t, &v))
                return adjustment_bad_data;
            if (pass == 0) {
                largest = v > largest ? v : largest;
                continue;
            }
            // Node i is red i / size^2, green (i / size) % size, blue i % size.
            int32_t node = i / 3, k = i % 3;
            int32_t red = node / (size * size), green = node / size % size, blue = node % size;
            int32_t at = ((blue * size + green) * size + red) * 3 + k;
            table->nodes[at] = node_sample(v, 0.0, top);
        }
    }
    return adjustment_ok;
}

int32_t read_table_text(const uint8_t *text, uint32_t length, LookupTable *table)
{
    Text t = {text, text + length};
    for (const uint8_t *p = text; p + 11 <= text + length; p++)
        if (memcmp(p, "LUT_3D_SIZE", 11) == 0 || memcmp(p, "LUT_1D_SIZE", 11) == 0)
            return read_cube(t, table);
    return read_3dl(t, table);
}

double node_at(const ColourLookupSettings *s, const uint16_t *nodes, int32_t r, int32_t g,
               int32_t b, int32_t k)
{
    int32_t n = s->size;
    return nodes[((b * n + g) * n + r) * 3 + k] / 65535.0;
}

void lookup_pixel(const void *settings, double rgb[3])
{
    const ColourLookupSettings *s = (const ColourLookupSettings *)settings;
    const uint16_t *nodes = (const uint16_t *)(s + 1);
    int32_t low[3];
    double f[3];
    for (int32_t k = 0; k < 3; k++) {
        double x = clamp_unit(rgb[k]) * (s->size - 1);
        low[k] = (int32_t)x;
        if (low[k] >= s->size - 1)
            low[k] = s->size - 2;
        f[k] = x - low[k];
    }
    for (int32_t k = 0; k < 3; k++) {
        double v = 0.0;
        for (int32_t corner = 0; corner < 8; corner++) {
            int32_t dr = corner & 1, dg = corner >> 1 & 1, db = corner >> 2 & 1;
            double w = (dr ? f[0] : 1.0 - f[0]) * (dg ? f[1] : 1.0 - f[1]) * (db ? f[2] : 1.0 - f[2]);
            if (w > 0.0)
                v += w * node_at(s, nodes, low[0] + dr, low[1] + dg, low[2] + db, k);
        }
        rgb[k] = clamp_unit(v);
    }
}

// The stored table's text, when the descriptor holds one.
bool stored_table(const Descriptor *d, const uint8_t **text, uint32_t *length)
{
    int32_t node = descriptor_child(d, 0, "LUT3DFileData");
    if (node < 0 || d->nodes[node].type != descriptor_type("tdta"))
        return false;
    *text = d->source + d->nodes[node].value.at;
    *length = d->nodes[node].value.length;
    return *length > 0;
}

} // namespace

int32_t read_colour_lookup(const uint8_t *data, uint32_t length, Adjustment *a)
{
    ByteReader r = byte_reader(data, length);
    uint32_t version = read_u16(&r);
    if (r.short_read)
        return adjustment_truncated;
    if (version != 1)
        return adjustment_bad_version;
    Descriptor d;
    int32_t result = read_descriptor_block(data + r.at, length - r.at, &d);
    if (result != adjustment_ok)
        return result;
    const uint8_t *text;
    uint32_t text_length;
    LookupTable table = {nullptr, nullptr};
    if (!stored_table(&d, &text, &text_length) || (a->mode != mode_rgb && a->mode != mode_gray))
        result = adjustment_cannot_draw;
    else
        result = read_table_text(text, text_length, &table);
    descriptor_release(&d);
    if (result == adjustment_ok)
        a->settings = table.settings;
    else
        module_free(table.settings);
    return result;
}

void apply_colour_lookup(const Adjustment *a, ColourRow *row)
{
    apply_pixels(a, row, lookup_pixel);
}
