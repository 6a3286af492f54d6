// Pitch, staff and key-signature operations of the question generators and
// graders: a played chord aligned to the expected one, the answer staves,
// pitches placed in a clef's range, scale candidates, a key signature written
// with accidental symbols, and the tonic chord of the activity's key.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/strings/LocalizedLists.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace CantavoCore {

namespace {

constexpr int kOctave = kPitchCodesPerOctave;

// ---- the pitch-range table: per clef number 1-12, seven lower and seven
// upper bounds, a higher index giving a wider range.
constexpr int kRangeClefCount = 12;
constexpr int kRangeIndexCount = 7;
// A row is picked by clef number minus one and a column by range index, and the lower bounds fall
// as the index grows. Clef 1 with index 0 on both sides spans 188 to 265, and with index 1 it
// spans 173 to 281.
constexpr int16_t kLowerBounds[kRangeClefCount][kRangeIndexCount] = {
    {188, 173, 157, 142, 126, 111, 95}, {95, 80, 65, 49, 34, 18, 3},     {142, 126, 111, 95, 80, 65, 49},
    {126, 111, 95, 80, 65, 49, 34},     {173, 157, 142, 126, 111, 95, 80}, {157, 142, 126, 111, 95, 80, 65},
    {134, 119, 103, 88, 72, 57, 41},    {203, 188, 173, 157, 142, 126, 111}, {111, 95, 80, 65, 49, 34, 18},
    {80, 65, 49, 34, 18, 3, 3},         {111, 95, 80, 65, 49, 34, 18},    {95, 80, 65, 49, 34, 18, 3},
};
constexpr int16_t kUpperBounds[kRangeClefCount][kRangeIndexCount] = {
    {265, 281, 296, 311, 327, 342, 358}, {173, 188, 203, 219, 234, 250, 265}, {219, 234, 250, 265, 281, 296, 311},
    {203, 219, 234, 250, 265, 281, 296}, {250, 265, 281, 296, 311, 327, 342}, {234, 250, 265, 281, 296, 311, 327},
    {211, 227, 242, 257, 273, 288, 304}, {281, 296, 311, 327, 342, 358, 373}, {188, 203, 219, 234, 250, 265, 281},
    {157, 173, 188, 203, 219, 234, 250}, {188, 203, 219, 234, 250, 265, 281}, {265, 281, 296, 311, 327, 342, 358},
};

bool IsRangeClef(int clefNumber) { return clefNumber >= 1 && clefNumber <= kRangeClefCount; }
bool IsRangeIndex(int index) { return index >= 0 && index < kRangeIndexCount; }

// The fewest octaves that cover a distance (at least one).
int OctavesToCover(int distance) { return std::max(1, (std::abs(distance) + kOctave - 1) / kOctave); }

// ---- key signatures written with symbols: per clef number 1-12 the staff
// position of the first sharp and of the first flat, and the pattern of
// steps between the accidentals.
constexpr uint16_t kSharpSymbol = 242;
constexpr uint16_t kFlatSymbol = 243;
// Clef 1 has its first sharp at position -4, which is -24 in sixths, so a sharp drawn exactly
// there has a vertical offset of -104.
constexpr int kSharpBase = 80; // a symbol's vertical offset plus this is its position x 6
constexpr int kFlatBase = 83;
constexpr uint16_t kErrorRingMark = 0x800; // the symbol draws its error ring

// The two "first" fields are staff positions, while the two "pattern" fields are row numbers in
// kSignaturePatterns.
struct SignaturePlaces {
    int8_t sharpFirst, sharpPattern, flatFirst, flatPattern;
};
constexpr SignaturePlaces kSignaturePlaces[kRangeClefCount] = {
    {-4, 0, 0, 1},  {-2, 0, 2, 1}, {-3, 0, 1, 1}, {2, 2, -1, 1}, {1, 4, -2, 1}, {-1, 0, 3, 3},
    {-4, 0, 0, 1},  {-2, 0, 2, 1}, {0, 0, 4, 3},  {-2, 0, 0, 1}, {0, 0, -3, 5}, {-2, 0, 2, 1},
};
// Six steps join seven accidentals. The sharps of clef 1 start at -4 and follow row 0, giving the
// positions -4, -1, -5, -2, 1, -3, 0.
constexpr int8_t kSignaturePatterns[6][6] = {
    {3, -4, 3, 3, -4, 3}, {-3, 4, -3, 4, -3, 4}, {-4, 3, -4, 3, -4, 3},
    {-3, 4, -3, -3, 4, -3}, {3, -4, 3, -4, 3, -4}, {4, -3, 4, -3, 4, -3},
};

int ClefNumberOf(StaffItem* clefItem)
{
    ClefDefinition clef; // treble when there is no clef item
    if (clefItem)
        clefItem->GetClef(&clef);
    return clef.number;
}

} // namespace

// ---- a played chord aligned to the expected one ---------------------------------------

void Activity::AlignExpectedPitchesToChord(uint32_t pitches[6])
{
    // Both lists hold up to six pitch codes and end at the first 0. The played list is rewritten
    // in place, so the caller gets the aligned chord back in the same array.
    const uint16_t* expected = exercise.expectedPitches;
    auto countUpToZero = [](auto* list) {
        int n = 0;
        while (n < 6 && list[n] != 0)
            ++n;
        return n;
    };
    const int playedCount = countUpToZero(pitches);
    const int expectedCount = countUpToZero(expected);
    auto classOf = [](int pitch) { return PitchSlot(pitch); };

    // 1.
    bool mismatch = false;
    // The chords are compared as sets of pitch classes, so octave, order and doubling do not
    // matter here. This pass finds played tones that are foreign to the expected chord.
    for (int i = 0; i < playedCount && !mismatch; ++i)
        mismatch = std::none_of(expected, expected + 6, [&](uint16_t e) { return classOf(e) == classOf(static_cast<int>(pitches[i])); });
    // The opposite direction is needed too, because a chord with a tone left out would pass the
    // first check.
    for (int j = 0; j < expectedCount && !mismatch; ++j)
        mismatch = std::none_of(pitches, pitches + playedCount, [&](uint32_t p) { return classOf(static_cast<int>(p)) == classOf(expected[j]); });

    // 2.
    int lowPlayed = 0, lowPlayedAt = -1;
    // The slot is kept along with the pitch because the bass step at the end falls back on it.
    for (int i = 0; i < 6; ++i)
        if (pitches[i] != 0 && (lowPlayedAt < 0 || static_cast<int>(pitches[i]) < lowPlayed)) {
            lowPlayed = static_cast<int>(pitches[i]);
            lowPlayedAt = i;
        }
    int lowExpected = 0;
    for (int j = 0; j < 6; ++j)
        if (expected[j] != 0 && (lowExpected == 0 || expected[j] < lowExpected))
            lowExpected = expected[j];
    // With the same classes and the same bass class the chord already fits, and the played octaves
    // stay untouched.
    if (!mismatch && classOf(lowPlayed) == classOf(lowExpected))
        return;
    // The bass class has to be taken now, since the next step overwrites the played pitches.
    const int lowClass = classOf(lowPlayed);

    // 3. Each expected tone takes the played tone of the nearest class into its octave.
    bool marked[6] = {};
    for (int j = 0; j < expectedCount; ++j) {
        const int e = expected[j];
        int best = -1, bestDistance = 0;
        // A tone that has been assigned is out of the running for later expected tones. On equal
        // distances the earlier slot wins, because only a strictly smaller distance replaces it.
        for (int i = 0; i < 6; ++i) {
            if (marked[i] || pitches[i] == 0)
                continue;
            const int distance = PitchClassDistance(classOf(static_cast<int>(pitches[i])), classOf(e));
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        // There are fewer played tones than expected ones, so the remaining expected tones get no
        // partner.
        if (best < 0)
            break;
        const int c = classOf(static_cast<int>(pitches[best]));
        int placed = c;
        // The tone keeps its own class and only changes octave. For an expected 100 and a class of
        // 10, octaves are added until the code is at least 73; an expected code below 38 would
        // leave it at 10.
        if (e >= c + 28) {
            while (placed < e - 27)
                placed += kOctave;
        }
        while (placed > kHighestPitchCode)
            placed -= kOctave;
        if (placed < 1)
            placed += kOctave; // 0 would end the list
        pitches[best] = static_cast<uint32_t>(placed);
        marked[best] = true;
    }

    // 4. Unmoved tones that double an expected class go.
    for (int i = 0; i < 6;) {
        // Only tones that were not assigned above can go, and only if their class is in the
        // expected chord. A surplus tone of a foreign class stays in the list as played.
        const bool doubles = !marked[i] && pitches[i] != 0 &&
                             std::any_of(expected, expected + expectedCount, [&](uint16_t e) { return classOf(e) == classOf(static_cast<int>(pitches[i])); });
        if (!doubles) {
            ++i;
            continue;
        }
        // Closing the gap keeps the list free of inner zeros, and the marks move along with their
        // pitches. The index stays where it is, because the next tone has just slid into this
        // slot.
        for (int k = i; k < 5; ++k) {
            pitches[k] = pitches[k + 1];
            marked[k] = marked[k + 1];
        }
        pitches[5] = 0;
        marked[5] = false;
    }

    // 5.-6. The played bass stays the lowest tone.
    int m = 0;
    for (int i = 0; i < 6 && pitches[i] != 0; ++i)
        if (m == 0 || static_cast<int>(pitches[i]) < m)
            m = static_cast<int>(pitches[i]);
    // There is nothing to restore when the bass class is 0, when no tone is left, or when the
    // lowest tone already has the class of the played bass.
    if (lowClass == 0 || m == 0 || classOf(m) == lowClass)
        return;
    int bass = lowPlayedAt;
    // The bass may have changed slots or lost its class during the steps above, so the first tone
    // of its class is looked up again. The original slot serves only when none is found.
    for (int i = 0; i < 6; ++i)
        if (pitches[i] != 0 && classOf(static_cast<int>(pitches[i])) == lowClass) {
            bass = i;
            break;
        }
    int value = static_cast<int>(pitches[bass]);
    if (value == 0)
        return;
    // Down by octaves to lie within the octave at or below m, never below
    // the lowest code of its class.
    while (value > m && value - kOctave >= 1)
        value -= kOctave;
    pitches[bass] = static_cast<uint32_t>(value);
}

// ---- answer staves -------------------------------------------------------------------

void Activity::PrepareAnswerStaves()
{
    Song* song = songs.song;
    if (!song)
        return;
    // The edit-locked staff is the model for the others. The first staff in the list is tried
    // before the search from the top staff downwards.
    Staff* locked = nullptr;
    if (!song->staves.empty() && song->staves.front() && song->staves.front()->IsEditLocked())
        locked = song->staves.front();
    for (Staff* staff = song->GetTopStaff(); staff && !locked; staff = song->GetStaffBelow(staff))
        if (staff->IsEditLocked())
            locked = staff;
    // Without a locked staff there is no model to copy the measures from, so no staff is cleared.
    if (!locked)
        return;
    for (Staff* staff : song->staves) {
        if (!staff || staff == locked)
            continue;
        staff->ClearMusic();
        staff->FillWithMeasureRestsLike(locked);
        staff->StampModificationTime();
    }
}

// ---- pitches in range ------------------------------------------------------------------

bool Activity::GetRangeBounds(int clefNumber, int lowIndex, int highIndex, int* low, int* high)
{
    // Both indices and the clef number are checked before the tables are read. On failure the two
    // outputs are left unwritten, so callers must test the result.
    if (!IsRangeClef(clefNumber) || !IsRangeIndex(lowIndex) || !IsRangeIndex(highIndex))
        return false;
    *low = kLowerBounds[clefNumber - 1][lowIndex];
    *high = kUpperBounds[clefNumber - 1][highIndex];
    return true;
}

// The result is signed: negative below the range, positive above it, 0 inside. With clef 1, both
// indices 0 and no tessitura, pitch 180 gives -8 and pitch 270 gives 5. A clef or index outside
// the tables also gives 0.
int16_t Activity::GetDistanceOutsideRange(int pitch, ClefDefinition clef, const RangeDefinition& range)
{
    int low = 0, high = 0;
    if (!GetRangeBounds(clef.number, range.maxLowerLedgers, range.maxUpperLedgers, &low, &high))
        return 0;
    // A span measures one bound from the other, spelled by the active staff.
    if (range.tessitura != 0 && (range.maxUpperLedgers == 0) != (range.maxLowerLedgers == 0)) {
        // This applies when exactly one of the two ledger values is 0. The bound on that side is
        // replaced by the opposite bound moved by the tessitura in MIDI notes. Without an active
        // staff the table bounds stand.
        const Staff* staff = songs.song ? songs.song->activeStaff : nullptr;
        if (staff && range.maxUpperLedgers == 0)
            high = staff->PitchFromMidiNote(PitchToMidiNote(static_cast<uint16_t>(low)) + range.tessitura);
        else if (staff)
            low = staff->PitchFromMidiNote(PitchToMidiNote(static_cast<uint16_t>(high)) - range.tessitura);
    }
    if (pitch < low)
        return static_cast<int16_t>(pitch - low);
    if (pitch > high)
        return static_cast<int16_t>(pitch - high);
    return 0;
}

// The clef and index passed in supply the ceiling for the last step, while the shift into range
// uses the activity's own clef and range. Moves are whole octaves, so the pitch class is kept. As
// a side effect music.range is reloaded from the melody description.
int16_t Activity::PlacePitchInRange(int pitch, ClefDefinition clef, int rangeIndex)
{
    int low = 0, high = 0;
    if (pitch <= 0 || !GetRangeBounds(clef.number, rangeIndex, rangeIndex, &low, &high))
        return static_cast<int16_t>(pitch);
    // 1.-2. A clef or range read from a file may lie outside the table.
    music.range = music.melodyDescription ? music.melodyDescription->range : RangeDefinition{};
    if (!IsRangeClef(music.clef.number) || !IsRangeIndex(music.range.maxLowerLedgers) ||
        !IsRangeIndex(music.range.maxUpperLedgers))
        return static_cast<int16_t>(pitch);
    // The distance is rounded up to whole octaves, so a pitch that is one code too low still rises
    // by a full octave.
    const int d = GetDistanceOutsideRange(pitch, music.clef, music.range);
    if (d < 0)
        pitch += OctavesToCover(d) * kOctave;
    else if (d > 0)
        pitch -= OctavesToCover(d) * kOctave;
    // 3. Far below the top of the range: a random octave higher, now and then.
    if (pitch < high) {
        // This is the room up to the upper bound, in octaves rounded up. At most needed - 2 of
        // them are added, so a room of 3 allows one; the result stays more than an octave under
        // the bound and the loop below does not undo it.
        const int needed = (high - pitch + kOctave - 1) / kOctave;
        if (needed >= 3)
            pitch += RandomUpTo(needed - 2) * kOctave;
    }
    // 4.
    while (pitch > high - kOctave)
        pitch -= kOctave;
    return static_cast<int16_t>(pitch);
}

// ---- scale candidates ---------------------------------------------------------------------

void Activity::BuildScaleCandidateList()
{
    const MelodyDescription* description = music.melodyDescription;
    if (!description || description->allowedScales == 0)
        return;
    // The old list is dropped only once there are allowed scales to replace it; the early return
    // above leaves it as it was.
    playBar.scaleCandidates.clear();
    for (int bit = 0; bit <= 30; ++bit) {
        const uint16_t code = MelodyDescription::ScaleCodeOfBit(bit);
        if (!(description->allowedScales & (1u << bit)) || code == 0)
            continue;
        ScaleListEntry entry;
        entry.scaleCode = static_cast<int16_t>(code);
        entry.directionFlags = 1;
        // Numbers count the entries kept, not the bits, so they run from 1 without gaps: if only
        // bits 2 and 5 yield scales, they become answers 1 and 2.
        entry.answerNumber = static_cast<int16_t>(playBar.scaleCandidates.size() + 1);
        entry.name = GetLocalizedListString(3600, code);
        playBar.scaleCandidates.push_back(std::move(entry));
    }
}

int16_t Activity::PickUnusedCandidate(const std::vector<int16_t>& used)
{
    // The list is built on first need, so this also works before anything else has filled it.
    if (playBar.scaleCandidates.empty())
        BuildScaleCandidateList();
    const std::vector<ScaleListEntry>& candidates = playBar.scaleCandidates;
    // With fewer than two candidates there is no real choice, and 0 stands for no scale.
    if (candidates.size() < 2)
        return 0;
    int16_t value = 0;
    // The limit on draws ends the search when every candidate has been used. The last one drawn is
    // then returned although it is a repeat.
    for (int draw = 0; draw < 1000; ++draw) {
        value = candidates[static_cast<size_t>(RandomUpTo(static_cast<int>(candidates.size()) - 1))].scaleCode;
        if (std::find(used.begin(), used.end(), value) == used.end())
            break;
    }
    return value;
}

// ---- key signatures written with symbols -------------------------------------------------

void Activity::GradeKeySignatureSymbols(Staff* staff)
{
    if (!staff)
        return;
    // 1. The symbols are read left to right: the student may have placed
    // them in any order.
    staff->SortItemsByX();
    // The sort above has to come first, because the n-th symbol met below is compared with the
    // n-th place of the signature.
    int clefNumber = ClefNumberOf(staff->FindClefItemAt(1));
    // A clef outside the table has no known places, so the exercise state and the points stay
    // unchanged.
    if (!IsRangeClef(clefNumber))
        return;
    if (Song* song = staff->song) {
        ClefDefinition clef;
        if (StaffItem* clefItem = staff->FindClefItemAt(1))
            clefItem->GetClef(&clef);
        song->SetTopStaffClef(clef);
    }
    // 2.
    const int asked = music.key.keySignature & 7;
    const bool flats = (music.key.keySignature & kKeySignatureFlats) != 0;
    // Positions are multiplied by 6 to share the scale of the symbols' vertical offsets.
    auto firstOf = [flats](int number) {
        const SignaturePlaces& places = kSignaturePlaces[number - 1];
        return 6 * (flats ? places.flatFirst : places.sharpFirst);
    };
    auto patternOf = [flats](int number) {
        const SignaturePlaces& places = kSignaturePlaces[number - 1];
        return kSignaturePatterns[flats ? places.flatPattern : places.sharpPattern];
    };
    int expected = firstOf(clefNumber);
    const int8_t* pattern = patternOf(clefNumber);

    // 3.
    int counted = 0, right = 0, errors = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        // A clef met on the way switches to its own pattern and starts again at its first place. A
        // clef outside the table leaves the current places in force.
        if (item->kind == kStaffItemClef) {
            const int number = ClefNumberOf(item);
            if (IsRangeClef(number)) {
                clefNumber = number;
                expected = firstOf(clefNumber);
                pattern = patternOf(clefNumber);
            }
            continue;
        }
        if (item->kind != kStaffItemSymbol || (item->itemCode != kSharpSymbol && item->itemCode != kFlatSymbol))
            continue;
        const bool isFlat = item->itemCode == kFlatSymbol;
        // The kind must match and the height may be off by less than 3, which is half a staff
        // position. The first sharp in clef 1 passes with offsets from -106 to -102.
        bool wrong = isFlat != flats || std::abs(item->Marks().verticalOffset + (isFlat ? kFlatBase : kSharpBase) - expected) >= 3;
        ++counted;
        // The expected place moves on even after a wrong symbol, so one mistake does not spoil
        // those after it. Three sharps in clef 1 are expected at -24, -6 and -30. Since asked is
        // at most 7, the step index stays within the six steps.
        if (counted < asked)
            expected += 6 * pattern[counted - 1];
        else if (counted > asked)
            wrong = true;
        if (wrong) {
            // The ring is added to the marks already present, which keeps the item's other mark
            // bits.
            item->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(item->Marks().markBits | kErrorRingMark));
            ++errors;
        } else {
            ++right;
        }
    }

    // 4.
    const int missing = std::max(asked - counted, 0);
    ExerciseState& ex = exercise;
    if (!(right == 0 && missing > 0))
        ex.c3Word &= ~kC3StudentEnteredNothing;
    if (missing > 0)
        ex.c4Word |= kC4AnswerIsIncomplete;
    // The counts are added to the exercise's running totals rather than replacing them.
    ex.wrongNoteCount += static_cast<uint32_t>(errors);
    ex.missingCount += static_cast<uint32_t>(missing);

    // 5.
    const int perItem = ex.pointsPerItem;
    const int perError = ex.pointsPerError;
    // In mode 1 the whole signature counts as one item, and its deduction is capped at that item's
    // points. Otherwise points go by accidental: three asked, two right and one wrong at 5 points
    // per item and 2 per error make 15 possible, 10 earned and 2 deducted.
    if (ex.pointsMode == 1) {
        results.possiblePoints += static_cast<uint32_t>(perItem);
        if (errors == 0 && missing == 0)
            results.examplePoints += perItem;
        else
            results.deductions += std::min(perError, perItem);
    } else {
        results.possiblePoints += static_cast<uint32_t>(asked * perItem);
        results.deductions += (errors + missing) * perError;
        // A signature without accidentals that was rightly left empty has no symbol to count, so
        // it is credited as one item.
        const int credited = asked == 0 && counted == 0 ? 1 : right;
        results.examplePoints += credited * perItem;
    }

    // 6.
    if (ex.wrongNoteCount == 0 && missing == 0) {
        // The test reads the exercise's running count of wrong notes, so errors counted before
        // this call also rule out the perfect score, whereas missing covers this staff alone.
        ex.c3Word |= kC3PerfectScoreForProblem;
        ex.c4Word |= kC4AnswerHasNoError;
    } else {
        ex.c4Word &= ~kC4AnswerHasNoError;
        if (missing > 0)
            ex.c4Word |= kC4AnswerIsIncomplete;
    }
}

// ---- the tonic chord of the activity's key --------------------------------------------------

void Activity::EnsureKeyChord()
{
    KeyDefinition& key = music.key;
    // The key is changed in place, so the activity itself holds the default key afterwards. The
    // same goes for the fallback to C below.
    if (key.scale == 0)
        key = KeyDefinition{1, 0, 0, 0};
    int root = GetKeyTonic(&key);
    if (root == 0) {
        key.scale = 1;
        root = 18; // C
    }
    const int rootClass = PitchSlot(root);
    // Scale 1 gets chord type 1, and any other scale gets type 2.
    const int type = key.scale == 1 ? 1 : 2;
    if (ChordObject* chord = music.keyChord) {
        // A chord that already has the right root and type is kept, so repeated calls build
        // nothing new.
        if (chord->GetRoot() == rootClass && chord->GetType() == type)
            return;
        delete chord;
        // The pointer is cleared at once because the function may still return below without
        // building a new chord.
        music.keyChord = nullptr;
    }
    // The root is set three octaves above its class and the other five slots start at 0, which
    // lets the check of the second slot tell whether any chord tone was added.
    uint16_t pitches[6] = {static_cast<uint16_t>(rootClass + 3 * kOctave)};
    ::BuildChordPitches(type, pitches);
    if (pitches[1] == 0)
        return; // a tonic that spells no note builds no chord
    auto* chord = new ChordObject(type);
    // The root is stored as a class without its octave, the same form the reuse check above
    // compares.
    chord->SetRoot(rootClass);
    chord->SetPitches(pitches);
    chord->SetPlayPattern(202);
    // The activity's music state now owns the chord; a later call with another root or type
    // deletes it.
    music.keyChord = chord;
}

} // namespace CantavoCore
