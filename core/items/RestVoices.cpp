// The rest's voices and the walks back through the music from it: the same
// voice model as the note's, with the rest's own members.
#include "core/items/StaffItemRest.h"

namespace CantavoCore {

namespace {

// Gives the first note or rest of the voice, counting from the given member down the chord. The
// walks back ask it at each item, so null only means that the walk goes on to the item before.
StaffItem* NoteOrRestOfVoice(StaffItem* head, int voice)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (IsNoteOrRestKind(member->kind) && member->GetVoice() == voice)
            return member;
    return nullptr;
}

// The selected flagged member with the lowest (highest) staff position.
StaffItem* ExtremeSelected(StaffItem* head, bool lowest)
{
    // Both comparisons are strict, so of members at the same position the first in chord order
    // wins. The starting value is a bound as well: a member counts as lowest only below 1000 and
    // as highest only above 0, and null comes back when none qualifies.
    StaffItem* best = nullptr;
    int position = lowest ? 1000 : 0;
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        if (!(member->flags & kItemSelected) || !member->HasFlag())
            continue;
        const int p = member->GetStaffPosition();
        if (lowest ? p < position : p > position) {
            position = p;
            best = member;
        }
    }
    return best;
}

} // namespace

// The voice is stored as given, without a range check, so the methods that index voiceEnds by it
// test for 1 to 8 first.
int StaffItemRest::GetVoice() { return voice; }
void StaffItemRest::SetVoice(int newVoice) { voice = newVoice; }

// ---- walks back ---------------------------------------------------------------------

StaffItem* StaffItemRest::PreviousNote()
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

StaffItem* StaffItemRest::PreviousNoteOrRestOfVoice(int forVoice)
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious())
        if (StaffItem* member = NoteOrRestOfVoice(item, forVoice))
            return member;
    return nullptr;
}

// A bar met before the voice is itself the result, so callers must look at the kind of what they
// get. PreviousInVoiceWithinMeasure gives null in that case.
StaffItem* StaffItemRest::PreviousInMeasureOfVoice(int forVoice)
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar)
            return item;
        if (StaffItem* member = NoteOrRestOfVoice(item, forVoice))
            return member;
    }
    return nullptr;
}

StaffItem* StaffItemRest::PreviousInVoiceWithinMeasure()
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar)
            return nullptr;
        if (StaffItem* member = NoteOrRestOfVoice(item, voice))
            return member;
    }
    return nullptr;
}

// ---- the voice model -------------------------------------------------------------------

void StaffItemRest::ClearVoiceArray()
{
    for (uint32_t& end : voiceEnds)
        end = 0;
}

void StaffItemRest::FillVoiceArray(uint32_t positions[9])
{
    if (!positions)
        return;
    // The voice is the chord head's but the length is this rest's. A voice outside 1 to 8 falls
    // back to 1, which keeps the index inside the nine slots; slot 0 is not used.
    int v = Head()->GetVoice();
    if (v < 1 || v > 8)
        v = 1;
    const uint32_t end = positions[v] + static_cast<uint32_t>(GetDurationTicks());
    for (int k = 1; k <= 8; ++k) {
        const uint32_t incoming = k == v ? end : positions[k];
        if (incoming == 0) {
            voiceEnds[k] = 0;
            continue;
        }
        // The head's own voice lands here with incoming equal to end, yet what is stored is
        // positions[v], the position before this rest's length is added.
        if (static_cast<int32_t>(incoming) < 0 || incoming >= end) {
            voiceEnds[k] = positions[k];
            continue;
        }
        // A voice that stops short of end is kept only while the gap is smaller than its last note
        // or rest. With end at 30240 and the voice at 22680 the gap is 7560: a previous length of
        // 15120 keeps 22680, one of 3780 stores 0.
        StaffItem* previousOfVoice = PreviousNoteOrRestOfVoice(k);
        if (previousOfVoice && end - positions[k] < static_cast<uint32_t>(previousOfVoice->GetDurationTicks()))
            voiceEnds[k] = positions[k];
        else
            voiceEnds[k] = 0;
    }
}

int StaffItemRest::VoiceEnteringChord()
{
    const int own = voice >= 1 && voice <= 8 ? voice : 1;
    const uint32_t start = voiceEnds[own];
    const uint32_t end = start + static_cast<uint32_t>(GetDurationTicks());
    int found = 0;
    uint32_t smallest = 0;
    for (int k = 1; k <= 8; ++k) {
        const uint32_t p = voiceEnds[k];
        // With start at 0, start - 1 wraps to the largest unsigned value, so no voice passes and
        // the members' end times decide below. Equal entries go to the lower voice number, since
        // only a smaller p replaces the one found.
        if (start - 1 < p && p < end && (found == 0 || p < smallest)) {
            found = k;
            smallest = p;
        }
    }
    if (found)
        return found;
    // Looks for the member that ends first, and strictly before end; 0 is returned when there is
    // none.
    int earliestVoice = 0;
    int32_t earliestEnd = static_cast<int32_t>(end);
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        const int32_t memberEnd = member->GetTime() + member->GetDurationTicks();
        if (memberEnd < earliestEnd) {
            earliestEnd = memberEnd;
            earliestVoice = member->GetVoice();
        }
    }
    return earliestVoice;
}

bool StaffItemRest::IsVoiceAbove(int forVoice)
{
    if (forVoice < 1 || forVoice > 8)
        return false;
    // Both sides are widened to 64 bits, so the unsigned entry is not compared with a signed time
    // in unsigned arithmetic.
    return static_cast<int64_t>(voiceEnds[forVoice]) >= time;
}

int StaffItemRest::LowerVoiceOf(int forVoice)
{
    if (forVoice < 1 || forVoice > 8 || voice < 1 || voice > 8)
        return forVoice;
    // Compares the entries of the two voices, not their numbers; equal entries give forVoice.
    return voiceEnds[voice] < voiceEnds[forVoice] ? voice : forVoice;
}

int StaffItemRest::VoiceForInsertion(int forVoice)
{
    if (forVoice == 1 || forVoice < 1 || forVoice > 8)
        return 1;
    StaffItem* member = FindChordMemberByVoice(forVoice);
    StaffItem* first = FindChordMemberByVoice(1);
    // An end is the voice's entry plus its member's length, or the entry alone without a member.
    // Entries of 15120 with lengths 7560 and 15120 give 22680 against 30240, so forVoice is
    // returned; equal ends give 1.
    const uint32_t end = voiceEnds[forVoice] + static_cast<uint32_t>(member ? member->GetDurationTicks() : 0);
    const uint32_t firstEnd = voiceEnds[1] + static_cast<uint32_t>(first ? first->GetDurationTicks() : 0);
    return end != 0 && end < firstEnd ? forVoice : 1;
}

int StaffItemRest::VoiceOfLongestMember()
{
    StaffItem* head = Head();
    // A rest alone in its chord answers 1, whatever its own voice is.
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

bool StaffItemRest::MembersLastLikeVoice(int forVoice)
{
    StaffItem* reference = FindChordMemberByVoice(forVoice);
    if (!reference)
        return false;
    const int32_t length = reference->GetDurationTicks();
    // A reference of no length answers true without looking at the other members.
    if (length == 0)
        return true;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->GetDurationTicks() != length)
            return false;
    return true;
}

void StaffItemRest::MergeChordVoices(StaffItem* otherFirst, int n)
{
    if (!otherFirst)
        return;
    int count = 0;
    StaffItem* last = nullptr;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        // The other chord is already part of this one, and appending it again would close the
        // chain into a loop.
        if (member == otherFirst)
            return;
        ++count;
        last = member;
    }
    if (count > 7)
        return;
    StaffItem* incoming = otherFirst;
    // Members are appended until the chord holds eight: with six here and four coming, two are
    // linked and two are deleted below.
    while (incoming && count < 8) {
        StaffItem* following = incoming->GetNextInChord();
        incoming->SetNextInChord(nullptr);
        incoming->staff = staff;
        // All incoming members get the same voice: n of 1 gives this rest's voice, n of 2 the one
        // after it.
        incoming->SetVoice(voice + n - 1);
        incoming->SetChordHead(Head());
        incoming->clefInForce = clefInForce;
        incoming->meterInForce = meterInForce;
        incoming->keyInForce = keyInForce;
        last->SetNextInChord(incoming);
        last = incoming;
        ++count;
        incoming = following;
    }
    // Members beyond eight have no place: the other chord was handed over
    // whole, so they go with it.
    while (incoming) {
        StaffItem* following = incoming->GetNextInChord();
        incoming->SetNextInChord(nullptr);
        delete incoming;
        incoming = following;
    }
}

// ---- selected members -------------------------------------------------------------------

int StaffItemRest::SelectedChordStemVote()
{
    int up = 0, down = 0, first = 0;
    bool any = false;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        if (!(member->flags & kItemSelected) || !member->HasFlag())
            continue;
        const int direction = member->GetStemDirection();
        if (!any)
            first = direction;
        any = true;
        up += direction == -1;
        down += direction == 1;
    }
    // The majority wins, and a tie takes the direction of the first member counted. With no
    // selected flagged member the answer is 0.
    return up > down ? -1 : down > up ? 1 : first;
}

StaffItem* StaffItemRest::ChordLowestSelected() { return ExtremeSelected(Head(), true); }
StaffItem* StaffItemRest::ChordHighestSelected() { return ExtremeSelected(Head(), false); }

} // namespace CantavoCore
