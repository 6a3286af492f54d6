#pragma once
// Texts taken from imported files: names, titles and lyrics come as bytes in
// whatever encoding the writing program used.

#include <string>

namespace CantavoCore {

// The bytes as UTF-8 when they are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), else each byte as one Latin-1 character.
std::wstring DecodeImportedText(const std::string& bytes);

} // namespace CantavoCore
