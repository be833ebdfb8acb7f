// SHA-256 of a block of memory, as lower-case hex: the checksum that the
// expected outputs record for each delivered plane.
#pragma once
#include <cstddef>
#include <string>

std::string sha256_hex(const void *data, size_t length);
