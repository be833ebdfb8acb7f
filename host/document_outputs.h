// What the host makes of one document's bands as they arrive: the plane
// files and their digests for --planes, and the picture. TIFF is written
// band by band; PNG needs every plane at once, so its planes are kept (in
// memory within the budget, on disk beyond it) and written after the read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/document_metadata.h"
#include "host/drive.h"
#include "host/lost_rows.h"
#include "host/matte.h"
#include "host/picture.h"
#include "host/plane_store.h"
#include "host/read_document.h"
#include "host/sha256.h"
#include "platform/host_files.h"

enum OutputFormat { format_none, format_png, format_tiff, format_by_picture };

struct TiffStream;

struct DocumentOutputs {
    // What is asked for.
    std::string document;               // the document's path, for messages
    std::string planes_dir;             // empty: no plane files and no digests
    OutputFormat format = format_none;
    std::string output;                 // the picture's file, or its folder
    bool output_folder = false;
    std::string stem;                   // the picture's name in the folder
    // The memory budget: the module's buffer for one delivery and the planes
    // PNG keeps in memory take it together.
    int64_t budget = 0;
    bool take_out_matte = false;        // a merged image's white matte comes out
    // The chooser's answer, known before the first band: the merged image
    // (entry 0, or no chooser) is stored over white, layers are straight.
    const ChooserSession *chooser = nullptr;
    int transparent_index = -1;         // indexed: the palette entry that is transparent
    // The best picture: a merged image whose lost rows may be taken from the
    // composite keeps its planes until the read is over, where the parse's
    // facts say the layers compose.
    bool take_lost_rows = false;
    // The document's file and what its parse found, for the resources that
    // go with the picture: the profile, and unless strip, the metadata.
    std::string document_path;
    const DocumentFacts *facts = nullptr;
    bool strip = false;
    bool png_converts = false;          // CMYK and Lab go to PNG as sRGB
    int threads = 1;                    // the writers deflate on this many

    // As the bands arrive.
    std::vector<std::string> digests;   // of each whole plane, in delivery order
    Sha256 hash;
    FILE *plane_file = nullptr;
    std::string plane_path;
    PendingFile plane_pending;          // the plane file until its last band
    bool picture_begun = false;
    Picture picture;                    // the picture's description
    DocumentMetadata metadata;          // what goes with it
    std::vector<std::string> notes;     // what was left out or changed, for the messages
    uint8_t lut[3][256];                // its colour tables, as read start left them
    OutputFormat chosen = format_none;
    std::string path;                   // where the picture goes
    PendingFile pending;                // the file written until it is whole
    std::string why_not;                // why it is not written; empty while it can be
    int left_out = 0;                   // planes PNG leaves out
    TiffStream *tiff = nullptr;
    PlaneStore store;
    // Taking out the matte needs the alpha plane, which comes after the
    // colour planes: then every plane is kept until the read is over.
    bool unmatte = false;
    MatteRows matte;
    // Every plane kept until the read is over, for the lost rows.
    bool kept_whole = false;
    LostRows lost;
};

// The band sink (BandSink) over a DocumentOutputs.
int take_band(void *outputs, const Band &band);
// After the read: the picture finished when the read went well, or dropped;
// its messages said. Answers the exit status.
int finish_outputs(DocumentOutputs *outputs, const DocumentRead &read, int status);
// When the read stopped before the end: the open plane file dropped.
void close_plane_file(DocumentOutputs *outputs);
