// Brightness/contrast as Photoshop CS3 and later keep it: 'CgEd', a 4-byte
// version (16) and a descriptor with 'Vrsn', 'Brgh', 'Cntr', 'means', 'Lab ',
// 'useLegacy' and 'Auto ' (which only says how the values were found). Its
// curves are brightness.cpp's.
#include "compose/adjust/descriptor_block.h"
#include "compose/adjust/kinds.h"

int32_t read_brightness_descriptor(const uint8_t *data, uint32_t length, Adjustment *a)
{
    Descriptor d;
    int32_t result = read_descriptor_block(data, length, &d);
    if (result != adjustment_ok)
        return result;
    int32_t brightness = descriptor_int_or(&d, 0, "Brgh", 0, -150, 150);
    int32_t contrast = descriptor_int_or(&d, 0, "Cntr", 0, -100, 100);
    int32_t mean = descriptor_int_or(&d, 0, "means", 127, 0, 255);
    bool legacy = false;
    descriptor_bool(&d, 0, "useLegacy", &legacy);
    descriptor_release(&d);
    return brightness_contrast_tables(a, brightness, contrast, mean, legacy);
}
