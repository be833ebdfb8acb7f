// The host aids a module may export beside PluginMain, found by name on
// either platform.
#include "platform/module_loader.h"

// Reads module->handle, so the loader must set it first. A lookup's null is stored as it is, hence
// a caller tests each pointer before the call. The casts are unchecked: an export whose signature
// differs from its Proc type still compiles and loads.
void find_host_aids(LoadedModule *module, void *(*lookup)(void *handle, const char *name))
{
    void *h = module->handle;
    module->warning_count = reinterpret_cast<WarningCountProc>(lookup(h, "laminor_warning_count"));
    module->read_tally = reinterpret_cast<ReadTallyProc>(lookup(h, "laminor_read_tally"));
    module->document_facts = reinterpret_cast<DocumentFactsProc>(lookup(h, "laminor_document_facts"));
    module->set_threads = reinterpret_cast<SetThreadsProc>(lookup(h, "laminor_set_threads"));
    module->parse_document = reinterpret_cast<ParseDocumentProc>(lookup(h, "laminor_parse_document"));
    module->band_rows_stored =
        reinterpret_cast<BandRowsStoredProc>(lookup(h, "laminor_band_rows_stored"));
    module->composite_summary =
        reinterpret_cast<CompositeSummaryProc>(lookup(h, "laminor_composite_summary"));
}
