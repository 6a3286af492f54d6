#pragma once
// The counterpoint analyzer: cuts a song into slices at every note onset,
// gives each slice a chord, and calls one rule check per switched-on rule
// bit of its style for every slice; then a few whole-staff checks and the
// penalty for excess whole-measure rests. In repair mode the rules change
// faulty notes instead of reporting them.
//
// It runs on the main thread and touches the song directly; nothing else
// may change the song while Analyze runs.

#include "core/music/KeyDefinition.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/AnalyzerSlice.h"
#include "counterpoint/analyzer/ChordSymbolIndex.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"
#include "counterpoint/style/CounterpointStyle.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace CantavoCore {

class Activity;
class Analyzer;
class ChordIdentifier;
class ChordObject;
class Song;
class Staff;
class StaffItem;

// The rule families in the order the analyzer walks them.
enum class RuleFamily : uint8_t { kMelodic, kDissonance, kIndependence, kHarmonic, kRhythmic };
constexpr int kRuleFamilyCount = 5;
// Bits 0 to 30 of a rule word are dispatched; bit 31 never.
constexpr int kDispatchedBitCount = 31;

using RuleCheck = void (*)(Analyzer& analyzer, AnalyzerSlice& slice);
using StaffCheck = void (*)(Analyzer& analyzer, Staff* staff);

// One rule: the family word, its bit, and the check that serves it.
struct RuleEntry {
    RuleFamily family;
    int bit;
    RuleCheck check;
};

// The rule checks the families provide (counterpoint/rules/RuleTable.cpp).
const std::vector<RuleEntry>& RegisteredRuleChecks();
// The melodic range rule, run once per sounding staff; null while absent.
StaffCheck RegisteredVoiceRangeCheck();

// Bits of Analyzer::options.
constexpr uint32_t kAnalyzerRepairMode = 1;
constexpr uint32_t kAnalyzerSilentMode = 2;

// Item flag of a note that resolves a dissonance the chord-tone pass kept:
// a doubling of it is no fault. Prepare clears it on every note.
constexpr uint32_t kNoteKeptResolution = 0x1000000;

class Analyzer {
public:
    // Indexes of the working rule words.
    enum WorkingWord {
        kMelodicRules,
        kMelodicExceptions,
        kIndependenceRules,
        kIndependenceExceptions,
        kRhythmicRules,
        kRhythmicExceptions,
        kDissonanceRules,
        kDissonanceExceptions,
        kHarmonicRules,
        kHarmonicExceptions,
        kWorkingWordCount
    };

    explicit Analyzer(Activity* owner);
    ~Analyzer();
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    void SetStyle(const CounterpointStyle& style);
    // Nothing for null; else the whole record and the working words from it.
    void SetStyleRecord(const CounterpointStyleRecord* record);
    // Set by a caller that runs pass after pass and lays the song out once
    // after the last (the melody generator): reporting passes then only
    // retime the song, as repair passes do, and leave the redraw to it.
    bool layoutLeftToCaller = false;
    // Set by a caller that asks a reporting pass only whether this staff
    // keeps a mark (the melody generator's check between repairs): the walk
    // ends once the staff holds one, without the rest of the song, the end
    // pass and the whole-staff checks. Marks are only ever added during a
    // pass, so the answer is the whole pass's.
    Staff* stopOnceMarked = nullptr;
    // Said by a caller that runs pass after pass on one song and changes
    // nothing in between (the melody generator's repair rounds): repairs
    // move pitches, never times, so a pass after the first keeps the song's
    // times and the index of its notes and chord symbols that the last pass
    // made. Saying false again lets go of the index.
    void SetTimesStand(bool stand);
    void SetOptions(uint32_t bits) { options |= bits; }
    void ClearOptions(uint32_t bits) { options &= ~bits; }
    void Analyze(Song* song);
    void ClearSongMarks(Song* song);
    // The song's chord symbol at the beat, at or before it, and the time of
    // the next one after the tick, as the song answers; read from the
    // analysis's index while a pass runs.
    ChordObject* ChordSymbolAt(Song* song, int32_t beat) const;
    ChordObject* ChordSymbolAtOrBefore(Song* song, int32_t beat) const;
    uint32_t NextChordSymbolTime(Song* song, uint32_t tick) const;
    ChordIdentifier* GetChordIdentifier();

    // The check of a rule bit for this analyzer; null leaves the bit idle.
    void SetRuleCheck(RuleFamily family, int bit, RuleCheck check);
    void SetVoiceRangeCheck(StaffCheck check) { voiceRangeCheck = check; }

    // ---- slices (AnalyzerSlices.cpp) ---------------------------------------
    // Fills the cleared slice at the first note onset at or after
    // *searchTick and moves *searchTick to that onset + 1; the slice stays
    // empty when no onset is left.
    void BuildNextSlice(Song* song, uint32_t* searchTick, AnalyzerSlice* slice);
    // The same slice's records read in place, for reading only until the
    // next slice is asked for: *filled of them from *records, at *time;
    // false, and nothing read, when no onset is left.
    bool ReadSliceRecords(Song* song, uint32_t* searchTick, const SliceVoice** records, int* filled, uint32_t* time);
    // Whether the note of a record the last ReadSliceRecords gave is among
    // the records of the slice at the next onset (true when that cannot be
    // told from the slices: a record read otherwise, or a song where some
    // slice leaves voices out, which reading that slice reports).
    bool HeldIntoNextSlice(const SliceVoice* record) const;
    // The outline the walk's judged slice was read from, while the slice
    // holds its records as they stand there (the same notes and pitches,
    // read in this walk with no pitch moved since): reading the slice's
    // onset again gives the slice's own records. False when not.
    bool JudgedSliceOutline(const AnalyzerSlice* slice, size_t* outline) const
    {
        // Asked again and again while the slice is judged: the answer found
        // for this CheckRules call at these pitch moves first.
        if (slice && slice == judgedSlice && judgedOutlineSerial == judgedSerial && judgedOutlineMoves == pitchMoves &&
            walkSerial != 0 && sliceNumber != 0 && outlineSerial == indexSerial && !outlinesLeaveVoicesOut) {
            if (judgedOutline < 0)
                return false;
            *outline = static_cast<size_t>(judgedOutline);
            return true;
        }
        return FindJudgedSliceOutline(slice, outline);
    }
    // Its answer for the CheckRules call of judgedOutlineSerial at
    // judgedOutlineMoves: the judged slice's records stand while it is judged.
    mutable uint64_t judgedOutlineSerial = 0;
    mutable uint64_t judgedOutlineMoves = 0;
    mutable int64_t judgedOutline = -1; // -1: none
    // Whether the note is among the records of the outline after this one.
    bool HeldIntoOutlineAfter(size_t outline, const StaffItem* note) const;
    // The records whose notes sound on from before the slice (not struck
    // there, or tied from the note before): bit i for record i. Read once
    // for the judged slice while it is judged (in the CheckRules call of
    // heldRecordsSerial), where no tie changes.
    uint32_t HeldRecords(const AnalyzerSlice* slice) const
    {
        if (slice && slice == judgedSlice && heldRecordsSerial == judgedSerial)
            return heldRecords;
        return ReadHeldRecords(slice);
    }
    mutable uint64_t heldRecordsSerial = 0;
    mutable uint32_t heldRecords = 0;
    static void CopySlice(AnalyzerSlice* destination, const AnalyzerSlice* source) { *destination = *source; }
    void IdentifyChords(Song* song);
    void IdentifySliceChord(AnalyzerSlice* slice);
    void CompleteSliceChord(AnalyzerSlice* slice);
    void RecordSlicePitchClasses(const AnalyzerSlice* slice);
    void MarkNonChordTones(AnalyzerSlice* slice, uint32_t number);
    bool IsChordTone(int pitch, int root, int chordCode) const;
    // A slice at another moment, with the chord of its row.
    void BuildSliceAt(uint32_t tick, AnalyzerSlice* slice, Song* song);
    // The slice BuildSliceAt builds at the tick, for reading only while the
    // rule that asked runs: the one the walk keeps when it keeps its
    // answers, else built into `scratch`.
    const AnalyzerSlice& SliceAt(uint32_t tick, Song* song, std::optional<AnalyzerSlice>& scratch);
    // The row of sliceChords a slice built at the tick takes (the size of
    // the table for none).
    size_t ChordRowAt(uint32_t tick) const;
    // A slice at a note's time, without a chord.
    void BuildSliceAtNote(AnalyzerSlice* slice, Staff* staff, StaffItem* note);
    // The joining item of the record's item before (the item three back is
    // the joining item of this one), and the note following its note two
    // after, as StaffItem::FindJoiningItemInVoice and
    // FindFollowingNoteInVoice give them: null without that item. Read
    // from the onset index where the record comes from it.
    StaffItem* JoiningOfPrevious(const SliceVoice& record);
    StaffItem* FollowingOfTwoAfter(const SliceVoice& record);

    // ---- queries the rule checks share (AnalyzerQueries.cpp) ----------------
    // The note an error of the slice goes to: the first attacked note of a
    // staff the student may edit, else the first held one; null when none.
    StaffItem* FindSoundingNote(const AnalyzerSlice* slice, Staff** staffOut) const;
    // The same for the moment at a note onset of the song (null when no
    // note begins at the tick).
    StaffItem* FindSoundingNoteAt(Song* song, uint32_t tick);
    // Of the attacked records on the lowest staff, the lowest; 0 when none
    // is attacked (and for record 0 itself).
    int FindBassVoiceOfLowestStaff(const AnalyzerSlice* slice) const;
    void ReportErrorAtBassVoice(const AnalyzerSlice* slice, int voice, uint32_t markBits, uint32_t code);
    static bool IsInnerVoice(const AnalyzerSlice* slice, int voice);
    static bool HasThirdOrSixth(const AnalyzerSlice* slice);
    static bool HasThirdAboveBass(const AnalyzerSlice* slice, int pitch);
    // Of the two pitches brought within an octave; 0 when they are equal then.
    static int IntervalCodeBetweenNotes(StaffItem* a, StaffItem* b);
    static int IntervalSizeClass(int intervalCode);
    // Asked of every record by the outline checks: inline.
    static bool IsMelodicTurningPoint(const AnalyzerSlice* slice, int voice)
    {
        if (!slice || voice < 0 || voice >= kSliceVoiceCount)
            return false;
        const SliceVoice& r = slice->voices[voice];
        if (!r.IsAttacked())
            return false;
        if (r.pitchBefore == 0 || r.pitchAfter == 0)
            return true;
        return (r.pitchBefore > r.pitch && r.pitchAfter > r.pitch) ||
               (r.pitchBefore < r.pitch && r.pitchAfter < r.pitch);
    }
    static StaffItem* FindMatchingNoteInSlice(const AnalyzerSlice* slice, StaffItem* note);
    static StaffItem* FindMatchingNoteInRecords(const SliceVoice* records, int count, StaffItem* note);
    StaffItem* FindThirdFollowingNote(const AnalyzerSlice* slice, int voice);
    static bool IsWeakBeat(Staff* staff, StaffItem* item);
    static bool IsWeakBeatAt(Song* song, int beat);
    // Asked by rule after rule: inline, the judged slice's accents read once.
    bool IsAccented(const AnalyzerSlice* slice, int voice)
    {
        if (!slice || voice < 0 || voice >= kSliceVoiceCount)
            return false;
        if (slice != judgedSlice)
            return ReadAccent(slice, voice);
        int8_t& known = judgedAccents[voice];
        if (known < 0)
            known = ReadAccent(slice, voice) ? 1 : 0;
        return known != 0;
    }
    // IsAccented under a species: the measure's start, and in the third and
    // fifth species its middle unless a passing tone goes through it.
    bool IsSpeciesAccent(const SliceVoice& record, int beatInMeasure);
    // Whether the note is consonant with every voice at its onset.
    bool IsConsonantWhereStruck(Song* song, StaffItem* note);
    bool FindAccentedAttack(const AnalyzerSlice* slice)
    {
        // The judged slice's answer once read: the walk's kept answer, had
        // it one, is the same.
        if (slice && slice == judgedSlice && judgedAccentedAttack >= 0)
            return judgedAccentedAttack != 0;
        return ReadAccentedAttack(slice);
    }
    // A table of one number for each pair of records (8 a + b) that the
    // checks of the judged slice fill once and read rule after rule: null
    // for another slice, and in repair mode, where a check may move pitches.
    // *fresh tells that it is to be filled now.
    int16_t* JudgedPairTable(const AnalyzerSlice* slice, bool* fresh);
    // Words of facts of the judged slice's pairs (a bit per entry of the
    // pair table), filled and read as the pair table is.
    static constexpr int kPairFactWords = 16;
    uint32_t* JudgedPairFacts(const AnalyzerSlice* slice, bool* fresh)
    {
        if (!slice || slice != judgedSlice)
            return nullptr;
        *fresh = pairFactsSerial != judgedSerial;
        pairFactsSerial = judgedSerial;
        return pairFacts;
    }
    // The records a walk over the slice's records needs to visit: for the
    // judged slice those up to its last sounding one when CheckRules began
    // (no check sounds an empty record), for any other every place.
    int RecordEnd(const AnalyzerSlice* slice) const
    {
        return slice && slice == judgedSlice ? judgedRecordEnd : kSliceVoiceCount;
    }
    // `ignoredRuleBits`: consonance bits of the dissonance rule word to judge
    // as clear, without touching the working word.
    bool IsDissonantPair(int a, int b, int bassPitch, uint32_t ignoredRuleBits = 0) const;
    bool IsDissonantWithAny(const AnalyzerSlice* slice, int voice) const;
    // The records whose pitches clash with the voice's, judged against the
    // slice's lowest pitch (under the bass ceiling) as ClassifyDissonance
    // counts clashes: bit i for record i.
    uint32_t ClashingRecords(const AnalyzerSlice* slice, int voice) const
    {
        // The judged slice's pairs, once made for the word and holding every
        // sounding record, answer at once.
        if (slice && slice == judgedSlice && voice >= 0 && voice < kSliceVoiceCount && judgedPairs.made &&
            judgedPairs.packed && judgedPairs.word == workingWords[kDissonanceRules])
            return static_cast<uint32_t>((judgedPairs.pairs >> (8 * voice)) & 0xff);
        return ReadClashingRecords(slice, voice);
    }
    // The same for `count` records of a slice read in place.
    bool IsDissonantWithAnyRecord(const SliceVoice* records, int count, int voice) const;
    bool IsConsonantWithAll(const AnalyzerSlice* slice, int voice, uint32_t ignoredRuleBits = 0) const;
    // Whether the voice's note takes part in a dissonance that counts; the
    // note to blame (null: both alike) and whether the clash is a flagged one.
    bool ClassifyDissonance(const AnalyzerSlice* slice, int voice, StaffItem** culprit, bool* clashFlag,
                            uint32_t ignoredRuleBits = 0) const;
    bool ClassifyDissonanceOfNote(Staff* staff, StaffItem* note);
    // ClassifyDissonance where no kept answer of the judged slice serves.
    bool ClassifyDissonanceAnew(const AnalyzerSlice* slice, int voice, StaffItem** culprit, bool* clashFlag,
                                uint32_t ignoredRuleBits) const;

    // ---- repair mode (Repair.cpp) ---------------------------------------------
    // Moves the note a rule found faulty, by the rule's error code, instead
    // of reporting it; codes without a repair move nothing. Sets `changed`.
    void RepairNote(AnalyzerSlice* slice, int voice, int code);
    // Gives the voice's note a tone of the slice's chord. Sets `changed`.
    void SetVoiceToChordTone(AnalyzerSlice* slice, int voice);
    // Root, third and fifth over the slice root in the key of its first note;
    // out unchanged when no record has a note.
    void GuessTriadForSlice(const AnalyzerSlice* slice, uint16_t out[3]);
    // Moves the first note that doubles an earlier record's pitch to another
    // octave of its class. Sets `changed`.
    void RevoiceDoubledNote(AnalyzerSlice* slice);
    bool InRepairMode() const { return (options & kAnalyzerRepairMode) != 0; }
    // A note the generator fixed: no repair moves it.
    static bool IsFixedNote(const StaffItem* note);
    // Gives a note a new pitch and stamps its staff; false, and nothing
    // changes, for a missing or fixed note, a rest, or a pitch outside the
    // codes a note may hold.
    static bool MoveNote(StaffItem* note, int pitch);
    // The same for fixed notes too (the range rule's octave moves).
    static bool SetNotePitch(StaffItem* note, int pitch);
    // Grows with every pitch the analysis moves: what was read from pitches
    // before holds while it stands.
    static inline uint64_t pitchMoves = 0;
    // Grows with every pedal or non-chord-tone mark the analysis changes on a
    // note (the score sets the pedal marks only between analyses).
    static inline uint64_t markChanges = 0;
    // The chord-tone pass that CompleteSliceChord runs in repair mode: one
    // record classed by its interval above the root (true when the note was
    // rewritten, and so is a chord tone now), then the bass and the
    // completeness of the chord.
    struct ChordTonePass {
        bool keptStepFigure = false; // a second, fourth or seventh kept
        bool keptSeventh = false;
    };
    bool RepairRecordChordTone(AnalyzerSlice* slice, int voice, int number, int quality, bool chordTone,
                               ChordTonePass* pass);
    void RepairSliceChord(AnalyzerSlice* slice);

    // ---- the pass ------------------------------------------------------------
    void Prepare(Song* song);
    void FindPieceKey(Song* song);
    void DetectMode(Song* song);
    void DetectModeFromFirstChord(Song* song);
    void BuildScaleTables();
    void CheckRules(AnalyzerSlice* slice);
    void LabelIntervalsWithBass(Song* song);

    // True when the options let a rule report (neither repair nor silent).
    bool Reports() const { return (options & (kAnalyzerRepairMode | kAnalyzerSilentMode)) == 0; }
    // After a rule changed note values: the song re-timed and the onsets
    // indexed again, so that the walk goes on over the changed song.
    void RetimeChangedSong();
    uint32_t Word(WorkingWord word) const { return workingWords[word]; }
    // The species whose rhythm the style observes (the species presets ask
    // for their own): 1 to 5 by the first of the rhythmic rule bits 10 to
    // 14 that is set, 0 for none. A species exercise is read in the
    // species' units, as the cantus's whole note divides, whatever the
    // meter it is written in.
    int Species() const
    {
        // The first of the five bits that is set.
        const uint32_t bits = (workingWords[kRhythmicRules] >> BitIndex(kRhythmicFirstSpeciesRhythm)) & 0x1Fu;
        return bits != 0 ? std::countr_zero(bits) + 1 : 0;
    }
    // The beat a note-value test measures by: under a species, half the
    // measure (the cantus's whole note in two, as alla breve); otherwise
    // the beat of the note's meter.
    int32_t BeatTicksOf(StaffItem* note) const;
    // Where a note begins, counted in the beats BeatTicksOf measures: the
    // beat's number from the start of the song and within its measure (from
    // 1), and the note's offset from the beat's start. A note that begins a
    // beat has offset 0.
    struct BeatPlace {
        int64_t number = 0;
        int inMeasure = 1;
        int32_t offset = 0;
    };
    BeatPlace BeatPlaceOf(StaffItem* note) const;
    // The voices that take part in the piece: those of the sounding staves
    // with a note anywhere, whether or not they sound in this slice (a
    // voice entering late belongs to the texture from the first sonority
    // on); never fewer than the slice holds.
    int PieceVoiceCount(const AnalyzerSlice& slice) const;

    Activity* activity = nullptr; // not owned
    CounterpointStyleRecord style;
    uint32_t workingWords[kWorkingWordCount] = {};
    uint32_t options = 0;
    uint32_t sliceNumber = 0;
    uint32_t rhythmRepairCount = 0;
    uint8_t stopRequested = 0;
    int32_t rapidAllowanceCounters[kSliceVoiceCount] = {};
    // The voice (SliceVoice::voiceId, 0 for a free counter) and the measure
    // each rapid allowance counter belongs to.
    uint16_t rapidAllowanceVoices[kSliceVoiceCount] = {};
    uint16_t rapidAllowanceMeasures[kSliceVoiceCount] = {};
    uint16_t previousMeasurePitches[54] = {};
    uint16_t currentMeasurePitches[54] = {};
    // The classes the two tables hold a pitch at, as bits: most slices
    // have no chromatic neighbour of theirs in either measure.
    uint64_t previousMeasureClasses = 0;
    uint64_t currentMeasureClasses = 0;
    KeyDefinition pieceKey;
    uint8_t changed = 0;
    std::unique_ptr<ChordIdentifier> chordIdentifier;
    int16_t pitchTableMeasure = 0;
    std::unique_ptr<AnalyzerSlice> currentSlice;
    std::unique_ptr<AnalyzerSlice> previousSlice;
    uint32_t searchTick = 0;
    uint32_t previousSearchTick = 0;
    // The written-harmony rule's windows move forward with the walk: each
    // resumes where the last one reached. Valid as long as the onset index.
    std::vector<Staff::NoteWindowCursor> harmonyWindows;
    // The same for the beat windows the empty-fifth rule hears a third in.
    std::vector<Staff::NoteWindowCursor> beatToneWindows;
    // The chord guesses' beat windows move forward with the slices in the
    // same way while IdentifyChords walks them (no note moves then).
    std::vector<Staff::NoteBeatCursor> beatWindows;
    bool guessesWalk = false;
    // The rows of sliceChords that IdentifyChords filled end before this one.
    size_t filledChordRows = 1;
    // Grows as IdentifyChords starts and ends: a row found for a tick holds
    // while it stands.
    uint64_t chordRowsSerial = 0;
    uint32_t guessValidUntil = 0;
    uint8_t guessRetried = 0;
    uint8_t hasChordSymbols = 0;
    uint32_t voiceCount = 0;
    uint8_t tooManyVoices = 0;
    int indexedVoices = 0; // the voices with a note in the indexed song
    uint32_t rhythmAllowance = 0;
    uint16_t carriedRoot = 0;
    uint16_t scaleDegrees[8] = {};
    std::vector<SliceChordInfo> sliceChords; // row n for slice n
    std::vector<uint8_t> beatFlags;          // one per beat of the song
    int16_t beatCount = 0;
    uint32_t sliceRowCount = 0;
    int32_t restPenalty = 0;
    Song* song = nullptr; // of the current Analyze; not owned
    uint16_t scalePitches[24] = {};
    // The classes of scalePitches up to its first empty entry, and as bits
    // with those a chromatic step above and below them: BuildScaleTables
    // makes them with the scale, for the rules that look up every voice.
    struct ScaleClassTable {
        uint8_t classes[24] = {};
        int count = 0;
        uint64_t inScale = 0;
        uint64_t raised = 0;
        uint64_t lowered = 0;
    };
    ScaleClassTable scaleClasses;

    // The staves of the analysed song from the top, with each voice's notes
    // in time order, made by Prepare and dropped when Analyze ends.
    struct VoiceNote {
        StaffItem* note = nullptr;
        uint32_t start = 0;
        uint32_t end = 0;
        uint16_t measureNumber = 1;
        bool tiedBackward = false;
        // The note's joining item and following note in its voice
        // (StaffItem::FindJoiningItemInVoice, FindFollowingNoteInVoice),
        // asked once while the index stands: they depend on times and
        // lengths alone, which only a rhythm repair changes, and that makes
        // the index again.
        mutable StaffItem* joining = nullptr;
        mutable StaffItem* following = nullptr;
        mutable bool joiningKnown = false;
        mutable bool followingKnown = false;
        uint32_t index = 0; // its place among all the indexed notes
    };
    struct StaffIndex {
        Staff* staff = nullptr;
        bool sounding = false;
        int voices = 0; // the staff's highest voice number
        std::vector<VoiceNote> notes[9];
    };
    // The entry `offset` places from the record's note in its voice, when
    // that entry holds the item; null otherwise or for a record made
    // outside the index.
    const VoiceNote* IndexedNeighbour(const SliceVoice& record, int offset, const StaffItem* item);

    // ---- chord guessing without chord symbols (ChordGuess.cpp) --------------
    // The notes heard in a window, as the song's collectors give them.
    using SoundingPitchEntry = Staff::NoteWindowRecord;
    // One letter of the chain of thirds A C E G B D F.
    struct ThirdChainSlot {
        uint16_t pitchClass = 0;
        uint16_t total = 0;
        uint16_t last = 0;
        uint16_t flags = 0;
    };
    struct Guess {
        uint16_t root = 0;      // pitch class; 0 for none
        uint16_t chordCode = 0; // 1 major, 2 minor, 0 none
    };
    // The chord of the window that starts at guessValidUntil (one beat, or
    // half of one once guessRetried is set); moves guessValidUntil on.
    Guess GuessChord(Song* song, const KeyDefinition& key, int beat, int beatOffset);
    // The root a short accented note implies by leaping a chord interval.
    int FindRootFromLeaps(const AnalyzerSlice* slice);
    static void BuildThirdChain(const SoundingPitchEntry entries[32], ThirdChainSlot slots[7]);
    bool IsPreviousHarmonyContinuing(int root, const SoundingPitchEntry entries[32]) const;

private:
    // The staves from the top (list order among equal heights).
    static std::vector<Staff*> StavesFromTop(Song* song);
    void BuildOnsetIndex(Song* song);
    void ClearOnsetIndex();
    // The slices as the index gives them, made once while the index stands:
    // a pass reads every slice twice (chords, then rules), and the repair
    // rounds read the same notes pass after pass. The records a slice fills
    // stand one after the other; their notes' pitches are read again each
    // time the slice is asked for.
    struct SliceOutline {
        uint32_t time = 0;
        size_t first = 0; // its first record
        int filled = 0;
        bool voicesLeftOut = false;
        // The pass and the pitch moves its records' pitches were last read
        // in: no pitch moved since when both stand.
        uint64_t readInPass = 0;
        uint64_t readAtMoves = 0;
    };
    // The slice at the first onset at or after *search, as BuildNextSlice
    // describes it, with the item two before each record and the number of
    // records filled; false when no onset is left.
    bool BuildSliceFromIndex(uint32_t* search, AnalyzerSlice* slice,
                             std::array<StaffItem*, kSliceVoiceCount>* twoBefore, int* filled);
    void BuildSliceOutlines();
    std::vector<SliceOutline> outlines;
    bool outlinesLeaveVoicesOut = false; // some slice has more than eight voices
    std::vector<uint32_t> outlineOnsets;
    std::vector<SliceVoice> outlineRecords;
    std::vector<StaffItem*> outlineTwoBefore;
    // The outline ReadSliceRecords gave last.
    size_t lastReadOutline = 0;
    uint64_t outlineSerial = 0;
    // How many slices the indexed song has.
    uint32_t CountSliceOnsets() const;
    void DropSongState();
    void SetWorkingWords();
    void CheckWholeStaves(Song* song);
    void RetimeSong(Song* song);

    RuleCheck checks[kRuleFamilyCount][kDispatchedBitCount] = {};
    // The checks CheckRules calls, in its order, for the family words and
    // checks they were made from; every switched-on rhythmic bit has an
    // entry, with or without a check, since the walk may stop after each.
    struct DispatchedCheck {
        RuleCheck check = nullptr;
        bool rhythmic = false;
    };
    std::vector<DispatchedCheck> dispatched;
    uint32_t dispatchedWords[kRuleFamilyCount] = {};
    bool dispatchValid = false;
    StaffCheck voiceRangeCheck = nullptr;
    std::vector<StaffIndex> onsetIndex;
    // Each indexed note's entry and the end of its voice's list, by
    // VoiceNote::index; made at the first asking for the index of
    // notesSerial.
    struct IndexedEntry {
        const VoiceNote* entry = nullptr;
        const VoiceNote* end = nullptr;
        const VoiceNote* begin = nullptr;
    };
    std::vector<IndexedEntry> notesByIndex;
    uint64_t notesSerial = 0;
    Song* indexedSong = nullptr;
    // The song the last retiming was of, and whether the times stand.
    Song* timedSong = nullptr;
    bool timesStand = false;
    // The number of distinct onsets and of bar lines of the indexed song.
    uint32_t indexedOnsets = 0;
    int32_t indexedBars = 0;
    // FindAccentedAttack of the walk's slices, which several rules ask at
    // each slice and every pass asks again: the answer holds while the
    // onset index stands, read from times and lengths alone (outside a
    // species, whose accent reads pitches too). By slice
    // number, with the slice's time; for the index of indexSerial.
    struct AccentAnswer {
        uint32_t time = 0;
        int8_t accented = -1; // -1 not asked yet
    };
    std::vector<AccentAnswer> accentAnswers;
    uint64_t accentSerial = 0;
    // The accents of the records of the slice CheckRules is judging, which
    // rule after rule asks: each read once a slice (outside repair mode,
    // where no pitch moves while the rules judge; a retiming drops them).
    const AnalyzerSlice* judgedSlice = nullptr;
    int8_t judgedAccents[kSliceVoiceCount] = {};
    int8_t judgedAccentedAttack = -1; // FindAccentedAttack of the judged slice
    int judgedRecordEnd = kSliceVoiceCount; // RecordEnd of the judged slice
    bool ReadAccent(const AnalyzerSlice* slice, int voice);
    // The out-of-line halves of the inline queries above.
    bool ReadAccentedAttack(const AnalyzerSlice* slice);
    bool FindJudgedSliceOutline(const AnalyzerSlice* slice, size_t* outline) const;
    uint32_t ReadHeldRecords(const AnalyzerSlice* slice) const;
    uint32_t ReadClashingRecords(const AnalyzerSlice* slice, int voice) const;
    bool WorkOutAccent(const SliceVoice& record);
    // Whether the note still sounds at the next onset after its start, less
    // than a beat later, as a slice built there would show.
    bool HeldIntoNextOnset(Song* target, const SliceVoice& record, int32_t beatTicks);

    // While the rules walk the slices of a pass outside repair mode (0
    // otherwise): the serial the kept answers below belong to. Slices
    // built at other moments and the accents of their notes are asked
    // again and again by the figure tests, rule after rule: each is kept
    // once made, while no pitch moves (pitchMoves), since a pass changes
    // times only by indexing the song again.
    uint64_t walkSerial = 0;
    uint64_t walkSerials = 0;
    // While Analyze runs outside repair mode (0 otherwise): its serial. A
    // pass moves pitches only through the analyzer's own moves
    // (pitchMoves), so what was read of pitches in it stands while no
    // move is made.
    uint64_t passSerial = 0;
    uint64_t passSerials = 0;
    void StartKeepingWalkAnswers();
    void StopKeepingWalkAnswers()
    {
        walkSerial = 0;
        accentWalk = 0;
    }
    // The serial the kept accents belong to: that of the walk, or, begun
    // before the chords are identified (whose guesses ask accents too), one
    // that lasts into the walk: nothing moves between them outside repair
    // mode.
    uint64_t accentWalk = 0;
    void StartKeepingAccents();
    void SizeWalkAnswers();
    uint32_t indexedNotes = 0; // the notes of the onset index
    // The non-chord-tone mark of a record's note as the chord-tone pass sets it.
    static void MarkChordTone(const SliceVoice& voice, bool chordTone);
    // The accent of an attacked note, with what it was read from.
    struct KeptAccent {
        uint64_t walk = 0;
        uint64_t moves = 0;
        const StaffItem* item = nullptr;
        const StaffItem* previous = nullptr;
        const StaffItem* next = nullptr;
        const Staff* staff = nullptr;
        uint32_t startTick = 0;
        uint16_t pitches[3] = {};
        uint16_t intervals[2] = {};
        bool accented = false;
        // Whether the answer read the slices around the note, whose other
        // notes a move may change: only such an answer goes with a move.
        bool readOtherNotes = false;
    };
    bool accentReadOtherNotes = false; // set by the accent being worked out
    std::vector<KeptAccent> keptAccents; // by VoiceNote::index
    struct ClashingPairs {
        bool made = false;
        uint32_t word = 0;
        uint64_t pairs = 0;
        // What every classification of the slice reads besides: its bass
        // record, lowest pitch (under the ceiling) and records up to the
        // first empty one, made with the pairs; and the records whose notes
        // carry the pedal mark, as the marks stood at markChanges
        // leftOutAt - 1 (0: not read).
        int bass = -1;
        int lowest = 0;
        int count = 0;
        bool packed = false; // no record with a pitch after the first empty one
        uint32_t pedalRecords = 0;
        uint64_t pedalRecordsAt = 0;
    };
    // BuildSliceAt's slice at each onset, with the chord row it took.
    struct KeptSlice {
        uint64_t walk = 0;
        uint64_t moves = 0;
        size_t row = 0;
        uint32_t w4 = 0;
        uint32_t w5 = 0;
        // The CheckRules call a rule was handed this slice in (SliceAt):
        // it is not built anew under the rule's eyes.
        uint64_t lentIn = 0;
        // The row ChordRowAt gave for the tick last asked here, in the walk
        // and the chord rows of rowWalk and rowChords.
        uint32_t rowTick = 0;
        size_t askedRow = 0;
        uint64_t rowWalk = 0;
        uint64_t rowChords = 0;
        // The marks its notes took when last lent or built, in walk
        // marksWalk, stand while markChanges is marksAt: lent again then,
        // it writes no mark.
        uint64_t marksWalk = 0;
        uint64_t marksAt = 0;
        uint32_t voiceCount = 0; // CountVoices of the slice
        // What it was built from besides the row's chord and the words: the
        // records its outline filled, and whether the song had chord symbols.
        int filled = 0;
        bool symbols = false;
        uint64_t version = 0; // from keptSliceVersions each time it is built (0: never)
        AnalyzerSlice slice;
        mutable int8_t accentedAttack = -1; // FindAccentedAttack; -1 not asked yet
        mutable ClashingPairs pairs;        // as the judged slice's
    };
    uint64_t judgedSerial = 0; // grows with every CheckRules call
    uint64_t pairTableSerial = 0; // the CheckRules call the pair table was filled in
    int16_t pairTable[kSliceVoiceCount * kSliceVoiceCount] = {};
    uint64_t pairFactsSerial = 0; // the CheckRules call the pair facts were filled in
    uint32_t pairFacts[kPairFactWords] = {};
    // The kept slice at the tick made current, as BuildSliceAt would build
    // it; null when the walk keeps none there.
    KeptSlice* KeepSliceAt(uint32_t tick, Song* target);
    // Whether a slice kept at the onset, built in an earlier walk or before
    // a pitch moved, is what building it now with the row would give: its
    // outline's records as they stand now, the row's chord, the words and
    // the chord symbols' presence as they were then.
    bool KeptSliceStands(const KeptSlice& kept, size_t onset, size_t row, Song* target);
    uint64_t keptSliceVersions = 0;
    // Whether two records hold the same, the flags compared in the bits given.
    static bool SameRecord(const SliceVoice& a, const SliceVoice& b, uint16_t flagsCompared)
    {
        // In runs without padding, eight bytes at a time.
        auto word = [](const SliceVoice& r, size_t at) {
            uint64_t w;
            std::memcpy(&w, reinterpret_cast<const unsigned char*>(&r) + at, sizeof w);
            return w;
        };
        static_assert(offsetof(SliceVoice, intervalFromPrevious) == 0 && offsetof(SliceVoice, startTick) == 16 &&
                      offsetof(SliceVoice, beatOffset) == 24 && offsetof(SliceVoice, flags) == 28 &&
                      offsetof(SliceVoice, previousItem) == 32 && offsetof(SliceVoice, voiceId) == 72 &&
                      offsetof(SliceVoice, noteIndex) == 76 && sizeof(SliceVoice) == 80,
                      "a field added to the record is to be compared here");
        uint64_t differ = (word(a, 0) ^ word(b, 0)) | (word(a, 8) ^ word(b, 8)) | (word(a, 16) ^ word(b, 16));
        for (size_t at = 32; at < 72; at += 8)
            differ |= word(a, at) ^ word(b, at);
        return differ == 0 && a.beatOffset == b.beatOffset && a.measureNumber == b.measureNumber &&
               ((a.flags ^ b.flags) & flagsCompared) == 0 && a.voiceId == b.voiceId && a.noteIndex == b.noteIndex;
    }
    void BuildSliceAfresh(uint32_t tick, AnalyzerSlice* slice, Song* target);
    void BuildSliceAfresh(uint32_t tick, AnalyzerSlice* slice, Song* target, size_t row);
    // The kept slice a pointer shows, when it is one the walk keeps now.
    const KeptSlice* KeptSliceOf(const AnalyzerSlice* slice) const;
    std::vector<KeptSlice> keptSlices; // by outline
    // The last slice KeepSliceAt gave, with what it stood on then.
    struct LastLend {
        uint64_t walk = 0;
        uint32_t tick = 0;
        uint64_t moves = 0;
        uint64_t marks = 0;
        uint64_t chords = 0;
        uint32_t w4 = 0;
        uint32_t w5 = 0;
        size_t onset = 0;
    };
    LastLend lastLend;
    // Which records of the judged slice clash, judged against its lowest
    // pitch as ClassifyDissonance counts clashes: bit 8 i + j, made at the
    // first count and kept while its pitches and the dissonance word stand.
    mutable ClashingPairs judgedPairs;
    // The judged slice's pairs from the kept slice at its onset, when that
    // one made them from the same pitches under the same word.
    bool TakeKeptPairs(const AnalyzerSlice* slice, ClashingPairs* pairs) const;
    mutable uint64_t keptPairsWalk = 0; // the walk a kept slice last made its pairs in
    // ClassifyDissonance of the judged slice's records, which rule after
    // rule asks, with what the answer read besides the records.
    struct KeptDissonance {
        bool known = false;
        bool result = false;
        StaffItem* culprit = nullptr;
        bool clashWritten = false; // a clash against the bass by length leaves the flag as it was
        bool clash = false;
        uint32_t marks = 0; // the pedal and non-chord-tone marks of the records' notes
        uint64_t markChanges = 0; // as they stood at markChanges
        uint32_t w4 = 0;
        uint32_t w5 = 0;
        uint32_t w6 = 0;
        // The walk it was read in: with a pedal mark among the notes the
        // answer reads the key at the note too, which only a walk holds.
        uint64_t walk = 0;
        bool symbols = false; // whether the song had chord symbols
    };
    mutable KeptDissonance judgedDissonances[kSliceVoiceCount];
    // The pedal and non-chord-tone marks of the judged slice's notes, read
    // once for all its records while no mark changes (for the CheckRules
    // call of judgedMarksSerial, at judgedMarksAt).
    mutable uint32_t judgedMarks = 0;
    mutable uint64_t judgedMarksSerial = 0;
    mutable uint64_t judgedMarksAt = 0;
    // The classifications of the records of each slice the walk keeps (by
    // outline), which stand with the slice from walk to walk while the
    // words and marks they read stand; and the marks of the slice's notes
    // as they stood at markChanges marksAt - 1 (0: not read), two bits a
    // record (the pedal mark the lower).
    struct KeptSliceDissonances {
        KeptDissonance records[kSliceVoiceCount];
        uint32_t marks = 0;
        uint64_t marksAt = 0;
    };
    mutable std::vector<KeptSliceDissonances> keptSliceDissonances; // by outline, as keptSlices
    // The outline of the kept slice that holds the judged slice's records
    // and chord as they stand, whose classifications the judged slice
    // shares; -1 for none. Found once a CheckRules call while no pitch moves
    // and the kept slice is not built again.
    int64_t JudgedTwin(const AnalyzerSlice* slice) const;
    // The judged slice's classification, from its twin's when it has one.
    bool ClassifyJudgedSlice(const AnalyzerSlice* slice, int voice, StaffItem*& culprit, bool& clash) const;
    mutable int64_t judgedTwin = -1;
    mutable uint64_t judgedTwinSerial = 0;
    mutable uint64_t judgedTwinMoves = 0;
    mutable uint64_t judgedTwinVersion = 0;
    // The walk's current slice as the walk filled it last: from which
    // outline, at what pitch moves, pass and index. While all stand, its
    // records are the outline's but for what the walk sets after (the
    // chord and its flag).
    struct WalkBuilt {
        const AnalyzerSlice* slice = nullptr;
        size_t outline = 0;
        uint64_t moves = 0;
        uint64_t pass = 0;
        uint64_t index = 0;
    };
    WalkBuilt walkBuilt;
    // The walk's next slice, built into currentSlice, with what it was built from.
    void BuildWalkSlice(Song* target)
    {
        BuildNextSlice(target, &searchTick, currentSlice.get());
        walkBuilt = WalkBuilt{currentSlice.get(), lastReadOutline, pitchMoves, passSerial, indexSerial};
    }
    // The judged slice's answer, kept while the words and marks it read stand.
    // The marks it reads are those of the judged slice's notes, or those
    // kept with a kept slice's answers; `shared` for an answer kept from walk
    // to walk.
    template <bool shared>
    bool KeptClassification(const AnalyzerSlice* slice, int voice, KeptDissonance& kept,
                            KeptSliceDissonances* keptSliceAnswers, StaffItem*& culprit, bool& clash) const;
    bool ReadDissonance(const AnalyzerSlice* slice, int voice, StaffItem*& culprit, bool& clash, bool& clashWritten,
                        uint32_t ignoredRuleBits) const;
    // The clashing pairs of the slice with what they were judged against.
    void MakePairs(const AnalyzerSlice* slice, ClashingPairs* pairs) const;

    uint64_t indexSerial = 0; // grows each time the onset index is made
    ChordSymbolIndex symbolIndex;
    // The chord IdentifyChords last read from a chord symbol.
    struct SymbolChord {
        const ChordObject* symbol = nullptr;
        uint16_t chordType = 0;
        uint16_t root = 0;
        uint16_t inversion = 0;
    };
    SymbolChord symbolChord;
    bool rememberSymbolChord = false;
    // What the chord identifier makes of a chord symbol's pitches, kept for
    // the analyzer's life by pitches and interval mode.
    struct IdentifiedPitches {
        int code = 0;
        uint16_t root = 0;
        int16_t inversion = 0;
    };
    IdentifiedPitches IdentifySymbolPitches(const uint16_t pitches[6]);
    std::map<std::array<uint16_t, 7>, IdentifiedPitches> identifiedPitches;
    // The chord a chord symbol names (from its own pitches, or from the
    // pitches its name gives), kept by symbol for the analyzer's life while
    // the symbol stays as it was read; numerals, which read the key, are
    // read each time.
    IdentifiedPitches ReadSymbol(const ChordObject& symbol);
    struct SymbolReading {
        std::array<uint16_t, 32> name{};
        std::array<uint16_t, 6> pitches{};
        int root = 0;
        int chordType = 0;
        bool ownPitches = false;
        int intervalMode = 0;
        IdentifiedPitches identified;
        bool SameSymbol(const SymbolReading& other) const
        {
            return name == other.name && pitches == other.pitches && root == other.root &&
                   chordType == other.chordType && ownPitches == other.ownPitches &&
                   intervalMode == other.intervalMode;
        }
    };
    std::unordered_map<const ChordObject*, SymbolReading> symbolReadings;
    // The pitch slots of each chord type's tones over each root slot, as
    // IsChordTone reads them, made as first asked (AnalyzerSlices.cpp).
    mutable std::vector<uint64_t> chordToneSlots;

public:
    // The pair table and pair facts of each slice the rules judged, by slice
    // number, with the leading fields of its records they were worked out
    // from (IndependenceTerms.cpp): a later pass over a slice whose records
    // read the same copies them.
    struct KeptPairTable {
        uint64_t fields[2 * kSliceVoiceCount] = {};
        int16_t table[kSliceVoiceCount * kSliceVoiceCount] = {};
        uint32_t facts[kPairFactWords] = {};
        bool filled = false;
    };
    std::vector<KeptPairTable> keptPairTables;
    // The clashing pairs MakePairs last made for the judged slice of each
    // slice number, with the pitches of its records and the dissonance word
    // they were judged from: all they are worked out from.
    struct KeptClashingPairs {
        uint16_t pitches[kSliceVoiceCount] = {};
        ClashingPairs pairs;
    };
    mutable std::vector<KeptClashingPairs> keptClashingPairs;
};

// Inline: rule after rule asks again of the judged slice's records while
// nothing the answer read has changed.
inline bool Analyzer::ClassifyDissonance(const AnalyzerSlice* slice, int v, StaffItem** culpritOut, bool* clashOut,
                                         uint32_t ignoredRuleBits) const
{
    if (slice && slice == judgedSlice && ignoredRuleBits == 0 && v >= 0 && v < kSliceVoiceCount) {
        const KeptDissonance& kept = judgedDissonances[v];
        if (kept.known && kept.markChanges == markChanges && kept.w4 == workingWords[kDissonanceRules] &&
            kept.w5 == workingWords[kDissonanceExceptions] && kept.w6 == workingWords[kHarmonicRules]) {
            if (culpritOut)
                *culpritOut = kept.culprit;
            if (clashOut && kept.clashWritten)
                *clashOut = kept.clash;
            return kept.result;
        }
    }
    return ClassifyDissonanceAnew(slice, v, culpritOut, clashOut, ignoredRuleBits);
}

// Inline: every consonance test of every rule asks it, pair after pair.
inline bool Analyzer::IsDissonantPair(int a, int b, int bassPitch, uint32_t ignoredRuleBits) const
{
    if (a == 0 || b == 0)
        return false;
    const uint32_t w4 = workingWords[kDissonanceRules] & ~ignoredRuleBits;
    switch (KindOfPitches(a, b)) {
    case PairKind::kConsonant: return false;
    case PairKind::kThirdOrSixth: return (w4 & kDissonance3rdAnd6thAreDissonant) != 0;
    case PairKind::kPerfectFourth:
        return (w4 & kDissonanceP4thWithBassIsDissonant) && (a == bassPitch || b == bassPitch);
    case PairKind::kTritone:
        if (!(w4 & kDissonanceAug4thAndDim5ConsonantWithoutBass))
            return true;
        return PitchSlot(a < b ? a : b) == PitchSlot(bassPitch);
    case PairKind::kDissonant: break;
    }
    return true;
}

} // namespace CantavoCore
