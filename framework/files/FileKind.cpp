#include "framework/files/FileKind.h"

#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"

#include <algorithm>
#include <array>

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

uint32_t DetectFileFormat(const uint8_t* data, size_t length)
{
    if (!data)
        return 0;
    BoundedReader r(data, length);
    if (r.HasAt(0, 4)) {
        uint32_t head = r.U32At(0);
        if (head == 0x3C3F786D || head == 0x3C003F00) // "<?xm", "<?" in UTF-16LE
            return kFileKindMusicXML;
        if (head == MakeTag("MThd"))
            return kFileKindMidi;
        if (head == MakeTag("Musc"))
            return kFileKindSong;
    }
    if (r.U8At(1) == ':')
        return kFileKindABC;
    if (r.HasAt(58, 4) && r.U32At(58) == MakeTag("Song"))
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
