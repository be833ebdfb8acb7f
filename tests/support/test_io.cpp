#include "tests/support/test_io.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The tests ask for sizes no allocator can give; the answer must be a null
// pointer, as in a release build, not a sanitizer abort.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace psdb {

ByteFile::ByteFile(const Bytes &bytes)
{
    fd = memfd_create("laminor-test", 0);
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            throw std::runtime_error("write to memfd failed");
        done += (size_t)wrote;
    }
    lseek(fd, 0, SEEK_SET);
}

ByteFile::~ByteFile()
{
    if (fd >= 0)
        close(fd);
    if (stream_opened)
        stream_close(&stream_record);
}

Stream *ByteFile::stream()
{
    if (!stream_opened)
        stream_open(&stream_record, handle(), 16);
    stream_opened = true;
    return &stream_record;
}

static std::string read_back(FILE *file)
{
    std::string text;
    fflush(file);
    rewind(file);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

// Points fd 1 and fd 2 at the given files for the length of the call.
static void run_redirected(FILE *out, FILE *err, const std::function<void()> &call)
{
    fflush(stdout);
    fflush(stderr);
    int saved_out = dup(1);
    int saved_err = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    auto restore = [&] {
        fflush(stdout);
        fflush(stderr);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
    };
    try {
        call();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

Captured capture(const std::function<void()> &call)
{
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    if (!out || !err)
        throw std::runtime_error("tmpfile failed");
    run_redirected(out, err, call);
    Captured captured;
    captured.out = read_back(out);
    captured.err = read_back(err);
    return captured;
}

std::string capture_combined(const std::function<void()> &call)
{
    FILE *both = tmpfile();
    if (!both)
        throw std::runtime_error("tmpfile failed");
    run_redirected(both, both, call);
    return read_back(both);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace psdb
