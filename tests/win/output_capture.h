// Sends what the module prints on standard output and standard error into
// files while a read runs. The module shares the C runtime DLL with this
// program, so moving the runtime's descriptors 1 and 2 catches its output.
#pragma once
#include <string>

struct OutputCapture {
    std::string out_path, err_path;
    int saved_out = -1, saved_err = -1;
    bool active = false;

    OutputCapture();
    ~OutputCapture();
    bool start();
    void stop();
    // What was captured, byte for byte (the files are binary, so no line
    // end is translated).
    std::string out() const;
    std::string err() const;
};
