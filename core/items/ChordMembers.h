#pragma once
// Walks over a chord's members and the voice model that notes and rests
// share: a chord is its head (the item in the staff's chain) and the members
// linked after it through GetNextInChord. Everything here goes through the
// item's virtual operations, so it serves any note or rest.

#include "core/items/StaffItem.h"

#include <cstdint>
#include <cstring>

namespace CantavoCore {

namespace ChordMembers {

// ---- members ------------------------------------------------------------------
// The first member (from `head` on) of the voice, of any kind; null when none.
StaffItem* OfVoice(StaffItem* head, int voice);
// The first note or rest member of the voice; null when none.
StaffItem* NoteOrRestOfVoice(StaffItem* head, int voice);
// The first note member of the voice; null when none.
StaffItem* NoteOfVoice(StaffItem* head, int voice);
StaffItem* FirstNote(StaffItem* head);
int CountPitched(StaffItem* head);
// Selects every member; true when any was selected already.
bool SelectAll(StaffItem* head);
StaffItem* FirstSelected(StaffItem* head);
// Copies of the selected members, one chord headed by the first copy; null
// when none is selected.
StaffItem* CopySelected(const StaffItem* head);
void ClearHidden(StaffItem* head);
// Hands the staff's accidentals in force to every note member.
void SetNoteGeometry(StaffItem* head, const AccidentalTable& state);
// Puts `first` and every member after it on the staff.
void SetStaff(StaffItem* first, Staff* staff);
void SetTime(StaffItem* head, int32_t ticks);
// Recomputes the width of `first` and of every member after it; the widest.
int32_t CalculateWidest(StaffItem* first);
// Scales every member's per-mille value by value / 1000 and recomputes its
// width; nothing for a value of 0 or less.
void ScaleSpacing(StaffItem* head, int value);
// Brings each member after `head` to the head's length, lengthening or
// shortening it.
void MatchHeadLength(StaffItem* head);
// Changes the head's length towards `ticks` and brings the members after it
// to the head's new length; what the head's own change returns.
int32_t ChangeDuration(StaffItem* head, int32_t ticks);
// Unlinks a member after the head and deletes it; nothing for the head or a
// non-member.
void RemoveAndDelete(StaffItem* head, StaffItem* member);
// Deletes `first` and every member linked after it.
void DeleteFrom(StaffItem* first);
// Appends the members from `otherFirst` on to the chord of `head`, at most
// eight members in all, giving them the head's staff and context and the
// voice `voice` + n - 1; members that find no place are deleted. Nothing
// when `otherFirst` is already a member.
void Merge(StaffItem* head, StaffItem* otherFirst, int voice, int n);

// ---- walks from an item --------------------------------------------------------
// The nearest member of the voice in a later chord; null when none.
StaffItem* NextOfVoice(StaffItem* item, int voice);
// The nearest earlier note or rest of the voice; null when none.
StaffItem* PreviousNoteOrRestOfVoice(StaffItem* item, int voice);
// The same within the measure: the bar line reached first when the measure
// has none.
StaffItem* PreviousInMeasureOfVoice(StaffItem* item, int voice);
// The same within the measure, null at the bar line.
StaffItem* PreviousInVoiceWithinMeasure(StaffItem* item, int voice);

// ---- the voice model -------------------------------------------------------------
// A voice number held to 0 to 8 (0 is a chord head without a voice of its
// own): the timing pass keeps nine per-voice clocks, and computed voices (a
// merge adds two voice numbers) may run past them.
inline int HeldVoice(int voice) { return voice < 0 ? 0 : voice > 8 ? 8 : voice; }
// The last note or rest of each voice before the item a timing pass is at,
// carried along the pass: a voice that fell silent early in a long staff is
// then looked for once, not again from every later item over the whole staff.
struct VoiceLookback {
    // The chain item the pass is timing; the answers hold for it alone.
    StaffItem* at = nullptr;
    // The previous note or rest of the voice before `at` (walked for once).
    StaffItem* Previous(StaffItem* item, int voice);
    // After the pass has timed the chain item `head`: its members become the
    // last of their voices.
    void Passed(StaffItem* head);
    // The same for a note or rest of the voice that has no members after it.
    void PassedAlone(StaffItem* item, int voice)
    {
        if (voice >= 1 && voice <= 8) {
            m_last[voice] = item;
            m_known[voice] = true;
        }
    }

private:
    StaffItem* m_last[9] = {};
    bool m_known[9] = {};
};
// Each voice's position when the chord of `item` begins (`ends`, entries 1 to
// 8) from the running positions of the timing pass.
void FillVoiceEnds(StaffItem* item, uint32_t ends[9], const uint32_t positions[9], VoiceLookback* lookback = nullptr);
// Bits 1 to 8: every voice.
constexpr uint32_t kEveryVoice = 0x1FE;
// The part of FillVoiceEnds for the voices (bits 1 << k) whose position may
// lie inside the item's length, each holding only while its previous note
// or rest still sounds.
void LookBackForVoiceEnds(StaffItem* item, uint32_t ends[9], const uint32_t positions[9], uint32_t end,
                          uint32_t others, VoiceLookback* lookback);
// FillVoiceEnds with the chord head's voice (1 to 8) and the item's end in
// it (the voice's position plus the item's length) already known; `placed`
// holds a bit (1 << k) for at least every other voice k whose position is
// not 0. In the header: the timing pass fills every note's and rest's ends.
inline void FillVoiceEndsAt(StaffItem* item, uint32_t ends[9], const uint32_t positions[9], int voice, uint32_t end,
                            uint32_t placed, VoiceLookback* lookback)
{
    // A voice keeps its position (0 stays 0) but where it lies inside the
    // item's length.
    std::memcpy(ends + 1, positions + 1, 8 * sizeof(uint32_t));
    ends[voice] = end == 0 ? 0 : positions[voice];
    if (const uint32_t others = placed & kEveryVoice & ~(1u << voice))
        LookBackForVoiceEnds(item, ends, positions, end, others, lookback);
}
// The voice whose position first falls within the item's length, else the
// member that ends first; 0 when none.
int VoiceEnteringChord(StaffItem* item, const uint32_t ends[9], int voice);
int VoiceForInsertion(StaffItem* head, const uint32_t ends[9], int voice);
// The voice of the longest member (the head first; 1 for a lone head).
int VoiceOfLongest(StaffItem* head);
// The voice of the first member shorter than the head, or 1 when the next
// note or rest of the measure holds a member of that voice; 0 when no
// member is shorter.
int ShorterMemberVoice(StaffItem* head);
// Whether every member lasts as long as the member of the voice (true when
// that one lasts nothing); false without such a member.
bool MembersLastLikeVoice(StaffItem* head, int voice);
// The stem vote of the chord's flagged members: -1 more up, 1 more down,
// else the first one's direction; 0 without such members.
int StemVote(StaffItem* head);
// The same among the selected flagged members only.
int SelectedStemVote(StaffItem* head);

// The member from `first` on that `take` accepts with the lowest (highest)
// position, counting only positions beyond `bound`; `fallback` when none.
template <class Take, class Position>
StaffItem* Extreme(StaffItem* first, bool lowest, int bound, StaffItem* fallback, Take take, Position positionOf)
{
    StaffItem* best = fallback;
    int position = bound;
    for (StaffItem* member = first; member; member = member->GetNextInChord()) {
        if (!take(member))
            continue;
        const int p = positionOf(member);
        if (lowest ? p < position : p > position) {
            position = p;
            best = member;
        }
    }
    return best;
}

} // namespace ChordMembers
} // namespace CantavoCore
