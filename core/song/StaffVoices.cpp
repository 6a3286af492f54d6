// Reading a staff voice by voice in time, comparing it with another staff,
// and building or aligning a staff after a model staff.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/Duration.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

namespace {

// Item codes of the rest and the bar line that FillWithMeasureRestsLike appends for an empty
// measure.
constexpr int kPlaceholderRestCode = 177;
constexpr int kPlaceholderBarCode = 162;
// A chord head drawn without a glyph of its own; its members carry the music.
constexpr int16_t kGlyphlessChordHead = 16;
// Cells of the alignment grid in one beat.
constexpr int32_t kCellsPerBeat = 24;

// VoiceTimes keeps nine slots, so a voice number outside 0 to 8 is timed in slot 1 instead of
// indexing past the array. The searches below still compare the raw voice number.
int VoiceIndex(StaffItem* item)
{
    const int voice = item->GetVoice();
    return voice < 0 || voice > 8 ? 1 : voice;
}

// Where each voice has got to in a walk over the chain.
struct VoiceTimes {
    // Ticks from the start of the staff, one running total per voice index; a walk needs a fresh
    // object, since nothing sets the totals back.
    uint32_t at[9] = {};

    // The first member of a primary item's chord.
    static StaffItem* FirstMember(StaffItem* item)
    {
        StaffItem* head = item->GetChordHead();
        if (!head)
            head = item;
        // A glyphless head is passed over only when a member follows it; alone it is returned
        // itself, so callers get a non-null member for a non-null item.
        if (head->kind == kGlyphlessChordHead && head->GetNextInChord())
            head = head->GetNextInChord();
        return head;
    }

    // The voices present among the members all move to the latest of them.
    void Synchronise(StaffItem* first)
    {
        // Must run before the members are advanced. With voice 1 at 480 and voice 2 at 240, a
        // chord holding both starts both at 480; a voice without a member in the chord keeps its
        // own time.
        uint32_t latest = 0;
        for (StaffItem* member = first; member; member = member->GetNextInChord())
            latest = std::max(latest, at[VoiceIndex(member)]);
        for (StaffItem* member = first; member; member = member->GetNextInChord())
            at[VoiceIndex(member)] = latest;
    }

    // The start of a note or rest member, moving its voice on by its duration.
    uint32_t Advance(StaffItem* member)
    {
        uint32_t& voiceTime = at[VoiceIndex(member)];
        const uint32_t start = voiceTime;
        // A negative duration counts as 0, because converted to unsigned it would throw the
        // voice's time far ahead.
        voiceTime += static_cast<uint32_t>(std::max(0, member->GetDurationTicks()));
        return start;
    }
};

} // namespace

// Finds the first note of the voice that begins at or after the tick; a note begun earlier and
// still held is not taken. The walk times all voices, since chords tie their times together, and
// returns null when the chain ends first.
StaffItem* Staff::FindItemSoundingAt(int voice, uint32_t tick, int32_t* count, uint32_t* start)
{
    // The count runs on from the caller's value, a negative one being taken as 0. Bar lines and
    // signs count too, as does the item holding the note found: from 0, a hit in the third item
    // gives 3.
    int32_t counter = count ? std::max(0, *count) : 0;
    uint32_t lastStart = 0;
    StaffItem* found = nullptr;
    VoiceTimes times;
    for (StaffItem* item = firstItem; item && !found; item = item->GetNext()) {
        ++counter;
        StaffItem* first = VoiceTimes::FirstMember(item);
        times.Synchronise(first);
        for (StaffItem* member = first; member; member = member->GetNextInChord()) {
            if (!IsNoteOrRestKind(member->kind))
                continue;
            const uint32_t begins = times.Advance(member);
            // Kept for notes and rests of any voice, so after a failed search the caller gets the
            // start of the last one met, or 0 if there was none.
            lastStart = begins;
            if (member->kind == kStaffItemNote && member->GetVoice() == voice && begins >= tick) {
                found = member;
                break;
            }
        }
    }
    if (count)
        *count = counter;
    if (start)
        *start = lastStart;
    return found;
}

// Finds the note of the voice that begins at the tick or is held across it. The tie state, start
// and reserved value are written on a hit alone, so after null they hold what the caller put
// there.
StaffItem* Staff::FindNoteSoundingAt(int voice, uint32_t tick, uint32_t* reserved, uint16_t* tieState,
                                     uint32_t* start, uint16_t* measureNumber)
{
    VoiceTimes times;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar) {
            // Written at each bar line passed, even if no note is found later. Before the first
            // bar line nothing is written, so the caller must set the number of the opening
            // measure.
            if (measureNumber)
                *measureNumber = static_cast<uint16_t>(item->GetMeasureNumber());
            continue;
        }
        StaffItem* first = VoiceTimes::FirstMember(item);
        times.Synchronise(first);
        bool endAfterItem = false;
        for (StaffItem* member = first; member; member = member->GetNextInChord()) {
            if (!IsNoteOrRestKind(member->kind))
                continue;
            const uint32_t begins = times.Advance(member);
            const uint32_t ends = begins + static_cast<uint32_t>(std::max(0, member->GetDurationTicks()));
            const bool noteOfVoice = member->kind == kStaffItemNote && member->GetVoice() == voice;
            uint16_t state = 0;
            bool hit = false;
            if (begins == tick) {
                if (noteOfVoice) {
                    hit = true;
                    // State 0 means the note is struck at the tick, 1 that it sounds on from
                    // before, here through a tie.
                    state = member->IsTiedBackward() ? 1 : 0;
                } else if (member->kind == kStaffItemNote && !member->GetNextInChord()) {
                    endAfterItem = true;
                }
            } else if (begins > tick) {
                // The walk has passed the tick; the flag lets the remaining chord members be
                // looked at before it ends.
                endAfterItem = true;
            } else if (ends > tick && noteOfVoice) {
                hit = true;
                state = 1;
            }
            if (hit) {
                if (tieState)
                    *tieState = state;
                if (start)
                    *start = begins;
                if (reserved)
                    *reserved = 0;
                return member;
            }
        }
        if (endAfterItem)
            break;
    }
    return nullptr;
}

// Visits notes in chain order, chord members one after another, not sorted by voice. Rests are not
// visited but still move their voice on, so the notes after them start at the right tick.
void Staff::ForEachVoiceNote(
    const std::function<void(StaffItem* note, uint32_t start, uint32_t end, uint16_t measureNumber)>& visit)
{
    // Notes before the first bar line are reported in measure 1; from then on the number is that
    // of the last bar line passed.
    uint16_t measure = 1;
    VoiceTimes times;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar) {
            measure = static_cast<uint16_t>(item->GetMeasureNumber());
            continue;
        }
        StaffItem* first = VoiceTimes::FirstMember(item);
        times.Synchronise(first);
        for (StaffItem* member = first; member; member = member->GetNextInChord()) {
            if (!IsNoteOrRestKind(member->kind))
                continue;
            const uint32_t begins = times.Advance(member);
            if (member->kind == kStaffItemNote)
                visit(member, begins, begins + static_cast<uint32_t>(std::max(0, member->GetDurationTicks())), measure);
        }
    }
}

StaffItem* Staff::FindMatchingItemAtBeat(StaffItem* item)
{
    if (!item)
        return nullptr;
    const int32_t beat = BeatOf(item);
    const int32_t offset = item->GetBeatOffset();
    for (StaffItem* candidate = FirstNoteOrRest(); candidate; candidate = candidate->NextNoteOrRest()) {
        const int32_t candidateBeat = BeatOf(candidate);
        // The chain is taken to be in beat order, so the first candidate beyond the beat settles
        // that there is no match.
        if (candidateBeat > beat)
            return nullptr;
        if (candidateBeat != beat || candidate->GetBeatOffset() != offset)
            continue;
        if (candidate->kind == kStaffItemRest)
            return candidate;
        // The first candidate at the same beat and offset decides. A note tied from the one before
        // continues a sound instead of starting one, so it gives null.
        return candidate->IsTiedBackward() ? nullptr : candidate;
    }
    return nullptr;
}

// Walks the primary items; an item with both a highlight and mark bits counts once.
int32_t Staff::CountMarkedItems() const
{
    int32_t count = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->Marks().highlight != 0 || item->Marks().markBits != 0)
            ++count;
    return count;
}

void Staff::CopyBarTypesFrom(Staff* model)
{
    if (!model || !model->firstItem)
        return;
    bool changedAny = false;
    for (StaffItem* item = model->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemBar)
            continue;
        if (StaffItemBar* mine = FindCorrespondingBar(static_cast<StaffItemBar*>(item))) {
            // A bar line's type is its item code, which is handed over through the duration code
            // setter. Bar lines of this staff without a counterpart in the model keep their type.
            mine->SetDurationCode(static_cast<uint16_t>(item->itemCode));
            changedAny = true;
        }
    }
    if (changedAny)
        StampModificationTime();
}

StaffItem* Staff::FindBarAfterBeat(int beat) const
{
    // Strictly after the beat: FillWithMeasureRestsLike passes the beat of the bar line it last
    // handled and must get the next one, or its loop would not end.
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar && BeatOf(item) > beat)
            return item;
    return nullptr;
}

// Completes the last measure begun, then appends hidden rests with bar lines: up to the model's
// last bar line, or without a model up to the song's first chord symbol. Finally it sets the
// insertion point ahead of the filler.
void Staff::FillWithMeasureRestsLike(Staff* model)
{
    StaffItem* const insertionBefore = insertionItem;
    const int32_t startBeat = song ? std::max(1, song->timing.firstBeatInMeasure) : 1;
    const int32_t pickupRest = song ? song->timing.timingMaximum : 0;
    // The opening measure may start late: with four beats and a start on beat 3 it holds 4 - 3 + 1
    // = 2 beats, less the pickup rest.
    auto firstMeasureLength = [&](const MeterDefinition& m) {
        return m.BeatTicks() * (m.beatsPerMeasure - startBeat + 1) - pickupRest;
    };
    bool added = false;
    auto appendPlaceholderMeasure = [&](int32_t ticks) {
        StaffItem* rest = CreateItem(kStaffItemRest, kPlaceholderRestCode, 0);
        rest->flags |= kItemHidden;
        rest->SetFillerLength(static_cast<uint32_t>(std::max(0, ticks)));
        AppendItem(rest);
        StaffItem* bar = CreateItem(kStaffItemBar, kPlaceholderBarCode, 0);
        bar->flags |= kItemMeasureFiller;
        AppendItem(bar);
        flags |= kStaffGuided;
        added = true;
    };

    MeterDefinition meter{4, 4, 4, 16};
    int32_t beat = 0;
    bool barMet = false;
    // The staff's own bar lines are marked as filler too, so the search at the end can stop at one
    // of them as well as at an appended one.
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            item->flags |= kItemMeasureFiller;
    if (FirstNoteOrRest()) {
        // What remains open in the last measure: each bar line or time signature starts the count
        // anew, and notes and non-filler rests use it up.
        int32_t left = firstMeasureLength(meter);
        for (StaffItem* item = firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemTimeSignature) {
                item->GetMeter(&meter);
                meter = ValidMeterOr44(meter);
                left = barMet ? meter.MeasureTicks() : firstMeasureLength(meter);
            } else if (item->kind == kStaffItemBar) {
                barMet = true;
                left = meter.MeasureTicks();
            } else if (item->kind == kStaffItemNote ||
                       (item->kind == kStaffItemRest && !(item->flags & kItemMeasureFiller))) {
                left -= item->GetDurationTicks();
            }
        }
        // Three beats of notes in a measure of four leave a rest of one beat. A full measure
        // without its bar line gets a rest of length 0 and the bar line; right after a bar line a
        // whole measure is left and nothing is added.
        if (left < meter.MeasureTicks())
            appendPlaceholderMeasure(left);
        Reformat();
        beat = beatCount;
    }

    if (!model) {
        if (lastItem)
            beat = BeatOf(lastItem);
        int32_t left = meter.MeasureTicks();
        for (StaffItem* item = firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemTimeSignature) {
                item->GetMeter(&meter);
                meter = ValidMeterOr44(meter);
                left = meter.MeasureTicks();
            } else if (item->kind == kStaffItemBar) {
                item->flags |= kItemMeasureFiller;
                left = meter.MeasureTicks();
            } else if (IsNoteOrRestKind(item->kind)) {
                left -= item->GetDurationTicks();
            }
        }
        // Without a song or a chord symbol this is 0, and no measures are added. From beat 1 to a
        // chord at beat 9 in four beats, two measures are added; the first takes what is left of
        // the current one.
        const int32_t chordBeat = song && song->chords.firstChord ? song->chords.firstChord->GetBeat() : 0;
        // A meter of no beats would never reach the chord symbol.
        while (beat < chordBeat && meter.beatsPerMeasure > 0) {
            appendPlaceholderMeasure(left);
            left = meter.MeasureTicks();
            beat += meter.beatsPerMeasure;
        }
    } else {
        for (StaffItem* bar = model->FindBarAfterBeat(beat); bar; bar = model->FindBarAfterBeat(beat)) {
            const MeterDefinition barMeter = ValidMeterOr44(bar->meterInForce);
            const int32_t barBeat = BeatOf(bar);
            const int32_t length = barMet ? barMeter.BeatTicks() * (barBeat - beat) : firstMeasureLength(barMeter);
            if (length > 0)
                appendPlaceholderMeasure(length);
            flags |= kStaffGuided;
            barMet = true;
            // Moves on even when no length was left to append; otherwise the same bar line would
            // be found again.
            beat = barBeat;
        }
    }

    Reformat();
    if (song)
        song->RelayoutAll();

    // When the chain opens with filler, the former insertion point comes back. Otherwise it goes
    // to the item before the first filler, or to the last item if there is none.
    if (firstItem && (firstItem->flags & kItemMeasureFiller)) {
        insertionItem = insertionBefore;
    } else if (firstItem) {
        StaffItem* firstPlaceholder = nullptr;
        for (StaffItem* item = firstItem; item && !firstPlaceholder; item = item->GetNext())
            if (item->flags & kItemMeasureFiller)
                firstPlaceholder = item;
        insertionItem = firstPlaceholder ? firstPlaceholder->GetPrevious() : lastItem;
    }
    if (added)
        StampModificationTime();
}

// Gives the staff's notes the pitches the guide has at the same time, by way of a grid of 24 cells
// a beat. Rhythm stays as it is.
void Staff::AlignWithGuide(Staff* guide)
{
    if (!guide || (flags & kGuideHandingDown))
        return;
    StaffItem* firstOwn = FirstNote();
    StaffItem* firstGuide = guide->FirstNote();
    if (!firstOwn || !firstGuide || guide->CountNotes() == 0)
        return;
    // Marks the work in progress, so that a nested call returns at once. It is cleared at the end,
    // so no return may be added in between.
    flags |= kGuideHandingDown;

    MeterDefinition meter;
    guide->GetMeterAt(&meter, 1);
    int32_t beatLength = meter.BeatTicks();
    const int32_t last = std::max(1, guide->beatCount * kCellsPerBeat);
    // One cell more than last, since cellOf can return last itself; 0 stands for no pitch.
    std::vector<int32_t> cells(static_cast<size_t>(last) + 1, 0);
    // A beat shorter than the grid has no step: such a note takes its beat's
    // first cell. Cells outside the grid are brought into it.
    auto cellOf = [&](StaffItem* note, int32_t length) {
        // With a beat of 480 ticks a step is 20, so a note 240 ticks into beat 3 falls in cell 12
        // + 2 * 24 = 60.
        const int32_t step = length / kCellsPerBeat;
        const int32_t within = step > 0 ? note->GetBeatOffset() / step : 0;
        const int32_t cell = within + (BeatOf(note) - 1) * kCellsPerBeat;
        return std::clamp(cell, 0, last);
    };

    bool firstNote = true;
    for (StaffItem* note = firstGuide; note; note = note->GetNextNote()) {
        if (note->GetBeatTicks() != beatLength)
            beatLength = note->GetBeatTicks();
        const int32_t cell = cellOf(note, beatLength);
        StaffItem* following = note->GetNextNote();
        int32_t end = following ? cellOf(following, following->GetBeatTicks()) : last - 1;
        if (!following || end > last)
            end = last - 1;
        const int32_t pitch = note->GetPitch();
        // The guide's first note fills from cell 0, so own notes that begin before it take its
        // pitch too.
        for (int32_t c = firstNote ? 0 : cell; c < end; ++c)
            cells[static_cast<size_t>(c)] = pitch;
        firstNote = false;
    }

    // If the first cell has no pitch, the staff is left as it is, modification time included.
    if (cells[0] > 0) {
        int32_t used = 180;
        StaffItem* note = firstOwn;
        while (note) {
            int32_t cell = cellOf(note, note->GetBeatTicks());
            if (cell > last)
                cell = last - 1;
            // A cell without a pitch leaves the last pitch used in force for the note.
            if (cells[static_cast<size_t>(cell)] > 0)
                used = cells[static_cast<size_t>(cell)];
            note->SetPitch(used);
            StaffItem* tied = note;
            while (tied->IsTiedForward()) {
                StaffItem* following = tied->GetNextNote();
                if (!following)
                    break;
                // Notes tied on take the cell of the note that opens the tie, not their own, as
                // the guide may change pitch while the sound is held. The walk then resumes after
                // the last of them.
                following->SetPitch(cells[static_cast<size_t>(cell)]);
                tied = following;
            }
            note = tied->GetNextNote();
        }
        StampModificationTime();
    }
    flags &= ~kGuideHandingDown;
}

// Deletes rests of whole beats ahead of the first note or bar line, stepping over clefs and other
// signs. With a beat of 480, a rest of 960 goes, one of 720 stays and is passed, and one of 240
// ends the walk.
void Staff::TrimLeadingBeatRests()
{
    MeterDefinition meter;
    GetMeterAt(&meter, 1);
    const int32_t beatLength = meter.BeatTicks();
    // The length is the divisor of the remainder below, so it must not be 0.
    if (beatLength <= 0)
        return;
    bool removed = false;
    StaffItem* item = firstItem;
    while (item) {
        if (item->kind == kStaffItemNote || item->kind == kStaffItemBar)
            break;
        if (item->kind != kStaffItemRest) {
            item = item->GetNext();
            continue;
        }
        const int32_t length = item->GetDurationTicks();
        if (length < beatLength)
            break;
        // Both the next item and whether this one opens the chain are read before the deletion,
        // which changes the links.
        StaffItem* following = item->GetNext();
        if (length % beatLength != 0) {
            item = following;
            continue;
        }
        const bool wasFirst = item == firstItem;
        DeleteKeepingPlace(item);
        removed = true;
        // Once the item that opens the chain is deleted the walk ends, so further rests behind it
        // stay.
        if (wasFirst)
            break;
        item = following;
    }
    if (removed) {
        ReindexItems();
        StampModificationTime();
    }
}

// The staff's selection is dropped before its slurs are laid out, so callers can't count on it
// afterwards.
void Staff::RelinkSlurs()
{
    DeselectAll();
    LayoutSlurs();
}

// Lays out the slurs of each staff present, refreshes once for all of them, and then clears the
// mark that slur curves are pending.
void Song::LayoutSlurs()
{
    for (Staff* staff : staves)
        if (staff)
            staff->RelinkSlurs();
    Refresh();
    layout.slurCurvesPending = 0;
}

} // namespace CantavoCore
