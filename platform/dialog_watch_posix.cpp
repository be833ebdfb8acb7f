// The stand-in's modal loop calls the driver itself, on the host's thread.
#include "platform/dialog_watch.h"

int dialog_watch_begin(DialogWatchDriver driver, void *context)
{
    standin_set_dialog_driver(driver, context);
    return 0;
}

void dialog_watch_end(void)
{
    standin_set_dialog_driver(nullptr, nullptr);
}
