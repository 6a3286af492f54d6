// The rest's voices and the walks back through the music from it: the voice
// model that notes and rests share.
#include "core/items/ChordMembers.h"
#include "core/items/rests/StaffItemRest.h"

namespace CantavoCore {

namespace {

// The selected flagged member with the lowest (highest) staff position; a
// rest's chord does not ask for the stem direction.
StaffItem* ExtremeSelected(StaffItem* head, bool lowest)
{
    return ChordMembers::Extreme(head, lowest, lowest ? 1000 : 0, nullptr,
                                 [](StaffItem* m) { return (m->flags & kItemSelected) && m->HasFlag(); },
                                 [](StaffItem* m) { return m->GetStaffPosition(); });
}

} // namespace

int StaffItemRest::GetVoice() { return voice; }
// Stores what HeldVoice gives back rather than the raw argument, so GetVoice can answer with
// another number than the one passed in.
void StaffItemRest::SetVoice(int newVoice) { voice = ChordMembers::HeldVoice(newVoice); }

// ---- walks back ---------------------------------------------------------------------

StaffItem* StaffItemRest::PreviousNote()
{
    // GetPrevious goes through the chord head, so a rest inside a chord starts from the item
    // before the whole chord. Only the kind of each item on that line is tested, not its chord
    // members: a chord headed by a rest is passed over even when it holds a note.
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

StaffItem* StaffItemRest::PreviousNoteOrRestOfVoice(int forVoice)
{
    return ChordMembers::PreviousNoteOrRestOfVoice(this, forVoice);
}

StaffItem* StaffItemRest::PreviousInMeasureOfVoice(int forVoice)
{
    return ChordMembers::PreviousInMeasureOfVoice(this, forVoice);
}

StaffItem* StaffItemRest::PreviousInVoiceWithinMeasure()
{
    return ChordMembers::PreviousInVoiceWithinMeasure(this, voice);
}

// ---- the voice model -------------------------------------------------------------------

void StaffItemRest::ClearVoiceArray()
{
    // A rest without its record reads no voices' positions already.
    if (passFields.Has())
        for (uint32_t& end : passFields.ForWrite().voiceEnds)
            end = 0;
}

void StaffItemRest::FillVoiceArray(uint32_t positions[9], ChordMembers::VoiceLookback* lookback)
{
    // Null positions leave the stored ends untouched and make no record for them.
    if (positions)
        ChordMembers::FillVoiceEnds(this, VoiceEndsForWrite(), positions, lookback);
}

int StaffItemRest::VoiceEnteringChord() { return ChordMembers::VoiceEnteringChord(this, VoiceEnds(), voice); }

bool StaffItemRest::IsVoiceAbove(int forVoice)
{
    // The array has nine slots, but slot 0 is refused here: the voices asked about are 1 to 8.
    if (forVoice < 1 || forVoice > 8)
        return false;
    // Widened to 64 bits because the ends are unsigned: a time of -1 compared as unsigned would
    // turn into 4294967295. An end equal to the time counts, so an end of 480 is true for a rest
    // at 480 and false for one at 481.
    return static_cast<int64_t>(VoiceEnds()[forVoice]) >= time;
}

int StaffItemRest::LowerVoiceOf(int forVoice)
{
    if (forVoice < 1 || forVoice > 8 || voice < 1 || voice > 8)
        return forVoice;
    const uint32_t* const ends = VoiceEnds();
    // The stored ends decide, not the voice numbers. With this rest in voice 2 ending at 960 and
    // voice 1 ending at 1920, asking for voice 1 returns 2; equal ends return the voice asked for.
    return ends[voice] < ends[forVoice] ? voice : forVoice;
}

int StaffItemRest::VoiceForInsertion(int forVoice) { return ChordMembers::VoiceForInsertion(Head(), VoiceEnds(), forVoice); }
int StaffItemRest::VoiceOfLongestMember() { return ChordMembers::VoiceOfLongest(Head()); }
bool StaffItemRest::MembersLastLikeVoice(int forVoice) { return ChordMembers::MembersLastLikeVoice(Head(), forVoice); }

void StaffItemRest::MergeChordVoices(StaffItem* otherFirst, int n)
{
    ChordMembers::Merge(Head(), otherFirst, voice, n);
}

// ---- selected members -------------------------------------------------------------------

int StaffItemRest::SelectedChordStemVote() { return ChordMembers::SelectedStemVote(Head()); }
StaffItem* StaffItemRest::ChordLowestSelected() { return ExtremeSelected(Head(), true); }
StaffItem* StaffItemRest::ChordHighestSelected() { return ExtremeSelected(Head(), false); }

} // namespace CantavoCore
