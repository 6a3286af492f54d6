// Start pitches and intervals of a question: pitches drawn into a clef's
// range, the interval drawn from the level's list, the second note placed at
// its distance and on the keyboard, and the interval lists' small services.

#include "activity/engine/Activity.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// Pitches are spelling codes, not semitones: the spelling table gives the same key as 19 or 25
// depending on the key signature. Moving a note by whole octaves keeps its spelling, so range
// fitting below shifts by multiples of this constant.
constexpr int kOctave = kPitchCodesPerOctave;
constexpr size_t kPitchListLimit = 24;
constexpr int kFallbackClass = 18; // C, for a code that spells no note

// Pitch codes from the lower to the upper note of each interval code 0-124.
constexpr int16_t kIntervalDistance[] = {
    0,  4,  3,  2,  1,  0,  1,  2,  3,  4,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 19, 20, 21, 22, 23, 24, 25, 26, 27, 27, 28, 29, 30, 31, 32, 33, 34, 35, 34, 35, 36, 37,
    38, 39, 40, 41, 42, 43, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 50, 51, 52, 53, 54, 55, 56, 57, 58, 61,
    60, 59, 60, 61, 62, 63, 64, 65, 66, 69, 68, 67, 68, 69, 70, 71, 72, 73, 74, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 81, 82, 83, 84, 85, 86, 87, 86, 85, 92, 91, 90, 91, 92, 93, 94, 95, 96, 97,
};
// Interval codes index the table directly, so a dropped or added entry would shift the distance of
// every later code. The check ties the table to codes 0-124.
static_assert(std::size(kIntervalDistance) == 125);

// The spelling of the semitones 1-12 of a key-number octave (A up to G sharp
// or A flat) in the lowest pitch-code octave, per key-signature row; rows
// 16-31 serve the scales other than major.
constexpr uint8_t kSemitoneSpelling[32][12] = {
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 49, 50},  {3, 4, 11, 12, 19, 26, 27, 34, 35, 42, 49, 50},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56}, {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56},
    {9, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56}, {3, 10, 17, 18, 25, 32, 33, 40, 41, 48, 49, 56},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 43, 50},
    {3, 4, 11, 18, 19, 20, 27, 34, 35, 42, 49, 50},  {51, 4, 11, 12, 19, 26, 27, 34, 35, 42, 43, 50},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 42, 49, 50}, {3, 10, 11, 18, 19, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 42, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 17, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56},
};

constexpr uint16_t kChoiceNamesActivityType = 33;
// Same number as the activity type above, but a note code: it goes to settings.exampleNoteCode,
// with the whole note for presentation 1 and the quarter note for presentation 2.
constexpr uint16_t kWholeNote = 33;
constexpr uint16_t kQuarterNote = 35;

// The fewest octaves that cover a distance of codes (0 for none).
int OctavesFor(int distance) { return (std::abs(distance) + kOctave - 1) / kOctave; }

// The range row's bounds at the two indexes; a clef or index the table lacks
// bounds nothing (0 and 0).
void RangeBounds(ClefDefinition clef, int upperIndex, int lowerIndex, int* low, int* high)
{
    // The index order flips here: this helper takes upper before lower, GetRangeBounds takes lower
    // before upper.
    if (!Activity::GetRangeBounds(clef.number, lowerIndex, upperIndex, low, high))
        *low = *high = 0;
}

// The class raised into the range: to the lower bound, then, when the range
// holds more octaves, to the upper bound's top octave (with a random chance
// of staying low when it holds two or more).
int RaiseClassIntoRange(Activity& activity, int pitchClass, int low, int high)
{
    int pitch = pitchClass;
    // The octave count is rounded up, so a class even one code below the bound rises a full
    // octave. It ends at or above low, but in a range narrower than an octave it can end above
    // high, which makes span negative.
    if (pitch < low)
        pitch += OctavesFor(low - pitch) * kOctave;
    const int span = high - pitch;
    int octaves = span / kOctave;
    // The draw is only tested for zero below; it is not the number of octaves to climb. With a
    // span of two octaves the draw runs from 0 to 2: 0 keeps the low pitch, while 1 and 2 both
    // lead to the top octave.
    if (span >= 2 * kOctave)
        octaves = activity.RandomUpTo(octaves);
    // Rounding up from high - kOctave lands the pitch at or above that point and still below high,
    // so this step cannot leave the range. Bounds of 0 and 0 fail the first test, and the class
    // comes back unchanged.
    if (high > kOctave && octaves != 0 && pitch < high - kOctave)
        pitch += OctavesFor(high - kOctave - pitch) * kOctave;
    return pitch;
}

// The class of a code, C for one that spells no note.
// (The class is tested by its slot: the lowest octave's A flat lies below
// the keyboard, yet spells a note.)
int SpelledClass(int pitch) { return IsSpelledSlot(pitch) ? PitchSlot(pitch) : kFallbackClass; }

// Counts the usable entries: a zero ends the list early and nothing past the limit is read. {18,
// 0, 34} has length 1.
size_t ListLength(const std::vector<uint16_t>& list)
{
    const size_t limit = std::min(list.size(), kPitchListLimit);
    const auto end = std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(limit), uint16_t{0});
    return static_cast<size_t>(end - list.begin());
}

// A list of one entry uses up no random draw. An empty list also gives 0, which is no valid index,
// so callers test for emptiness first.
int DrawIndexOf(Activity& activity, size_t count)
{
    return count < 2 ? 0 : activity.RandomUpTo(static_cast<int>(count) - 1);
}

// Extra octaves of an interval by flag bits 7-9.
int DrawExtraOctaves(Activity& activity, int flags)
{
    // The three bits are read as one number: flags 0x100 give 2, one octave; 0x200 give 4, two
    // octaves; 0x80 alone gives 1, which adds nothing. Case 5 yields none or two, never one.
    switch ((flags >> 7) & 7) {
    case 2: return 1;
    case 3: return activity.RandomUpTo(1);
    case 4: return 2;
    case 5: return 2 * activity.RandomUpTo(1);
    case 6: return 1 + activity.RandomUpTo(1);
    case 7: return activity.RandomUpTo(2);
    default: return 0;
    }
}

} // namespace

// The sign of a code carries only the direction, so -43 and 43 both give 31. Failure is -1 because
// 0 is a real distance, as for code 5.
int Activity::IntervalCodeDistance(int intervalCode)
{
    // Widened before negating, since the lowest int has no positive counterpart in 32 bits.
    const int64_t code = intervalCode < 0 ? -static_cast<int64_t>(intervalCode) : intervalCode;
    return code < static_cast<int64_t>(std::size(kIntervalDistance)) ? kIntervalDistance[code] : -1;
}

// ---- pitches in the range --------------------------------------------------------------

int16_t Activity::DrawPitchInRange(ClefDefinition clef, const KeyDefinition& key, int upperIndex, int lowerIndex,
                                   const std::vector<uint16_t>& pitchList)
{
    int low = 0, high = 0;
    RangeBounds(clef, upperIndex, lowerIndex, &low, &high);
    int pitch = 0;
    if (const size_t count = ListLength(pitchList)) {
        // The entry's octave does not matter: SpelledClass below reduces it to its class, and the
        // range decides the octave.
        pitch = pitchList[static_cast<size_t>(DrawIndexOf(*this, count))];
    } else {
        // The number of degrees to draw from depends on the scale; the draw then covers degrees 1
        // to that number.
        const int degrees = key.scale == 5 || key.scale == 6 ? 5 : key.scale == 8 ? 8 : key.scale == 15 ? 12 : 7;
        pitch = PitchOfDegreeInKey(&key, 1 + RandomUpTo(degrees - 1));
    }
    pitch = RaiseClassIntoRange(*this, SpelledClass(pitch), low, high);
    // The replacement C is returned as the bare class, without being raised into the range.
    return static_cast<int16_t>(pitch > kHighestPitchCode ? kFallbackClass : pitch);
}

int16_t Activity::PitchFromListInRange(ClefDefinition clef, const KeyDefinition& key, int upperIndex, int lowerIndex,
                                       const std::vector<uint16_t>& pitchList, uint16_t* index)
{
    (void)key; // the list names every pitch: the key draws nothing here
    int low = 0, high = 0;
    RangeBounds(clef, upperIndex, lowerIndex, &low, &high);
    const size_t count = ListLength(pitchList);
    // The reset is written back to the caller, so a caller that keeps counting up walks the list
    // in a circle. With three entries, index 3 becomes 0.
    if (*index >= count)
        *index = 0;
    const int pitch = count == 0 ? 0 : pitchList[*index];
    return static_cast<int16_t>(RaiseClassIntoRange(*this, SpelledClass(pitch), low, high));
}

namespace {

// The first words of the start pitch list's first 24 entries.
std::vector<uint16_t> StartPitchWords(const Activity& activity)
{
    // Zero words are copied too; ListLength later treats the first of them as the end of the list.
    std::vector<uint16_t> words;
    for (const auto& entry : activity.playBar.startPitchList) {
        if (words.size() == kPitchListLimit)
            break;
        words.push_back(entry.pitch);
    }
    return words;
}

} // namespace

// Draws a fresh clef, in some cases a key, and then the start pitch. The clef must come first,
// because the range bounds are looked up for it.
void Activity::DrawStartPitch()
{
    DrawClef();
    const uint16_t type = identity.activityType;
    // Types 23 and 38, and questions of two or more intervals, keep the key they already have.
    if (type != 23 && type != 38 && playBar.intervalsPerQuestion < 2)
        DrawKey();
    question.startPitch = 0;
    // This overwrites the stored range, so later readers of playBar.exampleRange also see the
    // melody's range.
    if (music.melodyDescription)
        playBar.exampleRange = music.melodyDescription->range;
    const RangeDefinition& range = playBar.exampleRange;
    question.startPitch = DrawPitchInRange(draws.exampleClef, music.questionKey, range.maxUpperLedgers,
                                           range.maxLowerLedgers, StartPitchWords(*this));
    draws.examplePitches[0] = static_cast<int16_t>(question.startPitch);
}

// Unlike DrawStartPitch, this keeps the current clef and key and leaves draws.examplePitches
// alone. The index may come back as 0 if it ran past the list.
void Activity::DrawListStartPitch(uint16_t* index)
{
    if (music.melodyDescription)
        playBar.exampleRange = music.melodyDescription->range;
    const RangeDefinition& range = playBar.exampleRange;
    question.startPitch = PitchFromListInRange(draws.exampleClef, music.questionKey, range.maxUpperLedgers,
                                               range.maxLowerLedgers, StartPitchWords(*this), index);
}

// ---- the interval -------------------------------------------------------------------------

void Activity::DrawIntervalEntry()
{
    PrepareAnswerChoices();
    // With no entry to draw, code and flags stay 0, which ends up as an upward interval of
    // distance 0.
    question.expectedIntervalCode = 0;
    question.intervalFlags = 0;
    int flags = 0;
    bool presentationDrawn = true;
    if (exercise.practiceMode) {
        const std::vector<IntervalListEntry*>& list = practice.practiceIntervalList;
        if (list.empty()) {
            draws.correctBox = 0;
            draws.intervalPresentation = 1;
            settings.exampleNoteCode = kWholeNote;
            presentationDrawn = false;
        } else {
            const int index = DrawIndexOf(*this, list.size());
            question.chosenEntryIndex = index;
            question.expectedIntervalCode = list[static_cast<size_t>(index)]->intervalCode;
            flags = list[static_cast<size_t>(index)]->flags;
            // In practice the box is the entry's place in the practice list, counted from 1;
            // outside practice it is the entry's own answer number.
            draws.correctBox = index + 1;
        }
    } else if (!question.intervalList.empty()) {
        const int index = DrawIndexOf(*this, question.intervalList.size());
        const IntervalListEntry& entry = *question.intervalList[static_cast<size_t>(index)];
        question.chosenEntryIndex = index;
        question.expectedIntervalCode = entry.intervalCode;
        flags = static_cast<uint16_t>(entry.flags);
        if (identity.activityType != kChoiceNamesActivityType)
            draws.correctBox = entry.answerNumber;
        // Bit 8 alone widens a simple interval by an octave, once.
        if (question.expectedIntervalCode <= 59 && (flags & 0x100) && !(flags & 0x200)) {
            // Adding 67 selects the same interval an octave wider: code 43 at 31 pitch codes
            // becomes 110 at 85. Bit 8 is then cleared, or DrawExtraOctaves would read it from the
            // stored flags and add the octave a second time.
            question.expectedIntervalCode += 67;
            flags &= ~0x100;
        }
    }
    question.intervalFlags = flags;
    if (presentationDrawn) {
        // Bits 0 and 1 pick the presentation: both set leave it to chance, bit 0 alone gives 2,
        // and anything else gives 1.
        if ((flags & 3) == 3)
            draws.intervalPresentation = RandomUpTo(1) == 0 ? 2 : 1;
        else
            draws.intervalPresentation = (flags & 3) == 1 ? 2 : 1;
        settings.exampleNoteCode = draws.intervalPresentation == 2 ? kQuarterNote : kWholeNote;
    }
    // Bits 2 and 3 pick the direction: both set toss a coin, bit 3 alone goes down, and otherwise
    // the code keeps its sign. The sign is applied last because the widening above adds to the
    // unsigned size of the interval.
    if ((flags & 0xC) == 0xC) {
        if (RandomUpTo(1) != 0)
            question.expectedIntervalCode = -question.expectedIntervalCode;
    } else if ((flags & 0xC) == 0x8) {
        question.expectedIntervalCode = -question.expectedIntervalCode;
    }
    // Kept for GetIntervalEntryPitches, which turns other entries the same way. Code 0 counts as
    // upward.
    question.answerDirection = question.expectedIntervalCode < 0 ? 2 : 1;
}

// Places the second note from question.startPitch and shifts both notes together by octaves, so
// the interval survives each move. A secondPitch of 0 on return means failure, and callers test
// for it. The start pitch may have moved even then.
void Activity::PlaceSecondIntervalPitch(int intervalCode)
{
    const int lowestKey = ::GetKeyboardLowestPitch();
    const int highestKey = ::GetKeyboardHighestPitch();
    question.secondPitch = 0;
    // Drawn anew on each call, so with the random flag values a retry can try another width.
    const int extra = DrawExtraOctaves(*this, question.intervalFlags);
    const int distance = IntervalCodeDistance(intervalCode);
    if (distance < 0)
        return; // a code past the table has no distance
    // 32-bit arithmetic throughout: a pitch from a file may lie near 32767.
    int start = question.startPitch;
    int second = 0;
    if (intervalCode >= 0) {
        second = start + kOctave * extra + distance;
    } else {
        // Downward from start 10 with distance 31 gives -21, below the lowest code. Both notes
        // then rise by enough whole octaves to bring the second to 0 or above.
        second = start - kOctave * extra - distance;
        if (second < 0) {
            const int raise = OctavesFor(second) * kOctave;
            second += raise;
            start += raise;
        }
    }
    const RangeDefinition range = music.melodyDescription ? music.melodyDescription->range : RangeDefinition{};
    // Negative means below the range and positive above it. Only the second note is measured; the
    // start follows it.
    const int outside = GetDistanceOutsideRange(second, draws.exampleClef, range);
    // The shift may end early: both notes must be at most 320 before a step up and at least 55
    // before a step down, so the second note can remain outside the range.
    if (outside < 0) {
        for (int n = OctavesFor(outside); n > 0 && start <= 320 && second <= 320; --n) {
            start += kOctave;
            second += kOctave;
        }
    } else if (outside > 0) {
        for (int n = OctavesFor(outside); n > 0 && start >= 55 && second >= 55; --n) {
            start -= kOctave;
            second -= kOctave;
        }
    }
    question.startPitch = start;
    // A second note whose code has no letter cannot be shown, so the try fails here with
    // secondPitch still 0.
    if (PitchLetterIndex(second) == 0)
        return;
    // Without a keyboard on screen its bounds are 0: nothing to fit.
    const auto midi = [](int pitch) { return PitchToMidiNote(static_cast<uint16_t>(std::clamp(pitch, 0, 0xFFFF))); };
    if (highestKey > 0) {
        // The keyboard bounds are MIDI notes, so the codes are converted before comparing. Only
        // one octave is tried and the result is not checked again; DrawIntervalQuestion shifts the
        // keyboard itself for notes that still do not show.
        if (midi(start) < lowestKey || midi(second) < lowestKey) {
            start += kOctave;
            second += kOctave;
        } else if (midi(start) > highestKey || midi(second) > highestKey) {
            start -= kOctave;
            second -= kOctave;
        }
    }
    question.startPitch = start;
    question.secondPitch = second;
}

// Draws the interval once, then searches for a start pitch from which it can be placed: first
// random starts, then the start list in order, then random starts again if bit 4 is set. The
// interval code itself stays fixed throughout.
void Activity::DrawIntervalQuestion()
{
    DrawIntervalEntry();
    DrawStartPitch();
    question.secondPitch = 0;
    // A new start is drawn after each failure, so when the tries run out there is a fresh,
    // untested start, which the next stage places first.
    const auto tryWithNewStarts = [this](int tries) {
        for (int n = 0; n < tries; ++n) {
            PlaceSecondIntervalPitch(question.expectedIntervalCode);
            if (question.secondPitch != 0)
                return;
            DrawStartPitch();
        }
    };
    tryWithNewStarts(500);
    if (question.secondPitch == 0) {
        uint16_t index = 0;
        // The index goes up before each draw, so the walk begins at the list's second entry and
        // reaches the first after wrapping. With three entries it takes 1, 2, 0, 1 and so on.
        for (int n = 0; n < 24; ++n) {
            PlaceSecondIntervalPitch(question.expectedIntervalCode);
            if (question.secondPitch != 0)
                break;
            ++index;
            DrawListStartPitch(&index);
        }
    }
    if (question.secondPitch == 0 && (question.intervalFlags & 0x10)) {
        // The cleared bit stays cleared in the stored flags, whether or not the further tries
        // succeed.
        question.intervalFlags &= ~0x10;
        tryWithNewStarts(300);
    }
    if (question.secondPitch != 0) {
        const int outside = GetDistanceOutsideRange(question.secondPitch, draws.exampleClef, playBar.exampleRange);
        // A second note 10 codes below the range moves both notes one octave up; a note inside
        // gives 0 octaves and no move. This measures against playBar.exampleRange, while the
        // placement used the melody's range or a default one.
        const int move = OctavesFor(outside) * kOctave * (outside < 0 ? 1 : -1);
        question.startPitch += move;
        question.secondPitch += move;
        // The keyboard shifts by octaves until both notes show.
        const auto midi = [](int pitch) { return PitchToMidiNote(static_cast<uint16_t>(std::clamp(pitch, 0, 0xFFFF))); };
        const int a = midi(question.startPitch);
        const int b = midi(question.secondPitch);
        // A reference, so the shift stays in playBar and the next question starts from it.
        int16_t& shift = playBar.keyboardOption4;
        if (::GetKeyboardHighestPitch() > 0) {
            // The notes stay fixed while the bounds are read again after each relayout. The test
            // on shift also ends the loop: from 1 it can go down to -1 at most, and the loop below
            // can raise it to 1 at most.
            while ((a < ::GetKeyboardLowestPitch() || b < ::GetKeyboardLowestPitch()) && shift >= 0) {
                --shift;
                BottomPanelRelayout();
            }
            while (((a > ::GetKeyboardHighestPitch() && a <= 107) || (b > ::GetKeyboardHighestPitch() && b <= 107)) &&
                   shift <= 0) {
                ++shift;
                BottomPanelRelayout();
            }
        }
    }
    // Clears what an earlier question left in the other slots. If no placement worked, the second
    // slot is 0 as well.
    std::fill(std::begin(draws.examplePitches), std::end(draws.examplePitches), int16_t{0});
    draws.examplePitches[0] = static_cast<int16_t>(question.startPitch);
    draws.examplePitches[1] = static_cast<int16_t>(question.secondPitch);
}

// Works out the two notes of one list entry, starting from the current question.startPitch. It
// overwrites the question's flags, start and second pitch, so a caller that still needs the asked
// notes must take them first. A bad index leaves out untouched.
void Activity::GetIntervalEntryPitches(uint16_t out[6], int index)
{
    if (index < 0 || static_cast<size_t>(index) >= question.intervalList.size())
        return;
    std::fill(out + 2, out + 6, uint16_t{0});
    const IntervalListEntry& entry = *question.intervalList[static_cast<size_t>(index)];
    // Bit 8 is still set in an entry's flags, so here the extra octave comes from DrawExtraOctaves
    // and not from a widened code.
    question.intervalFlags = entry.flags;
    // The entry's interval goes the way the asked one goes, so that no staff
    // gives itself away by its direction.
    const int code = std::abs(entry.intervalCode);
    PlaceSecondIntervalPitch(question.answerDirection == 2 ? -code : code);
    // The placement moves both notes by octaves: the start is taken after it.
    out[0] = static_cast<uint16_t>(question.startPitch);
    out[1] = static_cast<uint16_t>(question.secondPitch);
}

// ---- the interval lists ---------------------------------------------------------------------

IntervalListEntry* Activity::FindIntervalEntryByAnswer(const std::vector<IntervalListEntry*>& list, int answerNumber)
{
    // Null entries are skipped and the first match wins. The result is borrowed from the list's
    // owner.
    const auto found = std::find_if(list.begin(), list.end(),
                                    [answerNumber](const IntervalListEntry* e) { return e && e->answerNumber == answerNumber; });
    return found == list.end() ? nullptr : *found;
}

void Activity::SetPracticeIntervalList(const std::vector<IntervalListEntry*>& list)
{
    if (&list != &practice.practiceIntervalList) {
        // The practice list points into the definition's list: an entry it
        // does not hold could outlive its owner.
        std::vector<IntervalListEntry*> kept;
        // Compares addresses, not contents: a copy of an owned entry is dropped. Order and repeats
        // in the given list are kept.
        for (IntervalListEntry* entry : list)
            if (std::any_of(question.intervalList.begin(), question.intervalList.end(),
                            [entry](const std::unique_ptr<IntervalListEntry>& own) { return own.get() == entry; }))
                kept.push_back(entry);
        practice.practiceIntervalList = std::move(kept);
    }
    ShowAnswerChoices();
}

std::vector<IntervalListEntry*> Activity::GetPracticeIntervalList()
{
    // An empty practice list stands for the whole interval list and is filled on first request.
    // Clearing it through SetPracticeIntervalList therefore brings all entries back at the next
    // call. The caller gets a copy of the vector, but its pointers still belong to
    // question.intervalList.
    if (practice.practiceIntervalList.empty())
        for (const auto& entry : question.intervalList)
            practice.practiceIntervalList.push_back(entry.get());
    return practice.practiceIntervalList;
}

// More than a getter: it also sets the example's note code from the first entry. An empty list
// leaves that setting as it was.
int16_t Activity::GetFirstIntervalFlags()
{
    if (question.intervalList.empty())
        return 0;
    settings.exampleNoteCode = question.intervalList.front()->noteCode;
    return question.intervalList.front()->flags;
}

int16_t Activity::GetCurrentIntervalFlags()
{
    // In practice mode the note code is not touched, since GetFirstIntervalFlags is not called.
    return exercise.practiceMode ? static_cast<int16_t>(practice.practiceIntervalFlags) : GetFirstIntervalFlags();
}

std::vector<uint16_t> Activity::NewIntervalCodeArray() const
{
    std::vector<uint16_t> codes;
    if (question.intervalList.empty())
        return codes;
    for (const auto& entry : question.intervalList)
        codes.push_back(static_cast<uint16_t>(entry->intervalCode));
    // The zero marks the end for readers that scan the array. An empty interval list returns an
    // empty array without this mark.
    codes.push_back(0);
    return codes;
}

// ---- the scale-degree key table -------------------------------------------------------------

void Activity::ComputeScaleDegreeKeys(const KeyDefinition& key)
{
    const int tonic = GetKeyTonic(&key);
    const int16_t* steps = ScaleSteps(key.scale);
    for (int degree = 0; degree < 7; ++degree) {
        // A scale without steps uses code 0 for each degree, so the table is still filled
        // completely.
        const int code = steps ? tonic + steps[degree] : 0;
        const int keyNumber = PitchToKeyNumber(static_cast<uint16_t>(std::max(code, 0)));
        // Key numbers rise by 12 per octave: a degree on key 4 fills its column with 4, 16, 28 and
        // so on up to 88.
        for (int octave = 0; octave < 8; ++octave)
            draws.scaleDegreeKeys[octave][degree] = static_cast<int16_t>(keyNumber + 12 * octave);
    }
}

int16_t Activity::DrawPitchFromScaleTable(ClefDefinition clef, const KeyDefinition& key, int upperIndex, int lowerIndex,
                                          const std::vector<uint16_t>& pitchList)
{
    int pitch = 0;
    if (const size_t count = ListLength(pitchList)) {
        pitch = pitchList[static_cast<size_t>(RandomUpTo(static_cast<int>(count) - 1))];
    } else {
        // The table must be computed for this key before the draw reads its lowest octave.
        ComputeScaleDegreeKeys(key);
        const int keyNumber = draws.scaleDegreeKeys[0][RandomUpTo(6)];
        const int group = key.scale <= 1 ? 0 : 1;
        // The cap at 15 keeps a larger key signature from running into the other group or past row
        // 31.
        const int row = 16 * group + std::min<int>(key.keySignature, 15);
        // Set only when the pitch comes from the scale; a draw from the list leaves the former
        // value.
        question.expectedScaleType = 16 * group;
        // Key numbers start at 1, hence the subtraction: key 16 gives octave 1 and column 3, which
        // in row 0 is 18, so the pitch is one octave plus 18. A key number of 0 or less leaves the
        // pitch at 0.
        if (keyNumber > 0)
            pitch = kOctave * ((keyNumber - 1) / 12) + kSemitoneSpelling[row][(keyNumber - 1) % 12];
        if (pitch > kHighestPitchCode)
            pitch = 180;
    }
    int low = 0, high = 0;
    RangeBounds(clef, upperIndex, lowerIndex, &low, &high);
    // The slot is used directly, without the fallback to C that DrawPitchInRange applies.
    return static_cast<int16_t>(RaiseClassIntoRange(*this, PitchSlot(pitch), low, high));
}

} // namespace CantavoCore
