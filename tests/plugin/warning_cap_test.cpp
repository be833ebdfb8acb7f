// The capped warning counts for the life of the loaded module: several
// documents read in one module share the ten printed warnings, and a freshly
// loaded module starts again.
#include "tests/plugin/module_host.h"

namespace plugin_test {
namespace {

// A document whose one layer has four channel ids outside its channel
// range, first_id to first_id + 3: four warnings when it is parsed.
Bytes four_warnings(int32_t first_id)
{
    psdb::LayerSpec layer;
    layer.bottom = layer.right = 1;
    for (int32_t id : {0, first_id, first_id + 1, first_id + 2, first_id + 3}) {
        psdb::ChannelSpec channel;
        channel.id = id;
        channel.data = psdb::channel_raw({{0x55}});
        layer.channels.push_back(channel);
    }
    psdb::DocSpec spec;
    spec.layers = {layer};
    return psdb::build_document(spec).bytes;
}

std::string warning(int32_t id)
{
    return "#   warning: unexpected channel id " + std::to_string(id) + "\n";
}

const char suppressed[] = "#   (further warnings suppressed)\n";

class WarningCap : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        install_user(&user);    // OK on the merged image
    }
    // The warning lines of one read, and the module's count after it.
    std::vector<std::string> read_warnings(int32_t first_id, int32_t *count)
    {
        Document doc(four_warnings(first_id), "warn.psd");
        Read read = read_document(module, doc.host);
        EXPECT_EQ(read.start, noErr) << read.err;
        EXPECT_EQ(read.planes.size(), 3u);
        *count = module.warning_count();
        return lines_starting(read.err, "#   ");
    }
    User user;
};

TEST_F(WarningCap, CarriesAcrossDocumentsInOneModule)
{
    const struct {
        int32_t first_id;
        std::vector<std::string> lines;
        int32_t count;
    } documents[] = {
        {20, {warning(20), warning(21), warning(22), warning(23)}, 4},
        {30, {warning(30), warning(31), warning(32), warning(33)}, 8},
        {40, {warning(40), warning(41), suppressed}, 12},
        {50, {}, 16},               // the notice comes once only
    };
    EXPECT_EQ(module.warning_count(), 0);
    for (const auto &d : documents) {
        SCOPED_TRACE(d.first_id);
        int32_t count = -1;
        EXPECT_EQ(read_warnings(d.first_id, &count), d.lines);
        EXPECT_EQ(count, d.count);
    }
}

TEST_F(WarningCap, FreshModuleStartsAtZero)
{
    int32_t count = -1;
    for (int32_t first_id : {20, 30, 40})
        read_warnings(first_id, &count);
    ASSERT_EQ(count, 12);
    reload();
    EXPECT_EQ(module.warning_count(), 0);
    EXPECT_EQ(read_warnings(60, &count),
              (std::vector<std::string>{warning(60), warning(61), warning(62), warning(63)}));
    EXPECT_EQ(count, 4);
}

}  // namespace
}  // namespace plugin_test
