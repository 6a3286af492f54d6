// The points an example can give.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// Points are 16-bit values: a product past 65535 stays at 65535 rather than
// wrapping to a small number.
uint16_t Saturate16(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }

// Walks the song's linked chord list from its first element, so an empty list gives 0. The 64-bit
// result lets the caller multiply it before Saturate16 limits the product.
int64_t CountChordSymbols(const Song& song)
{
    int64_t count = 0;
    for (const ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        ++count;
    return count;
}

} // namespace

// Counts what the question mode asks for, multiplies it by pointsPerItem and leaves through keep,
// which stores the result in both possible-points fields. A null example counts as no items and
// gives 0, except in points mode 1 and question modes 1, 4 and 13, which are worth a flat
// pointsPerItem.
uint16_t Activity::GetPossiblePoints(Song* example)
{
    ExerciseState& ex = exercise;
    auto keep = [this](uint16_t points) {
        results.possiblePoints = points;
        results.examplePossiblePoints = points;
        return points;
    };
    if (ex.pointsMode == 1)
        return keep(ex.pointsPerItem);
    const int64_t per = ex.pointsPerItem;
    // Counts over the staves that are read-only for the student.
    auto notes = [example]() -> int64_t { return example ? example->CountNotesOnReadOnlyStaves() : 0; };
    auto notesAndRests = [example]() -> int64_t {
        return example ? example->CountNotesAndRestsOnReadOnlyStaves() : 0;
    };
    auto bars = [example]() -> int64_t { return example ? example->CountBarsOnReadOnlyStaves() : 0; };
    auto labels = [example]() -> int64_t { return example ? example->CountTypedLabelsOnReadOnlyStaves() : 0; };
    auto chordSymbols = [example] { return example ? CountChordSymbols(*example) : 0; };

    const uint16_t mode = CurrentQuestionMode();
    switch (mode) {
    case 1:
    case 4:
    case 13:
        return keep(Saturate16(per));
    case 2:
        // The halving is an integer division done before the multiplication: 7 notes at 10 points
        // give 3 * 10 = 30, not 35.
        return keep(Saturate16(notes() / 2 * per));
    case 3:
        return keep(Saturate16(notes() * per));
    case 5:
    case 6:
    case 7:
    case 8:
        return keep(Saturate16(chordSymbols() * per));
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
        // These modes share one question form, so the activity type decides what is counted; a
        // type without a case counts notes.
        switch (identity.activityType) {
        case 8:
            return keep(Saturate16((notesAndRests() + bars()) * per));
        case 9:
            // Notes and rests count twice here and bars once: 8 notes and rests in 2 bars at 5
            // points give (16 + 2) * 5 = 90.
            return keep(Saturate16((2 * notesAndRests() + bars()) * per));
        case 21:
            return keep(Saturate16((notes() + chordSymbols()) * per));
        case 28:
        case 36:
        case 37:
        case 40:
            return keep(Saturate16(labels() * per));
        case 43:
            return keep(Saturate16(notesAndRests() * per));
        default:
            return keep(Saturate16(notes() * per));
        }
    case 14: {
        if (!example)
            return keep(0);
        Staff* staff = example->FindReadOnlyStaffBelow(0);
        if (!staff)
            staff = example->FindLongestStaff();
        const int64_t beats = staff ? staff->CountBeatsOfMusic() : 1;
        // These defaults stay in the exercise after the call. The local per still holds the old 0,
        // so the product below must read ex.pointsPerItem again.
        if (ex.pointsPerItem == 0) {
            ex.pointsPerItem = 1;
            ex.pointsPerError = 1;
            ex.cantusFirmusMarking = 1;
        }
        const int64_t lastChordBeat = example->GetLastChordBeat();
        // The longer of music and chords counts: 16 beats with the last chord on beat 20 give 20
        // at one point each.
        int64_t points = Saturate16(int64_t{ex.pointsPerItem} * std::max(beats, lastChordBeat));
        int64_t unlocked = 0;
        for (const Staff* each : example->staves)
            unlocked += !each->IsLockedWithNotes();
        // With two or more unlocked staves the points count once for each: 20 points on 3 such
        // staves become 60. The product is saturated again because the first limit covers one
        // staff only.
        if (unlocked >= 2)
            points = Saturate16(points * unlocked);
        return keep(static_cast<uint16_t>(points));
    }
    default:
        return keep(0);
    }
}

} // namespace CantavoCore
