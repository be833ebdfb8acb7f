// File names made from text the document holds, such as layer names.
#pragma once
#include <string>

// A name that is safe as one component of a path on every file system the
// host runs on: ASCII letters, digits, '-', '_' and '.' are kept, every
// other byte (separators, spaces, quotes, bytes beyond ASCII) becomes '_';
// it never begins with '.', is never empty and holds at most 64 bytes.
std::string safe_file_name(const std::string &text);
