// Automatic bar lines. The time signatures decide where each measure ends:
// a bar line goes wherever a measure is full, a note or rest that crosses it
// is split into tied parts, bar lines in the wrong place go, rests and tied
// notes are joined again where one written value holds them, and voice 1 is
// regrouped so that its values do not hide the beats. Every voice keeps its
// total length through all of it.
#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

constexpr uint32_t kMarkedForRemoval = kItemAutoBarMark; // bit 20
constexpr uint32_t kAutomaticItem = kItemMeasureFiller;  // bit 22, on a guided staff's bar lines
constexpr int kLongestPiece = 90720;                      // dotted whole
constexpr int kMostRegroupRounds = 8;

struct MeasureValues {
    int32_t measureTicks = 0;
    int32_t beatTicks = 0;
    int32_t subBeat = 0;
    int beatsPerMeasure = 4;
    bool compound = false;
};

MeasureValues ValuesOf(const MeterDefinition& given)
{
    // An invalid meter would count measures of no length.
    const MeterDefinition meter = ValidMeterOr44(given);
    MeasureValues values;
    values.measureTicks = meter.MeasureTicks();
    values.beatTicks = meter.BeatTicks();
    values.compound = meter.beatValueIn64ths % 3 == 0;
    values.subBeat = values.compound ? values.beatTicks / 3 : values.beatTicks;
    values.beatsPerMeasure = meter.beatsPerMeasure;
    return values;
}

MeasureValues ValuesOfItem(StaffItem* signature)
{
    MeterDefinition meter;
    signature->GetMeter(&meter);
    return ValuesOf(meter);
}

// Whole-measure and multi-measure rests keep their length.
bool IsMeasureRest(StaffItem* item)
{
    return item->kind == kStaffItemRest &&
           (item->itemCode == kRestCodeShort || item->itemCode == 193 || item->itemCode == kRestCodeMultiMeasure);
}

// A placeholder rest of a guided staff: it only completes its measure, and
// the fill after the change makes the measures' placeholders again.
bool IsPlaceholderRest(StaffItem* item)
{
    return item->kind == kStaffItemRest && (item->flags & kItemMeasureFiller);
}

// Rests whose length is no written value to split or join: measure rests
// and placeholders.
bool KeepsItsLength(StaffItem* item) { return IsMeasureRest(item) || IsPlaceholderRest(item); }

// The note or rest before `item` that takes time: grace notes lead into
// what follows them, so a bar line never goes after one.
StaffItem* PreviousTimedNoteOrRest(StaffItem* item)
{
    StaffItem* before = item->PreviousNoteOrRest();
    while (before && before->IsGrace())
        before = before->PreviousNoteOrRest();
    return before;
}

// A bar line that closes a measure; those that system breaking adds close none.
bool ClosesMeasure(StaffItem* item)
{
    return item && item->kind == kStaffItemBar && !(item->flags & kItemSystemHeader);
}

// Lengths in sixty-fourths that one written value holds: the thirty-second
// to the breve, plain or with one dot.
bool IsMergeableSum(int units)
{
    static constexpr int kSums[] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128};
    return std::find(std::begin(kSums), std::end(kSums), units) != std::end(kSums);
}

// The longest plain value (sixty-fourth to dotted whole, one dot at most)
// not above the ticks, with its duration code; 0 when none fits.
int32_t PlainPiece(int32_t ticks, uint16_t* code)
{
    if (ticks < kTicksPerSixtyFourth)
        return 0;
    const DurationTableRow& row = DurationTable()[NearestTableDuration(std::min(ticks, kLongestPiece), 2)];
    if (code)
        *code = row.durationCode;
    return row.ticks;
}

bool HasMemberOfVoice(StaffItem* head, int voice)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (IsNoteOrRestKind(member->kind) && member->GetVoice() == voice)
            return true;
    return false;
}

// A new chord of copies of the members, each `ticks` long, without beams,
// slurs or ties; null when nothing could be copied.
StaffItem* CopyMembers(const std::vector<StaffItem*>& members, int32_t ticks)
{
    StaffItem* head = nullptr;
    for (StaffItem* member : members) {
        StaffItem* copy = member->Copy();
        if (!copy)
            continue;
        copy->Deselect();
        copy->ChangeDuration(ticks);
        if (copy->kind == kStaffItemNote) {
            copy->ClearBeams();
            copy->ClearSlurFlags();
            copy->ClearTies();
        }
        if (!head)
            head = copy;
        else
            head->AddToChord(copy);
    }
    return head;
}

void TieNotes(StaffItem* head, bool backward, bool forward)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        if (member->kind != kStaffItemNote)
            continue;
        if (backward)
            member->SetTiedBackward(true);
        if (forward)
            member->SetTieForward();
        else
            member->ClearTieForward();
    }
}

// Places the bar lines of one walk over the chain (steps of Autobar before
// the removal of misplaced bar lines).
class BarPlacer {
public:
    BarPlacer(Staff& staff, bool guided, const MeasureValues& values) : staff(staff), guided(guided), values(values) {}

    // Returns whether some bar line was marked for removal. Every step either
    // moves on or splits a value into shorter ones, so the walk ends within
    // `steps`; the bound keeps a damaged chain from holding it.
    bool Run(int64_t steps)
    {
        StaffItem* item = staff.firstItem;
        for (; item && steps > 0; --steps) {
            if (IsNoteOrRestKind(item->kind) && item->IsGrace()) {
                item = item->next;
                continue;
            }
            if (IsNoteOrRestKind(item->kind)) {
                int32_t before[9];
                std::copy(std::begin(fills), std::end(fills), before);
                int32_t end = 0;
                for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                    if (!IsNoteOrRestKind(member->kind))
                        continue;
                    int32_t& fill = fills[ChordMembers::HeldVoice(member->GetVoice())];
                    fill += member->GetMeasuredTicks();
                    end = std::max(end, fill);
                }
                if (end < values.measureTicks)
                    item = item->next;
                else if (end == values.measureTicks)
                    item = CloseFullMeasure(item);
                else
                    item = SplitAcrossBar(item, before);
                continue;
            }
            if (ClosesMeasure(item)) {
                if (fills[1] < values.measureTicks && !firstMeasure) {
                    // Misplaced: it goes, and the measure goes on counting.
                    item->flags |= kMarkedForRemoval;
                    marked = true;
                } else {
                    Boundary(true);
                }
                MarkGuided(item);
            } else if (item->kind == kStaffItemTimeSignature) {
                values = ValuesOfItem(item);
            }
            item = item->next;
        }
        return marked;
    }

private:
    Staff& staff;
    const bool guided;
    MeasureValues values;
    int32_t fills[9] = {};
    bool firstMeasure = true;
    bool previousBoundaryInChain = false;
    bool marked = false;

    void Boundary(bool barWasInChain)
    {
        std::fill(std::begin(fills), std::end(fills), 0);
        firstMeasure = false;
        previousBoundaryInChain = barWasInChain;
    }

    void MarkGuided(StaffItem* bar)
    {
        if (guided && bar)
            bar->flags |= kAutomaticItem;
    }

    // Applies the time signatures from `from` up to and including `to`.
    void TakeMetersUpTo(StaffItem* from, StaffItem* to)
    {
        for (StaffItem* item = from; item; item = item->next) {
            if (item->kind == kStaffItemTimeSignature)
                values = ValuesOfItem(item);
            if (item == to)
                break;
        }
    }

    // Whether `item` lies in the chain from `from` up to `bound`, both
    // included.
    static bool Reaches(StaffItem* from, StaffItem* bound, StaffItem* item)
    {
        for (StaffItem* look = from; look; look = look->next) {
            if (look == item)
                return true;
            if (look == bound)
                break;
        }
        return false;
    }

    // A new plain bar line after `after`; null when none could be made.
    StaffItem* InsertBar(StaffItem* after)
    {
        StaffItem* bar = staff.CreateItem(kStaffItemBar, kBarSingle, 0);
        if (!bar)
            return nullptr;
        staff.LinkItemAfter(after, bar);
        bar->time = after->time + after->GetChordDurationTicks();
        MarkGuided(bar);
        return bar;
    }

    // Where the walk goes on after the measure's bar line (or after `fallback`
    // when no bar line could be made).
    StaffItem* After(StaffItem* bar, StaffItem* fallback) { return bar ? bar->next : fallback->next; }

    // The measure is full at `full`: its bar line goes after the last item
    // that still belongs to it.
    StaffItem* CloseFullMeasure(StaffItem* full)
    {
        int leading = 1;
        for (int voice = 2; voice <= 8; ++voice)
            if (fills[voice] > fills[leading])
                leading = voice;
        const int32_t target = fills[leading];
        if (!full->next) {
            StaffItem* bar = previousBoundaryInChain ? nullptr : InsertBar(full);
            Boundary(false);
            return After(bar, full);
        }
        StaffItem* after = nullptr;
        StaffItem* lastLooked = full;
        StaffItem* stop = nullptr;
        for (StaffItem* look = full->next; look; look = look->next) {
            stop = look;
            if (ClosesMeasure(look)) {
                // The measure's own bar line already stands here.
                TakeMetersUpTo(full->next, look);
                MarkGuided(look);
                Boundary(true);
                return look->next;
            }
            if (IsNoteOrRestKind(look->kind)) {
                if (HasMemberOfVoice(look, leading)) {
                    after = PreviousTimedNoteOrRest(look);
                    break;
                }
                bool reached = false;
                for (StaffItem* member = look; member; member = member->GetNextInChord()) {
                    if (!IsNoteOrRestKind(member->kind) || member->IsGrace())
                        continue;
                    int32_t& fill = fills[ChordMembers::HeldVoice(member->GetVoice())];
                    fill += member->GetMeasuredTicks();
                    reached = reached || fill >= target;
                }
                if (reached) {
                    after = look;
                    break;
                }
            }
            lastLooked = look;
        }
        if (!after)
            after = lastLooked;
        // The bar line may go before the item that filled the measure (the
        // leading voice goes on in a chord): then no time signature lies
        // between them. A walk looking for it went on to the chain's end,
        // once for every measure, and took the piece's last time signature
        // for the measures up to the next one.
        if (Reaches(full->next, stop, after))
            TakeMetersUpTo(full->next, after);
        StaffItem* bar = InsertBar(after);
        Boundary(false);
        return After(bar, after);
    }

    // The bar line after the last piece before it: one already there (past
    // items that are neither notes nor rests), else a new one.
    StaffItem* BarAfterPieces(StaffItem* last)
    {
        for (StaffItem* look = last->next; look; look = look->next) {
            if (ClosesMeasure(look)) {
                TakeMetersUpTo(last->next, look);
                MarkGuided(look);
                return look;
            }
            if (IsNoteOrRestKind(look->kind) || look->kind == kStaffItemBar)
                break;
        }
        return InsertBar(last);
    }

    // `chord` ends past the measure; `before` holds the fills before it.
    StaffItem* SplitAcrossBar(StaffItem* chord, const int32_t before[9])
    {
        const int32_t measure = values.measureTicks;
        // The members that reach past the bar line: one length from one
        // start, or the chord is kept whole.
        std::vector<StaffItem*> crossing;
        int32_t start = -1;
        int32_t length = -1;
        bool uniform = true;
        int members = 0;
        for (StaffItem* member = chord; member; member = member->GetNextInChord()) {
            if (!IsNoteOrRestKind(member->kind))
                continue;
            ++members;
            const int32_t s = before[ChordMembers::HeldVoice(member->GetVoice())];
            const int32_t d = member->GetMeasuredTicks();
            if (s + d <= measure)
                continue;
            if (crossing.empty()) {
                start = s;
                length = d;
            } else if (s != start || d != length) {
                uniform = false;
            }
            if (member->HasTupletRatio() || (member->kind == kStaffItemRest && member->IsTuplet()) ||
                KeepsItsLength(member))
                uniform = false;
            crossing.push_back(member);
        }
        const int32_t keep = measure - start;
        const int32_t over = length - keep;
        if (crossing.size() == 1 && crossing.front() == chord && IsPlaceholderRest(chord) && keep > 0) {
            // A placeholder takes the room left and carries nothing over.
            chord->SetFillerLength(static_cast<uint32_t>(keep));
            StaffItem* bar = BarAfterPieces(chord);
            Boundary(false);
            return After(bar, chord);
        }
        if (IsMeasureRest(chord) || crossing.empty() || !uniform || start >= measure ||
            keep % kTicksPerSixtyFourth != 0 || over % kTicksPerSixtyFourth != 0) {
            // Kept whole, with the bar line after it; nothing is carried.
            StaffItem* bar = BarAfterPieces(chord);
            Boundary(false);
            return After(bar, chord);
        }

        std::vector<bool> tiedOn;
        for (StaffItem* member : crossing)
            tiedOn.push_back(member->kind == kStaffItemNote && member->IsTiedForward());

        // The part before the bar line: the chord itself, then tied copies
        // while one value does not hold it.
        uint16_t code = 0;
        int32_t piece = PlainPiece(keep, &code);
        if (static_cast<int>(crossing.size()) == members)
            chord->ChangeChordDuration(piece);
        else
            for (StaffItem* member : crossing)
                member->ChangeDuration(piece);
        for (StaffItem* member : crossing)
            if (member->kind == kStaffItemNote)
                member->SetTieForward();
        StaffItem* last = chord;
        int32_t time = chord->time + piece;
        for (int32_t left = keep - piece; left >= kTicksPerSixtyFourth; left -= piece) {
            piece = PlainPiece(left, &code);
            StaffItem* copy = CopyMembers(crossing, piece);
            if (!copy)
                break;
            TieNotes(copy, true, true);
            staff.LinkItemAfter(last, copy);
            copy->SetTimeForChord(time);
            time += piece;
            last = copy;
        }

        StaffItem* bar = BarAfterPieces(last);
        Boundary(false);
        if (!bar)
            return last->next;

        // The part after the bar line: tied copies, the last one tied on as
        // the crossing notes were.
        const int32_t barTime = chord->time + keep;
        std::vector<StaffItem*> carried;
        for (int32_t left = over; left >= kTicksPerSixtyFourth; left -= piece) {
            piece = PlainPiece(left, &code);
            StaffItem* copy = CopyMembers(crossing, piece);
            if (!copy)
                break;
            const bool lastPiece = left - piece < kTicksPerSixtyFourth;
            TieNotes(copy, true, !lastPiece);
            if (lastPiece) {
                int index = 0;
                for (StaffItem* member = copy; member; member = member->GetNextInChord(), ++index)
                    if (member->kind == kStaffItemNote && tiedOn[static_cast<size_t>(index)])
                        member->SetTieForward();
            }
            carried.push_back(copy);
        }
        if (carried.empty())
            return bar->next;

        // One carried part joins the chord of other voices that starts at
        // the bar line; longer ones stand on their own after it.
        if (carried.size() == 1) {
            StaffItem* joined = staff.FindNoteOrRestAtTime(barTime);
            bool joinable = joined && joined == bar->NextNoteOrRest();
            for (StaffItem* member : crossing)
                joinable = joinable && !HasMemberOfVoice(joined, member->GetVoice());
            if (joinable) {
                for (StaffItem* member = carried.front(); member;) {
                    StaffItem* following = member->GetNextInChord();
                    member->SetNextInChord(nullptr);
                    joined->AddToChord(member);
                    member->SetTime(barTime);
                    member = following;
                }
                joined->ArrangeChord(&staff);
                return joined;
            }
        }
        StaffItem* previous = bar;
        int32_t carriedTime = barTime;
        for (StaffItem* copy : carried) {
            staff.LinkItemAfter(previous, copy);
            copy->SetTimeForChord(carriedTime);
            carriedTime += copy->GetDurationTicks();
            previous = copy;
        }
        return carried.front();
    }
};

// Rest at `first`: the adjacent rests of its voice join it while one
// written value holds their sum.
void JoinRests(Staff& staff, StaffItem* first, int32_t beatTicks)
{
    if (KeepsItsLength(first) || first->HasNextInChord())
        return;
    RhythmWord ratio;
    first->GetTupletRatio(&ratio);
    const int32_t offset = first->GetBeatOffset();
    while (StaffItem* following = first->next) {
        if (following->kind != kStaffItemRest || following->HasNextInChord() || KeepsItsLength(following) ||
            following->GetVoice() != first->GetVoice() || !following->IsSameTupletRatio(ratio))
            return;
        if (offset != 0 && offset + first->GetDurationTicks() + following->GetDurationTicks() > beatTicks)
            return;
        const int sum = first->GetDurationUnits() + following->GetDurationUnits();
        if (!IsMergeableSum(sum))
            return;
        first->ChangeChordDuration(sum * kTicksPerSixtyFourth);
        staff.DeleteItem(following);
    }
}

// The note tied on from `note` in its voice, before the next bar line; null
// when there is none.
StaffItem* TiePartner(StaffItem* note)
{
    for (StaffItem* look = note->next; look && look->kind != kStaffItemBar; look = look->next) {
        if (look->kind != kStaffItemNote || look->HasNextInChord() || !look->IsTiedBackward() ||
            look->GetVoice() != note->GetVoice())
            continue;
        return look;
    }
    return nullptr;
}

// A single note tied forward: its partners of the same pitch join it while
// one written value holds the sum; the first partner that cannot join ends it.
void JoinTiedNotes(Staff& staff, StaffItem* note)
{
    if (note->HasNextInChord() || note->HasTupletRatio() || note->IsGrace())
        return;
    while (note->IsTiedForward()) {
        StaffItem* partner = TiePartner(note);
        if (!partner || partner->HasTupletRatio() || partner->IsGrace() || partner->RepairBeamStart() ||
            partner->GetPitch() != note->GetPitch())
            return;
        const int sum = note->GetDurationUnits() + partner->GetDurationUnits();
        if (!IsMergeableSum(sum))
            return;
        const bool wasBeamed = note->IsBeamed();
        note->ChangeChordDuration(sum * kTicksPerSixtyFourth);
        if (note->IsBeamed() && !note->HasFlag())
            note->ClearBeams();
        if (partner->IsTiedForward())
            note->SetTieForwardForChord();
        else
            note->ClearTieForwardForChord();
        StaffItem* after = partner->GetNextNote();
        staff.DeleteItem(partner);
        if (wasBeamed && after && after->HasBeamEnd())
            after->ClearBeams();
    }
}

// Voice 1 regrouped so that its notes and rests show the beats.
class Regrouper {
public:
    Regrouper(Staff& staff, bool guided, const MeasureValues& values) : staff(staff), guided(guided), values(values) {}

    void Run()
    {
        for (StaffItem* item = staff.firstItem; item; item = item->next) {
            if (ClosesMeasure(item)) {
                fills[1] = 0;
                if (guided)
                    item->flags |= kAutomaticItem;
                continue;
            }
            if (item->kind == kStaffItemTimeSignature) {
                values = ValuesOfItem(item);
                values.subBeat = values.beatTicks;
                continue;
            }
            if (!IsNoteOrRestKind(item->kind) || item->IsGrace())
                continue;
            const int voice = ChordMembers::HeldVoice(item->GetVoice());
            const int32_t d = item->GetDurationTicks();
            if (KeepsItsLength(item) || d == values.measureTicks) {
                fills[voice] += d;
                continue;
            }
            const int32_t d1 = voice == 1 ? d : 0;
            const bool split = Decide(item, d1);
            prev = d;
            const int32_t f = FirstPart(item, d1);
            // After an incomplete tuplet a value can start or end off the grid
            // of sixty-fourths, where no written values hold its parts exactly:
            // it stays whole, and the staff keeps its length.
            const bool onGrid = fills[1] % kTicksPerSixtyFourth == 0 && d1 % kTicksPerSixtyFourth == 0 &&
                                f % kTicksPerSixtyFourth == 0;
            if (voice == 1 && !item->HasNextInChord() && split && d1 > f && onGrid)
                Split(item, d1, f);
            fills[voice] += item->GetDurationTicks();
        }
    }

private:
    Staff& staff;
    const bool guided;
    MeasureValues values;
    int32_t fills[9] = {};
    int32_t prev = 0;

    int32_t Half() const { return values.measureTicks / 2; }
    bool EvenBeats() const { return values.beatsPerMeasure % 2 == 0; }
    bool CrossesHalf(int32_t p, int32_t d1) const { return p < Half() && p + d1 > Half(); }

    bool Decide(StaffItem* item, int32_t d1) const
    {
        if (item->HasTupletRatio() || (item->kind == kStaffItemRest && item->IsTuplet()))
            return false;
        const int32_t p = fills[1];
        const int32_t beat = values.beatTicks;
        const int32_t sub = values.subBeat;
        const int32_t offset = p % beat;
        const bool note = item->kind == kStaffItemNote;
        const bool onBeat = offset == 0;
        bool split = false;
        if (onBeat) {
            if (note)
                split = d1 % beat != 0 && d1 > beat && (!item->IsDotted() || beat % 2 == 1);
            else if (values.compound)
                split = d1 > beat && d1 < values.measureTicks;
            else if (EvenBeats())
                split = CrossesHalf(p, d1) && !(p == 0 && d1 == values.measureTicks);
        } else if (!note) {
            split = (p + d1) / sub > p / sub;
        } else if (item->IsDotted()) {
            split = !(d1 == 3 * prev && (offset == sub / 4 || offset == sub / 2));
        } else if (values.compound) {
            split = true;
        } else if (prev == 15120) {
            split = d1 != 30240;
        } else if (prev == 7560) {
            split = d1 != 15120;
        } else {
            split = true;
        }
        // A note across the middle of an even measure shows the middle,
        // except the syncopation of a beat between two half beats.
        if (note && EvenBeats() && !onBeat && CrossesHalf(p, d1))
            split = !(prev == beat / 2 && d1 == beat && offset == beat / 2);
        return split;
    }

    int32_t FirstPart(StaffItem* item, int32_t d1) const
    {
        const int32_t p = fills[1];
        const int32_t beat = values.beatTicks;
        int32_t f = 0;
        if (item->kind == kStaffItemNote) {
            f = (p / beat + 1) * beat - p;
            return f > 0 ? f : beat;
        }
        const int32_t k = p / beat + 1;
        if (EvenBeats() && CrossesHalf(p, d1))
            f = Half() - p;
        else
            f = k * values.subBeat - p;
        return f > 0 ? f : values.subBeat;
    }

    void Split(StaffItem* item, int32_t d1, int32_t f)
    {
        const bool note = item->kind == kStaffItemNote;
        const bool stemDown = item->IsStemDown();
        const bool wasTied = note && item->IsTiedForward();
        if (!item->FitsDuration(f))
            return;
        if (note)
            item->SetTieForward();
        const int pitch = note ? static_cast<StaffItemNote*>(item)->GetStoredPitchCode() : 0;
        int32_t remaining = d1 - item->GetDurationTicks();
        int32_t time = item->time + item->GetDurationTicks();
        StaffItem* previous = item;
        while (remaining >= kTicksPerSixtyFourth) {
            uint16_t code = 0;
            const int32_t ticks = PlainPiece(remaining, &code);
            const int itemCode = note ? code + (stemDown ? 48 : 32) : code + kRestCodeBase;
            StaffItem* piece = staff.CreateItem(item->kind, itemCode, pitch);
            if (!piece)
                return;
            piece->SetTupletRatio(RhythmWord{});
            piece->SetVoice(1);
            staff.LinkItemAfter(previous, piece);
            piece->SetTime(time);
            time += ticks;
            remaining -= ticks;
            if (note) {
                piece->SetTiedBackwardIfPreviousTies();
                if (remaining >= kTicksPerSixtyFourth || wasTied)
                    piece->SetTieForward();
            }
            previous = piece;
        }
    }
};

// A bound on the steps of placing bar lines: every item, and every piece of
// at least a sixty-fourth that splitting can make, with a bar line each.
int64_t PlacementSteps(const Staff& staff)
{
    int64_t steps = 64;
    for (StaffItem* item = staff.firstItem; item; item = item->next) {
        steps += 4;
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (IsNoteOrRestKind(member->kind))
                steps += 2 * std::max(member->GetMeasuredTicks(), 0) / kTicksPerSixtyFourth;
    }
    return steps;
}

// The kinds, lengths and ties of the chain's items, to see whether a pass changed them.
std::vector<int32_t> ChainShape(const Staff& staff)
{
    std::vector<int32_t> shape;
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        shape.push_back(item->kind * 4 + (item->IsTiedForward() ? 1 : 0) + (item->GetDurationTicks() << 4));
    return shape;
}

} // namespace

StaffItem* Staff::FindNoteOrRestAtTime(int ticks)
{
    if (!firstItem)
        return nullptr;
    for (StaffItem* item = firstItem->NextNoteOrRest(); item; item = item->NextNoteOrRest()) {
        if (item->GetTime() == ticks)
            return item;
        if (item->GetTime() > ticks)
            return nullptr;
    }
    return nullptr;
}

void Staff::DeleteMarkedItems()
{
    bool deleted = false;
    for (StaffItem* item = firstItem; item;) {
        StaffItem* following = item->next;
        if (item->flags & kMarkedForRemoval) {
            DeleteItem(item);
            deleted = true;
        }
        item = following;
    }
    ReindexItems();
    if (song)
        song->MarkChanged();
    if (deleted)
        StampModificationTime();
}

void Staff::MergeRestsAndTiedNotes()
{
    const uint32_t itemsBefore = itemCount;
    int32_t beatTicks = kTicksPerQuarter;
    for (StaffItem* item = firstItem; item; item = item->next) {
        if (item->kind == kStaffItemTimeSignature)
            beatTicks = ValuesOfItem(item).beatTicks;
        else if (item->kind == kStaffItemRest)
            JoinRests(*this, item, beatTicks);
        else if (item->kind == kStaffItemNote && item->IsTiedForward())
            JoinTiedNotes(*this, item);
    }
    // Every join deletes the item joined.
    if (itemCount != itemsBefore)
        StampModificationTime();
}

bool Staff::Autobar()
{
    Reformat();
    ReindexItems();
    // Insertions must not add filler rests until the measures are final.
    const bool guided = (flags & kStaffGuided) != 0;
    flags &= ~static_cast<uint32_t>(kStaffGuided);
    DeselectAll();
    MeterDefinition startMeter;
    GetMeterAt(&startMeter, 1);
    const MeasureValues values = ValuesOf(startMeter);

    if (BarPlacer(*this, guided, values).Run(PlacementSteps(*this)))
        DeleteMarkedItems();
    // Joining reads beat offsets from the chain as it now stands. Rests that
    // the regrouping cuts may join again and be cut otherwise: both repeat
    // until they change nothing, so that a second run finds nothing to do.
    std::vector<int32_t> shape = ChainShape(*this);
    for (int round = 0; round < kMostRegroupRounds; ++round) {
        Reformat();
        MergeRestsAndTiedNotes();
        Reformat();
        Regrouper(*this, guided, values).Run();
        std::vector<int32_t> now = ChainShape(*this);
        if (now == shape)
            break;
        shape = std::move(now);
    }

    if (song)
        song->unsaved = 1;
    if (guided)
        flags |= kStaffGuided;
    ReindexItems();
    Reformat();
    StampModificationTime();
    return true;
}

} // namespace CantavoCore
