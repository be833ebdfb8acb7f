/*
 * Runs the laminor program as a child process for a test and turns what it leaves behind into
 * values the test can check. A run gets its own temporary folder, which holds its standard input,
 * output and error as files; both outputs are read into the result before the folder is removed.
 * The other functions find corpus documents by file name, pick fields out of JSON records, and
 * split standard error into the host's lines and the module's.
 */
#include "tests/host/host_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host_test {

bool write_document(const std::string &path, const psdb::Bytes &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and an error while flushing also counts as failure.
    return fclose(file) == 0 && written;
}

TempDir::TempDir()
{
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/laminor-host-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir()
{
    std::string command = "rm -rf '" + path + "'";
    // A failed removal is only printed, since an exception must not leave a destructor.
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path.c_str());
}

HostRun run_laminor(const std::vector<std::string> &args, const RunSettings &settings)
{
    TempDir dir;
    std::string out = dir / "out", err = dir / "err", in = dir / "in";
    {
        // The inner block closes the stream, so the input is on disk before the child opens it.
        std::ofstream input(in, std::ios::binary);
        input << settings.input;
    }
    std::vector<std::string> argv_text = {LAMINOR_HOST};
    if (settings.with_module) {
        argv_text.push_back("--module");
        argv_text.push_back(LAMINOR_MODULE);
    }
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers point into argv_text, which must not change from here until execv; the array
    // has to end with a null pointer.
    std::vector<char *> argv;
    for (std::string &a : argv_text)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        int fd_in = open(in.c_str(), O_RDONLY);
        int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd_in, 0);
        dup2(fd_out, 1);
        dup2(fd_err, 2);
        // This runs after the fork, so the test process keeps its own environment. putenv stores
        // the pointer it is given, hence the strdup.
        for (const std::string &e : settings.environment)
            putenv(strdup(e.c_str()));
        if (settings.memory_limit_mb > 0) {
#if LAMINOR_SANITIZED
            // The sanitizer reserves far more address space than any limit
            // allows; its allocator takes the limit instead.
            std::string options = "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=" +
                                  std::to_string(settings.memory_limit_mb);
            putenv(strdup(options.c_str()));
#else
            // Megabytes to bytes: 64 becomes 67108864. The limit is set in the child alone and
            // carries over through execv.
            rlim_t bytes = (rlim_t)settings.memory_limit_mb << 20;
            struct rlimit limit = {bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
#endif
        }
        if (settings.file_size_limit_kb > 0) {
            // A write beyond the limit fails with EFBIG instead of ending
            // the process.
            signal(SIGXFSZ, SIG_IGN);
            rlim_t bytes = (rlim_t)settings.file_size_limit_kb << 10;
            struct rlimit limit = {bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    HostRun run;
    // A death by signal becomes 128 plus its number, as in a shell: an abort, signal 6, gives 134.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

static std::map<std::string, std::string> corpus_index()
{
    std::map<std::string, std::string> index;
    std::istringstream lines(read_file(std::string(LAMINOR_CORPUS) + "/index.tsv"));
    std::string line;
    // The first line is read and dropped, so it never becomes an entry.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::string file = line.substr(0, line.find('\t'));
        // Keyed by the part after the last slash: "real/a.psd" is found as "a.psd". A name without
        // a slash is its own key, and of two equal names the later line wins.
        index[file.substr(file.rfind('/') + 1)] = file;
    }
    return index;
}

std::string corpus_path(const std::string &document)
{
    // Built on the first call and kept for the rest of the process.
    static const std::map<std::string, std::string> index = corpus_index();
    auto found = index.find(document);
    if (found == index.end())
        throw std::runtime_error("not in the corpus: " + document);
    return std::string(LAMINOR_CORPUS) + "/" + found->second;
}

std::string expected_path(const std::string &document, const std::string &file)
{
    return std::string(LAMINOR_CORPUS) + "/expected/" + document + "/" + file;
}

static std::vector<uint8_t> unhex(const std::string &hex)
{
    std::vector<uint8_t> bytes;
    // Two digits make a byte, "ff00" giving 255 and 0; an odd last digit is dropped. Adding to i,
    // not subtracting from the size, keeps an empty string from wrapping around.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back((uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Enough of JSON for the records: "key": number|null|"string"|[strings]|{...}.
Record parse_record(const std::string &json)
{
    Record record;
    size_t at = 0;
    std::string parent;
    while ((at = json.find('"', at)) != std::string::npos) {
        size_t end = json.find('"', at + 1);
        std::string key = json.substr(at + 1, end - at - 1);
        size_t colon = json.find_first_not_of(' ', end + 1);
        // A string with no colon after it is not a key, so the scan moves past it.
        if (colon == std::string::npos || json[colon] != ':') {
            at = end + 1;
            continue;
        }
        size_t value = json.find_first_not_of(' ', colon + 1);
        char first = json[value];
        if (first == '{') {
            // The scan goes on inside the object, so nested numbers land in the same flat map as
            // outer ones. parent stays the last object opened.
            parent = key;
            at = value + 1;
        } else if (first == '[') {
            size_t close = json.find(']', value);
            // The search may run past the bracket or give npos; neither is below close, so the
            // loop ends.
            for (size_t q = json.find('"', value); q < close; q = json.find('"', q + 1)) {
                size_t q_end = json.find('"', q + 1);
                record.digests.push_back(json.substr(q + 1, q_end - q - 1));
                q = q_end;
            }
            at = close + 1;
        } else if (first == '"') {
            size_t q_end = json.find('"', value + 1);
            std::string text = json.substr(value + 1, q_end - value - 1);
            int table = key == "red" ? 0 : key == "green" ? 1 : 2;
            if (parent == "lut")
                record.lut[table] = unhex(text);
            at = q_end + 1;
        } else {
            // strtoll stops at the first character that is not a digit, such as the comma. null
            // gets its own value to stay distinct from a real 0.
            record.numbers[key] = json.compare(value, 4, "null") == 0
                                      ? null_field
                                      : strtoll(json.c_str() + value, nullptr, 10);
            at = value;
        }
    }
    return record;
}

std::vector<std::string> host_lines(const std::string &err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 9, "laminor: ") == 0)
            lines.push_back(line);
    return lines;
}

std::string module_part(const std::string &err)
{
    std::string kept;
    std::istringstream in(err);
    std::string line;
    // The complement of host_lines: a line goes to exactly one of the two. Each kept line ends in
    // a newline, even a last one that had none.
    while (std::getline(in, line))
        if (line.compare(0, 9, "laminor: ") != 0)
            kept += line + "\n";
    return kept;
}

std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    closedir(dir);
    return names;
}

}  // namespace host_test
