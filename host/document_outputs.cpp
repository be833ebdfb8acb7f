/*
 * Turns one document's bands into plane files, their digests and one picture file. take_band feeds
 * each band first to the digest and plane file, then to the picture, whose description, format,
 * path and route are settled at the first band. On one route the rows go straight into a TIFF
 * stream; on the other they wait in the plane store until finish_outputs writes them. The
 * picture's steps share why_not: once it holds a reason they do no more work, while plane files
 * carry on. finish_outputs has to come after the last band, since it closes the store and commits
 * or abandons the temporary file.
 */
#include "host/document_outputs.h"

#include <cerrno>
#include <cstring>

#include "host/messages.h"
#include "host/picture_writers.h"
#include "host/progress.h"
#include "platform/host_files.h"

namespace {

// A record value of 19660800 gives 19660800 / 65536 = 300. Zero and negative values give 72 like
// the unset one.
double ppi_of(int32_t resolution)
{
    // 16.16 fixed pixels per inch; 72 when the module gave none.
    return resolution > 0 && resolution != unset_long ? resolution / 65536.0 : 72.0;
}

// The picture as read start described it, its planes still to come.
Picture picture_of(const FormatRecord &r, int32_t rows, int32_t cols)
{
    Picture picture;
    picture.mode = r.imageMode;
    picture.depth = r.depth;
    picture.rows = rows;
    picture.cols = cols;
    // A negative length cast to size_t would turn into a huge one, so it becomes 0.
    picture.row_bytes = r.rowBytes > 0 ? (size_t)r.rowBytes : 0;
    // A layer of masks only still delivers plane 0.
    picture.plane_count = r.planes > 0 ? r.planes : 1;
    picture.transparency_plane = r.transparencyPlane == unset_long ? -1 : r.transparencyPlane;
    // These still refer to the record's tables; begin_picture copies them and points the picture
    // at the copies.
    picture.lut[0] = r.redLUT;
    picture.lut[1] = r.greenLUT;
    picture.lut[2] = r.blueLUT;
    picture.lut_entries = r.lutCount == unset_long ? -1 : r.lutCount;
    picture.ppi_x = ppi_of(r.imageHRes);
    picture.ppi_y = ppi_of(r.imageVRes);
    return picture;
}

// In a folder, PNG where PNG holds the picture whole, TIFF otherwise.
OutputFormat format_for(const Picture &picture)
{
    // PNG where it holds the stored colours: CMYK and Lab stay unconverted in TIFF.
    Picture stored = picture;
    stored.png_converts = false;
    int left_out = 0;
    // PNG has to accept the picture and leave no plane out; a single plane left out sends the
    // choice on to TIFF.
    if (png_refusal(stored, &left_out).empty() && left_out == 0)
        return format_png;
    if (tiff_refusal(picture).empty())
        return format_tiff;
    // Neither format holds the picture whole. If PNG is chosen, begin_picture asks png_refusal
    // again with the caller's png_converts, so the picture may still be written converted or with
    // planes left out.
    return png_available() ? format_png : format_tiff;
}

std::vector<int> every_plane(const Picture &picture)
{
    std::vector<int> planes;
    for (int p = 0; p < picture.plane_count; ++p)
        planes.push_back(p);
    return planes;
}

// The first band has come: the picture is described, its format and file
// known, and its writing begins.
// module_buffer: the bytes the module holds for its deliveries, which the
// budget holds as well.
void begin_picture(DocumentOutputs *o, const FormatRecord &record, int32_t rows, int32_t cols,
                   int64_t module_buffer)
{
    // Set before a step can fail, so a picture refused at its first band is not begun again at the
    // next one or in finish_outputs.
    o->picture_begun = true;
    o->picture = picture_of(record, rows, cols);
    // The record's tables last only as long as the read.
    for (int c = 0; c < 3; ++c) {
        // The copy must come before the pointer is changed, or the table would be copied onto
        // itself.
        memcpy(o->lut[c], o->picture.lut[c], 256);
        o->picture.lut[c] = o->lut[c];
    }
    // The document's resources, read from its file where its parse found them.
    if (o->facts && o->facts->known) {
        MetadataWanted wanted;
        wanted.metadata = !o->strip;
        gather_metadata(*o->facts, o->document_path.c_str(), wanted, &o->metadata);
        // What the metadata says replaces the caller's index; without known facts the caller's
        // index stands.
        o->transparent_index = o->metadata.transparent_index;
        o->notes = o->metadata.notes;
        o->picture.extras = &o->metadata.extras;
        // The module gives 72 pixels per inch whatever the document says.
        if (o->metadata.ppi_x > 0) {
            o->picture.ppi_x = o->metadata.ppi_x;
            o->picture.ppi_y = o->metadata.ppi_y;
        }
    }
    o->picture.transparent_index = o->transparent_index;
    o->picture.png_converts = o->png_converts;
    o->picture.threads = o->threads;
    // The picture now points into o for its tables, notes and extras, so o must stay where it is
    // until the picture is finished.
    o->picture.notes = &o->notes;
    // A layer (an entry above 0) or the composite is not the merged image, so neither taking out
    // the matte nor the lost rows apply to it.
    bool merged = !o->chooser || (o->chooser->chosen_entry <= 0 && !o->chooser->chose_composite);
    o->unmatte = o->take_out_matte && merged && picture_has_matte(o->picture);
    o->kept_whole = o->take_lost_rows && merged && o->facts && o->facts->layer_count > 0
        && o->facts->composes;
    // Cleared before take_band first hands o->lost to note_band_rows.
    if (!o->kept_whole)
        o->lost.rows_stored = nullptr;
    // The format checks are given the whole description, so the fields above have to be filled in
    // first.
    o->chosen = o->format == format_by_picture ? format_for(o->picture) : o->format;
    o->path = o->output;
    // In a folder, the stem "cover" gives cover.png or cover.tif by the format chosen; otherwise
    // output is already the file's path.
    if (o->output_folder)
        o->path = path_join(o->output, o->stem + (o->chosen == format_png ? ".png" : ".tif"));
    o->why_not = o->chosen == format_png ? png_refusal(o->picture, &o->left_out)
                                         : tiff_refusal(o->picture);
    // The writer fills a temporary file beside the target, which replaces
    // the target only once it is whole.
    char failure[256];
    // A refused picture opens no temporary file, and finish_outputs sees from the empty
    // pending.temp that there is none to abandon.
    if (o->why_not.empty() &&
        pending_file_open(o->path.c_str(), &o->pending, failure, sizeof failure) != 0)
        o->why_not = failure;
    if (!o->why_not.empty())
        return;
    // The store gets what the module's buffer leaves of the budget: 512 MB less a 32 MB delivery
    // is 480 MB. For PNG it is given the sample planes only, for a held-back TIFF every plane.
    if (o->chosen == format_png)
        o->why_not = store_open(&o->store, png_sample_planes(o->picture), o->picture.plane_count,
                                rows, o->picture.row_bytes, o->budget - module_buffer,
                                path_folder(o->path));
    else if (o->unmatte || o->kept_whole)
        o->why_not = store_open(&o->store, every_plane(o->picture), o->picture.plane_count,
                                rows, o->picture.row_bytes, o->budget - module_buffer,
                                path_folder(o->path));
    else
        o->why_not = tiff_open(o->picture, o->pending.temp.c_str(), &o->tiff);
}

// The picture's rows as the writer reads them after the read: kept, and
// without the matte where it comes out.
PlaneSource kept_rows(DocumentOutputs *o)
{
    // Both sources read from o->store, so it must stay open until the writer is done.
    PlaneSource kept = store_source(&o->store);
    return o->unmatte ? matte_source(&o->matte, o->picture, kept) : kept;
}

// The rows the writer reads after the read, shown as progress on a
// terminal: writing a large PNG takes a while.
struct WritingRows {
    PlaneSource inner;
    const DocumentOutputs *outputs;
};

const uint8_t *writing_row(void *context, int plane, int y)
{
    WritingRows *w = (WritingRows *)context;
    // Speaks at rows 0, 256, 512 and so on, shown as 1, 257, 513.
    if (y % 256 == 0)
        progress_show("%s: writing %s, row %d of %d", w->outputs->document.c_str(),
                      w->outputs->path.c_str(), y + 1, w->outputs->picture.rows);
    return w->inner.row(w->inner.context, plane, y);
}

void picture_band(DocumentOutputs *o, const Band &band)
{
    if (!o->why_not.empty())
        return;
    // This test has to match the choice in begin_picture, which opened either the store or the
    // stream, not both.
    if (o->chosen == format_png || o->unmatte || o->kept_whole)
        o->why_not = store_band(&o->store, band);
    else
        o->why_not = tiff_write_band(o->tiff, band.plane, band.top, band.bottom - band.top,
                                     band.data, band.row_bytes);
}

// The open file is carried in o from band to band: a plane's first band creates it, each band
// appends, the last one commits it. A plane that comes as one band does all three in one call. A
// failure goes back to take_band's caller, unlike a picture's, which waits in why_not.
int plane_file_band(DocumentOutputs *o, const Band &band, size_t size)
{
    char why[256];
    if (band.first) {
        o->plane_path = path_join(o->planes_dir, "plane_" + std::to_string(band.plane) + ".raw");
        if (pending_file_open(o->plane_path.c_str(), &o->plane_pending, why, sizeof why) != 0) {
            host_message("cannot create %s: %s", o->plane_path.c_str(), why);
            return status_usage;
        }
        o->plane_file = fopen(o->plane_pending.temp.c_str(), "wb");
        if (!o->plane_file) {
            host_message("cannot create %s: %s", o->plane_path.c_str(), strerror(errno));
            pending_file_abandon(&o->plane_pending);
            return status_usage;
        }
    }
    if (fwrite(band.data, 1, size, o->plane_file) != size) {
        // The message comes before the cleanup, which could change errno.
        host_message("cannot write %s: %s", o->plane_path.c_str(), strerror(errno));
        close_plane_file(o);
        return status_usage;
    }
    if (band.last) {
        // Cleared before fclose, so that close_plane_file cannot close the same file again after a
        // failure here.
        FILE *file = o->plane_file;
        o->plane_file = nullptr;
        // fclose writes out what is still buffered, so a full disk may show only now; the commit
        // has to wait for it.
        if (fclose(file) != 0) {
            host_message("cannot write %s: %s", o->plane_path.c_str(), strerror(errno));
            pending_file_abandon(&o->plane_pending);
            return status_usage;
        }
        if (pending_file_commit(&o->plane_pending, why, sizeof why) != 0) {
            host_message("cannot write %s: %s", o->plane_path.c_str(), why);
            return status_usage;
        }
    }
    return status_read;
}

int say_not_written(const DocumentOutputs *o)
{
    host_message("%s: %s not written: %s", o->document.c_str(), o->path.c_str(),
                 o->why_not.c_str());
    // The reason is known only by its text, so a step that runs out of memory must use exactly
    // these words to get status_no_memory.
    return o->why_not == "out of memory" ? status_no_memory : status_usage;
}

}  // namespace

int take_band(void *context, const Band &band)
{
    DocumentOutputs *o = (DocumentOutputs *)context;
    // Widened before multiplying: 50000 rows of 100000 bytes are 5000000000, too many for 32 bits.
    // For bands from drive_plugin, check_band has seen that the product fits.
    size_t size = (size_t)(band.bottom - band.top) * band.row_bytes;
    if (!o->planes_dir.empty()) {
        // The record's digests, taken as the bands pass.
        if (band.first)
            sha256_begin(&o->hash);
        // One running hash serves plane after plane, which works because a plane's bands come
        // together and in row order.
        sha256_add(&o->hash, band.data, size);
        if (band.last)
            o->digests.push_back(sha256_hex(&o->hash));
        int status = plane_file_band(o, band, size);
        if (status != status_read)
            return status;
    }
    if (o->format != format_none) {
        // The first band's size is taken as the size of the module's delivery buffer.
        if (!o->picture_begun)
            begin_picture(o, *band.record, band.rows, band.cols, (int64_t)size);
        picture_band(o, band);
        note_band_rows(&o->lost, band);
    }
    return status_read;
}

void close_plane_file(DocumentOutputs *o)
{
    // With no file open this does nothing, so it may be called again after a plane is done or has
    // failed.
    if (o->plane_file) {
        fclose(o->plane_file);
        pending_file_abandon(&o->plane_pending);
    }
    o->plane_file = nullptr;
}

int finish_outputs(DocumentOutputs *o, const DocumentRead &read, int status)
{
    close_plane_file(o);
    bool write = status == status_read && o->format != format_none;
    // A read that went well without a band still has its picture begun here, with nothing taken
    // off the budget for a module buffer.
    if (write && !o->picture_begun)
        begin_picture(o, read.record, read.rows, read.cols, 0);
    if (!write) {
        // Reached whether or not a stream or store was opened, so both close calls must accept one
        // that never was.
        tiff_close(o->tiff, false);
        o->tiff = nullptr;
        store_close(&o->store);
        if (!o->pending.temp.empty())
            pending_file_abandon(&o->pending);
        return status;
    }
    if (o->chosen == format_png && o->why_not.empty() && o->left_out > 0)
        host_message("%s: PNG keeps no extra planes; %d left out (TIFF keeps them)",
                     o->document.c_str(), o->left_out);
    if ((o->chosen == format_png || o->unmatte || o->kept_whole) && o->why_not.empty()) {
        // A copy, because its source points at the local writing, which is gone after this block.
        Picture picture = o->picture;
        WritingRows writing = {kept_rows(o), o};
        picture.source = PlaneSource{writing_row, &writing};
        o->why_not = o->chosen == format_png ? write_png(picture, o->pending.temp.c_str())
                                             : write_tiff(picture, o->pending.temp.c_str());
    }
    // Only now may the store go, since the writer above read its rows from it.
    store_close(&o->store);
    std::string closing = tiff_close(o->tiff, o->why_not.empty());
    o->tiff = nullptr;
    // The first reason is kept; a failure at closing is told only when nothing went wrong before
    // it.
    if (o->why_not.empty())
        o->why_not = closing;
    char failure[256];
    // The stream is closed by now, so the commit puts a finished file in place of the target.
    if (!o->pending.temp.empty()) {
        if (!o->why_not.empty())
            pending_file_abandon(&o->pending);
        else if (pending_file_commit(&o->pending, failure, sizeof failure) != 0)
            o->why_not = failure;
    }
    if (!o->why_not.empty())
        return say_not_written(o);
    // Said only once the picture is in place; a failed one gives just its reason.
    for (const std::string &line : o->notes)
        host_message("%s: %s", o->document.c_str(), line.c_str());
    return status_read;
}
