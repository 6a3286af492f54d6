/*
 * Composes a melody on a song's active staff, rhythm first and pitches after. A table of scale
 * pitches is built, a fractal sequence of dice sums is generated, and that sequence is shifted and
 * stretched until its values serve as indices into the table within the clef's range. The key,
 * clef, description and custom pitches held in the object feed these steps, so they must be loaded
 * before the range and scale are computed. Chords may be made beforehand to lead the melody and
 * are deleted again afterwards. Layout, barring, stems and ties are redone around the pitch work.
 */
#include "generation/composer/Composer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kLedgerRows = 7; // 0 to 6 ledger lines

// Lowest pitch by lower ledger lines and highest by upper ledger lines, per
// clef number 1 to 12.
struct ClefRange {
    uint16_t lowest[kLedgerRows];
    uint16_t highest[kLedgerRows];
};
// Indexed by clef number minus 1. Clef 1 with one lower and two upper ledger lines spans 173 to
// 296.
constexpr ClefRange kClefRanges[] = {
    {{188, 173, 157, 142, 126, 111, 95}, {265, 281, 296, 311, 327, 342, 358}},
    {{95, 80, 65, 49, 34, 18, 3}, {173, 188, 203, 219, 234, 250, 265}},
    {{142, 126, 111, 95, 80, 65, 49}, {219, 234, 250, 265, 281, 296, 311}},
    {{126, 111, 95, 80, 65, 49, 34}, {203, 219, 234, 250, 265, 281, 296}},
    {{173, 157, 142, 126, 111, 95, 80}, {250, 265, 281, 296, 311, 327, 342}},
    {{157, 142, 126, 111, 95, 80, 65}, {234, 250, 265, 281, 296, 311, 327}},
    {{134, 119, 103, 88, 72, 57, 41}, {211, 227, 242, 257, 273, 288, 304}},
    {{203, 188, 173, 157, 142, 126, 111}, {281, 296, 311, 327, 342, 358, 373}},
    {{111, 95, 80, 65, 49, 34, 18}, {188, 203, 219, 234, 250, 265, 281}},
    {{80, 65, 49, 34, 18, 3, 3}, {157, 173, 188, 203, 219, 234, 250}},
    {{111, 95, 80, 65, 49, 34, 18}, {188, 203, 219, 234, 250, 265, 281}},
    {{95, 80, 65, 49, 34, 18, 3}, {265, 281, 296, 311, 327, 342, 358}},
};

// Scale codes the composer treats apart.
constexpr uint16_t kMajor = 1, kNaturalMinor = 2, kMelodicMinor = 4, kChromatic = 15;
// These three codes draw their pitches from customPitches instead of a row of scale steps.
constexpr uint16_t kOneNote = 16, kArbitraryScale = 17, kFixedPitchSet = 18;

// Ledger counts above 6 are held to the table; other clef numbers take the treble row.
const ClefRange& RangeOfClef(uint8_t number)
{
    return number >= 1 && number <= std::size(kClefRanges) ? kClefRanges[number - 1] : kClefRanges[0];
}

int LedgerRow(uint8_t count)
{
    return std::min<int>(count, kLedgerRows - 1);
}

// A die's range: at most kMaxMotion, so no sum of the dice leaves the bins.
uint16_t HeldMotion(uint16_t motion)
{
    return std::min(motion, Composer::kMaxMotion);
}

// Rhythms composed again at most, after the first, while too uniform.
constexpr int kRhythmRetries = 30;

// A scale quarter-note item: what a leading short rest becomes.
constexpr int kQuarterNoteCode = 0x23;

} // namespace

// The trailing parentheses zero the table, and a zero entry is what the scans read as the end of
// the scale. The range set here is provisional: SetParameters and both composing entry points set
// it again.
Composer::Composer()
    : pitches(new uint16_t[kScaleEntries]())
{
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    SetRange();
    description.Reset();
}

Composer::~Composer()
{
    delete[] pitches;
}

// Takes over a description; null leaves the current settings as they are. SetRange must come last,
// because it reads the ledger limits, the scale and, for a fixed pitch set, the custom pitches
// copied here.
void Composer::SetParameters(const MelodyDescription* settings)
{
    if (!settings)
        return;
    std::fill(std::begin(customPitches), std::end(customPitches), uint16_t{0});
    description.Assign(*settings);
    // Bounds for stored descriptions: the dice stay inside their bins and no
    // stored length composes thousands of measures.
    description.motion = HeldMotion(description.motion);
    description.length = std::min(description.length, kMaxLength);
    // A code at or above kHighestPitch is stored as 18. A 0 stays 0, since it ends the list for
    // the loops that read customPitches.
    for (int i = 0; i < 12; ++i)
        customPitches[i] = description.customPitches[i] >= kHighestPitch ? 18 : description.customPitches[i];
    key.scale = static_cast<uint8_t>(description.GetScale());
    SetRange();
}

// Adds no rhythm of its own, so with this body Compose goes on with the items already on the
// staff.
void Composer::ComposeRhythm(Song*) {}

// A null item starts the search at the staff's first item. A caller's loop must therefore stop at
// a null result: passing it back in would begin the staff again.
StaffItem* Composer::NextActiveStaffNoteAfter(StaffItem* item) const
{
    Staff* staff = song ? song->GetActiveStaff() : nullptr;
    if (!staff)
        return nullptr;
    for (StaffItem* next = item ? item->GetNext() : staff->firstItem; next; next = next->GetNext())
        if (next->kind == kStaffItemNote)
            return next;
    return nullptr;
}

// Key number 40 becomes MIDI note 60, middle C. The result is 0 without a song or active staff, so
// bounds narrowed by a tessitura hold only once a song is set; Compose sets the range again for
// that reason.
uint16_t Composer::PitchOfKeyNumber(int keyNumber) const
{
    Staff* staff = song ? song->GetActiveStaff() : nullptr;
    if (!staff)
        return 0;
    // Semitone numbers count from A0 = 1; MIDI notes from A0 = 21.
    return static_cast<uint16_t>(staff->PitchFromMidiNote(keyNumber + 20));
}

// Starts from the clef's limits for the allowed ledger lines, then lets a fixed pitch set or a
// tessitura replace one or both bounds. The clef and description must be current.
void Composer::SetRange()
{
    const ClefRange& range = RangeOfClef(clef.number);
    highPitch = range.highest[LedgerRow(description.range.maxUpperLedgers)];
    lowPitch = range.lowest[LedgerRow(description.range.maxLowerLedgers)];
    // The first custom pitch becomes the low bound and the last one before a 0 the high bound, so
    // the list has to be in ascending order. With an empty list the low bound is 0 and the clef's
    // high bound stays.
    if (description.GetScale() == kFixedPitchSet) {
        lowPitch = customPitches[0];
        if (lowPitch != 0)
            for (int i = 0; i < 12 && customPitches[i] != 0; ++i)
                highPitch = customPitches[i];
        return;
    }
    // Counted in semitones, like the key numbers below; 0 keeps the full ledger range.
    const int tessitura = description.range.tessitura;
    if (tessitura == 0)
        return;
    const bool upper = description.range.maxUpperLedgers != 0;
    const bool lower = description.range.maxLowerLedgers != 0;
    const int low = PitchToKeyNumber(lowPitch);
    const int high = PitchToKeyNumber(highPitch);
    // With ledger lines allowed on one side only, the bound on that side stays and the other is
    // placed a tessitura away from it. The new bound replaces the old one outright, so a large
    // tessitura can also widen the range.
    if (upper && !lower) {
        lowPitch = PitchOfKeyNumber(high - tessitura);
    } else if (lower && !upper) {
        highPitch = PitchOfKeyNumber(low + tessitura);
    } else {
        // Both sides or neither: the range is centred. Halving drops a remainder, so key numbers
        // 40 to 60 with a tessitura of 13 give middle 50 and bounds 44 and 56.
        const int middle = low + (high - low) / 2;
        const int half = tessitura / 2;
        highPitch = PitchOfKeyNumber(middle + half);
        lowPitch = PitchOfKeyNumber(middle - half);
    }
}

// Fills the pitch table octave by octave from the tonic and leaves zeros after the last pitch. The
// index searches that follow rely on that end mark and on rising order.
void Composer::BuildScale()
{
    std::fill(pitches, pitches + kScaleEntries, uint16_t{0});
    uint16_t scale = key.scale;
    if (scale == kMelodicMinor)
        scale = kNaturalMinor;
    // Unknown codes become major, so ScaleSteps below is asked only for codes 1 to 15.
    if (scale == 0 || scale > kFixedPitchSet)
        scale = kMajor;
    if (scale == kOneNote) {
        pitches[0] = customPitches[0] != 0 ? customPitches[0] : kMiddleC;
        return;
    }
    // The set is copied as given, without repeats in other octaves.
    if (scale == kFixedPitchSet) {
        for (int i = 0; i < 12 && customPitches[i] != 0; ++i)
            pitches[i] = customPitches[i];
        return;
    }
    int degrees[12];
    int degreeCount = 0;
    int base = tonic;
    // Custom pitches are reduced to their place within an octave, counted from code 0 and not from
    // the tonic, hence the base of 0.
    if (scale == kArbitraryScale) {
        base = 0;
        for (int i = 0; i < 12 && customPitches[i] != 0; ++i)
            degrees[degreeCount++] = customPitches[i] % kPitchCodesPerOctave;
        // Without any degree the filling loop below could not advance and would not end, so the
        // table is filled here instead.
        if (degreeCount == 0) {
            std::fill(pitches, pitches + kScaleEntries, uint16_t{18});
            return;
        }
    } else {
        const int16_t* steps = ScaleSteps(scale);
        const int limit = scale == kChromatic ? ScaleStepCount(scale) : 8;
        // An entry equal to a whole octave closes the row; the next pass produces that pitch
        // itself by raising the base.
        for (int i = 0; i < limit && steps[i] != kPitchCodesPerOctave; ++i)
            degrees[degreeCount++] = steps[i];
    }
    int filled = 0;
    while (filled < kScaleEntries) {
        for (int d = 0; d < degreeCount && filled < kScaleEntries; ++d) {
            int value = base + degrees[d];
            if (value > kHighestPitch)
                return;
            // In the lowest octave a degree of 0 would give the value 0, which would read as the
            // end of the table.
            if (scale == kArbitraryScale && value == 0)
                value = 18;
            pitches[filled++] = static_cast<uint16_t>(value);
        }
        base += kPitchCodesPerOctave;
    }
}

int Composer::CountFilledPitches() const
{
    int count = 0;
    while (count < kScaleEntries && pitches[count] != 0)
        ++count;
    return count;
}

// Re-rolls only the dice whose bit differs between i - 1 and i, then sums all of them. Die 0
// changes at each step, die 1 at every second, die 2 at every fourth, so the slow dice carry the
// long contour. The dice keep their values between calls, so i must rise by one from 1.
int Composer::NextFractalValue(int i)
{
    // For i = 4, 3 ^ 4 is 7 and dice 0 to 2 are rolled; for i = 5, 4 ^ 5 is 1 and only die 0 is.
    const int changed = (i - 1) ^ i;
    const uint16_t range = HeldMotion(motionRange);
    for (int k = 0; k < kRerolledDice; ++k)
        if (changed & (1 << k))
            dice[k] = ActivityRandom(range);
    int sum = 0;
    for (uint16_t die : dice)
        sum += die;
    return sum;
}

// Counts the values in bins and returns the fullest. On a tie the smallest value wins, because
// max_element returns the first maximum. Negative values are not counted, and the single bin kept
// at minimum gives 0 if all are negative.
uint16_t Composer::MostFrequentValue() const
{
    const int16_t largest = *std::max_element(std::begin(sequence), std::end(sequence));
    std::vector<int> bins(static_cast<size_t>(std::max<int>(largest, 0)) + 1, 0);
    for (int16_t value : sequence)
        if (value >= 0)
            ++bins[static_cast<size_t>(value)];
    return static_cast<uint16_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

void Composer::GenerateFractalSequence()
{
    const uint16_t customCount = description.CountCustomPitches();
    scaleSize = customCount != 0 ? customCount : static_cast<uint16_t>(CountFilledPitches());
    // Here the values are independent draws meant directly as scale indices. The fitting and
    // scaling steps test the same flag and leave them unshifted.
    if ((description.flags & MelodyDescription::kCustomPitchesAtRandom) && scaleSize != 0) {
        for (int16_t& value : sequence)
            value = static_cast<int16_t>(ActivityRandom(scaleSize - 1));
        return;
    }
    const uint16_t range = HeldMotion(motionRange);
    int sum = 0;
    // The first value needs a throw of all the dice; the later ones only change some of this same
    // throw.
    for (uint16_t& die : dice) {
        die = ActivityRandom(range);
        sum += die;
    }
    sequence[0] = static_cast<int16_t>(sum);
    for (int i = 1; i < kSequenceLength; ++i) {
        sequencePosition = static_cast<uint16_t>(i);
        sequence[i] = static_cast<int16_t>(NextFractalValue(i));
    }
    // Moves the lowest sum to 0, so sums from 7 to 19 become 0 to 12. The centre is taken
    // afterwards, in the same units.
    const int16_t smallest = *std::min_element(std::begin(sequence), std::end(sequence));
    for (int16_t& value : sequence)
        value = static_cast<int16_t>(value - smallest);
    sequenceCentre = MostFrequentValue();
}

// Gives the last entry at or below lowPitch. When lowPitch lies between two scale pitches this is
// the one beneath it, and when no entry is that low the result is 0.
int Composer::LowIndex() const
{
    int lowIndex = 0;
    for (int i = 0; i < kScaleEntries && pitches[i] != 0; ++i)
        if (pitches[i] <= lowPitch)
            lowIndex = i;
    return lowIndex;
}

// The centre is the middle by table index, not by pitch code. With kCentreOnTonic it moves to the
// nearest tonic in any octave.
void Composer::FindCentrePitch()
{
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    const int lowIndex = LowIndex();
    int highIndex = kScaleEntries - 1;
    for (int i = 0; i < kScaleEntries && pitches[i] != 0; ++i)
        if (pitches[i] >= highPitch) {
            highIndex = i;
            break;
        }
    centrePitch = pitches[lowIndex + (highIndex - lowIndex) / 2];
    if (!(description.flags & MelodyDescription::kCentreOnTonic))
        return;
    int best = centrePitch;
    int bestDistance = -1;
    for (int candidate = tonic % kPitchCodesPerOctave;; candidate += kPitchCodesPerOctave) {
        const int distance = std::abs(candidate - centrePitch);
        // The strict comparison keeps the lower tonic when two are equally near.
        if (bestDistance < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
        if (candidate >= 321)
            break;
    }
    centrePitch = static_cast<uint16_t>(best);
}

// Shifts the sequence so that its most frequent value falls on the centre's index: with
// sequenceCentre 6 and the centre at index 20, 14 is added to each value. A centre outside the
// scale takes the next scale pitch above.
void Composer::FitSequenceToRange(uint16_t centre)
{
    if (key.scale == kOneNote || (description.flags & MelodyDescription::kCustomPitchesAtRandom)) {
        sequenceCentre = 0;
        return;
    }
    int c = kScaleEntries;
    for (int i = 0; i < kScaleEntries; ++i)
        if (pitches[i] >= centre) {
            c = i;
            break;
        }
    // Held at 0 or more, so values that start at 0 cannot become negative indices.
    const int shift = std::max(c - sequenceCentre, 0);
    for (int16_t& value : sequence)
        value = static_cast<int16_t>(value + shift);
    sequenceCentre = static_cast<uint16_t>(sequenceCentre + shift);
}

void Composer::ScaleSequenceToRange()
{
    if (description.flags & MelodyDescription::kCustomPitchesAtRandom)
        return;
    sequenceCentre = MostFrequentValue();
    const int lowIndex = LowIndex();
    // Stands when no pitch reaches highPitch; an empty table gives 0 instead of -1.
    int highIndex = std::max(CountFilledPitches() - 1, 0);
    for (int i = 0; i < kScaleEntries && pitches[i] != 0; ++i)
        if (pitches[i] >= highPitch) {
            highIndex = i;
            break;
        }
    const auto [smallest, largest] = std::minmax_element(std::begin(sequence), std::end(sequence));
    // A constant sequence (a die range of 0) stays where the fitting put it.
    if (*largest == *smallest)
        return;
    // The factor makes the sequence's spread equal to the range's: a spread of 28 over 14 scale
    // steps gives 0.5. Distances are measured from lowIndex, which maps to itself. The return
    // above keeps the divisor from being 0.
    const float f = static_cast<float>(highIndex - lowIndex) / static_cast<float>(*largest - *smallest);
    for (int16_t& value : sequence)
        value = static_cast<int16_t>(
            RoundToInt(static_cast<float>(lowIndex) + static_cast<float>(value - lowIndex) * f));
}

// Works through the staff's selection, so whatever was selected there before is deselected
// afterwards.
void Composer::RemoveTies(Staff* staff)
{
    staff->SelectAll();
    staff->ModifySelectedItems(Staff::kTie, 0);
    staff->DeselectAll();
}

// Turns an opening rest shorter than a beat into a note of the same length, so the timing of what
// follows is unchanged. Its middle C is only a starting pitch, as Compose assigns pitches later.
void Composer::ReplaceLeadingShortRest(Staff* staff)
{
    StaffItem* first = staff->FirstNoteOrRest();
    if (!first || first->kind != kStaffItemRest || first->GetDurationTicks() >= first->GetBeatTicks())
        return;
    StaffItem* note = staff->CreateItem(kStaffItemNote, kQuarterNoteCode, kMiddleC);
    if (!note)
        return;
    note->SetDurationCodeFromTicks(first->GetDurationTicks());
    // The note is linked while the rest is still in the list, because the rest's previous pointer
    // gives the position.
    staff->LinkItemAfter(first->previous, note);
    staff->DeleteItem(first);
}

// The order is fixed: generation counts the filled table, fitting needs both the centre pitch and
// the sequence's centre, and scaling works on the shifted values. The key, tonic and range must
// already be set.
void Composer::ComposeSequence()
{
    BuildScale();
    GenerateFractalSequence();
    FindCentrePitch();
    FitSequenceToRange(centrePitch);
    ScaleSequenceToRange();
}

// True only if chords were composed here, which happens only when the song had none.
// FitToChordsMade relies on this before deleting every chord in the song.
bool Composer::MakeChordsForMelody()
{
    if (!description.withChords || song->CountChords() != 0)
        return false;
    ComposeChordProgression(song);
    return true;
}

void Composer::FitToChordsMade(bool chordsMade)
{
    if (!description.withChords)
        return;
    FitMelodyToChords(song);
    // Chords made only to lead the melody do not stay.
    if (chordsMade) {
        song->SelectAllChords();
        song->DeleteSelectedChords();
    }
}

void Composer::Compose(Song* target)
{
    song = target;
    if (!song)
        return;
    // Repeats the limits of SetParameters for a description that did not come through it;
    // motionRange then takes the held value.
    description.motion = HeldMotion(description.motion);
    description.length = std::min(description.length, kMaxLength);
    motionRange = description.motion;
    song->composingFlag = 0;
    Staff* staff = song->GetActiveStaff();
    if (!staff) {
        // The flag is 0 while composing and must return to 1 on this early exit too.
        song->composingFlag = 1;
        return;
    }
    // The clef has to be read before SetRange, and the key before the tonic is derived from it.
    song->GetActiveClef(&clef);
    song->GetActiveKey(&key);
    song->GetActiveMeter(&meter);
    selectGenerated = false;
    SetRange();
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    const bool chordsMade = MakeChordsForMelody();

    // A rhythm of one value is composed again, a bounded number of times.
    ComposeRhythm(song);
    for (int retry = 0; retry < kRhythmRetries && RhythmNeedsRetry(song); ++retry)
        ComposeRhythm(song);
    ReplaceLeadingShortRest(staff);

    song->SetPageLayoutPending(1);
    song->RelayoutAll();
    song->AutobarActiveStaff();
    // Ties are removed again after the second barring and once more at the end.
    if (!description.allowTies)
        RemoveTies(staff);

    song->GetActiveKey(&key);
    ComposeSequence();
    AssignPitches(song);
    FitToChordsMade(chordsMade);
    // Errors go in last, so the fitting to chords runs on the melody without them.
    InsertPitchErrors(song);

    // Stem direction depends on pitch, so stems and beams wait until the pitches are final.
    song->SetPageLayoutPending(1);
    song->RelayoutAll();
    song->AutostemActiveStaff();
    song->AutobarActiveStaff();
    song->AutobeamActiveStaff();
    if (!description.allowTies)
        RemoveTies(staff);
    song->RelayoutAll();
    song->Refresh();

    staff->RepairTies();
    // If both length flags are set, measures win; with neither, nothing is cut. Stems are set
    // again below for the notes that remain.
    if (description.flags & MelodyDescription::kLengthInMeasures)
        staff->TrimAfterLastBar();
    else if (description.flags & MelodyDescription::kLengthInNotes)
        staff->KeepFirstNotes(description.length);
    staff->Autostem();
    if (!description.allowTies)
        RemoveTies(staff);
    song->composingFlag = 1;
}

// Gives new pitches to the rhythm already on the staff, with no new rhythm, pitch errors or
// trimming. The clef and motionRange are not loaded here and keep the values they have.
void Composer::ComposePitchesForRhythm(Song* target)
{
    song = target;
    Staff* staff = song ? song->GetActiveStaff() : nullptr;
    if (!staff)
        return;
    SetRange();
    song->GetActiveKey(&key);
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    const bool chordsMade = MakeChordsForMelody();
    ComposeSequence();
    AssignPitches(song);
    FitToChordsMade(chordsMade);
    song->SetPageLayoutPending(1);
    song->RelayoutAll();
    staff->RepairTies();
    song->AutostemActiveStaff();
    song->AutobarActiveStaff();
    song->AutobeamActiveStaff();
    song->Refresh();
}

} // namespace CantavoCore
