// Songs built out of other songs: passages copied from a source song onto
// the ends of this song's staves, whole songs joined, and the signature
// that tells two chord progressions apart.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"

#include <algorithm>
#include <climits>

namespace CantavoCore {

namespace {

// The staff below `above` (the top staff for null), student staves passed
// over when asked.
Staff* NextStaffDown(const Song& song, const Staff* above, bool skipStudents)
{
    Staff* staff = above ? song.GetStaffBelow(above) : song.GetNextStaff(0);
    while (staff && skipStudents && (staff->flags & kStaffStudent))
        staff = song.GetStaffBelow(staff);
    return staff;
}

// A copy of the item's whole chord, unlinked, appended to the staff.
StaffItem* AppendChordCopy(Staff* to, StaffItem* item)
{
    StaffItem* copy = item->GetChordHead()->Duplicate();
    copy->next = copy->previous = nullptr;
    copy->SetStaff(to);
    to->AppendItem(copy);
    return copy;
}

// A new staff of the song under all the others (a staff made alone would
// stand at the default place, over the music of others).
Staff* AppendStaffBelowAll(Song& song)
{
    auto* staff = new Staff(&song);
    staff->SetYPosition(song.GetLowestY() + 100);
    song.AppendStaff(staff);
    return staff;
}

} // namespace

int32_t Song::ComputeChordProgressionSignature() const
{
    // Wraps like the 32-bit sum it is.
    uint32_t sum = 0;
    for (const ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        sum += WeightedCharSum(chord->displayName) * static_cast<uint32_t>(static_cast<int32_t>(chord->beat));
    return static_cast<int32_t>(sum);
}

int32_t Song::AppendPassageFromSong(Song* source, int16_t start, int16_t count)
{
    if (!source)
        return 1;
    const int32_t end = start + count; // first beat past the passage
    int32_t firstNewBeat = 1;
    int32_t lastBeat = start;
    StaffItem* firstCopy = nullptr;
    Staff* from = NextStaffDown(*source, nullptr, false);
    if (from) {
        Staff* to = NextStaffDown(*this, nullptr, true);
        while (from) {
            if (!to)
                to = AppendStaffBelowAll(*this);
            for (StaffItem* item = from->firstItem; item; item = item->GetNext()) {
                // The passage ends with its beats, bar line or not.
                if (item->beatNumber >= end)
                    break;
                lastBeat = std::max<int32_t>(lastBeat, item->beatNumber);
                if (IsNoteOrRestKind(item->kind) && item->beatNumber >= start) {
                    StaffItem* copy = AppendChordCopy(to, item);
                    if (!firstCopy)
                        firstCopy = copy;
                }
            }
            to->StampModificationTime();
            from = NextStaffDown(*source, from, false);
            if (!from)
                break;
            to = NextStaffDown(*this, to, true);
            if (to)
                to->MakeActive();
        }
    }
    RecalculateTiming(0, INT_MAX);
    if (firstCopy)
        firstNewBeat = firstCopy->beatNumber;

    // The chord symbols of the passage's beats, each at its place in it.
    int32_t result = firstNewBeat;
    for (ChordObject* chord = source->chords.firstChord; chord; chord = chord->next) {
        if (chord->beat < start || chord->beat > lastBeat)
            continue;
        chords.currentBeat = chord->beat - start + firstNewBeat;
        AddChord(chord->Clone());
        result = chords.currentBeat;
    }
    MarkChanged();
    return result;
}

void Song::AppendMusicFrom(Song* other)
{
    if (!other)
        return;
    int32_t offset = 0;
    if (Staff* first = GetStaff(0); first && first->lastItem)
        offset = std::max<int32_t>(first->lastItem->beatNumber, 0);

    if (!staves.empty()) {
        Staff* to = GetStaff(0);
        for (Staff* from = other->GetStaff(0); from; from = other->GetStaffAfter(from)) {
            if (!to)
                to = AppendStaffBelowAll(*this);
            for (StaffItem* item = from->FirstNoteOrRest(); item; item = item->GetNext())
                if (IsNoteOrRestKind(item->kind))
                    AppendChordCopy(to, item);
            to->Reformat();
            to->StampModificationTime();
            to = GetStaffAfter(to);
        }
    }
    for (ChordObject* chord = other->chords.firstChord; chord; chord = chord->next) {
        chords.currentBeat = chord->beat + offset;
        AddChord(chord->Clone());
    }
    RecalculateTiming(0, INT_MAX);
    MarkChanged();
}

} // namespace CantavoCore
