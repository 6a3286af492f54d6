#pragma once
// The user's defaults: small values kept between runs under a key, in the
// program's settings file (an INI file in the user's XDG config folder,
// "Melvane/Melvane.ini"). Keys are the names the program's records are
// stored under.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The bytes stored under the key; none when the key was never stored.
std::optional<std::vector<uint8_t>> UserDefaultsData(const std::string& key);
// Stores the bytes under the key and writes the file.
void SetUserDefaultsData(const std::string& key, const std::vector<uint8_t>& data);

// A switch stored under the key; none when never stored or not a switch.
std::optional<bool> UserDefaultsBool(const std::string& key);
void SetUserDefaultsBool(const std::string& key, bool value);

// A whole number stored under the key; none when never stored or not a number.
std::optional<int64_t> UserDefaultsInteger(const std::string& key);
void SetUserDefaultsInteger(const std::string& key, int64_t value);

// The text stored under the key without its leading and trailing blanks;
// empty when never stored.
std::string UserDefaultsText(const std::string& key);

// Takes the key away (the next read finds none) and writes the file.
void RemoveUserDefaults(const std::string& key);

} // namespace Platform
