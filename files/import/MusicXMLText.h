#pragma once
// The text of a MusicXML file as UTF-8, whatever it was written in: UTF-8
// with or without a byte order mark, UTF-16 of either byte order with or
// without one, or ISO-8859-1 when the declaration names it. Bytes that do
// not decode become U+FFFD, so the parser sees well-formed UTF-8 and the
// lines of the decoded text are the lines of the file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace CantavoCore {

enum class MusicXMLEncoding { kUtf8, kUtf16LE, kUtf16BE, kLatin1 };

MusicXMLEncoding DetectMusicXMLEncoding(const uint8_t* data, size_t size);
std::string DecodeMusicXMLText(const uint8_t* data, size_t size);

// The 1-based line of a byte offset of the text; CR, LF and CR LF each end a line.
int LineAtOffset(const std::string& text, size_t offset);

} // namespace CantavoCore
