#pragma once
// The melody generator: a range from the clef and the description, the scale
// of the staff's key spread over that range, a 1/f random sequence (Voss's
// dice) fitted onto the scale, and the drivers that write into a song. A
// composer is made for one request, given its settings with SetParameters,
// run once and destroyed.

#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "generation/composer/ChordTables.h"
#include "generation/description/MelodyDescription.h"

#include <cstdint>
#include <span>

namespace CantavoCore {

class ChordObject;
class Song;
class Staff;
class StaffItem;

class Composer {
public:
    static constexpr int kSequenceLength = 500;
    static constexpr int kScaleEntries = 90;
    static constexpr int kDiceCount = 16;
    // Dice 0 to 12 are rolled again as the sequence runs; 13 to 15 keep their first roll.
    static constexpr int kRerolledDice = 13;
    // The largest die range and length a composer works with: a die range of
    // 15 keeps the sum of the 16 dice within 0..240, and 400 is the largest
    // length the ideas panel offers.
    static constexpr uint16_t kMaxMotion = 15;
    static constexpr uint16_t kMaxLength = 400;
    static constexpr uint16_t kHighestPitch = 375;
    static constexpr uint16_t kMiddleC = 180;

    Composer();
    virtual ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // Takes the settings (a copy through MelodyDescription::Assign), the
    // custom pitches with values of 375 and more replaced by 18, the scale
    // and the range.
    void SetParameters(const MelodyDescription* settings);
    void SetKey(KeyDefinition newKey) { key = newKey; }

    // The rhythm of a melody on the song's active staff; a plain composer
    // composes none (its drivers work on the rhythm already there).
    virtual void ComposeRhythm(Song* song);
    // A whole melody on the song's active staff.
    void Compose(Song* song);
    // New pitches for the rhythm already on the active staff.
    void ComposePitchesForRhythm(Song* song);

    // ---- pitches and planted errors --------------------------------------------
    // Gives every note of the active staff a pitch from the fitted sequence,
    // retrying candidates that break the melodic rules.
    void AssignPitches(Song* song);
    // Shows and plays a few notes a few staff positions off their written
    // pitch, for error-detection exercises.
    void InsertPitchErrors(Song* song);
    // Whether a rhythm just composed is too uniform to keep.
    bool RhythmNeedsRetry(Song* song) const;
    // The pitch of the tonic's class that ends a melody after `before`: the
    // lowest at or above it, an octave lower when that is more than 27
    // codes up or past 375.
    static int ClosingTonic(int tonic, int before);

    // ---- chord symbols (ChordProgression.cpp) ------------------------------------
    // Replaces the song's chord symbols by a random progression in the active
    // staff's key, from the transition table of the scale family and level.
    void ComposeChordProgression(Song* song);
    // The beat of the next chord change after `beat`, by the meter.
    int NextHarmonyBeat(int beat);
    // Moves the active staff's notes that clash with the chord symbol in
    // force to nearby chord tones.
    void FitMelodyToChords(Song* song);
    // A progression, a rhythm and a melody fitted to it, whose chord symbols
    // are then suggested anew for the melody.
    void ComposeWithChords(Song* song);

    // ---- chord suggestion (ChordSuggestion.cpp) -----------------------------------
    // Replaces the song's chord symbols by candidates of the key scored beat
    // by beat against the sounding notes. The caller redraws.
    void ComposeOverProgression(Song* song);
    void BuildCandidateChords(ChordObject* candidates[kMaxCandidates], Song* song);
    static void DeleteCandidateChords(ChordObject* candidates[kMaxCandidates]);
    // Index of the best record in `best`; the number of records still tied.
    static int16_t FindBestCandidate(SuggestionRecord row[kRecordsPerBeat], int16_t* best);
    // Multiplies the scores of records that follow the previous chord well.
    void WeightCandidates(SuggestionRecord row[kRecordsPerBeat], uint16_t previousType, int16_t previousDegree);
    // The tied record that the successor table reaches first.
    ChordObject* FindPreferredSuccessor(SuggestionRecord row[kRecordsPerBeat], int16_t minimumScore,
                                        uint16_t previousType, int16_t previousDegree, uint16_t* type,
                                        int16_t* degree);
    uint16_t GetProgressionScale();
    std::span<const Transition> GetProgressionTable();

    // ---- examples from a source song (SourceSong.cpp) ------------------------------
    // Strings measures of the source onto the target, each chosen so that its
    // first beat sounds the pitches that began the passage before, until the
    // target holds `length` beats.
    void ComposeFromSourceSong(Song* target, Song* source, int length);

    // ---- shared steps ---------------------------------------------------------
    // lowPitch and highPitch from the clef, the ledger counts, the tessitura
    // or the fixed pitch set.
    void SetRange();
    // The scale of `key` from the lowest octave up, into `pitches`.
    void BuildScale();
    // 500 values of 1/f noise (or random indexes into the custom pitches),
    // shifted to start at 0, and the most frequent value.
    void GenerateFractalSequence();
    // Rolls the dice whose turn it is at step i and returns the sum of all 16.
    int NextFractalValue(int i);
    // The pitch in the middle of the range's part of the scale (or the
    // nearest tonic to it).
    void FindCentrePitch();
    // Shifts the sequence so that its most frequent value is the index of
    // the centre pitch.
    void FitSequenceToRange(uint16_t centre);
    // Stretches the sequence around the range's low index so that its span
    // is the span of the range's indexes.
    void ScaleSequenceToRange();

    uint16_t dice[kDiceCount] = {};
    // Signed: shifting and stretching may take values below 0 or past the
    // scale array; whoever reads them as indexes treats those as out of range.
    int16_t sequence[kSequenceLength] = {};
    uint16_t sequenceCentre = 0;
    uint16_t motionRange = 3;
    uint16_t harmonyLevel = 2;
    uint16_t sequencePosition = 0;
    uint16_t tonic = 0;
    uint16_t centrePitch = 0;
    uint16_t highPitch = 0;
    uint16_t lowPitch = 0;
    uint16_t progressionEntries = 0;
    bool selectGenerated = false;
    MeterDefinition meter;
    KeyDefinition key;
    ClefDefinition clef;
    MelodyDescription description;
    uint16_t customPitches[12] = {};
    uint16_t scaleSize = 0;
    uint16_t* pitches = nullptr; // kScaleEntries entries, owned
    Song* song = nullptr;        // borrowed for one driver call
    // Counts of the work done: patterns placed or skipped by ComposeRhythm,
    // candidate pitches tried by AssignPitches and the notes it gave the
    // last candidate when every try broke a rule.
    uint32_t patternsChosen = 0;
    uint32_t candidatesTried = 0;
    uint32_t notesAtTryLimit = 0;
    // Transitions picked by progressions and candidate records scored by
    // suggestions.
    uint32_t transitionsPicked = 0;
    uint32_t candidatesScored = 0;

protected:
    // The active staff's first note after the item (from the staff's first
    // item when null), as Song::NextActiveStaffNoteFromIndex walks them, but
    // on from the item instead of counted from the start: the walks that
    // give notes their pitches change nothing else, and a long melody's
    // walk would count its chain for every note.
    StaffItem* NextActiveStaffNoteAfter(StaffItem* item) const;
    // A semitone number as a pitch spelled by the active staff; 0 without one.
    uint16_t PitchOfKeyNumber(int keyNumber) const;
    // The index range of the scale array that the melody's range covers.
    int LowIndex() const;
    int CountFilledPitches() const;
    // The most frequent sequence value, the smaller one on a tie.
    uint16_t MostFrequentValue() const;
    // Removes every tie of the staff.
    static void RemoveTies(Staff* staff);
    // A short rest that begins the melody becomes a note of its length.
    static void ReplaceLeadingShortRest(Staff* staff);
    // From the scale array to the fitted sequence (Compose's pitch steps).
    void ComposeSequence();
    // With `withChords`, a progression for a song that has none: true when
    // one was made.
    bool MakeChordsForMelody();
    // With `withChords`, the melody fitted to the chords; chords that
    // MakeChordsForMelody made are deleted again.
    void FitToChordsMade(bool chordsMade);
    // The number of pitch classes among the scale's pitches inside the range.
    int CountClassesInRange() const;
};

// The composer of whole melodies, the one every request that composes a
// rhythm is made on.
class TireloComposer : public Composer {
public:
    // A rhythm from the pattern tables, chosen pattern by pattern by the 1/f
    // sequence, replacing the staff's selection or its music.
    void ComposeRhythm(Song* song) override;
};

} // namespace CantavoCore
