#include "framework/files/FileKind.h"

#include "framework/bytes/BoundedReader.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t Tag(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16)
           | (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// Sorted, for binary search.
constexpr std::array<uint32_t, 32> SortedSongTags()
{
    std::array<uint32_t, 32> tags = {
        Tag("Barl"), Tag("ChRe"), Tag("Chrd"), Tag("Clef"), Tag("CpSt"), Tag("EndM"),
        Tag("FSEd"), Tag("Font"), Tag("KeyS"), Tag("Labl"), Tag("LinN"), Tag("LinR"),
        Tag("Metr"), Tag("MuFN"), Tag("MuTi"), Tag("Musc"), Tag("Note"), Tag("NulP"),
        Tag("PSet"), Tag("Perf"), Tag("Rest"), Tag("RqVr"), Tag("ScPn"), Tag("Slur"),
        Tag("StOf"), Tag("Staf"), Tag("Symb"), Tag("TemC"), Tag("TexB"), Tag("Tie "),
        Tag("Tupl"), Tag("VrCk")};
    std::sort(tags.begin(), tags.end());
    return tags;
}
constexpr std::array<uint32_t, 32> kSongTags = SortedSongTags();

} // namespace

uint32_t DetectFileFormat(const uint8_t* data, size_t length)
{
    if (!data)
        return 0;
    BoundedReader r(data, length);
    if (r.HasAt(0, 4)) {
        uint32_t head = r.U32At(0);
        if (head == 0x3C3F786D || head == 0x3C003F00) // "<?xm", "<?" in UTF-16LE
            return kFileKindMusicXML;
        if (head == Tag("MThd"))
            return kFileKindMidi;
        if (head == Tag("Musc"))
            return kFileKindSong;
    }
    if (r.U8At(1) == ':')
        return kFileKindABC;
    if (r.HasAt(58, 4) && r.U32At(58) == Tag("Song"))
        return kFileKindOldSong;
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
