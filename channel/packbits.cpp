// PackBits, the RLE of channel rows: a signed header byte n, then n + 1
// literal bytes (n >= 0), or one byte repeated 1 - n times (n < 0), or
// nothing at all for -128.
#include <cstring>

#include "channel/channel.h"
#include "report/diag.h"

int64_t unpack_rle_row(uint8_t *destination, const uint8_t *source, int64_t destination_length,
                       int64_t source_length)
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
                diag_warning("unpacked RLE data would overflow row (copy)");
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
                diag_warning("unpacked RLE data would overflow row (run)");
                return destination_length;
            }
            memset(destination + out, value, (size_t)k);
            out += k;
        }
    }
    if (out < destination_length)
        diag_warning("not enough RLE data for row");
    return out;
}
