// The row that stands for --layer N when some layers are not listed: rows
// leave out layers without width or height, so row and layer numbers part.
#include <gtest/gtest.h>

#include <sstream>

#include "host/chooser_driver.h"
#include "tests/host/host_runner.h"

using namespace host_test;

namespace {

const char *const layered = "ag-rgb8-bg-2layers-group2-rle.psd";

// The rows of that document, as its chooser shows them: layers 4 and 7
// (the group markers) have no width or height.
const std::vector<std::string> rows = {
    "Merged image",
    "Layer 1: \"Background\" (128 x 96)",
    "Layer 2: \"noise opaque\" (60 x 40)",
    "Layer 3: \"ellipse soft alpha\" (50 x 30)",
    "Layer 5: \"stripes in group\" (40 x 40)",
    "Layer 6: \"outside canvas in group\" (32 x 32)",
};

TEST(ChooserRows, RowForEachLayer)
{
    const struct {
        int layer;
        int row;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, -1}, {5, 4}, {6, 5}, {7, -1}, {70, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(find_row_for_layer(rows, c.layer), c.row) << "layer " << c.layer;
}

TEST(ChooserRows, EntryIsReadFromTheRowText)
{
    const struct {
        const char *row;
        int index;
        int entry;
    } cases[] = {
        {"Merged image", 0, 0},
        {"Layer 12: \"x\" (1 x 1)", 3, 12},
        // A name that looks like another row does not count; only the prefix.
        {"Layer 2: \"Layer 9: no\" (1 x 1)", 2, 2},
        {"Layer 3 \"no colon\"", 1, -1},
        {"Layer : \"no number\"", 1, -1},
        {"Layer -1: \"negative\"", 1, -1},
        {"", 1, -1},
        {"Composite of the layers", 6, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(row_entry(c.row, c.index), c.entry) << c.row;
    std::vector<std::string> with_composite = rows;
    with_composite.push_back("Composite of the layers");
    EXPECT_EQ(find_composite_row(with_composite), 6);
    EXPECT_EQ(find_composite_row(rows), -1);
    EXPECT_EQ(numbered_row("Composite of the layers", 6), "   +  Composite of the layers");
}

// The real module's chooser, answered for a layer after an unlisted one.
TEST(ChooserRows, LayerAfterAnUnlistedOneIsRead)
{
    TempDir dir;
    HostRun run = run_laminor({"--planes", dir.path, "--layer", "5", corpus_path(layered)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(expected_path(layered, "layer-5.out")));
    EXPECT_EQ(read_file(dir / "record.json"), read_file(expected_path(layered, "layer-5.json")));
}

TEST(ChooserRows, UnlistedLayerCancelsAndSaysSo)
{
    for (const char *layer : {"4", "7", "8"}) {
        SCOPED_TRACE(layer);
        TempDir dir;
        HostRun run = run_laminor({"--planes", dir.path, "--layer", layer, corpus_path(layered)});
        EXPECT_EQ(run.status, 3);
        ASSERT_EQ(host_lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(host_lines(run.err)[0].find(std::string("layer ") + layer + " is not among"),
                  std::string::npos);
        EXPECT_NE(host_lines(run.err)[0].find("; the layers are 0-3, 5-6; cancelled"),
                  std::string::npos) << run.err;
        Record record = parse_record(read_file(dir / "record.json"));
        EXPECT_EQ(record.numbers["result"], -128);
        EXPECT_EQ(record.numbers["planes_delivered"], 0);
        EXPECT_EQ(record.numbers["choice"], atoi(layer));
    }
}

TEST(ChooserRows, ListShowsTheRowsWithTheNumbersLayerTakes)
{
    HostRun run = run_laminor({"--list", corpus_path(layered)});
    EXPECT_EQ(run.status, 0) << run.err;
    // The report of the parse, then heading and rows; the read is cancelled.
    EXPECT_EQ(run.out, read_file(expected_path(layered, "parse.out")) +
                           "ag-rgb8-bg-2layers-group2-rle.psd contains 7 layers:\n"
                           "   0  Merged image\n"
                           "   1  Layer 1: \"Background\" (128 x 96)\n"
                           "   2  Layer 2: \"noise opaque\" (60 x 40)\n"
                           "   3  Layer 3: \"ellipse soft alpha\" (50 x 30)\n"
                           "   5  Layer 5: \"stripes in group\" (40 x 40)\n"
                           "   6  Layer 6: \"outside canvas in group\" (32 x 32)\n"
                           "   +  Composite of the layers\n");
    EXPECT_EQ(run.err, read_file(expected_path(layered, "parse.err")));
}

// Each number --list shows reads that very layer with --layer, and the
// report's 0-based "layer K" is that number less one.
TEST(ChooserRows, ListedNumbersReadTheirLayers)
{
    const char *const groups = "rgb8-groups.psd";
    HostRun list = run_laminor({"--list", corpus_path(groups)});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<int> numbers;
    size_t heading = list.out.find("rgb8-groups.psd contains 8 layers:\n");
    ASSERT_NE(heading, std::string::npos) << list.out;
    std::istringstream rows(list.out.substr(heading));
    std::string row;
    std::getline(rows, row);
    std::string last;
    while (std::getline(rows, row)) {
        last = row;
        if (row.find("Composite") == std::string::npos)
            numbers.push_back(atoi(row.c_str()));
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 3, 5, 8}));
    EXPECT_EQ(last, "   +  Composite of the layers");
    for (int n : numbers) {
        SCOPED_TRACE(n);
        TempDir dir;
        HostRun run = run_laminor({"--planes", dir.path, "--layer", std::to_string(n),
                                   corpus_path(groups)});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string label = n == 0 ? "merged" : "layer-" + std::to_string(n);
        EXPECT_EQ(read_file(dir / "record.json"), read_file(expected_path(groups, label + ".json")));
        if (n > 0) {
            EXPECT_NE(run.out.find("  layer " + std::to_string(n - 1) + ": "), std::string::npos);
        }
    }
}

TEST(ChooserRows, NumbersOfTheRows)
{
    EXPECT_EQ(row_numbers(rows), "0-3, 5-6");
    EXPECT_EQ(row_numbers({"Merged image", "Layer 1: \"a\" (1 x 1)", "Layer 3: \"b\" (1 x 1)",
                           "Layer 5: \"c\" (1 x 1)", "Layer 8: \"d\" (1 x 1)"}),
              "0-1, 3, 5, 8");
    EXPECT_EQ(row_numbers({"Merged image"}), "0");
    EXPECT_EQ(row_numbers({}), "");
    EXPECT_EQ(numbered_row("Layer 12: \"x\" (1 x 1)", 3), "  12  Layer 12: \"x\" (1 x 1)");
    EXPECT_EQ(numbered_row("odd row", 2), "      odd row");
}

TEST(ChooserRows, HeadingNamesTheDocumentAsPassed)
{
    // A Pascal string holds 255 characters: a longer name is cut to them, and
    // the module's heading buffer keeps those alone.
    const struct {
        std::string name;
        std::string heading;
    } cases[] = {{"Other name.psd", "Other name.psd contains 7 layers:"},
                 {std::string(300, 'n'), std::string(255, 'n')}};
    for (const auto &c : cases) {
        HostRun run = run_laminor({"--list", "--name", c.name, corpus_path(layered)});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("\n" + c.heading + "\n   0  Merged image\n"), std::string::npos)
            << run.out;
    }
}

}  // namespace
