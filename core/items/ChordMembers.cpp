/*
 * Answers questions about a chord and edits it by following GetNextInChord from a head, mostly in
 * one forward pass where the first match wins. Selection, spacing, length and merge edits work on
 * the members directly, and those that remove items unlink them before deleting. A second group
 * walks the staff's chain from an item and applies the member searches to the chords it meets. The
 * timing pass builds on both: VoiceLookback remembers what the backward walks found, FillVoiceEnds
 * derives per-voice positions from the running ones, and the voice choosers read those positions.
 */
#include "core/items/ChordMembers.h"

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "framework/bridge/BridgeForwards.h"

#include <bit>

namespace CantavoCore {
namespace ChordMembers {

// ---- members ------------------------------------------------------------------

StaffItem* OfVoice(StaffItem* head, int voice)
{
    // The pointer is tested before its first use, so a null head simply gives null.
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->GetVoice() == voice)
            return member;
    return nullptr;
}

// An item of another kind is passed over even when its voice matches, so the result can differ
// from OfVoice.
StaffItem* NoteOrRestOfVoice(StaffItem* head, int voice)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (IsNoteOrRestKind(member->kind) && member->GetVoice() == voice)
            return member;
    return nullptr;
}

StaffItem* NoteOfVoice(StaffItem* head, int voice)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->GetVoice() == voice)
            return member;
    return nullptr;
}

StaffItem* FirstNote(StaffItem* head)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            return member;
    return nullptr;
}

// A note whose pitch is 0 counts as unpitched, and rests are left out by their kind.
int CountPitched(StaffItem* head)
{
    int count = 0;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->GetPitch() != 0)
            ++count;
    return count;
}

bool SelectAll(StaffItem* head)
{
    // Finding a selected member does not end the loop, because the rest still have to be selected.
    bool any = false;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->Select())
            any = true;
    return any;
}

StaffItem* FirstSelected(StaffItem* head)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->flags & kItemSelected)
            return member;
    return nullptr;
}

// The chain is built from copies alone: with the second and fourth members selected, the second's
// copy becomes the head and the fourth's is linked straight after it.
StaffItem* CopySelected(const StaffItem* head)
{
    StaffItem* first = nullptr;
    StaffItem* last = nullptr;
    for (const StaffItem* member = head; member; member = member->GetNextInChord()) {
        if (!(member->flags & kItemSelected))
            continue;
        StaffItem* copy = member->Copy();
        // A failed copy leaves `last` where it was, so the next copy still links to the chain
        // without a gap.
        if (!copy)
            continue;
        if (!first) {
            first = copy;
        } else {
            copy->SetChordHead(first);
            last->SetNextInChord(copy);
        }
        last = copy;
    }
    return first;
}

void ClearHidden(StaffItem* head)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        member->flags &= ~static_cast<uint32_t>(kItemHidden);
}

void SetNoteGeometry(StaffItem* head, const AccidentalTable& state)
{
    // A note's own copy, set without a virtual call: every pass that walks
    // the notes sets it.
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (StaffItemNote* note = AsNote(member))
            note->StaffItemNote::SetGeometry(state);
}

void SetStaff(StaffItem* first, Staff* staff)
{
    for (StaffItem* member = first; member; member = member->GetNextInChord())
        member->staff = staff;
}

// `first` must not be null: its width seeds the maximum. CalculateWidth runs on each member even
// after the widest is found, since the members' widths are being refreshed too.
int32_t CalculateWidest(StaffItem* first)
{
    int32_t widest = first->CalculateWidth();
    for (StaffItem* member = first->GetNextInChord(); member; member = member->GetNextInChord()) {
        const int32_t w = member->CalculateWidth();
        if (w > widest)
            widest = w;
    }
    return widest;
}

void SetTime(StaffItem* head, int32_t ticks)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        member->time = ticks;
}

void ScaleSpacing(StaffItem* head, int value)
{
    if (value <= 0)
        return;
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        // Multiplying before dividing keeps the precision: 1500 scaled by 800 gives 1200. The
        // division drops any fraction, and the width is recalculated afterwards because it has to
        // see the new value.
        member->perMille = member->perMille * value / 1000;
        member->CalculateWidth();
    }
}

void MatchHeadLength(StaffItem* head)
{
    // The head's length is read once and is the fixed measure; members already equal to it are not
    // touched.
    const int32_t length = head->GetDurationTicks();
    for (StaffItem* member = head->GetNextInChord(); member; member = member->GetNextInChord()) {
        if (member->GetDurationTicks() < length)
            member->SetDurationFromTicks(length);
        else if (member->GetDurationTicks() > length)
            member->SetDurationAtMostTicks(length);
    }
}

int32_t ChangeDuration(StaffItem* head, int32_t ticks)
{
    const int32_t result = head->ChangeDuration(ticks);
    // The members follow the length the head actually has now, not `ticks`, so this has to come
    // after the head's own change.
    MatchHeadLength(head);
    return result;
}

void RemoveAndDelete(StaffItem* head, StaffItem* member)
{
    if (!member || member == head)
        return;
    // The links run forward only, so the member before the one to remove has to be searched for; a
    // non-member is never matched and stays untouched.
    for (StaffItem* item = head; item; item = item->GetNextInChord()) {
        if (item->GetNextInChord() != member)
            continue;
        item->SetNextInChord(member->GetNextInChord());
        // Cut after the predecessor has taken over the rest of the chord, so that the member no
        // longer leads to items that live on.
        member->SetNextInChord(nullptr);
        ::NotationForgetItem(member);
        delete member;
        return;
    }
}

void DeleteFrom(StaffItem* first)
{
    while (first) {
        // Fetched first, because the link is cleared and the item deleted before the loop moves
        // on.
        StaffItem* following = first->GetNextInChord();
        first->SetNextInChord(nullptr);
        ::NotationForgetItem(first);
        delete first;
        first = following;
    }
}

// Takes over the incoming members themselves instead of copying them. With six members in the
// chord and three incoming, two are linked and the third is deleted.
void Merge(StaffItem* head, StaffItem* otherFirst, int voice, int n)
{
    if (!head || !otherFirst)
        return;
    int count = 0;
    StaffItem* last = nullptr;
    // One walk counts the members, finds the tail to append to, and stops the merge if
    // `otherFirst` is already linked here, which would otherwise tie the chain into a loop.
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        if (member == otherFirst)
            return;
        ++count;
        last = member;
    }
    if (count > 7)
        return;
    StaffItem* incoming = otherFirst;
    while (incoming && count < 8) {
        StaffItem* following = incoming->GetNextInChord();
        incoming->SetNextInChord(nullptr);
        incoming->staff = head->staff;
        // Voice 2 with n = 3 gives voice 4; the sum is not limited to 8 here.
        incoming->SetVoice(voice + n - 1);
        incoming->SetChordHead(head);
        incoming->clefInForce = head->clefInForce;
        incoming->meterInForce = head->meterInForce;
        incoming->keyInForce = head->keyInForce;
        last->SetNextInChord(incoming);
        last = incoming;
        ++count;
        incoming = following;
    }
    // Members beyond eight have no place: the other chord was handed over
    // whole, so they go with it.
    DeleteFrom(incoming);
}

// ---- walks from an item --------------------------------------------------------

StaffItem* NextOfVoice(StaffItem* item, int voice)
{
    // Starts at the next chain item, so other members of the item's own chord are not considered.
    for (StaffItem* next = item->GetNext(); next; next = next->GetNext())
        if (StaffItem* member = next->FindChordMemberByVoice(voice))
            return member;
    return nullptr;
}

StaffItem* PreviousNoteOrRestOfVoice(StaffItem* item, int voice)
{
    for (StaffItem* before = item->GetPrevious(); before; before = before->GetPrevious())
        if (StaffItem* member = NoteOrRestOfVoice(before, voice))
            return member;
    return nullptr;
}

StaffItem* PreviousInMeasureOfVoice(StaffItem* item, int voice)
{
    for (StaffItem* before = item->GetPrevious(); before; before = before->GetPrevious()) {
        // The bar is tested before the voice, so the search cannot leave the measure. Callers must
        // check the kind of the result; null means the chain began without a bar line or a match.
        if (before->kind == kStaffItemBar)
            return before;
        if (StaffItem* member = NoteOrRestOfVoice(before, voice))
            return member;
    }
    return nullptr;
}

StaffItem* PreviousInVoiceWithinMeasure(StaffItem* item, int voice)
{
    StaffItem* found = PreviousInMeasureOfVoice(item, voice);
    return found && found->kind == kStaffItemBar ? nullptr : found;
}

// ---- the voice model -------------------------------------------------------------

StaffItem* VoiceLookback::Previous(StaffItem* item, int voice)
{
    // The remembered answers are valid only for `at` and have slots only for voices 1 to 8; any
    // other request walks the chain afresh.
    if (item != at || voice < 1 || voice > 8)
        return item->PreviousNoteOrRestOfVoice(voice);
    if (!m_known[voice]) {
        m_last[voice] = item->PreviousNoteOrRestOfVoice(voice);
        // Set even when the walk found nothing, so a voice without an earlier note is not searched
        // for again.
        m_known[voice] = true;
    }
    return m_last[voice];
}

void VoiceLookback::Passed(StaffItem* head)
{
    // The first member of a voice is the one a walk back would find.
    bool taken[9] = {};
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        const int voice = member->GetVoice();
        // `taken` keeps a later member of the same voice from replacing the first one.
        if (!IsNoteOrRestKind(member->kind) || voice < 1 || voice > 8 || taken[voice])
            continue;
        taken[voice] = true;
        m_last[voice] = member;
        m_known[voice] = true;
    }
}

void FillVoiceEnds(StaffItem* item, uint32_t ends[9], const uint32_t positions[9], VoiceLookback* lookback)
{
    int v = item->GetChordHead()->GetVoice();
    // A head voice outside 1 to 8 is timed as voice 1, which also keeps the array index in range.
    if (v < 1 || v > 8)
        v = 1;
    const uint32_t end = positions[v] + static_cast<uint32_t>(item->GetDurationTicks());
    // Passing every voice is allowed although some positions may be 0, as the look back skips
    // those.
    FillVoiceEndsAt(item, ends, positions, v, end, kEveryVoice, lookback);
}

void LookBackForVoiceEnds(StaffItem* item, uint32_t ends[9], const uint32_t positions[9], uint32_t end,
                          uint32_t others, VoiceLookback* lookback)
{
    // Each round handles the lowest set bit and then clears it: 0b0110 gives voice 1 is not set,
    // so voice 1 << 1 and then 1 << 2 are visited.
    for (; others; others &= others - 1) {
        const int k = std::countr_zero(others);
        const uint32_t p = positions[k];
        // Entries skipped here keep what the caller already copied into `ends`.
        if (p == 0 || static_cast<int32_t>(p) < 0 || p >= end)
            continue;
        StaffItem* previousOfVoice = lookback ? lookback->Previous(item, k) : item->PreviousNoteOrRestOfVoice(k);
        // With `end` 960 and a position of 720, 240 ticks lie between them: a previous note of 480
        // keeps the 720, one of 240 sets the entry to 0.
        if (!previousOfVoice || end - p >= static_cast<uint32_t>(previousOfVoice->GetDurationTicks()))
            ends[k] = 0;
    }
}

int VoiceEnteringChord(StaffItem* item, const uint32_t ends[9], int voice)
{
    const int own = voice >= 1 && voice <= 8 ? voice : 1;
    const uint32_t start = ends[own];
    const uint32_t end = start + static_cast<uint32_t>(item->GetDurationTicks());
    int found = 0;
    uint32_t smallest = 0;
    for (int k = 1; k <= 8; ++k) {
        const uint32_t p = ends[k];
        // The subtraction is unsigned: a start of 0 wraps to the largest value, no voice passes,
        // and the members decide below. Equal positions keep the lower voice number.
        if (start - 1 < p && p < end && (found == 0 || p < smallest)) {
            found = k;
            smallest = p;
        }
    }
    if (found)
        return found;
    int earliestVoice = 0;
    // Starting from `end` means that only a member finishing strictly earlier can win.
    int32_t earliestEnd = static_cast<int32_t>(end);
    for (StaffItem* member = item->GetChordHead(); member; member = member->GetNextInChord()) {
        const int32_t memberEnd = member->GetTime() + member->GetDurationTicks();
        if (memberEnd < earliestEnd) {
            earliestEnd = memberEnd;
            earliestVoice = member->GetVoice();
        }
    }
    return earliestVoice;
}

// Keeps the requested voice only while it ends before voice 1. Ends of 720 and 960 keep voice 2,
// while equal ends give voice 1. A voice without a member here adds no length to its position.
int VoiceForInsertion(StaffItem* head, const uint32_t ends[9], int voice)
{
    if (voice == 1 || voice < 1 || voice > 8)
        return 1;
    StaffItem* member = OfVoice(head, voice);
    StaffItem* first = OfVoice(head, 1);
    const uint32_t end = ends[voice] + static_cast<uint32_t>(member ? member->GetDurationTicks() : 0);
    const uint32_t firstEnd = ends[1] + static_cast<uint32_t>(first ? first->GetDurationTicks() : 0);
    return end != 0 && end < firstEnd ? voice : 1;
}

int VoiceOfLongest(StaffItem* head)
{
    // A lone head gives 1 whatever voice it carries.
    if (!head->GetNextInChord())
        return 1;
    int bestVoice = head->GetVoice();
    int32_t longest = head->GetDurationTicks();
    for (StaffItem* member = head->GetNextInChord(); member; member = member->GetNextInChord())
        if (member->GetDurationTicks() > longest) {
            longest = member->GetDurationTicks();
            bestVoice = member->GetVoice();
        }
    return bestVoice;
}

int ShorterMemberVoice(StaffItem* head)
{
    const int32_t headTicks = head->GetDurationTicks();
    for (StaffItem* member = head->GetNextInChord(); member; member = member->GetNextInChord()) {
        if (member->GetDurationTicks() >= headTicks)
            continue;
        StaffItem* following = head->NextNoteOrRestInMeasure();
        if (following && following->FindChordMemberByVoice(member->GetVoice()))
            return 1;
        return member->GetVoice();
    }
    return 0;
}

bool MembersLastLikeVoice(StaffItem* head, int voice)
{
    StaffItem* reference = OfVoice(head, voice);
    if (!reference)
        return false;
    const int32_t length = reference->GetDurationTicks();
    if (length == 0)
        return true;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->GetDurationTicks() != length)
            return false;
    return true;
}

namespace {

int Vote(StaffItem* head, bool selectedOnly)
{
    int up = 0, down = 0, first = 0;
    bool any = false;
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        if ((selectedOnly && !(member->flags & kItemSelected)) || !member->HasFlag())
            continue;
        const int direction = member->GetStemDirection();
        if (!any)
            first = direction;
        any = true;
        up += direction == -1;
        down += direction == 1;
    }
    return up > down ? -1 : down > up ? 1 : first;
}

} // namespace

int StemVote(StaffItem* head) { return Vote(head, false); }
int SelectedStemVote(StaffItem* head) { return Vote(head, true); }

} // namespace ChordMembers
} // namespace CantavoCore
