// Writes a PSB whose merged image is larger than the host's 16-bit
// coordinates hold, with flat rows packed in RLE so that the file stays a
// fraction of the picture, and prints the SHA-256 of every plane as the
// module must deliver it:
//
//   laminor_make_big_document [--no-digests] ROWS COLS CHANNELS FILE
//
// Row r of channel c holds the one value (r * 7 + c * 31) % 251.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/sha256.h"

namespace {

uint8_t row_value(uint32_t row, uint32_t channel)
{
    return (uint8_t)((row * 7u + channel * 31u) % 251u);
}

void put_be(std::vector<uint8_t> *out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// One row of `cols` equal bytes in PackBits: runs of 128, then the rest.
std::vector<uint8_t> packed_row(uint32_t cols, uint8_t value)
{
    std::vector<uint8_t> row;
    for (uint32_t left = cols; left > 0;) {
        uint32_t n = left < 128 ? left : 128;
        if (n == 1) {
            row.push_back(0x00);
        } else {
            row.push_back((uint8_t)(257 - n));
        }
        row.push_back(value);
        left -= n;
    }
    return row;
}

std::vector<uint8_t> header(uint32_t rows, uint32_t cols, uint32_t channels)
{
    std::vector<uint8_t> out = {'8', 'B', 'P', 'S'};
    put_be(&out, 2, 2);                 // PSB
    put_be(&out, 0, 6);
    put_be(&out, channels, 2);
    put_be(&out, rows, 4);
    put_be(&out, cols, 4);
    put_be(&out, 8, 2);
    put_be(&out, channels >= 3 ? 3 : 1, 2);     // RGB, or grayscale
    put_be(&out, 0, 4);                 // colour mode data
    put_be(&out, 0, 4);                 // image resources
    put_be(&out, 0, 8);                 // layer and mask information
    put_be(&out, 1, 2);                 // RLE
    return out;
}

bool write_all(FILE *file, const std::vector<uint8_t> &bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

int main(int argc, char **argv)
{
    bool digests = true;
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--no-digests") == 0) {
        digests = false;
        first = 2;
    }
    if (argc - first != 4) {
        fprintf(stderr, "usage: laminor_make_big_document [--no-digests] ROWS COLS CHANNELS FILE\n");
        return 2;
    }
    uint32_t rows = (uint32_t)strtoul(argv[first], nullptr, 10);
    uint32_t cols = (uint32_t)strtoul(argv[first + 1], nullptr, 10);
    uint32_t channels = (uint32_t)strtoul(argv[first + 2], nullptr, 10);
    if (rows == 0 || cols == 0 || channels == 0 || channels > 4) {
        fprintf(stderr, "laminor_make_big_document: rows and cols from 1, 1 to 4 channels\n");
        return 2;
    }
    FILE *file = fopen(argv[first + 3], "wb");
    if (!file) {
        perror(argv[first + 3]);
        return 1;
    }
    // Every row packs to the same length: the counts are all equal.
    uint32_t count = (uint32_t)packed_row(cols, 0).size();
    bool ok = write_all(file, header(rows, cols, channels));
    std::vector<uint8_t> counts;
    put_be(&counts, count, 4);
    for (uint64_t k = 0; ok && k < (uint64_t)rows * channels; k++)
        ok = write_all(file, counts);
    std::vector<uint8_t> row_of_value(cols);
    for (uint32_t c = 0; ok && c < channels; c++) {
        Sha256 hash;
        sha256_begin(&hash);
        for (uint32_t r = 0; ok && r < rows; r++) {
            uint8_t value = row_value(r, c);
            ok = write_all(file, packed_row(cols, value));
            if (digests) {
                memset(row_of_value.data(), value, cols);
                sha256_add(&hash, row_of_value.data(), cols);
            }
        }
        if (digests)
            printf("%s\n", sha256_hex(&hash).c_str());
    }
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "laminor_make_big_document: writing %s failed\n", argv[first + 3]);
        return 1;
    }
    return 0;
}
