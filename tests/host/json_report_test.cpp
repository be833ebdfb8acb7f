// --json, the report for scripts: what laminor writes is read back with
// Python's json module (json_lines.py), held to the schema, and compared
// with what the document holds, with --list and with the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/host/host_runner.h"
#include "tests/support/psd_builder.h"

using namespace host_test;

namespace {

// The objects read back, each value under its path: "0/layers/2/folder" is
// "7", "0/file" is "\"a.psd\"" (values as JSON), "0/layers#" is the count.
struct JsonLines {
    bool valid = false;
    std::string error;
    std::map<std::string, std::string> at;

    std::string operator[](const std::string &path) const
    {
        auto found = at.find(path);
        return found == at.end() ? "<absent>" : found->second;
    }
};

// Python reads `out`; with `list_out`, also checks the one object against
// what --list printed for the same document.
JsonLines read_json_lines(const std::string &out, const std::string *list_out = nullptr)
{
    TempDir dir;
    std::string command = "/usr/bin/python3 " JSON_LINES_SCRIPT " '" + dir / "out" + "'";
    FILE *file = fopen((dir / "out").c_str(), "wb");
    JsonLines lines;
    if (!file) {
        lines.error = "cannot write " + dir / "out";
        return lines;
    }
    fwrite(out.data(), 1, out.size(), file);
    fclose(file);
    if (list_out) {
        FILE *list = fopen((dir / "list").c_str(), "wb");
        if (list) {
            fwrite(list_out->data(), 1, list_out->size(), list);
            fclose(list);
        }
        command += " --list '" + dir / "list" + "'";
    }
    command += " 2>'" + dir / "err" + "'";
    FILE *python = popen(command.c_str(), "r");
    if (!python) {
        lines.error = "cannot run python";
        return lines;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, python)) > 0)
        text.append(buffer, got);
    int status = pclose(python);
    lines.error = read_file(dir / "err");
    lines.valid = status == 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            lines.at[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return lines;
}

std::string json_text(const std::string &text)
{
    return "\"" + text + "\"";
}

const char groups[] = "rgb8-groups.psd";
const char cut_merged[] = "gimp-rgb8-018_trunc_merged-pixels-90%_at78376.psd";

}  // namespace

// Folders are named by their own record, which comes after what they hold:
// records lie bottom to top, a folder's hidden end first.
TEST(JsonReport, EachLayerNamesTheFolderThatHoldsIt)
{
    HostRun run = run_laminor({"--json", "--list", corpus_path(groups)});
    HostRun list = run_laminor({"-q", "--list", corpus_path(groups)});
    ASSERT_EQ(run.status, 0) << run.err;
    JsonLines json = read_json_lines(run.out, &list.out);
    ASSERT_TRUE(json.valid) << json.error;
    struct Row {
        const char *section, *folder, *offered;
    };
    const Row rows[] = {
        {"layer", "null", "true"},          // 1 "Layer 5"
        {"folder_end", "7", "false"},       // 2, the end of "group 1"
        {"layer", "7", "true"},             // 3 "Layer 2"
        {"folder_end", "6", "false"},       // 4, the end of "nested group 1"
        {"layer", "6", "true"},             // 5 "Nested Group Layer 1"
        {"open_folder", "7", "false"},      // 6 "nested group 1"
        {"open_folder", "null", "false"},   // 7 "group 1"
        {"layer", "null", "true"},          // 8 "Layer 1"
    };
    ASSERT_EQ(json["0/layers#"], "8");
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        std::string layer = "0/layers/" + std::to_string(i) + "/";
        EXPECT_EQ(json[layer + "number"], std::to_string(i + 1));
        EXPECT_EQ(json[layer + "section"], json_text(rows[i].section));
        EXPECT_EQ(json[layer + "folder"], rows[i].folder);
        EXPECT_EQ(json[layer + "offered"], rows[i].offered);
    }
    EXPECT_EQ(json["0/layers/6/name"], json_text("group 1"));
    EXPECT_EQ(json["0/layers/0/top"], "8");
    EXPECT_EQ(json["0/layers/0/right"], "313");
    EXPECT_EQ(json["0/layers/0/blend_mode"], json_text("norm"));
    // --list cancels the chooser: no picture, and nothing to judge.
    EXPECT_EQ(json["0/read_start"], "-128");
    EXPECT_EQ(json["0/picture"], "null");
    EXPECT_EQ(json["0/verdict"], "null");
    EXPECT_EQ(json["0/exit_status"], "0");
}

// A folder whose end is missing, an end whose folder is missing, and a name
// of bytes that are not UTF-8, with quotes, a backslash and a control byte.
TEST(JsonReport, UnbalancedFoldersAndNamesOfAnyBytes)
{
    psdb::DocSpec doc;
    auto layer = [](const std::string &name, int section) {
        psdb::LayerSpec record;
        record.bottom = record.right = 1;
        record.name = name;
        if (section >= 0) {
            psdb::Bytes type;
            psdb::put_u32(type, (uint32_t)section);
            record.additional_info = psdb::tagged_block(1, "lsct", type);
        }
        return record;
    };
    doc.layers = {layer("bottom", -1), layer("</end>", 3), layer("q\"\\\x01\xff\xe2\x82", -1),
                  layer("closed", 2), layer("no end", 1), layer("</lone end>", 3),
                  layer("top", -1)};
    TempDir dir;
    ASSERT_TRUE(write_document(dir / "folders.psd", psdb::build_document(doc).bytes));
    HostRun run = run_laminor({"--json", "--list", dir / "folders.psd"});
    HostRun list = run_laminor({"-q", "--list", dir / "folders.psd"});
    JsonLines json = read_json_lines(run.out, &list.out);
    ASSERT_TRUE(json.valid) << json.error << run.out;
    const char *const folders[] = {"null", "4", "4", "null", "null", "null", "null"};
    ASSERT_EQ(json["0/layers#"], "7");
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(json["0/layers/" + std::to_string(i) + "/folder"], folders[i]) << i;
    EXPECT_EQ(json["0/layers/3/section"], json_text("closed_folder"));
    // Each ill-formed sequence is one replacement character, as Python
    // decodes --list's bytes.
    EXPECT_EQ(json["0/layers/2/name"], R"("q\"\\\u0001\ufffd\ufffd")");
    EXPECT_EQ(run.status, 0);
}

// The picture as the chooser was answered.
TEST(JsonReport, PictureReadIsNamed)
{
    struct Case {
        std::vector<std::string> args;
        const char *read, *layer, *rows;
    };
    const Case cases[] = {
        {{}, "merged_image", "null", "800"},                // 200 rows of 4 planes
        {{"--merged"}, "merged_image", "null", "800"},
        {{"--layer", "5"}, "layer", "5", "736"},            // 184 rows of 4 planes
        {{"--compose"}, "composite", "null", "800"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--json", "--report"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(corpus_path(groups));
        HostRun run = run_laminor(args);
        SCOPED_TRACE(c.read);
        EXPECT_EQ(run.status, 0) << run.err;
        JsonLines json = read_json_lines(run.out);
        ASSERT_TRUE(json.valid) << json.error;
        EXPECT_EQ(json["0/picture/read"], json_text(c.read));
        EXPECT_EQ(json["0/picture/layer"], c.layer);
        EXPECT_EQ(json["0/picture/written"], "null");
        EXPECT_EQ(json["0/verdict/rows_from_data"], c.rows);
        EXPECT_EQ(json["0/verdict/composite"] == "null", std::string(c.read) != "composite");
    }
}

// The best picture of a merged image cut short: the rows it lost come from
// the layers, and the verdict counts them.
TEST(JsonReport, DamagedDocumentGivesItsVerdict)
{
    TempDir dir;
    HostRun run = run_laminor({"--json", "-o", dir / "out/", corpus_path(cut_merged)});
    ASSERT_EQ(run.status, 5) << run.err;
    JsonLines json = read_json_lines(run.out);
    ASSERT_TRUE(json.valid) << json.error;
    std::string picture = dir / "out/gimp-rgb8-018_trunc_merged-pixels-90%_at78376.png";
    EXPECT_TRUE(file_exists(picture));
    const std::pair<const char *, std::string> fields[] = {
        {"0/picture/read", json_text("merged_image")},
        {"0/picture/layer", "null"},
        {"0/picture/written", json_text(picture)},
        {"0/picture/format", json_text("png")},
        {"0/verdict/damaged", "true"},
        {"0/verdict/warnings", "94"},
        {"0/verdict/warnings_shown", "10"},
        // 96 rows of each of 3 planes.
        {"0/verdict/rows_from_data", "257"},
        {"0/verdict/rows_without_data", "31"},
        {"0/verdict/rows_from_layers", "31"},
        {"0/verdict/composite/layers", "4"},
        {"0/verdict/composite/adjustments", "0"},
        {"0/merged_image_is_real", "true"},
        {"0/merged_image_is_real_stated", "false"},
        {"0/exit_status", "5"},
    };
    for (const auto &field : fields)
        EXPECT_EQ(json[field.first], field.second) << field.first;
    // The damage line stays on standard error.
    ASSERT_EQ(host_lines(run.err).size(), 1u) << run.err;
}

// A document that can't be opened, read or chosen from still has its line,
// with what is known of it.
TEST(JsonReport, DocumentsThatAreNotReadStillGetTheirObject)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *read_start, *parsed, *layers;
    };
    const Case cases[] = {
        {{"/nonexistent/missing.psd"}, 2, "null", "null", "0"},
        {{corpus_path("signature-invalid.psd")}, 1, "-30501", "false", "0"},
        {{"--layer", "2", corpus_path(groups)}, 3, "-128", "true", "8"},
        {{"--compose", corpus_path("bitmap-4x4.psd")}, 3, "0", "true", "0"},
        {{"--module", "/nonexistent/Laminor.so", corpus_path(groups)}, 2, "null", "null", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostRun run = run_laminor(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        JsonLines json = read_json_lines(run.out);
        ASSERT_TRUE(json.valid) << json.error;
        EXPECT_EQ(json["0/exit_status"], std::to_string(c.status));
        EXPECT_EQ(json["0/read_start"], c.read_start);
        EXPECT_EQ(json["0/parsed"], c.parsed);
        EXPECT_EQ(json["0/layers#"], c.layers);
        EXPECT_EQ(json["0/picture"], "null");
        EXPECT_EQ(json["0/verdict"], "null");
        // What went wrong is said where it always is.
        EXPECT_FALSE(host_lines(run.err).empty());
    }
}

TEST(JsonReport, DocumentWithoutLayers)
{
    std::string document = corpus_path("indexed-4x4.psd");
    HostRun read = run_laminor({"--json", "--report", document});
    ASSERT_EQ(read.status, 0) << read.err;
    JsonLines json = read_json_lines(read.out);
    ASSERT_TRUE(json.valid) << json.error;
    const std::pair<const char *, std::string> fields[] = {
        {"0/format", json_text("PSD")},   {"0/mode", "2"},
        {"0/mode_name", json_text("indexed")}, {"0/depth", "8"},
        {"0/rows", "4"},               {"0/cols", "4"},
        {"0/channels", "1"},           {"0/layers#", "0"},
        {"0/chooser", "null"},         {"0/picture/read", json_text("merged_image")},
        {"0/picture/written", "null"}, {"0/verdict/damaged", "false"},
        {"0/verdict/rows_from_data", "4"}, {"0/verdict/composite", "null"},
    };
    for (const auto &field : fields)
        EXPECT_EQ(json[field.first], field.second) << field.first;
    EXPECT_NE(json["0/resources#"], "0");

    HostRun listed = run_laminor({"--json", "--list", document});
    HostRun list = run_laminor({"-q", "--list", document});
    JsonLines list_json = read_json_lines(listed.out, &list.out);
    ASSERT_TRUE(list_json.valid) << list_json.error;
    EXPECT_EQ(list_json["0/picture"], "null");
    EXPECT_EQ(list_json["0/exit_status"], "0");
}

// Version Info says the merged image is not real: the best picture is the
// composite, and the verdict says what it composed.
TEST(JsonReport, MergedImageThatIsNotRealGivesTheComposite)
{
    TempDir dir;
    HostRun run = run_laminor({"--json", "-o", dir / "shape.tif",
                               std::string(LAMINOR_CORPUS) + "/compose/blank-merged/shape-layer.psd"});
    ASSERT_EQ(run.status, 0) << run.err;
    JsonLines json = read_json_lines(run.out);
    ASSERT_TRUE(json.valid) << json.error;
    const std::pair<const char *, std::string> fields[] = {
        {"0/merged_image_is_real", "false"},
        {"0/merged_image_is_real_stated", "true"},
        {"0/layers_compose", "true"},
        {"0/layers/0/kind", json_text("shape")},
        {"0/chooser/rows/1/composite", "true"},
        {"0/chooser/rows/1/number", "null"},
        {"0/picture/read", json_text("composite")},
        {"0/picture/written", json_text(dir / "shape.tif")},
        {"0/picture/format", json_text("tiff")},
        {"0/verdict/composite/layers", "1"},
        {"0/verdict/rows_from_layers", "0"},
    };
    for (const auto &field : fields)
        EXPECT_EQ(json[field.first], field.second) << field.first;
}

// JSON Lines: one object a document, in the order given, and nothing else
// on standard output; each object has its own exit status, the process the
// worst of them.
TEST(JsonReport, SeveralDocumentsOneLineEachInOrder)
{
    const std::string documents[] = {corpus_path(groups), "/nonexistent/missing.psd",
                                     corpus_path(cut_merged), corpus_path("signature-invalid.psd")};
    const char *const statuses[] = {"0", "2", "5", "1"};
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), std::begin(documents), std::end(documents));
    HostRun run = run_laminor(args);
    EXPECT_EQ(run.status, 2) << run.err;
    JsonLines json = read_json_lines(run.out);
    ASSERT_TRUE(json.valid) << json.error << run.out;
    ASSERT_EQ(json["#"], "4");
    for (size_t i = 0; i < 4; ++i) {
        std::string n = std::to_string(i);
        EXPECT_EQ(json[n + "/file"], json_text(documents[i]));
        EXPECT_EQ(json[n + "/exit_status"], statuses[i]);
    }
    // The module's own report stays silent; its messages and the host's stay
    // on standard error, without the note that nothing was written: the
    // report is what was asked for.
    EXPECT_NE(run.err.find("#   warning: "), std::string::npos);
    for (const std::string &line : host_lines(run.err))
        EXPECT_EQ(line.find("nothing was written"), std::string::npos) << line;
}

TEST(JsonReport, TakesNoOptionOfSeveralReads)
{
    TempDir dir;
    for (const char *option : {"--all-layers", "--thumbnail"}) {
        HostRun run = run_laminor({"--json", option, "-o", dir / "out/", corpus_path(groups)});
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.out, "") << option;
    }
}

// Every document of the corpus, one folder a case: --json parses, with
// --list its chooser is what --list prints, and its exit status is the
// process's; with --report its verdict agrees with the status.
class JsonCorpus : public testing::TestWithParam<std::string> {};

std::vector<std::string> corpus_documents(const std::string &folder)
{
    bool compose = folder == "compose";
    std::string index = std::string(LAMINOR_CORPUS) + (compose ? "/compose/index.tsv" : "/index.tsv");
    std::istringstream lines(read_file(index));
    std::vector<std::string> documents;
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::string file = line.substr(0, line.find('\t'));
        if (compose)
            documents.push_back(std::string(LAMINOR_CORPUS) + "/compose/" + file);
        else if (file.compare(0, folder.size() + 1, folder + "/") == 0)
            documents.push_back(std::string(LAMINOR_CORPUS) + "/" + file);
    }
    return documents;
}

TEST_P(JsonCorpus, EveryDocumentParsesAndAgreesWithListAndStatus)
{
    std::vector<std::string> documents = corpus_documents(GetParam());
    ASSERT_FALSE(documents.empty());
    for (const std::string &document : documents) {
        SCOPED_TRACE(document);
        HostRun list = run_laminor({"-q", "--list", document});
        HostRun listed = run_laminor({"--json", "--list", document});
        EXPECT_EQ(listed.status, list.status);
        JsonLines json = read_json_lines(listed.out, &list.out);
        ASSERT_TRUE(json.valid) << json.error;
        EXPECT_EQ(json["0/exit_status"], std::to_string(listed.status));

        HostRun read = run_laminor({"--json", "--report", document});
        JsonLines report = read_json_lines(read.out);
        ASSERT_TRUE(report.valid) << report.error;
        EXPECT_EQ(report["0/exit_status"], std::to_string(read.status));
        EXPECT_EQ(report["0/layers#"], json["0/layers#"]);
        if (read.status == 0 || read.status == 5) {
            EXPECT_NE(report["0/picture"], "null");
            EXPECT_EQ(report["0/verdict/damaged"], read.status == 5 ? "true" : "false");
        }
        EXPECT_EQ(read.err.find("runtime error"), std::string::npos) << read.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, JsonCorpus,
                         testing::Values("real", "damaged", "generated", "mutated", "compose"));
