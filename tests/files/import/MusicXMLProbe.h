#pragma once
// What a test reads back from an imported song: a staff's notes and rests
// as short words, in chain order, and the signs of the staff.
//   "180/3"   a note of pitch code 180, duration type 3 (quarter)
//   "180/3."  dotted, "180/3.." double dotted
//   "+184/3"  a chord member joined to the word before it
//   "180/3~"  tied forward
//   "R/3"     a rest of type 3; "R/M" a rest that lasts its measure; "R/x4" a rest of four measures
//   "&"       a glyphless chord head that holds a voice starting inside a note
// Rests that are neither shown nor written (the fillers that bring a voice
// up to where its next note starts) are left out.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLImport.h"

#include <string>
#include <vector>

namespace MusicXMLProbe {

inline std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

inline std::string WordOf(CantavoCore::StaffItem* item)
{
    using namespace CantavoCore;
    if (item->kind == 16)
        return "&";
    const uint16_t code = item->GetDurationCode();
    std::string dots = (code & kDurationDotted) ? "." : (code & kDurationDoubleDotted) ? ".." : "";
    if (item->kind == kStaffItemRest) {
        if (item->itemCode == 195)
            return "R/x" + std::to_string(item->GetRestMeasureCount());
        if (item->itemCode == 191 || (item->flags & kItemRestState))
            return "R/M";
        return "R/" + std::to_string(item->GetDurationType()) + dots;
    }
    std::string word = std::to_string(item->GetPitch()) + "/" + std::to_string(item->GetDurationType()) + dots;
    if (item->IsTiedForward())
        word += "~";
    return word;
}

inline bool IsFiller(CantavoCore::StaffItem* item)
{
    using namespace CantavoCore;
    return item->kind == kStaffItemRest && (item->flags & kItemMeasureFiller) && (item->flags & kItemHidden);
}

inline std::vector<std::string> NotesOf(CantavoCore::Staff& staff)
{
    using namespace CantavoCore;
    std::vector<std::string> words;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if ((!IsNoteOrRestKind(item->kind) && item->kind != 16) || IsFiller(item))
            continue;
        words.push_back(WordOf(item));
        for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
            if (!IsFiller(member))
                words.push_back("+" + WordOf(member));
    }
    return words;
}

// The items of a kind on the staff, in chain order.
inline std::vector<CantavoCore::StaffItem*> ItemsOfKind(CantavoCore::Staff& staff, int kind)
{
    std::vector<CantavoCore::StaffItem*> items;
    for (CantavoCore::StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kind)
            items.push_back(item);
    return items;
}

inline std::string Join(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

} // namespace MusicXMLProbe
