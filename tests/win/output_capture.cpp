/*
 * Points descriptors 1 and 2 at temporary files between start and stop, keeping duplicates of the
 * old ones to put back. The files outlive stop, so their text can be read afterwards; the
 * destructor restores the descriptors first and then deletes the files.
 */
#include "output_capture.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include "expected_record.h"

static std::string temporary_file(const char *prefix)
{
    char folder[MAX_PATH], name[MAX_PATH];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder || !GetTempFileNameA(folder, prefix, 0, name))
        return std::string();
    return name;
}

OutputCapture::OutputCapture()
    : out_path(temporary_file("out")), err_path(temporary_file("err"))
{
}

OutputCapture::~OutputCapture()
{
    stop();
    if (!out_path.empty())
        DeleteFileA(out_path.c_str());
    if (!err_path.empty())
        DeleteFileA(err_path.c_str());
}

static bool redirect(int descriptor, const std::string &path, int *saved)
{
    int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (file < 0)
        return false;
    *saved = _dup(descriptor);
    bool ok = *saved >= 0 && _dup2(file, descriptor) == 0;
    // After _dup2 the descriptor refers to the open file by itself, so this first one is no longer
    // needed.
    _close(file);
    return ok;
}

bool OutputCapture::start()
{
    if (out_path.empty() || err_path.empty())
        return false;
    fflush(stdout);
    fflush(stderr);
    // Set before redirecting, so that stop also undoes a start whose second redirect failed.
    active = true;
    return redirect(1, out_path, &saved_out) && redirect(2, err_path, &saved_err);
}

void OutputCapture::stop()
{
    if (!active)
        return;
    // Text still buffered belongs to the capture and must go out before the descriptors move back.
    fflush(stdout);
    fflush(stderr);
    if (saved_out >= 0) {
        _dup2(saved_out, 1);
        _close(saved_out);
        saved_out = -1;
    }
    if (saved_err >= 0) {
        _dup2(saved_err, 2);
        _close(saved_err);
        saved_err = -1;
    }
    active = false;
}

std::string OutputCapture::out() const
{
    std::string text;
    read_whole_file(out_path, &text);
    return text;
}

std::string OutputCapture::err() const
{
    std::string text;
    read_whole_file(err_path, &text);
    return text;
}
