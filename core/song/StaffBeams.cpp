// Automatic beams, stems and slur curves. Beams follow the rhythm: the
// eighths and shorter values of one beat form a group per voice, and a beat,
// a change of tuplet, a longer value, a rest or any other item closes it.
// Stems then follow the groups, and slurs get their curves.
#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/ClefDefinition.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

constexpr int kAllLevels = 15;
constexpr uint32_t kBeamed = kItemBeamStart;     // bit 1: part of a beam
constexpr uint32_t kGroupEnd = kItemBeamEnd;     // bit 2: ends a beam group
constexpr uint8_t kEndsOnAllLevels = 85;

bool IsNote(StaffItem* item) { return item && item->kind == kStaffItemNote; }

// Items that take no part in beaming: symbols and tempo marks.
bool IsPassive(StaffItem* item)
{
    return item->kind == kStaffItemSymbol || item->kind == kStaffItemPerformanceDirection;
}

// Just the numerator is read, so passing from a 3:2 tuplet straight into a 3:4 one gives 3 both
// times and does not count as a change of tuplet.
int TupletCount(StaffItem* item)
{
    RhythmWord ratio;
    item->GetTupletRatio(&ratio);
    return ratio.numerator;
}

// The member of the chord that carries the beam for a stem direction: the
// lowest flagged member for an upward stem, the highest for a downward one.
// A rest at the head of the chord has no stem: its note members answer.
StaffItem* StemEndMember(StaffItem* head, int direction)
{
    // The head or some member of its chord must be a note, since the result is used without a null
    // check. Callers ensure this by calling while they stand on a note of that chord. A direction
    // of 0 is treated like a downward stem.
    StaffItem* notes = IsNote(head) ? head : ChordMembers::FirstNote(head);
    return direction < 0 ? notes->LowestFlaggedMemberWithStem(direction)
                         : notes->HighestFlaggedMemberWithStem(direction);
}

void SetChordDirection(StaffItem* head, int direction)
{
    if (StaffItemNote* note = AsNote(head))
        note->SetChordStemDirection(static_cast<int8_t>(direction));
}

// One open beam group of a voice.
struct Group {
    StaffItem* first = nullptr;
    StaffItem* last = nullptr;
    int count = 0;
    // Empty() leaves this value behind. That does no harm, because each place that sets first to a
    // note also sets the direction.
    int direction = -1;

    void Empty()
    {
        first = nullptr;
        last = nullptr;
        count = 0;
    }
    // The test that last differs from first matters for chords. Two flagged members of one chord
    // can resolve to the same stem end, which then becomes both first and last though just one
    // chord has been seen.
    bool HasTwo() const { return first && last && last != first; }
};

// Why a group closes, which decides how Close walks and marks it. A: a beat or a new tuplet count
// begins. B: a note without a flag follows in the voice. C: a rest comes after the chord. D: an
// item that is neither note nor passive stands in the voice.
enum class Closing { A, B, C, D };

class Beamer {
public:
    explicit Beamer(Staff& staff) : staff(staff) {}

    // Walks the chain of items and, within each, the chord members, keeping one open group per
    // voice. A group normally closes when something after it is reached, so whatever is still open
    // when the chain runs out is finished in the last loop.
    void Run()
    {
        for (StaffItem* item = staff.firstItem; item; item = item->next) {
            PrefetchChainAhead(staff, item);
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                const int v = ChordMembers::HeldVoice(member->GetVoice());
                bool skipRest = false;
                if (IsPassive(member)) {
                    // nothing
                } else if (IsNote(member)) {
                    skipRest = VisitNote(item, member, v);
                } else {
                    EndGroupAtItem(v);
                }
                // Stored after the visit, so that VisitNote compares a note with the note before
                // it in the same voice. Rests and symbols leave the current count alone, so they
                // do not cause a change of tuplet by themselves.
                previousRatio[v] = currentRatio[v];
                if (skipRest)
                    break;
            }
        }
        for (int u = 1; u <= 8; ++u)
            FinishGroup(u);
    }

private:
    Staff& staff;
    Group groups[9];
    int currentRatio[9] = {};
    int previousRatio[9] = {};

    // True when the chord's remaining members are not to be visited.
    bool VisitNote(StaffItem* chord, StaffItem* m, int v)
    {
        currentRatio[v] = TupletCount(m);
        const int direction = m->GetStemDirection();
        // Example with two eighths to a beat: the first has offset 0 and opens a group with count
        // 1. The second has another offset, joins as last and makes the count 2. The third has
        // offset 0 again, so the pair closes and a new group opens on it.
        if (m->GetBeatOffset() == 0 || currentRatio[v] != previousRatio[v]) {
            // Groups of two or more close in all eight voices, but a group of one is undone just
            // in this note's own voice. In another voice it may have been opened a moment ago by
            // an earlier member of this same chord.
            for (int u = 1; u <= 8; ++u) {
                Group& g = groups[u];
                if (g.count >= 2 && g.HasTwo())
                    Close(g, Closing::A);
                else if (u == v && g.first)
                    ClearSingle(g);
                else if (u == v)
                    g.Empty();
            }
            if (m->HasFlag()) {
                StaffItem* start = StemEndMember(chord, direction);
                // The member that carries the beam may belong to another voice than the visited
                // one, so the group is filed under the carrier's voice, not under v.
                Group& g = groups[ChordMembers::HeldVoice(start->GetVoice())];
                g.Empty();
                g.first = start;
                g.count = 1;
                g.direction = direction;
                // This mark is provisional. If no second note joins, ClearSingle, EndGroupAtItem
                // or FinishGroup takes it back.
                start->SetBeamStart(kAllLevels, true);
            } else {
                m->SetBeamStart(kAllLevels, false);
            }
            return false;
        }
        Group& own = groups[v];
        if (!m->HasFlag()) {
            m->SetBeamStart(kAllLevels, false);
            if (own.count >= 2 && own.HasTwo()) {
                Close(own, Closing::B);
            } else {
                // A lone note that was waiting for a partner loses its begin mark and gets its own
                // stem again, with its direction chosen afresh.
                if (own.first) {
                    own.first->SetBeamStart(kAllLevels, false);
                    own.first->flags |= kItemOwnStem;
                    own.first->ChordStemDirection();
                }
                own.Empty();
            }
            return false;
        }
        StaffItem* end = StemEndMember(chord, direction);
        Group& g = groups[ChordMembers::HeldVoice(end->GetVoice())];
        // A group can also open off the beat, for instance on an eighth that follows a rest or a
        // longer note within the beat.
        if (!g.first) {
            end->SetBeamStartForChord(kAllLevels, true);
            g.first = end;
            g.last = nullptr;
            g.count = 1;
            g.direction = direction;
        } else {
            // Each member of a chord comes through here, and several may resolve to the same stem
            // end. Counting just a new end keeps count a number of chords joined, not of members
            // visited.
            if (end != g.first && end != g.last)
                ++g.count;
            end->SetStemDirection(static_cast<int8_t>(own.first ? own.direction : g.direction));
            end->ClearOwnStemForSameStem();
            g.last = end;
        }
        // Looking ahead closes every voice's group before the rest is reached. Returning true then
        // makes Run skip the chord's other members, which would otherwise open new groups right
        // before the rest.
        StaffItem* following = chord->NextNoteOrRest();
        if (following && following->kind == kStaffItemRest) {
            for (int u = 1; u <= 8; ++u)
                Close(groups[u], Closing::C);
            return true;
        }
        return false;
    }

    // A group of one note stands alone with its own flag.
    void ClearSingle(Group& g)
    {
        g.first->ClearOwnStemForSameStem();
        g.first->SetBeamStartForChord(kAllLevels, false);
        g.first->flags &= ~kBeamed;
        g.first->flags |= kItemOwnStem;
        g.Empty();
    }

    // Closes just the group of the item's own voice; groups in other voices stay open across it. A
    // single waiting note merely loses its begin mark.
    void EndGroupAtItem(int v)
    {
        Group& g = groups[v];
        if (g.count >= 2 && g.HasTwo()) {
            Close(g, Closing::D);
            return;
        }
        if (g.first)
            g.first->SetBeamStart(kAllLevels, false);
        g.Empty();
    }

    // Ends a group and leaves it empty on each path. With fewer than two distinct notes no beam is
    // made, and for C the single note gets its own stem back.
    void Close(Group& g, Closing closing)
    {
        if (!g.HasTwo()) {
            if (closing == Closing::C && g.first) {
                g.first->SetBeamStart(kAllLevels, false);
                g.first->flags |= kItemOwnStem;
            }
            g.Empty();
            return;
        }
        const bool sameVoice = closing == Closing::A || closing == Closing::C;
        // D takes the direction from the stem the first note has now, not from the one stored when
        // the group opened, and sets the begin mark again.
        if (closing == Closing::D) {
            g.direction = g.first->GetStemDirection();
            g.first->SetBeamStart(kAllLevels, true);
        }
        // The walk stops at the group's last note, and never runs past its time.
        const int32_t lastTime = g.last->GetTime();
        // The time limit is needed because last may be an inner chord member that the steps pass
        // over. The pointer test alone would then let the walk run on to the end of the staff.
        for (StaffItem* note = g.first; note && note != g.last && note->GetTime() <= lastTime;
             note = sameVoice ? note->NextNoteInVoice() : note->GetNextNote()) {
            note->SetStemDirection(static_cast<int8_t>(g.direction));
            // The first note takes the direction but skips the flag changes, as it received its
            // begin mark when the group opened.
            if (note == g.first)
                continue;
            note->flags |= kBeamed;
            if (closing != Closing::C)
                note->flags &= ~static_cast<uint32_t>(kItemOwnStem);
        }
        // The walk ends before the last note, so its stem is set here. For D it keeps the
        // direction it was given on joining.
        if (closing != Closing::D)
            g.last->SetStemDirection(static_cast<int8_t>(g.direction));
        switch (closing) {
        case Closing::A:
        case Closing::D: g.last->SetBeamEndForChord(kAllLevels, true); break;
        case Closing::B:
            g.first->SetBeamStart(kAllLevels, true);
            g.last->SetBeamEnd(kAllLevels, true);
            break;
        case Closing::C:
            g.last->SetBeamEnd(kAllLevels, true);
            g.last->flags |= kGroupEnd;
            g.last->SetBeamLevelBits(kEndsOnAllLevels);
            break;
        }
        g.Empty();
    }

    // Does the work of Close for a group still open at the end of the staff. It steps with
    // NextOfVoice for voice u, starting after the first note, and a group of one simply loses its
    // beams.
    void FinishGroup(int u)
    {
        Group& g = groups[u];
        if (!g.first) {
            return;
        }
        if (!g.HasTwo()) {
            g.first->ClearBeams();
            g.Empty();
            return;
        }
        const int direction = g.first->GetStemDirection();
        g.first->SetBeamStart(kAllLevels, true);
        const int32_t lastTime = g.last->GetTime();
        for (StaffItem* note = ChordMembers::NextOfVoice(g.first, u); note && note != g.last && note->GetTime() <= lastTime;
             note = ChordMembers::NextOfVoice(note, u)) {
            note->SetStemDirection(static_cast<int8_t>(direction));
            note->flags |= kBeamed;
        }
        g.last->SetStemDirection(static_cast<int8_t>(direction));
        g.last->SetBeamEndForChord(kAllLevels, true);
        g.Empty();
    }
};

// Beaming by beats: one open group of voice 1 at a time.
class BeatBeamer {
public:
    // Looks at whole items, not at chord members, so a chord counts once and one with a rest at
    // its head closes the group. State lives in the object, so each run needs a fresh one.
    void Run(Staff& staff)
    {
        for (StaffItem* item = staff.firstItem; item; item = item->next) {
            if (IsPassive(item))
                continue;
            if (!IsNote(item)) {
                // With no group open, the vote taken on the item has no effect, since Close
                // returns at once when first is null.
                Close(ChordMembers::StemVote(first ? first->GetChordHead() : item));
                continue;
            }
            direction = item->GetStemDirection();
            const int ratio = TupletCount(item);
            const bool changed = ratio != previousRatio;
            // Saved before the branches below can leave the iteration, so the next note is
            // compared with this one whichever path is taken.
            previousRatio = ratio;
            if (item->GetBeatOffset() != 0 && !changed) {
                if (!item->HasFlag()) {
                    Close(first ? ChordMembers::StemVote(first->GetChordHead()) : direction);
                    continue;
                }
                last = StemEndMember(item, direction);
                // The note set as last just above has no group to join, so it opens one instead.
                // Its stem end is looked up again because the vote may give another direction, and
                // last returns to null.
                if (!first) {
                    direction = ChordMembers::StemVote(item);
                    first = StemEndMember(item, direction);
                    last = nullptr;
                }
                // No later item may come to close the group, so the final note does it. A final
                // note on the beat needs no such step: it would be a group of one, which gets no
                // beam.
                if (!item->GetNextNote())
                    Close(direction);
                continue;
            }
            // The old group must close before first is overwritten below, or its notes would get
            // no beam.
            Close(first ? ChordMembers::StemVote(first->GetChordHead()) : direction);
            if (!item->HasFlag()) {
                item->SetBeamStart(kAllLevels, false);
            } else {
                direction = ChordMembers::StemVote(item);
                first = StemEndMember(item, direction);
                last = nullptr;
            }
        }
    }

private:
    StaffItem* first = nullptr;
    StaffItem* last = nullptr;
    int direction = -1;
    int previousRatio = 0;

    void Close(int groupDirection)
    {
        StaffItem* s = first;
        StaffItem* l = last;
        // Cleared before the checks, so the next group starts empty even when this one returns
        // early.
        first = nullptr;
        last = nullptr;
        if (!s || !l || s == l)
            return;
        SetChordDirection(s->GetChordHead(), groupDirection);
        SetChordDirection(l->GetChordHead(), groupDirection);
        // The beam marks go on the voice 1 members, though first and last may be stem ends in
        // other voices. If either chord has no voice 1 note, the stems stay set and no beam is
        // made.
        StaffItem* s1 = s->GetChordHead()->FindChordMemberByVoice(1);
        StaffItem* l1 = l->GetChordHead()->FindChordMemberByVoice(1);
        if (!IsNote(s1) || !IsNote(l1))
            return;
        s1->SetBeamStartForChord(kAllLevels, groupDirection != 0);
        s1->SetBeamStart(kAllLevels, true);
        l1->SetBeamEndForChord(kAllLevels, groupDirection != 0);
        l1->SetBeamEnd(kAllLevels, true);
        l1->SetBeamLevelBits(kEndsOnAllLevels);
        const int32_t lastTime = l1->GetTime();
        // Unlike the walks in Beamer, this one includes both ends, so the last note also gets the
        // beamed flag and loses its own stem.
        for (StaffItem* note = s1; note && note->GetTime() <= lastTime; note = note->NextNoteInVoice()) {
            SetChordDirection(note->GetChordHead(), groupDirection);
            if (StaffItem* one = note->GetChordHead()->FindChordMemberByVoice(1)) {
                one->SetFlags(kBeamed);
                one->ClearFlags(kItemOwnStem);
            }
            if (note == l1)
                break;
        }
    }
};

// Must run before either beamer. They mark the notes they group but do not clear old marks
// everywhere, so leftovers could mix with the new beams. Afterwards nothing is selected, whatever
// was selected before.
void PrepareBeams(Staff& staff)
{
    staff.ReindexItems();
    staff.Reformat();
    // Every beam goes first, by the same unbeaming the user runs on a selection.
    staff.SelectAll();
    staff.ModifySelectedItems(Staff::kBeam, 0);
    staff.DeselectAll();
}

} // namespace

void Staff::Autobeam()
{
    PrepareBeams(*this);
    Beamer(*this).Run();
    StampModificationTime();
    if (song) {
        song->RelayoutAll();
        song->Refresh();
    }
}

// Unlike Autobeam, this starts no relayout or refresh itself.
void Staff::BeamByBeats()
{
    PrepareBeams(*this);
    BeatBeamer().Run(*this);
    StampModificationTime();
}

// Goes through the staff once, carrying the clef, the tuplet direction and the open beam group
// from item to item. It reads the existing beam marks and does not change them, so beaming has to
// come first.
void Staff::Autostem()
{
    ClefDefinition clefInForceHere = ClefDefinition::FromValue(kDefaultClefValue);
    int groupDirection = 0;
    bool groupOpen = false;
    int tupletDirection = -1;
    for (StaffItem* item = firstItem; item; item = item->next) {
        PrefetchChainAhead(*this, item);
        if (item->kind == kStaffItemClef) {
            item->GetClef(&clefInForceHere);
        } else {
            // The clef is handed to each member before this item's stem is chosen, since the same
            // pitch lies at a different height on the staff under another clef.
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                member->SetClefInForce(clefInForceHere);
        }
        if (IsNote(item)) {
            if (!groupOpen) {
                // The first note of a tuplet chooses the direction and its later notes copy it, as
                // long as no beam group is open. Inside a beam the group's direction takes
                // precedence.
                if (item->flags & kItemTupletFirst) {
                    item->ChordStemDirection();
                    tupletDirection = item->GetStemDirection();
                } else if (item->IsTriplet()) {
                    SetChordDirection(item, tupletDirection);
                } else {
                    item->ChordStemDirection();
                }
                item->flags |= kItemOwnStem;
                if (item->IsBeamBegin(4)) {
                    groupDirection = item->GetStemDirection();
                    groupOpen = true;
                    item->flags &= ~static_cast<uint32_t>(kItemOwnStem);
                }
            } else if (item->IsBeamContinue(4) || item->IsBeamEnd(4)) {
                // The closing note still takes the group's direction. With begin, continue and end
                // marks on three eighths and the first stem at -1, all three get -1, and a fourth
                // note chooses for itself.
                const bool ends = item->IsBeamEnd(4);
                SetChordDirection(item, groupDirection);
                item->flags &= ~static_cast<uint32_t>(kItemOwnStem);
                groupOpen = !ends;
            } else {
                item->ChordStemDirection();
                groupOpen = false;
            }
        }
        // A unison within the chord takes the other stem.
        if (IsNote(item) && item->HasNextInChord()) {
            // This must follow the chord-wide direction set above, which it overrides for single
            // members. Members are compared with the head alone: if the head has -1, a member of
            // equal pitch gets 1, and for another head direction it gets -1.
            const int opposite = item->GetStemDirection() == -1 ? 1 : -1;
            for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                if (IsNote(member) && member->GetPitch() == item->GetPitch())
                    member->SetStemDirection(static_cast<int8_t>(opposite));
        }
    }
    StampModificationTime();
}

void Staff::LayoutSlurs()
{
    // Paired within each voice, as the drawing pairs them: a slur of one
    // voice that ends between the start and end of another's keeps both
    // curves (voices past 8 share voice 1's entry there too).
    StaffItem* start[9] = {};
    for (StaffItem* item = firstItem; item; item = item->next) {
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!IsNote(member))
                continue;
            const int voice = member->GetVoice();
            // A reference, so the assignments below change the voice's entry in the array itself.
            StaffItem*& pending = start[voice >= 0 && voice <= 8 ? voice : 1];
            // The end is handled before the start, so a note that ends one slur and begins the
            // next closes the old curve and then waits as the new start. In the other order it
            // would pair with itself. An end without a waiting start is passed over.
            if ((member->flags & kItemSlurEnd) && pending) {
                member->LayoutSlurCurve(pending);
                pending = nullptr;
            }
            // A second start in the same voice replaces the waiting one, so just the later start
            // is paired with the next end.
            if (member->flags & kItemSlurStart)
                pending = member;
        }
    }
}

} // namespace CantavoCore
