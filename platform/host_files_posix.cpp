// Host file system access over POSIX calls.
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// *file is set only on success, and the caller then owns the descriptor and ends it with
// close_document.
int open_document(const char *path, FileHandle *file, char *error, size_t error_size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        snprintf(error, error_size, "%s", strerror(errno));
        return -1;
    }
    struct stat st;
    // The open descriptor is examined rather than the path, so the file checked is the one that
    // will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        snprintf(error, error_size, "not a regular file");
        close(fd);
        return -1;
    }
    *file = (FileHandle)fd;
    return 0;
}

void close_document(FileHandle file)
{
    close((int)file);
}

// Opens a descriptor of its own for each call, so a document already open elsewhere keeps its
// position. On failure, out may be partly filled.
int read_document_bytes(const char *path, int64_t at, size_t length, uint8_t *out, char *error,
                        size_t error_size)
{
    FileHandle file;
    if (open_document(path, &file, error, error_size) != 0)
        return -1;
    int fd = (int)file;
    size_t done = 0;
    while (done < length) {
        // pread may deliver less than asked, so each pass continues behind the last: with at 100
        // and length 10, a first read of 4 bytes leaves 6 to read at 104.
        ssize_t got = pread(fd, out + done, length - done, (off_t)(at + (int64_t)done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file and sets no errno, hence the fixed text for it.
        if (got <= 0) {
            snprintf(error, error_size, "%s", got < 0 ? strerror(errno) : "the file ends first");
            close(fd);
            return -1;
        }
        done += (size_t)got;
    }
    close(fd);
    return 0;
}

bool is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int make_directory(const char *path, char *error, size_t error_size)
{
    // Makes the last component only; a missing parent is an error here. The process's umask
    // narrows the 0777.
    if (mkdir(path, 0777) == 0 || errno == EEXIST)
        return 0;
    snprintf(error, error_size, "%s", strerror(errno));
    return -1;
}

char preferred_separator()
{
    return '/';
}

bool is_path_separator(char c)
{
    return c == '/';
}

bool ends_path_prefix(char c)
{
    return c == '/';
}

bool is_drive_prefix(const std::string &)
{
    return false;
}

// The file a path finally names, following symbolic links in its last
// component (a link's target may itself be a link); relative targets are
// taken from the link's folder.
static int final_target(const char *path, std::string *target, char *error, size_t error_size)
{
    std::string at = path;
    // The limit ends a circle of links, which is then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that does not exist also ends the search with success, so a new file, or the
        // missing file a link names, can be the target.
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return 0;
        }
        char link[4096];
        // readlink writes no terminator, so one byte is kept back for it.
        ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) {
            snprintf(error, error_size, "%s", strerror(errno));
            return -1;
        }
        link[n] = '\0';
        if (link[0] == '/' || path_folder(at) == ".")
            at = link;
        else
            at = path_join(path_folder(at), link);
    }
    snprintf(error, error_size, "%s", strerror(ELOOP));
    return -1;
}

int pending_file_open(const char *target, PendingFile *file, char *error, size_t error_size)
{
    // Cleared before anything can fail, so that abandoning after an early error deletes nothing.
    file->temp.clear();
    if (final_target(target, &file->target, error, error_size) != 0)
        return -1;
    // A new file gets the mode the process's umask gives; a replaced file
    // keeps its own.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one is put back at once. A mask of 022
    // gives a new file 0666 & ~022 = 0644.
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat st;
    if (stat(file->target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            snprintf(error, error_size, "it is a folder");
            return -1;
        }
        // A device or pipe cannot be replaced by renaming a file over it.
        if (!S_ISREG(st.st_mode)) {
            snprintf(error, error_size, "not a regular file; laminor replaces only files");
            return -1;
        }
        mode = st.st_mode & 07777;
    }
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For "a.psd" the pattern is ".a.psd.XXXXXX".
    std::string temp = path_join(path_folder(file->target),
                                 "." + path_base_name(file->target.c_str()) + ".XXXXXX");
    // mkostemp replaces the X's in place, so it needs a writable, terminated copy.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        snprintf(error, error_size, "cannot make a file in its folder: %s", strerror(errno));
        return -1;
    }
    file->temp = name.data();
    // mkostemp makes the file readable and writable by its owner alone. fchmod sets the mode
    // exactly, without applying the umask again.
    if (fchmod(fd, mode) != 0) {
        snprintf(error, error_size, "%s", strerror(errno));
        close(fd);
        pending_file_abandon(file);
        return -1;
    }
    close(fd);
    return 0;
}

// The writer must have handed all its buffered output to the system before this call: fsync covers
// the file's data whichever descriptor wrote them, but not a buffer still in the process.
int pending_file_commit(PendingFile *file, char *error, size_t error_size)
{
    int fd = open(file->temp.c_str(), O_WRONLY | O_CLOEXEC);
    bool flushed = fd >= 0 && fsync(fd) == 0;
    // Saved now because close may overwrite errno. A failing close is reported only when the flush
    // itself succeeded, so the first error is the one named.
    int flush_error = errno;
    if (fd >= 0 && close(fd) != 0 && flushed) {
        flushed = false;
        flush_error = errno;
    }
    if (!flushed) {
        snprintf(error, error_size, "%s", strerror(flush_error));
        pending_file_abandon(file);
        return -1;
    }
    // Up to this point the old target is untouched; rename swaps the new file in as one step.
    if (rename(file->temp.c_str(), file->target.c_str()) != 0) {
        snprintf(error, error_size, "%s", strerror(errno));
        pending_file_abandon(file);
        return -1;
    }
    // The temporary name no longer exists, and a later abandon must find nothing to remove.
    file->temp.clear();
    // The rename itself is on the disk once the folder is.
    int folder = open(path_folder(file->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures from here on are ignored, as the target has already been replaced.
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return 0;
}

// May be called again, or after a commit: an empty name means there is nothing to remove.
void pending_file_abandon(PendingFile *file)
{
    if (!file->temp.empty())
        unlink(file->temp.c_str());
    file->temp.clear();
}
