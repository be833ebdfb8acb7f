// SHA-256, for the plane digests of the record the host writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
    uint32_t state[8];
    uint64_t length;            // bytes hashed so far
    uint8_t block[64];
    size_t filled;
};

void sha256_begin(Sha256 *hash);
void sha256_add(Sha256 *hash, const void *data, size_t size);
// The digest in lower-case hex.
std::string sha256_hex(Sha256 *hash);
std::string sha256_of(const void *data, size_t size);
