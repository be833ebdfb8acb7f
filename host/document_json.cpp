/*
 * Turns one document's read and its outcome into a single JSON object, built up in one writer that
 * each helper is handed in turn. document_json fixes the order of the members, and each helper
 * must leave the writer at the level where it found it. What is unknown or did not happen is
 * written as null, not dropped, so a script finds the same top-level members for each document.
 * Folder nesting and the layers that had a chooser row are worked out over the whole list first,
 * then passed down to each layer's object.
 */
#include "host/document_json.h"

#include <set>

#include "host/json_writer.h"
#include "host/verdict.h"

namespace {

// Any other version gives null, which name_or_null_member writes as a JSON null.
const char *format_name(int32_t version)
{
    return version == 1 ? "PSD" : version == 2 ? "PSB" : nullptr;
}

// The header's modes, 0 .. 9; null for any other number.
const char *mode_name(int32_t mode)
{
    static const char *const names[] = {"bitmap", "grayscale", "indexed", "rgb", "cmyk",
                                        "hsl", "hsb", "multichannel", "duotone", "lab"};
    // The bound comes from the table itself, so a mode added there needs no second change: 9 gives
    // "lab", 10 gives null. The test for a negative mode has to come before the index is used.
    return mode >= 0 && mode < (int32_t)(sizeof names / sizeof names[0]) ? names[mode] : nullptr;
}

// A section value outside the three folder marks is reported as a plain layer, so the member is
// never null.
const char *section_name(int32_t section)
{
    switch (section) {
    case fact_open_folder: return "open_folder";
    case fact_closed_folder: return "closed_folder";
    case fact_folder_end: return "folder_end";
    default: return "layer";
    }
}

const char *kind_name(int32_t kind)
{
    switch (kind) {
    case fact_kind_adjustment: return "adjustment";
    case fact_kind_fill: return "fill";
    case fact_kind_text: return "text";
    case fact_kind_smart_object: return "smart_object";
    case fact_kind_shape: return "shape";
    case fact_kind_3d_or_video: return "3d_or_video";
    default: return "pixels";
    }
}

// Lets the name tables above answer null for a number they don't hold without a test at each call.
void name_or_null_member(JsonWriter *w, const char *key, const char *name)
{
    if (name)
        json_string_member(w, key, name);
    else
        json_null_member(w, key);
}

// Record number 0 is layer_folders' answer for "in no folder"; it goes out as null so that a
// script can't take it for a record.
void folder_member(JsonWriter *w, int32_t folder)
{
    if (folder > 0)
        json_int_member(w, "folder", folder);
    else
        json_null_member(w, "folder");
}

// The layers the chooser offered a row for, where it was shown.
std::set<int32_t> offered_layers(const ChooserSession &chooser)
{
    std::set<int32_t> offered;
    // Row 0 is the merged image, so the rows are read from 1. When the chooser was not shown the
    // loop never runs and the set stays empty, which makes each layer's "offered" false.
    for (size_t i = 1; chooser.shown && i < chooser.rows.size(); ++i) {
        int entry = row_entry(chooser.rows[i], (int)i);
        // A row that names no layer, such as the composite's, answers -1 and is passed over.
        if (entry > 0)
            offered.insert(entry);
    }
    return offered;
}

void header_members(JsonWriter *w, const DocumentFacts &facts)
{
    // Two different failures are kept apart: "parsed" is null when nothing is known of the parse
    // and false when the parse failed. The other header members are null in both cases.
    bool parsed = facts.known && facts.parsed;
    if (facts.known)
        json_bool_member(w, "parsed", facts.parsed);
    else
        json_null_member(w, "parsed");
    name_or_null_member(w, "format", parsed ? format_name(facts.version) : nullptr);
    if (parsed)
        json_int_member(w, "mode", facts.mode);
    else
        json_null_member(w, "mode");
    name_or_null_member(w, "mode_name", parsed ? mode_name(facts.mode) : nullptr);
    // The two arrays run in parallel: a key and its value must keep the same index.
    const char *numbers[] = {"depth", "rows", "cols", "channels"};
    const int32_t values[] = {facts.depth, facts.rows, facts.cols, facts.channels};
    for (size_t k = 0; k < sizeof values / sizeof values[0]; ++k) {
        if (parsed)
            json_int_member(w, numbers[k], values[k]);
        else
            json_null_member(w, numbers[k]);
    }
    if (parsed) {
        // Without Version Info the merged image is taken as real.
        json_bool_member(w, "merged_image_is_real", facts.merged_is_real != 0);
        // -1 stands for "the document doesn't say". So -1 gives real true and stated false, 0
        // gives false and true, 1 gives true and true.
        json_bool_member(w, "merged_image_is_real_stated", facts.merged_is_real != -1);
        json_bool_member(w, "layers_compose", facts.composes);
    } else {
        json_null_member(w, "merged_image_is_real");
        json_null_member(w, "merged_image_is_real_stated");
        json_null_member(w, "layers_compose");
    }
}

void resources_member(JsonWriter *w, const DocumentFacts &facts)
{
    json_key(w, "resources");
    json_begin_array(w);
    // Damaged resources are listed too, with their flag set; a document without resources gives an
    // empty array, not null.
    for (const ResourcePlace &r : facts.resources) {
        json_begin_object(w);
        json_int_member(w, "id", r.id);
        json_string_member(w, "name", r.name);
        json_int_member(w, "size", r.length);
        json_int_member(w, "position", r.data_at);
        json_bool_member(w, "damaged", r.damaged);
        json_end_object(w);
    }
    json_end_array(w);
}

// The folder and the offer can't be read from the record alone, so the caller works them out and
// passes them in.
void layer_object(JsonWriter *w, const LayerFact &layer, int32_t folder, bool offered)
{
    json_begin_object(w);
    json_int_member(w, "number", layer.number);
    json_string_member(w, "name", layer.name);
    json_int_member(w, "top", layer.top);
    json_int_member(w, "left", layer.left);
    json_int_member(w, "bottom", layer.bottom);
    json_int_member(w, "right", layer.right);
    json_int_member(w, "channels", layer.channel_count);
    json_string_member(w, "blend_mode", layer.blend_key);
    json_int_member(w, "opacity", layer.opacity);
    json_int_member(w, "fill_opacity", layer.fill_opacity);
    json_bool_member(w, "clipping", layer.clipping);
    json_bool_member(w, "visible", layer.visible);
    json_int_member(w, "flags", layer.flags);
    json_string_member(w, "section", section_name(layer.section));
    folder_member(w, folder);
    json_string_member(w, "kind", kind_name(layer.kind));
    json_bool_member(w, "offered", offered);
    json_bool_member(w, "read_whole", layer.read_whole);
    json_end_object(w);
}

void layers_member(JsonWriter *w, const DocumentRead &read)
{
    const std::vector<LayerFact> &layers = read.facts.layers;
    // folders has one entry for each layer, at the same index, which the loop below relies on.
    std::vector<int32_t> folders = layer_folders(layers);
    std::set<int32_t> offered = offered_layers(read.chooser);
    json_key(w, "layers");
    json_begin_array(w);
    for (size_t i = 0; i < layers.size(); ++i)
        layer_object(w, layers[i], folders[i], offered.count(layers[i].number) > 0);
    json_end_array(w);
}

void chooser_member(JsonWriter *w, const ChooserSession &chooser)
{
    json_key(w, "chooser");
    // Null tells "no chooser" apart from a chooser that was shown with an empty list of rows.
    if (!chooser.shown) {
        json_null(w);
        return;
    }
    json_begin_object(w);
    json_string_member(w, "heading", chooser.heading);
    json_key(w, "rows");
    json_begin_array(w);
    for (size_t i = 0; i < chooser.rows.size(); ++i) {
        const std::string &row = chooser.rows[i];
        // The index has to go along with the text because row 0 is recognised by its place. A row
        // that stands for no layer answers -1 and gets a null number; "composite" then tells
        // whether it is the composite's.
        int entry = row_entry(row, (int)i);
        json_begin_object(w);
        if (entry >= 0)
            json_int_member(w, "number", entry);
        else
            json_null_member(w, "number");
        json_bool_member(w, "composite", is_composite_row(row));
        json_string_member(w, "text", row);
        json_end_object(w);
    }
    json_end_array(w);
    json_end_object(w);
}

void picture_member(JsonWriter *w, const DocumentRead &read, const ReadOutcome &outcome)
{
    json_key(w, "picture");
    if (!read.planes_asked) {
        json_null(w);
        return;
    }
    const ChooserSession &chooser = read.chooser;
    // A layer counts only when it was confirmed in a chooser that was shown. A confirmed entry 3
    // gives "layer" and 3; entry 0, a cancelled chooser (-1) or no chooser at all gives 0,
    // reported as "merged_image" with a null layer.
    int layer = chooser.shown && !chooser.chose_composite && chooser.chosen_entry > 0
                    ? chooser.chosen_entry
                    : 0;
    json_begin_object(w);
    json_string_member(w, "read", chooser.chose_composite ? "composite"
                                  : layer > 0              ? "layer"
                                                           : "merged_image");
    if (layer > 0)
        json_int_member(w, "layer", layer);
    else
        json_null_member(w, "layer");
    // The file name decides for both members: without a written file the format is null, whatever
    // outcome.format holds.
    if (outcome.written.empty()) {
        json_null_member(w, "written");
        json_null_member(w, "format");
    } else {
        json_string_member(w, "written", outcome.written);
        json_string_member(w, "format", outcome.format == format_png ? "png" : "tiff");
    }
    json_end_object(w);
}

void composite_member(JsonWriter *w, const ReadOutcome &outcome)
{
    json_key(w, "composite");
    // Reached only from inside the verdict object, so a composite's counts are reported only when
    // the tally is known as well.
    if (!outcome.composite_known) {
        json_null(w);
        return;
    }
    const LaminorCompositeSummary &s = outcome.composite;
    json_begin_object(w);
    json_int_member(w, "layers", s.layers);
    json_int_member(w, "adjustments", s.adjustments);
    json_int_member(w, "effects", s.effects);
    json_int_member(w, "video_3d", s.video_3d);
    json_int_member(w, "fills", s.fills);
    json_int_member(w, "vector_masks", s.vector_masks);
    json_int_member(w, "unlocated", s.unlocated);
    json_int_member(w, "unknown_modes", s.unknown_modes);
    json_int_member(w, "colour_lookups", s.colour_lookups);
    json_int_member(w, "bevels", s.bevels);
    json_int_member(w, "satins", s.satins);
    json_int_member(w, "effect_others", s.effect_others);
    json_end_object(w);
}

void verdict_member(JsonWriter *w, const ReadOutcome &outcome)
{
    json_key(w, "verdict");
    // Without a tally the counts would be mere initial zeros, so the whole verdict is null rather
    // than an object that looks like a clean read.
    if (!outcome.tally_known) {
        json_null(w);
        return;
    }
    const LaminorReadTally &t = outcome.tally;
    json_begin_object(w);
    json_bool_member(w, "damaged", read_was_damaged(t));
    json_int_member(w, "warnings", t.warnings);
    json_int_member(w, "warnings_shown", t.warnings_shown);
    json_int_member(w, "rows_from_data", t.rows_stored);
    json_int_member(w, "rows_without_data", t.rows_missing);
    json_int_member(w, "rows_from_layers", outcome.rows_from_layers);
    composite_member(w, outcome);
    json_end_object(w);
}

}  // namespace

// Walks the records once with a stack of open folders, then turns slots into record numbers.
// Records 1 folder end, 2 layer, 3 open folder, 4 layer give 3, 3, 0, 0: the end and the layer lie
// in folder 3, while the folder's own record and layer 4 are at the top level.
std::vector<int32_t> layer_folders(const std::vector<LayerFact> &layers)
{
    // Each open folder has a slot, named by its record once that comes.
    std::vector<int32_t> slot_folder;
    // Slots of the folders still open, the innermost last.
    std::vector<size_t> open;
    // The slot each record lies in, -1 at the top level. A slot is kept instead of a folder number
    // because that number is not known until the folder's own record comes, after its contents.
    std::vector<long> slot_of(layers.size(), -1);
    for (size_t i = 0; i < layers.size(); ++i) {
        int32_t section = layers[i].section;
        if (section == fact_folder_end) {
            open.push_back(slot_folder.size());
            // The 0 stays when no folder record follows, so the contents of such a folder are
            // reported as in none.
            slot_folder.push_back(0);
        } else if ((section == fact_open_folder || section == fact_closed_folder) &&
                   !open.empty()) {
            slot_folder[open.back()] = layers[i].number;
            // The folder is closed before its own record is placed, so that the record lands in
            // the enclosing folder and not in itself. A folder record with no open end skips this
            // branch and stays at the top level.
            open.pop_back();
            if (!open.empty())
                slot_of[i] = (long)open.back();
            continue;
        }
        if (!open.empty())
            slot_of[i] = (long)open.back();
    }
    std::vector<int32_t> folders(layers.size(), 0);
    // A second pass, because only now does each slot have its final number.
    for (size_t i = 0; i < layers.size(); ++i)
        if (slot_of[i] >= 0)
            folders[i] = slot_folder[(size_t)slot_of[i]];
    return folders;
}

std::string document_json(const std::string &file, const DocumentRead &read,
                          const ReadOutcome &outcome, int exit_status)
{
    JsonWriter w;
    json_begin(&w, 0);
    json_begin_object(&w);
    json_int_member(&w, "schema_version", json_schema_version);
    json_string_member(&w, "file", file);
    // A read that never began has no result to give, and null keeps it apart from a real result of
    // any value.
    if (read.started)
        json_int_member(&w, "read_start", read.start_result);
    else
        json_null_member(&w, "read_start");
    header_members(&w, read.facts);
    resources_member(&w, read.facts);
    layers_member(&w, read);
    chooser_member(&w, read.chooser);
    picture_member(&w, read, outcome);
    verdict_member(&w, outcome);
    json_int_member(&w, "exit_status", exit_status);
    json_end_object(&w);
    return w.text;
}
