// The rows a merged image lost, taken from the composite of the layers:
// which rows of each plane came without data is noted as the bands pass,
// and after the read the composite is read as well and each lost row put in
// the merged image's own form (colour matted onto white where the composite
// is transparent, as Photoshop stores a merged image), in the planes kept
// for the output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/drive.h"
#include "host/plane_store.h"
#include "platform/module_loader.h"

struct LostRows {
    BandRowsStoredProc rows_stored = nullptr;   // the module's aid; null: nothing is noted
    std::vector<std::vector<uint8_t>> stored;   // per plane, per row: 1 from stored data
    bool any = false;
};

// After each band: which of its rows came from stored data.
void note_band_rows(LostRows *lost, const Band &band);

// The merged picture's shape, which the composite's rows are brought to.
struct MergedForm {
    int mode;
    int depth;
    int colour_planes;
    int alpha_plane;            // -1 when the merged image has none
    size_t row_bytes;
};

// Reads the composite of `path` through the module and puts it into the
// lost rows of `merged`; answers the picture rows taken (a row lost in any
// plane counts once), or -1 with the reason in *why.
int64_t take_lost_rows(const LoadedModule &module, const std::string &path, const std::string &name,
                       int32_t max_data, const LostRows &lost, const MergedForm &form,
                       PlaneStore *merged, const std::string &scratch_folder, std::string *why);
