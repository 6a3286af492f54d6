// Chord progressions from transition tables, melodies moved onto the chord
// tones of the chord symbols, and melodies composed over a progression.

#include "generation/composer/Composer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace CantavoCore {

namespace {

constexpr uint16_t kNaturalMinor = 2, kHarmonicMinor = 3, kWholeTone = 7, kFixedPitchSet = 18;

// Harmonic rhythm steps: A for meters of beats divisible by 3, B for the others.
constexpr int kStepsA[12] = {2, 3, 5, 3, 3, 3, 6, 3, 3, 2, 3, 6};
constexpr int kStepsB[12] = {2, 2, 4, 2, 4, 2, 4, 2, 2, 4, 2, 4};

// A chord that repeats the one placed last is drawn again up to this many
// attempts (counted over the whole progression) before the beat is given up.
constexpr int kAttemptLimit = 601;

// The transitions a progression level consults. Level 1 reads all of T1, so
// that it leaves every chord that T1 reaches, and of T5 the first 24.
constexpr size_t kConsultedTransitions = 59;
constexpr size_t kMinorLevelOneTransitions = 24;
// Chord types 1 to 4 are the triads; "Basic harmony" places nothing else.
constexpr int16_t kLastTriadType = 4;

enum class Family { kMajor, kMinor, kOther };

Family FamilyOfScale(int scale)
{
    switch (scale) {
    case 2: case 3: case 4: case 6: case 8: case 9: case 10:
        return Family::kMinor;
    case 1: case 5: case 7: case 11: case 12: case 15:
        return Family::kMajor;
    default:
        return Family::kOther;
    }
}

ChordName StartChord(Family family, int index)
{
    const int16_t tonicType = family == Family::kMinor ? 2 : 1;
    if (index == 8 || index == 9)
        return {5, 1};
    if (index == 10)
        return {4, tonicType};
    return {1, tonicType};
}

// The chord type that ends a progression on the tonic, by scale code.
int FinalTonicType(int scale)
{
    switch (scale) {
    case 2: case 3: case 4: case 6: case 9: case 10:
        return 2;
    default:
        return 1;
    }
}

std::vector<Transition> ConsultedTransitions(Family family, int level)
{
    if (level < 1 || level > 4)
        level = 2;
    static constexpr int kMajor[5] = {0, 1, 2, 3, 4};
    static constexpr int kMinor[5] = {0, 5, 6, 7, 7};
    static constexpr int kOther[5] = {0, 1, 2, 3, 3};
    const int number = family == Family::kMajor ? kMajor[level] : family == Family::kMinor ? kMinor[level] : kOther[level];
    const std::span<const Transition> table = ProgressionTable(number);
    if (level != 1) {
        const std::span<const Transition> consulted = table.first(std::min(kConsultedTransitions, table.size()));
        return {consulted.begin(), consulted.end()};
    }
    // The tables' seventh chords (V7 in T1 and T5) neither start nor end a
    // transition of basic harmony.
    const std::span<const Transition> consulted =
        family == Family::kMinor ? table.first(std::min(kMinorLevelOneTransitions, table.size())) : table;
    std::vector<Transition> triads;
    for (const Transition& transition : consulted)
        if (transition.from.type <= kLastTriadType && transition.to.type <= kLastTriadType)
            triads.push_back(transition);
    return triads;
}

// The nearest chord tone strictly above (direction > 0) or below p, over
// the octave; p when the chord has no tone or the tone found lies outside
// the pitch range or, in a pentatonic key, outside the key.
int NextChordTone(const ChordObject& chord, int p, int direction, const KeyDefinition* key)
{
    int best = 0;
    for (uint16_t code : chord.pitches) {
        if (code == 0)
            continue;
        int distance = PitchSlot(direction > 0 ? PitchSlot(code) - PitchSlot(p) : PitchSlot(p) - PitchSlot(code));
        if (distance == 0)
            distance = kPitchCodesPerOctave;
        if (best == 0 || distance < best)
            best = distance;
    }
    if (best == 0)
        return p;
    const int found = direction > 0 ? p + best : p - best;
    if (found <= 0 || found >= kHighestPitchCode)
        return p;
    if (key && (key->scale == kScaleMajorPentatonic || key->scale == kScaleMinorPentatonic) && !IsPitchInKey(found, key))
        return p;
    return found;
}

} // namespace

int Composer::NextHarmonyBeat(int beat)
{
    const int perMeasure = std::max<int>(meter.beatsPerMeasure, 1);
    if (perMeasure % 3 == 0)
        return beat % 3 == 1 ? beat + kStepsA[ActivityRandom(11)] : beat + 1;
    if (perMeasure % 2 != 0 || beat % 2 != 0)
        return beat + kStepsB[ActivityRandom(11)];
    return beat + 1;
}

void Composer::ComposeChordProgression(Song* target)
{
    song = target;
    if (!song)
        return;
    song->GetActiveKey(&key);
    song->GetActiveMeter(&meter);
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    song->SelectAllChords();
    song->DeleteSelectedChords();

    int total = description.length;
    if (description.flags & MelodyDescription::kLengthInMeasures)
        total *= meter.beatsPerMeasure;
    const int scale = key.scale;
    const Family family = FamilyOfScale(scale);
    harmonyLevel = description.harmonyLevel;
    const std::vector<Transition> table = ConsultedTransitions(family, harmonyLevel);
    progressionEntries = static_cast<uint16_t>(table.size());

    const int startIndex = (description.flags & MelodyDescription::kStartOnTonic) ? 0 : ActivityRandom(11);
    ChordName current = StartChord(family, startIndex);


    ChordName last{};
    int attempts = 0;
    int beat = 1;
    while (total >= 2 && beat < total) {
        ChordName lookup = current;
        if (scale == kNaturalMinor && lookup.degree == 5)
            lookup.type = 1; // the minor v is led on as V: no table leaves v
        if (scale == kHarmonicMinor && lookup.degree == 7)
            lookup = {5, 1};
        if (scale == kHarmonicMinor && lookup.degree == 3)
            lookup = {1, 2};

        size_t first = 0;
        size_t run = 0;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].from == lookup) {
                first = i;
                while (first + run < table.size() && table[first + run].from == lookup)
                    ++run;
                break;
            }
        const Transition& picked = run != 0 ? table[first + ActivityRandom(static_cast<int32_t>(run) - 1)] : table[0];
        ++transitionsPicked;

        ChordName placed = picked.from;
        ChordName next = picked.to;
        if (scale == kNaturalMinor) {
            if (placed.degree == 5)
                placed.type = 2;
            if (next.degree == 5)
                next.type = 2;
        }
        if (scale == kHarmonicMinor && (next.degree == 3 || next.degree == 7))
            next = {1, 2};

        if (placed == last) {
            if (++attempts < kAttemptLimit)
                continue;
            attempts = 0;
            last = {};
            beat = NextHarmonyBeat(beat);
            current = next;
            continue;
        }
        auto* chord = new ChordObject;
        chord->SetSong(song);
        chord->SetChord(DegreeRoot(tonic, scale, placed.degree), placed.type);
        chord->UpdateName();
        song->chords.currentBeat = beat;
        song->AddChord(chord);
        ++attempts;
        last = placed;
        beat = NextHarmonyBeat(beat);
        current = next;
    }

    if (description.flags & MelodyDescription::kEndOnTonic) {
        ChordObject* final = song->FindLastChord();
        const int tonicClass = DegreeRoot(tonic, scale, 1);
        if (final && PitchSlot(final->GetRoot()) != tonicClass) {
            const int type = FinalTonicType(scale);
            final->SetType(type);
            final->SetChord(tonicClass, type);
            final->UpdateName();
        }
    }
    song->Refresh();
}

void Composer::FitMelodyToChords(Song* target)
{
    song = target;
    if (!song || song->CountChords() == 0)
        return;
    const uint16_t scale = description.GetScale();
    if (scale == kFixedPitchSet || scale == kWholeTone)
        return;
    Staff* staff = song->GetActiveStaff();
    if (!staff)
        return;
    song->RelayoutAll();
    KeyDefinition staffKey;
    song->GetActiveKey(&staffKey);
    staffKey.scale = key.scale;

    StaffItem* note = NextActiveStaffNoteAfter(nullptr);
    int prev = note ? note->GetPitch() : 0;
    int repeats = 0;
    bool firstNote = true;
    while (note) {
        StaffItem* following = NextActiveStaffNoteAfter(note);
        const int p = note->GetPitch();
        const int q = following ? following->GetPitch() : p;
        const ChordObject* chord = song->FindChordAtOrBefore(note->beatNumber);
        int result = p;
        const int d1 = p - prev;
        const int d2 = q - p;

        if (note->IsTiedBackward()) {
            // A tie holds one pitch: the continuation takes the pitch its
            // chain already has.
            StaffItem* head = note->FirstNoteOfTieChain();
            result = head ? head->GetPitch() : p;
        } else if (!chord || (note->alternateBits & kNoteFixed) ||
                   (firstNote && (description.flags & MelodyDescription::kStartOnTonic)) ||
                   chord->IsConsonantWithAllTones(p)) {
            // A fixed note (the cadence's tonic and the note before it) stays
            // as every repair leaves it.
            result = p;
        } else if (std::abs(d1) <= 8 && std::abs(d2) <= 8 && !chord->IsChromaticNeighbour(p) && p != prev) {
            result = p; // a passing or neighbour note
        } else if (note->GetBeatOffset() == 0 && d1 > 0 && d2 >= -8 && d2 < 0 && p != prev &&
                   !chord->IsChromaticNeighbour(p)) {
            result = p; // an accented note that falls back by step
        } else {
            const bool nearTop = std::abs(p - highPitch) <= 8;
            const bool nearBottom = std::abs(p - lowPitch) <= 8;
            if (std::abs(d1) < 9)
                result = nearTop      ? chord->NearestToneBelowInKey(p, &staffKey)
                         : nearBottom ? chord->NearestToneAboveInKey(p, &staffKey)
                                      : chord->NearestToneInKey(p, &staffKey);
            else if (d1 < 0)
                result = nearTop ? chord->NearestToneBelowInKey(p, &staffKey) : chord->NearestToneAboveInKey(p, &staffKey);
            else
                result = nearBottom ? chord->NearestToneAboveInKey(p, &staffKey) : chord->NearestToneBelowInKey(p, &staffKey);

            if (result == prev) {
                ++repeats;
                const int allowed = (description.flags & MelodyDescription::kNoRepeatedPitches) ? 0 : 3;
                if (repeats > allowed) {
                    // Strictly away from the repeated pitch, so that the run ends.
                    result = NextChordTone(*chord, p, p < prev ? -1 : 1, &staffKey);
                    repeats = 0;
                }
            } else {
                repeats = 0;
            }
        }
        if (result != p && result > 0) {
            note->UpdatePitchDisplay(result);
            // Undo takes back only the staves stamped since its snapshot.
            staff->StampModificationTime();
        }
        prev = result;
        firstNote = false;
        note = following;
    }
    song->RelayoutAll();
}

void Composer::ComposeWithChords(Song* target)
{
    song = target;
    if (!song)
        return;
    song->composingFlag = 0;
    selectGenerated = false;
    description.motion = std::min(description.motion, kMaxMotion);
    description.length = std::min(description.length, kMaxLength);
    motionRange = description.motion;
    song->GetActiveClef(&clef);
    song->GetActiveKey(&key);
    song->GetActiveMeter(&meter);
    SetRange();
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    Staff* staff = song->GetActiveStaff();

    song->SelectAllChords();
    song->DeleteSelectedChords();
    ComposeChordProgression(song);

    ComposeRhythm(song);
    for (int retry = 0; retry < 30 && RhythmNeedsRetry(song); ++retry)
        ComposeRhythm(song);

    ComposeSequence();
    AssignPitches(song);
    FitMelodyToChords(song);
    InsertPitchErrors(song);

    song->SetPageLayoutPending(1);
    song->RelayoutAll();
    song->AutostemActiveStaff();
    song->AutobarActiveStaff();
    song->AutobeamActiveStaff();
    if (staff && !description.allowTies)
        RemoveTies(staff);
    song->SetPageLayoutPending(1);
    song->RelayoutAll();
    if (staff) {
        staff->RepairTies();
        if (description.flags & MelodyDescription::kLengthInMeasures)
            staff->TrimAfterLastBar();
    }

    ComposeOverProgression(song);
    song->composingFlag = 1;
    song->Refresh();
}

} // namespace CantavoCore
