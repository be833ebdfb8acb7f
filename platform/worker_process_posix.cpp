/*
 * Starts copies of the running program with posix_spawn, collects their exits and copies out what
 * they wrote. A start finds the executable through /proc/self/exe and points the child's output
 * and error at the caller's scratch files. The handle then holds the process id until
 * worker_wait_any reaps the child and resets it to -1, after which the output is complete to copy.
 */
#include "platform/worker_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/worker_process_knob.h"

extern char **environ;

std::string worker_scratch_folder()
{
    const char *folder = getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

int worker_start(const std::vector<std::string> &arguments, ScratchFile *out, ScratchFile *err,
                 WorkerProcess *worker, char *error, size_t error_size)
{
    // Reset first, so that after any failure below worker_wait_any does not count this entry as
    // running.
    worker->handle = -1;
    if (!worker_start_allowed()) {
        snprintf(error, error_size, "no more processes may be started");
        return -1;
    }
    char program[4096];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n <= 0) {
        snprintf(error, error_size, "cannot find this program: %s", strerror(errno));
        return -1;
    }
    // readlink writes no terminator; the read was one byte short of the buffer to leave room for
    // it.
    program[n] = '\0';
    std::vector<char *> argv;
    argv.push_back(program);
    // argv borrows these strings, so arguments must stay unchanged until posix_spawn returns.
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The scratch files reach this worker alone, as its output and error.
    fcntl((int)out->handle, F_SETFD, FD_CLOEXEC);
    // The copies that dup2 makes as 1 and 2 do not inherit close-on-exec, so they stay open in the
    // worker.
    fcntl((int)err->handle, F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        snprintf(error, error_size, "out of memory");
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, (int)out->handle, 1);
    posix_spawn_file_actions_adddup2(&actions, (int)err->handle, 2);
    pid_t pid = 0;
    int result = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (result != 0) {
        snprintf(error, error_size, "%s", strerror(result));
        return -1;
    }
    worker->handle = pid;
    return 0;
}

int worker_wait_any(WorkerProcess *workers, int count, int *status)
{
    for (;;) {
        bool any = false;
        for (int i = 0; i < count; ++i)
            any = any || workers[i].handle > 0;
        if (!any)
            return -1;
        int how = 0;
        // Takes whichever child ends first, and reaps it even if it is not in the list.
        pid_t pid = waitpid(-1, &how, 0);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            if (workers[i].handle != pid)
                continue;
            workers[i].handle = -1;
            *status = WIFEXITED(how) ? WEXITSTATUS(how) : -1;
            return i;
        }
        // A child not among these: not the batch's, passed over.
    }
}

bool worker_output_copy(ScratchFile *file, FILE *to)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        // Reading at an explicit offset leaves the file's own position alone; a short read just
        // advances by what arrived.
        ssize_t n = pread((int)file->handle, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (fwrite(buffer, 1, (size_t)n, to) != (size_t)n)
            return false;
        at += n;
    }
}
