// TireloComposer::ComposeRhythm: patterns from a table chosen by the rhythm
// setting, one pattern per sequence value, until the length is reached.

#include "generation/composer/Composer.h"
#include "generation/composer/RhythmTables.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// Stands for no limit. When the length counts notes it replaces the beat total, otherwise it is
// the note limit, so a rhythm measured in beats still stops at 32767 notes.
constexpr int kUnlimited = 32767;
// Bit of the rhythm setting that lets rests in even when allowRests is 0. RhythmTableKey masks the
// same bit off before the table is looked up.
constexpr uint16_t kRandomRests = 0x0800;
// A constant sequence can choose a pattern that is never placed (a triplet
// off the beat); this many patterns in a row that add nothing end the rhythm.
constexpr int kMostIdlePatterns = 500;
// The item code's value bits: duration type and dot.
constexpr uint16_t kValueBits = 0x7 | kDurationDotted;

// Keeps the duration type and the dot and replaces the rest of the code: a quarter note 0x23
// becomes the quarter rest 0xB3, and AsNote turns it back.
uint16_t AsRest(uint16_t code) { return static_cast<uint16_t>((code & kValueBits) | 0xB0); }
uint16_t AsNote(uint16_t code) { return static_cast<uint16_t>((code & kValueBits) | 0x20); }
bool IsRestCode(uint16_t code) { return (code & 0xF0) == 0xB0; }

} // namespace

void TireloComposer::ComposeRhythm(Song* target)
{
    song = target;
    selectGenerated = false;
    if (!song)
        return;
    Staff* staff = song->GetActiveStaff();
    if (!staff)
        staff = song->AddStaff(0);
    if (!staff) {
        song->ResetComposeState();
        return;
    }

    // The meter has to be read here, because the selected item is deleted below. Without a
    // selection the meter already held stays in force and the whole staff is replaced.
    if (StaffItem* selected = staff->FindFirstSelectedItemSetFlag()) {
        meter = selected->meterInForce;
        selectGenerated = true;
    } else {
        staff->SelectAll();
    }
    if (staff->FindFirstSelectedItemSetFlag())
        staff->DeleteSelectedItems();
    else
        staff->insertionIndex = staff->itemCount;

    const int beat64 = meter.beatValueIn64ths;
    int totalBeats = description.length;
    int noteLimit = kUnlimited;
    if (description.flags & MelodyDescription::kLengthInMeasures) {
        totalBeats = description.length * meter.beatsPerMeasure;
    } else if (description.flags & MelodyDescription::kLengthInNotes) {
        // The note count ends the loop, so the beat total is set out of reach: with a beat of 16
        // it comes to 32767 * 16 = 524272 sixty-fourths.
        noteLimit = description.length;
        totalBeats = kUnlimited;
    }
    const int total64 = totalBeats * beat64;
    const int beatTicks = beat64 * kTicksPerSixtyFourth;

    GenerateFractalSequence();

    const int key = RhythmTableKey(description.rhythm, description.allowTriplets != 0, beat64);
    // Table 501 ignores the random-rest bit; for it allowRests alone decides.
    const bool restsAllowed = description.allowRests || ((description.rhythm & kRandomRests) && key != 501);
    const RhythmTable& table = RhythmTableFor(key, beat64);
    const bool randomRests = restsAllowed && table.IsNoteValueTable();

    int elapsed64 = 0;
    int elapsedTicks = 0;
    int notes = 0;
    int position = 0;
    int idlePatterns = 0;
    bool tiePending = false;
    bool previousWasRest = false;
    bool previousHadTuplet = false;
    StaffItem* last = nullptr;
    // A beat of 0 (read from a file) has no whole beats to place triplets on.
    const bool composes = beatTicks > 0;
    while (composes && elapsed64 < total64 && notes < noteLimit && idlePatterns < kMostIdlePatterns) {
        const int value = sequence[position];
        // The double remainder folds negative sequence values into 0 to 14 as well: -1 gives -1,
        // then 14.
        const int p = ((value % RhythmTable::kChosenPatterns) + RhythmTable::kChosenPatterns) %
                      RhythmTable::kChosenPatterns;
        position = (position + 1) % kSequenceLength;
        ++patternsChosen;
        const int before = elapsed64;
        bool lastHadTuplet = false;
        for (int e = 0; e < RhythmTable::kEntries && notes < noteLimit; ++e) {
            const RhythmEntry& entry = table.patterns[p][e];
            // The draw comes before the empty-entry test, so with random rests on, an empty entry
            // uses up a draw too. Moving it would change the rhythm that follows from the same
            // random state.
            const uint16_t r = last && randomRests ? ActivityRandom(1) : 0;
            if (entry.code == 0)
                continue;
            // A triplet group may start only on a beat, otherwise the whole pattern is skipped.
            // The test uses ticks because sixty-fourths round down: three triplet eighths count 5
            // each, 15 in a beat of 16.
            if (e == 0 && entry.tupletWord != 0 && elapsedTicks % beatTicks != 0)
                break;
            // A written rest cannot take the end of a tie, so the pattern is passed over and the
            // tie waits for a later one.
            if (e == 0 && entry.IsRest() && tiePending)
                break;
            uint16_t code = entry.code;
            if (r == 1 && !previousWasRest)
                code = AsRest(code);
            // The first item is made a note even where rests are allowed. With rests off, a
            // written rest sounds as a note of the same value, so the pattern keeps its length.
            if (IsRestCode(code) && (!restsAllowed || !last))
                code = AsNote(code);
            const bool rest = IsRestCode(code);

            // Tuplet entry starts when the item before was outside a triplet, so it stays open
            // across triplet patterns that follow each other. An entry without a ratio closes it.
            if (entry.tupletWord != 0 && !previousHadTuplet)
                song->StartTupletEntry(3);
            else if (entry.tupletWord == 0)
                song->ResetComposeState();

            StaffItem* item = staff->CreateItem(rest ? kStaffItemRest : kStaffItemNote, code, kMiddleC);
            if (!item)
                continue;
            item->flags |= entry.flags;
            staff->AppendItem(item);
            if (entry.flags & kItemTupletFirst)
                item->AttachTuplet((2 << 8) | 3); // 3:2, the numerator in the low byte
            if (description.noteDisplay != 1)
                item->flags |= kItemHidden;
            if (entry.flags & kItemTiedForward) {
                item->SetTieForwardValue(1);
                tiePending = true;
            } else if (tiePending && !rest) {
                item->SetTiedBackward(true);
                tiePending = false;
            }
            elapsedTicks += entry.Ticks();
            elapsed64 += entry.SixtyFourths();
            // Rests do not count towards a length given in notes.
            if (!rest)
                ++notes;
            if (selectGenerated)
                item->Select();
            previousWasRest = rest;
            previousHadTuplet = entry.tupletWord != 0;
            lastHadTuplet = previousHadTuplet;
            last = item;
        }
        idlePatterns = elapsed64 == before ? idlePatterns + 1 : 0;

        // A last item that runs past the end is cut to a length the table knows.
        if (elapsed64 > total64 && last && !lastHadTuplet) {
            // Seven beats of 8 make 56; four quarters reach 64, so the last quarter keeps 16 - 8 =
            // 8 sixty-fourths, an eighth. Table 4 holds quarters alone, so there the note stays
            // long.
            const int fitted = last->GetDurationTicks() - kTicksPerSixtyFourth * (elapsed64 - total64);
            bool known = false;
            for (const auto& pattern : table.patterns)
                for (const RhythmEntry& candidate : pattern)
                    known = known || candidate.Ticks() == fitted;
            if (known)
                last->FitsDuration(fitted);
        }
    }

    // Closes the tuplet entry that a final triplet pattern leaves open.
    song->ResetComposeState();
    if (!description.allowTies)
        RemoveTies(staff);
    if (description.flags & MelodyDescription::kSplitOffbeatNotes)
        staff->SplitNotesAtMeasureEnds();
}

} // namespace CantavoCore
