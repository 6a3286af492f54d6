/*
 * Turns the bytes of a MusicXML file into UTF-8 text and finds line numbers in it. Detection looks
 * at the first bytes and then at the XML declaration; its answer picks the decoder, and multi-byte
 * output is written by AppendUtf8 alone. Malformed input does not stop a decode: it turns into
 * U+FFFD and reading goes on. The functions keep no state between calls.
 */
#include "files/import/MusicXMLText.h"

#include <algorithm>
#include <cctype>

namespace CantavoCore {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point in one to four bytes, chosen by its size: 0xE9 takes the second branch and
// gives C3 A9. There is no range or surrogate check here, so callers must replace bad values
// first.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The encoding named by the XML declaration of 8-bit text, lower case; empty without one.
std::string DeclaredEncoding(const uint8_t* data, size_t size)
{
    const size_t end = std::min<size_t>(size, 256);
    std::string head(reinterpret_cast<const char*>(data), end);
    // The match is on the very first bytes, so text that opens with a byte order mark or a blank
    // yields an empty name.
    if (head.compare(0, 5, "<?xml") != 0)
        return {};
    head = head.substr(0, head.find("?>"));
    const size_t at = head.find("encoding");
    if (at == std::string::npos)
        return {};
    size_t i = head.find_first_of("\"'", at);
    if (i == std::string::npos)
        return {};
    const char quote = head[i++];
    const size_t close = head.find(quote, i);
    std::string name = head.substr(i, close == std::string::npos ? std::string::npos : close - i);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

void DecodeUtf16(const uint8_t* data, size_t size, bool littleEndian, std::string& out)
{
    auto unit = [&](size_t i) -> char32_t {
        return littleEndian ? static_cast<char32_t>(data[i] | (data[i + 1] << 8))
                            : static_cast<char32_t>((data[i] << 8) | data[i + 1]);
    };
    size_t i = 0;
    while (i + 1 < size) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The second unit is only peeked at: if it is no low surrogate it stays unread for the
            // next round, so a lone high surrogate costs just itself.
            if (i + 1 < size) {
                const char32_t low = unit(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
                    AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            c = kReplacement;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    // An odd byte at the end cannot form a unit and becomes one replacement.
    if (i < size)
        AppendUtf8(out, kReplacement);
}

void DecodeUtf8(const uint8_t* data, size_t size, std::string& out)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i];
        if (b < 0x80) {
            // Runs of ASCII, most of a file, are copied whole.
            size_t end = i + 1;
            while (end < size && data[end] < 0x80)
                ++end;
            out.append(reinterpret_cast<const char*>(data + i), end - i);
            i = end;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        // The smallest value that needs this length; a lower result is an overlong form. C0 AF
        // decodes to 0x2F, below 0x80, and is refused.
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, least = 0x10000;
        }
        int taken = 1;
        bool good = length != 0;
        for (; good && taken < length; ++taken) {
            if (i + taken >= size || (data[i + taken] & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (data[i + taken] & 0x3F);
        }
        if (good && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            good = false;
        if (good) {
            AppendUtf8(out, c);
            i += static_cast<size_t>(length);
        } else {
            // One replacement for the lead byte and the continuation bytes that followed it.
            AppendUtf8(out, kReplacement);
            // The count stops at the byte that broke the sequence, which is then read afresh: E2
            // 82 41 gives one U+FFFD and then A. A byte that cannot lead a sequence counts 1, so
            // the loop still advances.
            i += static_cast<size_t>(std::max(taken, 1));
        }
    }
}

} // namespace

MusicXMLEncoding DetectMusicXMLEncoding(const uint8_t* data, size_t size)
{
    // UTF-16 has to be settled first, since its zero bytes would keep DeclaredEncoding from
    // finding the declaration. Without a mark, a '<' paired with a zero byte shows the byte order.
    if (size >= 2) {
        if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == '<' && data[1] == 0))
            return MusicXMLEncoding::kUtf16LE;
        if ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0 && data[1] == '<'))
            return MusicXMLEncoding::kUtf16BE;
    }
    const std::string declared = DeclaredEncoding(data, size);
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1" || declared == "iso_8859-1")
        return MusicXMLEncoding::kLatin1;
    // Other declared names, or none, are taken as UTF-8.
    return MusicXMLEncoding::kUtf8;
}

std::string DecodeMusicXMLText(const uint8_t* data, size_t size)
{
    std::string out;
    out.reserve(size + size / 8);
    switch (DetectMusicXMLEncoding(data, size)) {
    case MusicXMLEncoding::kUtf16LE:
    case MusicXMLEncoding::kUtf16BE: {
        const bool little = DetectMusicXMLEncoding(data, size) == MusicXMLEncoding::kUtf16LE;
        const size_t skip = (size >= 2 && (data[0] == 0xFF || data[0] == 0xFE)) ? 2 : 0;
        DecodeUtf16(data + skip, size - skip, little, out);
        break;
    }
    case MusicXMLEncoding::kLatin1:
        // ISO-8859-1 byte values equal their code points.
        for (size_t i = 0; i < size; ++i)
            AppendUtf8(out, data[i]);
        break;
    case MusicXMLEncoding::kUtf8: {
        const size_t skip = (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) ? 3 : 0;
        DecodeUtf8(data + skip, size - skip, out);
        break;
    }
    }
    return out;
}

int LineAtOffset(const std::string& text, size_t offset)
{
    const size_t end = std::min(offset, text.size());
    int line = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
        } else if (text[i] == '\r') {
            ++line;
            // The pair counts once. If the offset falls between CR and LF, the CR alone has
            // already moved the line on.
            if (i + 1 < end && text[i + 1] == '\n')
                ++i;
        }
    }
    return line;
}

} // namespace CantavoCore
