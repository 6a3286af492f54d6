#include "framework/files/FileKind.h"

#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Sorted, for binary search.
constexpr std::array<uint32_t, 32> SortedSongTags()
{
    std::array<uint32_t, 32> tags = {
        MakeTag("Barl"), MakeTag("ChRe"), MakeTag("Chrd"), MakeTag("Clef"), MakeTag("CpSt"), MakeTag("EndM"),
        MakeTag("FSEd"), MakeTag("Font"), MakeTag("KeyS"), MakeTag("Labl"), MakeTag("LinN"), MakeTag("LinR"),
        MakeTag("Metr"), MakeTag("MuFN"), MakeTag("MuTi"), MakeTag("Musc"), MakeTag("Note"), MakeTag("NulP"),
        MakeTag("PSet"), MakeTag("Perf"), MakeTag("Rest"), MakeTag("RqVr"), MakeTag("ScPn"), MakeTag("Slur"),
        MakeTag("StOf"), MakeTag("Staf"), MakeTag("Symb"), MakeTag("TemC"), MakeTag("TexB"), MakeTag("Tie "),
        MakeTag("Tupl"), MakeTag("VrCk")};
    std::sort(tags.begin(), tags.end());
    return tags;
}
constexpr std::array<uint32_t, 32> kSongTags = SortedSongTags();

} // namespace

namespace {

// The first characters of a text as ASCII bytes, whichever of UTF-8, UTF-16LE
// or UTF-16BE it is written in (a byte order mark or the place of the zero
// bytes decides), the mark and leading white space left out.
std::string TextOpening(const BoundedReader& r, size_t wanted)
{
    size_t start = 0;
    int unit = 1;      // bytes a character
    int low = 0;       // where the character's byte lies in its unit
    if (r.HasAt(0, 3) && r.U8At(0) == 0xEF && r.U8At(1) == 0xBB && r.U8At(2) == 0xBF) {
        start = 3;
    } else if (r.HasAt(0, 2) && r.U8At(0) == 0xFF && r.U8At(1) == 0xFE) {
        start = 2, unit = 2, low = 0;
    } else if (r.HasAt(0, 2) && r.U8At(0) == 0xFE && r.U8At(1) == 0xFF) {
        start = 2, unit = 2, low = 1;
    } else if (r.HasAt(0, 2) && r.U8At(0) == '<' && r.U8At(1) == 0) {
        unit = 2, low = 0;
    } else if (r.HasAt(0, 2) && r.U8At(0) == 0 && r.U8At(1) == '<') {
        unit = 2, low = 1;
    }
    std::string text;
    for (size_t at = start; text.size() < wanted && r.HasAt(at, static_cast<size_t>(unit)); at += static_cast<size_t>(unit)) {
        if (unit == 2 && r.U8At(at + static_cast<size_t>(1 - low)) != 0)
            break; // not ASCII: nothing this test looks for
        const char c = static_cast<char>(r.U8At(at + static_cast<size_t>(low)));
        if (text.empty() && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
            continue;
        text.push_back(c);
    }
    return text;
}

bool IsMusicXmlOpening(const BoundedReader& r)
{
    const std::string text = TextOpening(r, 16);
    return text.starts_with("<?xm") || text.starts_with("<!DOCTYPE score") || text.starts_with("<score-");
}

// The old song format's own acceptance: header length 1 to 120 with a version
// 0x2001 to 0x2093, or the signature at byte 58 in either byte order.
bool IsLegacySong(const BoundedReader& r)
{
    if (r.HasAt(4, 4)) {
        const int16_t h = r.S16At(4);
        const uint16_t v = r.U16At(6);
        if (h >= 1 && h <= 120 && v >= 0x2001 && v <= 0x2093)
            return true;
    }
    return r.HasAt(58, 4) && (r.U32At(58) == MakeTag("Song") || r.U32At(58) == MakeTag("gnoS"));
}

// A reference line "X:" at a line's start within the first 4 KB.
bool HasReferenceLineNearStart(const BoundedReader& r)
{
    constexpr size_t kLook = 4096;
    for (size_t at = 1; at + 1 < kLook && r.HasAt(at, 2); ++at) {
        const uint8_t before = r.U8At(at - 1);
        if ((before == '\n' || before == '\r') && r.U8At(at) == 'X' && r.U8At(at + 1) == ':')
            return true;
    }
    return false;
}

// ABC text: a field at the very start ("X:", "T:" ...), or a comment line
// that is ABC's own "%abc" or is followed by a reference line; a "%" alone
// also opens PostScript and TeX.
bool IsAbcText(const BoundedReader& r)
{
    if (r.U8At(1) == ':')
        return true;
    if (r.U8At(0) != '%')
        return false;
    if (r.HasAt(0, 4) && r.U32At(0) == MakeTag("%abc"))
        return true;
    return HasReferenceLineNearStart(r);
}

// A compressed MusicXML file: a zip archive (a local file header first)
// that names the MusicXML container or its media type. Only the MusicXML
// import knows what to say of it; any other archive is no music.
bool IsCompressedMusicXml(const uint8_t* data, size_t length)
{
    if (length < 4 || data[0] != 'P' || data[1] != 'K' || data[2] != 3 || data[3] != 4)
        return false;
    const auto names = [&](const std::string& word) {
        return std::search(data, data + length, word.begin(), word.end()) != data + length;
    };
    return names("META-INF/container.xml") || names("application/vnd.recordare.musicxml");
}

} // namespace

uint32_t DetectFileFormat(const uint8_t* data, size_t length)
{
    if (!data)
        return 0;
    BoundedReader r(data, length);
    if (r.HasAt(0, 4)) {
        const uint32_t head = r.U32At(0);
        if (head == MakeTag("Musc"))
            return kFileKindSong;
        if (head == MakeTag("MThd"))
            return kFileKindMidi;
        if (head == MakeTag("RIFF") && r.HasAt(8, 4) && r.U32At(8) == MakeTag("RMID"))
            return kFileKindMidi;
    }
    if (IsMusicXmlOpening(r) || IsCompressedMusicXml(data, length))
        return kFileKindMusicXML;
    if (IsLegacySong(r))
        return kFileKindOldSong;
    if (IsAbcText(r))
        return kFileKindABC;
    return 0;
}

bool IsKnownSongRecord(const uint8_t* header, size_t available)
{
    BoundedReader r(header, available);
    if (!r.HasAt(0, 10))
        return false;
    if (!std::binary_search(kSongTags.begin(), kSongTags.end(), r.U32At(0)))
        return false;
    return r.S16At(8) > 255 && (r.U32At(4) & 0x80000000u) == 0;
}

uint32_t SkipToNextKnownRecord(const uint8_t*& data, uint32_t position, uint32_t end)
{
    if (end <= position || !data)
        return 0;
    uint32_t span = end - position;
    for (uint32_t i = 0; i < span; ++i) {
        if (IsKnownSongRecord(data + i, span - i)) {
            data += i;
            return i;
        }
    }
    data += span;
    return span;
}
