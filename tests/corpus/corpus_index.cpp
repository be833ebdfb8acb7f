/*
 * Finds the corpus documents through a tab-separated index, works out which reads of them have
 * known outputs, and runs commands in the corpus folder with their output captured. Index rows
 * become one entry per document, or one per read. Expected files of our own replace both the reads
 * listed in the index and the shared expected folder for that document. The index is read again on
 * each request, so nothing is cached.
 */
#include "tests/corpus/corpus_index.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char **environ;

std::string corpus_dir()
{
    // The environment variable overrides the folder built in at compile time, even when it is set
    // to an empty string.
    const char *dir = getenv("LAMINOR_CORPUS");
    return dir ? dir : LAMINOR_CORPUS;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Documents whose layers are in a tagged block, or whose channels are ZIP,
// have expected files of our own (made by tests/corpus/make_expected.py).
static std::string own_expected_dir(const std::string &name)
{
    std::string dir = std::string(LAMINOR_OWN_EXPECTED) + "/" + name;
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : "";
}

std::string expected_path(const std::string &name, const std::string &file)
{
    // The choice is made per document, not per file: once our own folder exists, a file absent
    // from it is not looked for in the shared one.
    std::string own = own_expected_dir(name);
    if (!own.empty())
        return own + "/" + file;
    return corpus_dir() + "/expected/" + name + "/" + file;
}

// The reads of a document with expected files of our own: one per record.
static std::vector<std::string> own_reads(const std::string &name)
{
    std::vector<std::string> labels;
    if (own_expected_dir(name).empty())
        return labels;
    if (file_exists(expected_path(name, "merged.json")))
        labels.push_back("merged=0");
    // Counting stops at the first gap: with layer-1 and layer-3 present, only layer 1 is listed.
    // The =0 imitates the index, so corpus_reads() can parse both alike.
    for (int n = 1; file_exists(expected_path(name, "layer-" + std::to_string(n) + ".json")); n++)
        labels.push_back("layer-" + std::to_string(n) + "=0");
    return labels;
}

// index.tsv: file, sha, bytes, source, licence, then the checked reads as
// "merged=0 layer-1=0 ...".
static std::vector<std::vector<std::string>> index_rows()
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(corpus_dir() + "/index.tsv");
    std::string line;
    std::getline(in, line);     // the heading
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        // row[5] is used later, so six fields are required. An empty last column yields no field,
        // and such a row is skipped.
        if (fields.size() >= 6)
            rows.push_back(fields);
    }
    return rows;
}

std::vector<std::string> corpus_documents()
{
    std::vector<std::string> documents;
    for (const auto &row : index_rows())
        documents.push_back(row[0]);
    return documents;
}

std::vector<CorpusRead> corpus_reads()
{
    std::vector<CorpusRead> reads;
    for (const auto &row : index_rows()) {
        std::vector<std::string> own = own_reads(base_name(row[0]));
        std::stringstream split(row[5]);
        std::vector<std::string> listed;
        for (std::string read; split >> read;)
            listed.push_back(read);
        for (const std::string &read : own.empty() ? listed : own) {
            std::string label = read.substr(0, read.find('='));
            // The number starts after the six characters of "layer-", so "layer-12" gives 12. The
            // part from = on was cut off above.
            int choice = label == "merged" ? 0 : atoi(label.c_str() + 6);
            reads.push_back({row[0], base_name(row[0]), choice, label});
        }
    }
    return reads;
}

CommandResult run_command(const std::vector<std::string> &argv)
{
    char out_path[] = "/tmp/laminor-corpus-out-XXXXXX";
    char err_path[] = "/tmp/laminor-corpus-err-XXXXXX";
    // Files, unlike pipes, cannot fill up and block the child while the parent waits for it.
    int out_fd = mkstemp(out_path);
    int err_fd = mkstemp(err_path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    // The pointers refer to the caller's strings, which outlive the child's start; the closing
    // null ends the list.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::string here = corpus_dir();
    CommandResult result = {-1, "", ""};
    char cwd[4096];
    // The child inherits the working directory, so the whole process moves there until the child
    // has ended. A relative program path is therefore resolved from the corpus folder, and no
    // other thread should depend on the directory meanwhile.
    if (getcwd(cwd, sizeof cwd) && chdir(here.c_str()) == 0) {
        pid_t pid;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // Death by a signal is reported as a shell does: signal 11 gives 139. A status of -1
            // means the command could not be started or the old directory not restored.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (chdir(cwd) != 0)
            result.status = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out_fd);
    close(err_fd);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    unlink(out_path);
    unlink(err_path);
    return result;
}

std::string test_name(const std::string &text)
{
    std::string name;
    // The cast keeps bytes above 127 from reaching isalnum() as negative values. Different texts
    // can give the same name: a-b and a.b both become a_b.
    for (char c : text)
        name += isalnum((unsigned char)c) ? c : '_';
    return name;
}
