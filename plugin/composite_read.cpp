// Delivering the composite of the layers: plane by plane, in bands.
#include "plugin/plugin.h"

int16_t start_composite(ReadContext *, FormatRecord *)
{
    return formatCannotRead;
}

int16_t continue_composite(ReadContext *, FormatRecord *record)
{
    record->data = nullptr;
    return noErr;
}

void finish_composite(ReadContext *)
{
}
