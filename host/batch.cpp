#include "host/batch.h"

#include <cstdio>
#include <vector>

#include "host/messages.h"
#include "host/progress.h"
#include "host/read_document.h"
#include "host/verdict.h"
#include "platform/worker_process.h"

namespace {

struct Member {
    std::string file;
    ScratchFile out, err;
    bool started = false;
    bool ended = false;
    int status = status_read;   // the worker's exit status; -1 when it had none
};

// The worker's command line: the options as given, and those the batch
// decides, before its one document.
std::vector<std::string> worker_arguments(const HostOptions &options,
                                          const std::string &module_path, int threads,
                                          const std::string &file)
{
    std::vector<std::string> words = options.passed_on;
    words.push_back(batch_worker_option);
    words.push_back("--threads");
    words.push_back(std::to_string(threads));
    words.push_back("--module");
    words.push_back(module_path);
    words.push_back("--");
    words.push_back(file);
    return words;
}

void drop_files(Member *member)
{
    scratch_close(&member->out);
    scratch_close(&member->err);
}

// A worker for the member, in place `place`; false when none could be
// started, and the member is then read in this process at its turn.
bool start_member(const HostOptions &options, const std::string &module_path, int threads,
                  const std::string &folder, Member *member, WorkerProcess *place)
{
    char why[256];
    if (scratch_open(folder.c_str(), &member->out, why, sizeof why) != 0 ||
        scratch_open(folder.c_str(), &member->err, why, sizeof why) != 0 ||
        worker_start(worker_arguments(options, module_path, threads, member->file),
                     &member->out, &member->err, place, why, sizeof why) != 0) {
        drop_files(member);
        return false;
    }
    member->started = true;
    return true;
}

// The member's report and messages, printed whole; answers its status.
int print_member(const HostOptions &options, Member *member, ReadHere here)
{
    progress_erase();
    if (!options.quiet && !options.json) {
        printf("==> %s <==\n", member->file.c_str());
        fflush(stdout);
    }
    if (!member->started)
        return here.read(here.context, member->file);
    fflush(stdout);
    fflush(stderr);
    bool copied = worker_output_copy(&member->out, stdout) &&
                  worker_output_copy(&member->err, stderr);
    fflush(stdout);
    fflush(stderr);
    drop_files(member);
    if (!copied)
        host_message("%s: what its worker process said cannot be read back", member->file.c_str());
    if (member->status < 0) {
        host_message("%s: its worker process ended without an exit status", member->file.c_str());
        return status_refused;
    }
    return member->status;
}

}  // namespace

int run_batch(const HostOptions &options, const std::string &module_path, ReadHere here)
{
    int places = options.jobs;
    // The cores shared among the workers' writers.
    int threads = options.threads / places > 1 ? options.threads / places : 1;
    std::string folder = worker_scratch_folder();
    std::vector<Member> members(options.files.size());
    for (size_t m = 0; m < members.size(); ++m)
        members[m].file = options.files[m];
    std::vector<WorkerProcess> running((size_t)places);
    std::vector<size_t> member_in((size_t)places, 0);
    size_t next_start = 0, next_print = 0;
    int worst = status_read;
    while (next_print < members.size()) {
        for (int p = 0; p < places && next_start < members.size(); ++p) {
            if (running[(size_t)p].handle != -1)
                continue;
            Member &member = members[next_start++];
            if (start_member(options, module_path, threads, folder, &member,
                             &running[(size_t)p]))
                member_in[(size_t)p] = (size_t)(&member - members.data());
        }
        Member &oldest = members[next_print];
        if (!oldest.started || oldest.ended) {
            worst = worse_status(worst, print_member(options, &oldest, here));
            ++next_print;
            progress_show("%d of %d documents read", (int)next_print, (int)members.size());
            continue;
        }
        int status = 0;
        int place = worker_wait_any(running.data(), places, &status);
        if (place < 0) {
            // No worker left to wait for, yet the oldest has not ended: it is lost.
            oldest.ended = true;
            oldest.status = -1;
            continue;
        }
        Member &ended = members[member_in[(size_t)place]];
        ended.ended = true;
        ended.status = status;
    }
    progress_erase();
    return worst;
}
