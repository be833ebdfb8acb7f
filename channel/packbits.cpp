// PackBits, the RLE of channel rows: a signed header byte n, then n + 1
// literal bytes (n >= 0), or one byte repeated 1 - n times (n < 0), or
// nothing at all for -128.
#include <cstring>

#include "channel/channel.h"
#include "report/diag.h"

int64_t unpack_rle_row(uint8_t *destination, const uint8_t *source, int64_t destination_length,
                       int64_t source_length, DiagLog *log)
{
    int64_t out = 0;
    int64_t in = 0;
    // A header alone, as the last byte, can't describe anything.
    while (source_length - in > 1 && out < destination_length) {
        uint8_t h = source[in++];
        if (h == 0x80)
            continue;
        if (h < 0x80) {
            int64_t k = (int64_t)h + 1;
            if (out + k > destination_length) {
                int64_t fit = destination_length - out;
                if (fit > source_length - in)
                    fit = source_length - in;
                memcpy(destination + out, source + in, (size_t)fit);
                log_warning(log, "unpacked RLE data would overflow row (copy)");
                // Going on would read this literal's data as headers: the row
                // ends here, as complete as the data allow.
                return out + fit;
            }
            if (k > source_length - in)
                break;      // a literal cut short: nothing of it is copied
            memcpy(destination + out, source + in, (size_t)k);
            out += k;
            in += k;
        } else {
            int64_t k = 257 - (int64_t)h;
            uint8_t value = source[in++];
            if (out + k > destination_length) {
                memset(destination + out, value, (size_t)(destination_length - out));
                log_warning(log, "unpacked RLE data would overflow row (run)");
                return destination_length;
            }
            memset(destination + out, value, (size_t)k);
            out += k;
        }
    }
    if (out < destination_length)
        log_warning(log, "not enough RLE data for row");
    return out;
}

// The common case, fast: a row whose operations fill it exactly. Literals
// are copied in blocks of 32 bytes and short runs written as blocks of 16 or
// 32 while the row and the source have room for the whole block; the bytes
// written past an operation's end are those the next operations write again,
// since the row ends full. Any other row answers false, having written the
// destination in part, and no warning.
bool unpack_full_rle_row(uint8_t *destination, const uint8_t *source, int64_t destination_length,
                         int64_t source_length)
{
    // Rows up to 1 GiB, so that the machine's own word serves, with room for
    // a block past either end: 64-bit arithmetic costs twice over in a
    // 32-bit build. Longer rows go to the exact decoder.
    if (destination_length > (1 << 30) || source_length > (1 << 30))
        return false;
    const intptr_t row = (intptr_t)destination_length;
    const intptr_t available = (intptr_t)source_length;
    intptr_t out = 0;
    intptr_t in = 0;
    while (out < row) {
        if (available - in <= 1)
            return false;
        uint8_t h = source[in++];
        if (h < 0x80) {
            intptr_t k = (intptr_t)h + 1;
            if (out + k > row || k > available - in)
                return false;
            intptr_t blocks = (k + 31) & ~(intptr_t)31;
            if (out + blocks <= row && in + blocks <= available)
                for (intptr_t b = 0; b < blocks; b += 32)
                    memcpy(destination + out + b, source + in + b, 32);
            else
                memcpy(destination + out, source + in, (size_t)k);
            out += k;
            in += k;
        } else if (h > 0x80) {
            intptr_t k = 257 - (intptr_t)h;
            uint8_t value = source[in++];
            if (out + k > row)
                return false;
            intptr_t blocks = (k + 15) & ~(intptr_t)15;
            if (out + blocks <= row)
                for (intptr_t b = 0; b < blocks; b += 16)
                    memset(destination + out + b, value, 16);
            else
                memset(destination + out, value, (size_t)k);
            out += k;
        }
    }
    return true;
}
