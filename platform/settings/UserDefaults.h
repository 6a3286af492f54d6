#pragma once
// The user's defaults: small values kept between runs under a key, in the
// program's settings file (an INI file in the user's XDG config folder).
// Keys are the names the program's records are stored under.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The bytes stored under the key; none when the key was never stored.
std::optional<std::vector<uint8_t>> UserDefaultsData(const std::string& key);
// Stores the bytes under the key and writes the file.
void SetUserDefaultsData(const std::string& key, const std::vector<uint8_t>& data);

} // namespace Platform
