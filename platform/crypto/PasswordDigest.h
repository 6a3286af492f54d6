#pragma once
// Password verifiers: a key derived from the password and a salt, so that a
// file keeps nothing from which the password could be read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// PBKDF2 with HMAC-SHA-256 over the password's bytes (UTF-8), the first
// `length` bytes of the derived key.
std::vector<uint8_t> Pbkdf2HmacSha256(const std::string& password, const uint8_t* salt, size_t saltSize,
                                      int rounds, size_t length);
// How many keys Pbkdf2HmacSha256 has derived in this process: each costs
// tens of milliseconds by design, so a reader's tests count them.
uint64_t Pbkdf2Derivations();
// Bytes from the system's cryptographic random source.
void SystemRandomBytes(uint8_t* out, size_t count);

} // namespace Platform
