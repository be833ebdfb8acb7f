// Every input in inputs/ once made the fuzz target fail. Each is read again
// the way the target reads it: its first byte answers the layer chooser, the
// rest is the document, handed to the module as an open file. Under the
// address and undefined-behaviour checks a relapse aborts the test; the host
// interface's promises are checked here as there. The file name of an input
// says what it found.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/read_driver.h"

// The fuzz target's allocation cap: a plane above it fails as an allocation.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1";
}

namespace {

std::vector<std::string> crasher_inputs()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(CRASHER_INPUTS)) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> read_input(const std::string &name)
{
    std::vector<uint8_t> bytes;
    std::string path = std::string(CRASHER_INPUTS) + "/" + name;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back((uint8_t)c);
        fclose(f);
    }
    return bytes;
}

// One loaded module for the whole program, as the fuzzer keeps it.
PluginMainProc module_entry()
{
    static void *module = dlopen(LAMINOR_MODULE, RTLD_NOW | RTLD_LOCAL);
    return module ? (PluginMainProc)dlsym(module, "PluginMain") : nullptr;
}

void read_as_fuzzed(const std::string &name)
{
    SCOPED_TRACE(name);
    PluginMainProc entry = module_entry();
    ASSERT_NE(entry, nullptr) << dlerror();
    std::vector<uint8_t> bytes = read_input(name);
    ASSERT_FALSE(bytes.empty());
    int fd = open_bytes(bytes.data() + 1, bytes.size() - 1);
    ASSERT_GE(fd, 0);
    DriveOutcome outcome;
    drive_read(entry, (FileHandle)fd, name.c_str(), bytes[0], &outcome);
    close(fd);
    EXPECT_EQ(outcome.fault, nullptr) << outcome.fault;
}

class Crasher : public testing::TestWithParam<std::string> {};

TEST_P(Crasher, ReadsCleanly)
{
    read_as_fuzzed(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Crasher, testing::ValuesIn(crasher_inputs()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

// All of them in turn in one loaded module: the warning counter and the last
// document's layer records carry over from each read to the next.
TEST(Crashers, ReadOneAfterAnotherInOneModule)
{
    std::vector<std::string> names = crasher_inputs();
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names)
        read_as_fuzzed(name);
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
