#pragma once
// UTF-8 to and from wide strings (UTF-32 on Linux), the form in which keys,
// file names and the strings table are kept.

#include <string>
#include <string_view>

namespace Platform {

// Malformed sequences, surrogates and code points past U+10FFFF become
// U+FFFD, one per byte that could not be decoded.
std::wstring WideFromUtf8(std::string_view utf8);
// Characters that are no Unicode scalar value become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

} // namespace Platform
