/*
 * Turns document text into a bounded file name, byte by byte: the loop stops at 64 bytes, then an
 * empty result becomes "layer" and a leading dot '_'.
 */
#include "host/file_names.h"

static const size_t longest_name = 64;

static bool kept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
}

std::string safe_file_name(const std::string &text)
{
    std::string name;
    for (char c : text) {
        if (name.size() == longest_name)
            break;
        name += kept(c) ? c : '_';
    }
    if (name.empty())
        return "layer";
    if (name[0] == '.')
        name[0] = '_';
    return name;
}
