// Slices: one at every note onset of a sounding voice, with the notes
// sounding there packed from the top staff down; the chord of each slice
// from the chord symbols; which notes are chord tones.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/Pitch.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;
using AnalyzerTest::AnalyzerFixture;

namespace {

constexpr uint32_t kQuarter = 15120;
constexpr int kC = 180, kD = 188, kE = 196, kF = 203, kG = 211, kA = 219, kBflat = 226, kC5 = 234;

class AnalyzerSlicesTest : public AnalyzerFixture {
protected:
    // One pass in the mode with `look` as the only rule (melodic bit 4),
    // for a test to see the walk from inside.
    void AnalyzeLooking(RuleCheck look, uint32_t mode)
    {
        Analyzer analyzer(nullptr);
        CounterpointStyleRecord style;
        style.ruleWords[0] = 1u << 4;
        analyzer.SetStyleRecord(&style);
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, look);
        analyzer.SetOptions(mode);
        analyzer.Analyze(song.get());
    }
    // A held C under E then F: C major on beat 1, D minor on beat 3, where
    // the C is no chord tone.
    void WriteHeldCUnderCMajorThenDMinor()
    {
        Write({"clef key 4/4 h@196 h@203 |", "clef key 4/4 w@180 |"});
        TestSupport::AddChordSymbol(*song, 1, kC, 1);
        TestSupport::AddChordSymbol(*song, 3, kD, 2);
        TestSupport::RetimeSong(*song);
    }
};

TEST_F(AnalyzerSlicesTest, AHeldNoteKeepsItsStartWhileTheOtherVoiceMoves)
{
    Write({"clef key 4/4 w@196 |", "clef key 4/4 q@180 q@188 q@196 q@203 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 4u);
    for (size_t i = 0; i < slices.size(); ++i) {
        SCOPED_TRACE(i);
        const SliceVoice& held = slices[i].voices[0];
        EXPECT_EQ(held.pitch, kE);
        EXPECT_EQ(held.startTick, 0u);
        EXPECT_EQ(held.attackCode != 0, i == 0);
        EXPECT_EQ(slices[i].voices[1].startTick, i * kQuarter);
        EXPECT_NE(slices[i].voices[1].attackCode, 0);
        EXPECT_EQ(slices[i].time, i * kQuarter);
        EXPECT_EQ(slices[i].voices[2].pitch, 0) << "records after the last are zero";
    }
    EXPECT_EQ(slices[1].voices[1].pitchBefore, kC);
    EXPECT_EQ(slices[1].voices[1].pitchAfter, kE);
    EXPECT_EQ(slices[1].voices[1].pitchTwoAfter, kF);
    EXPECT_EQ(slices[2].voices[1].pitchTwoBefore, kC);
    EXPECT_NE(slices[1].voices[1].intervalFromPrevious, 0);
    EXPECT_LT(slices[1].voices[1].intervalFromPrevious, 16) << "a step is no leap";
    EXPECT_EQ(slices[0].voices[1].flags & kSliceFirstInMeasure, kSliceFirstInMeasure);
    EXPECT_EQ(slices[1].voices[1].flags & kSliceFirstInMeasure, 0);
}

TEST_F(AnalyzerSlicesTest, ARestingVoiceTakesNoRecord)
{
    Write({"clef key 4/4 -h q@196 q@203 |", "clef key 4/4 q@180 q@188 q@196 q@203 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 4u);
    EXPECT_EQ(slices[1].voices[0].pitch, kD) << "the moving voice's record is the first";
    EXPECT_EQ(slices[1].voices[0].voiceId, 201);
    EXPECT_EQ(slices[1].voices[1].pitch, 0);
    EXPECT_EQ(slices[2].voices[0].pitch, kE);
    EXPECT_EQ(slices[2].voices[0].voiceId, 101);
}

TEST_F(AnalyzerSlicesTest, ATiedNoteStartsASliceOfItsOwnWithoutAttack)
{
    Write({"clef key 4/4 h@180~ h@180 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_NE(slices[0].voices[0].attackCode, 0);
    EXPECT_EQ(slices[1].voices[0].attackCode, 0);
    EXPECT_EQ(slices[1].voices[0].startTick, 2 * kQuarter);
    EXPECT_EQ(slices[1].time, 2 * kQuarter) << "a slice of tied notes only has its onset as time";
}

TEST_F(AnalyzerSlicesTest, VoiceIdsCountEveryStaffAndVoicesOfTheirOwn)
{
    Write({"clef key 4/4 w@234 |", "clef key 4/4 w@211 |", "clef:bass key 4/4 h@150 v2:q@120 v2:q@128 |"});
    song->staves[1]->soundOn = 0;
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].voices[0].voiceId, 101);
    EXPECT_EQ(slices[0].voices[1].voiceId, 301);
    EXPECT_EQ(slices[0].voices[2].voiceId, 302);
    EXPECT_EQ(slices[1].voices[2].pitch, 128);
    EXPECT_EQ(slices[1].voices[1].attackCode, 0) << "the half note of voice 1 is held";
}

// Preparing sizes the table of slice chords by the slices the walk will cut:
// one row per slice and one more, whatever holds or silences the notes.
TEST_F(AnalyzerSlicesTest, PreparingCountsTheSlicesTheWalkCuts)
{
    struct Case {
        std::vector<std::string> scripts;
        int silentStaff; // -1: every staff sounds
        size_t slices;
    };
    const Case cases[] = {
        {{"clef key 4/4 q@180 q@188 q@196 q@203 |"}, -1, 4},
        {{"clef key 4/4 h@180~ h@180 |"}, -1, 2},
        {{"clef key 4/4 -h q@196 q@203 |", "clef key 4/4 q@180 q@188 q@196 q@203 |"}, -1, 4},
        {{"clef key 4/4 e@180 e@188 h@196 q@203 |", "clef key 4/4 w@211 |"}, -1, 4},
        {{"clef key 4/4 w@234 |", "clef key 4/4 e@211 e@211 e@211 e@211 h@211 |",
          "clef:bass key 4/4 h@150 v2:q@120 v2:q@128 |"},
         1, 2},
        {{"clef key 4/4 -w |"}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.front());
        song = std::make_unique<Song>();
        Write(c.scripts);
        if (c.silentStaff >= 0)
            song->staves[c.silentStaff]->soundOn = 0;
        Analyzer analyzer(nullptr);
        ASSERT_EQ(Slices(analyzer).size(), c.slices);
        analyzer.Prepare(song.get());
        EXPECT_EQ(analyzer.sliceRowCount, c.slices + 1);
        EXPECT_EQ(analyzer.sliceChords.size(), c.slices + 2);
    }
}

// Random staves of notes and rests; the slices against onsets and sounding
// notes worked out from the durations alone.
TEST_F(AnalyzerSlicesTest, OneSlicePerDistinctOnsetOfRandomSongs)
{
    std::mt19937 random(63);
    const char* values[] = {"w", "h", "q", "e", "q.", "h."};
    const uint32_t ticks[] = {4 * kQuarter, 2 * kQuarter, kQuarter, kQuarter / 2, 3 * kQuarter / 2, 3 * kQuarter};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        song = std::make_unique<Song>();
        const int staves = 1 + static_cast<int>(random() % 4);
        // Per staff: (start, end, pitch) of each note.
        std::vector<std::vector<std::tuple<uint32_t, uint32_t, int>>> notes(staves);
        std::vector<std::string> scripts;
        for (int s = 0; s < staves; ++s) {
            std::string script = "clef key 4/4";
            uint32_t at = 0;
            for (int n = 0; n < 10; ++n) {
                const int v = static_cast<int>(random() % 6);
                const bool rest = random() % 4 == 0;
                const int pitch = 150 + static_cast<int>(random() % 80);
                script += std::string(" ") + (rest ? "-" : "") + values[v] + (rest ? "" : "@" + std::to_string(pitch));
                if (!rest)
                    notes[s].emplace_back(at, at + ticks[v], pitch);
                at += ticks[v];
            }
            scripts.push_back(script);
        }
        Write(scripts);
        std::set<uint32_t> onsets;
        for (const auto& staff : notes)
            for (const auto& [start, end, pitch] : staff)
                onsets.insert(start);
        Analyzer analyzer(nullptr);
        const auto slices = Slices(analyzer);
        ASSERT_EQ(slices.size(), onsets.size());
        auto onset = onsets.begin();
        for (const AnalyzerSlice& slice : slices) {
            EXPECT_EQ(slice.time, *onset);
            int record = 0;
            for (int s = 0; s < staves; ++s)
                for (const auto& [start, end, pitch] : notes[s]) {
                    if (start > *onset || end <= *onset)
                        continue;
                    const SliceVoice& voice = slice.voices[record++];
                    EXPECT_EQ(voice.pitch, pitch);
                    EXPECT_EQ(voice.startTick, start);
                    EXPECT_EQ(voice.attackCode != 0, start == *onset);
                    EXPECT_EQ(voice.voiceId, 100 * (s + 1) + 1);
                }
            EXPECT_EQ(slice.CountVoices(), record) << "records are packed";
            ++onset;
        }
        analyzer.Prepare(song.get());
        EXPECT_EQ(analyzer.sliceRowCount, slices.size() + 1);
    }
}

// Which notes of a slice read in place sound on into the next slice: a held
// half note does, a note tied on is another note there, and the last slice
// has none after it. Records not of the last read are not told.
TEST_F(AnalyzerSlicesTest, TheNotesHeldIntoTheNextSliceAreToldOfTheLastRead)
{
    Write({"clef key 4/4 h@196 q@203~ q@203 |", "clef key 4/4 q@180 q@188 h@180 |"});
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    // By slice: for each record from the top, whether it is held on.
    const std::vector<std::vector<bool>> expected = {
        {true, false},  // 0: the half E on, the quarter C not
        {false, false}, // 1: the half E ends, the quarter D ends
        {false, true},  // 2: F tied on into another note; the half C on
        {false, false}, // 3: the last slice
    };
    uint32_t search = 0;
    const SliceVoice* first = nullptr;
    for (size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        const SliceVoice* records = nullptr;
        int filled = 0;
        uint32_t time = 0;
        ASSERT_TRUE(analyzer.ReadSliceRecords(song.get(), &search, &records, &filled, &time));
        ASSERT_EQ(filled, 2);
        EXPECT_EQ(time, n * kQuarter);
        for (int i = 0; i < filled; ++i)
            EXPECT_EQ(analyzer.HeldIntoNextSlice(&records[i]), expected[n][static_cast<size_t>(i)]) << i;
        if (n == 0)
            first = records;
        SliceVoice copy = records[0];
        EXPECT_TRUE(analyzer.HeldIntoNextSlice(&copy)) << "a record read otherwise";
    }
    EXPECT_TRUE(analyzer.HeldIntoNextSlice(&first[1])) << "a record of an earlier read";
}

TEST_F(AnalyzerSlicesTest, NineVoicesFillEightRecordsAndAreNoticed)
{
    struct Case {
        const char* what;
        std::vector<std::string> staves;
    };
    const Case cases[] = {
        {"nine one-voice staves",
         {"clef w@300", "clef w@290", "clef w@280", "clef w@270", "clef w@260", "clef w@250", "clef w@240",
          "clef w@230", "clef w@220"}},
        {"a fifth staff below four two-voice staves",
         {"clef w@300+290", "clef w@280+270", "clef w@260+250", "clef w@240+230", "clef w@220"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        song = std::make_unique<Song>();
        Write(c.staves);
        Analyzer analyzer(nullptr);
        const auto slices = Slices(analyzer);
        ASSERT_EQ(slices.size(), 1u);
        EXPECT_EQ(slices[0].CountVoices(), 8);
        EXPECT_EQ(slices[0].voices[7].pitch, 230);
        EXPECT_EQ(analyzer.tooManyVoices, 1);
    }
}

// ---- chords of the slices ---------------------------------------------------------

TEST_F(AnalyzerSlicesTest, ABeatWithoutChordSymbolTakesTheOneBefore)
{
    Write({"clef key 4/4 q@196 q@203 q@196 q@203 |"});
    TestSupport::AddChordSymbol(*song, 1, kC, 1);
    TestSupport::AddChordSymbol(*song, 3, kG - 54, 1);
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    ASSERT_EQ(analyzer.sliceRowCount, 5u);
    EXPECT_EQ(analyzer.sliceChords[1].chordType, 1);
    EXPECT_EQ(analyzer.sliceChords[1].root % 54, kC % 54);
    EXPECT_EQ(analyzer.sliceChords[2].root % 54, kC % 54) << "beat 2 takes beat 1's chord";
    EXPECT_EQ(analyzer.sliceChords[2].chordType, 1);
    EXPECT_EQ(analyzer.sliceChords[3].root % 54, kG % 54);
    EXPECT_EQ(analyzer.sliceChords[2].beatNumber, 2);
    EXPECT_EQ(analyzer.sliceChords[2].time, kQuarter + 1);
    EXPECT_EQ(analyzer.sliceChords[4].measureNumber, 1);
}

// One analyzer over pass after pass: a symbol gives the same chord each
// time, and a symbol given other pitches between passes gives its new one.
TEST_F(AnalyzerSlicesTest, EveryPassReadsEachSymbolsChordFromItsPitches)
{
    Write({"clef key 4/4 q@196 q@203 q@196 q@203 |"});
    ChordObject* first = TestSupport::AddChordSymbol(*song, 1, kC, 1);
    TestSupport::AddChordSymbol(*song, 3, kG - 54, 1);
    Analyzer analyzer(nullptr);
    std::vector<std::tuple<int, int, int>> rows[3];
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2)
            first->SetChord(kD, 2); // D minor
        analyzer.Prepare(song.get());
        for (uint32_t n = 1; n < analyzer.sliceRowCount; ++n)
            rows[pass].emplace_back(analyzer.sliceChords[n].root % 54, analyzer.sliceChords[n].chordType,
                                    analyzer.sliceChords[n].inversion);
    }
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(std::get<0>(rows[2][0]), kD % 54);
    EXPECT_EQ(std::get<1>(rows[2][0]), 2);
    EXPECT_EQ(std::get<0>(rows[0][0]), kC % 54);
    EXPECT_EQ(rows[2][2], rows[0][2]) << "the G chord stays";
}

TEST_F(AnalyzerSlicesTest, AnAnalysisLeavesTheSongsChordSymbolsAsTheyWere)
{
    Write({"clef key 4/4 q@196 q@203 q@196 q@203 |"});
    ChordObject* named = TestSupport::AddNamedChordSymbol(*song, 1, L"Q-unreadable");
    named->pitches[0] = kC;
    named->pitches[1] = kE;
    named->chordType = 33;
    named->inversion = 2;
    const uint32_t flags = named->flags;
    Analyzer analyzer(nullptr);
    analyzer.SetOptions(kAnalyzerSilentMode);
    analyzer.Analyze(song.get());
    EXPECT_EQ(named->pitches[0], kC);
    EXPECT_EQ(named->pitches[1], kE);
    EXPECT_EQ(named->chordType, 33);
    EXPECT_EQ(named->inversion, 2);
    EXPECT_EQ(named->flags, flags);
}

TEST_F(AnalyzerSlicesTest, WithoutChordSymbolsTheGuessedChordClassesTheNotes)
{
    Write({"clef key 4/4 q@196 q@203 |", "clef key 4/4 h@180 |"});
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    ASSERT_FALSE(analyzer.currentSlice->IsEmpty());
    analyzer.searchTick = 1;
    AnalyzerSlice slice = *analyzer.currentSlice;
    analyzer.IdentifySliceChord(&slice);
    EXPECT_EQ(slice.root, kC % 54) << "E over C: the mediant's third gives the tonic";
    EXPECT_EQ(slice.chordType, 1);
    for (const SliceVoice& voice : slice.voices)
        EXPECT_EQ(voice.flags & kSliceNotChordTone, 0);
    EXPECT_EQ(analyzer.sliceChords[2].root, kF % 54) << "F struck over the held C: F with its fifth";
}

TEST_F(AnalyzerSlicesTest, ChordTonesFollowTheChordCodeAndTheSeventhSwitch)
{
    Analyzer analyzer(nullptr);
    EXPECT_TRUE(analyzer.IsChordTone(kC, kC % 54, 1));
    EXPECT_TRUE(analyzer.IsChordTone(kC5, kC % 54, 1)) << "an octave higher";
    EXPECT_FALSE(analyzer.IsChordTone(kD, kC % 54, 1));
    EXPECT_TRUE(analyzer.IsChordTone(kE, kC % 54, 0)) << "any third over the root";
    EXPECT_TRUE(analyzer.IsChordTone(kG, kC % 54, 0)) << "any fifth";
    EXPECT_FALSE(analyzer.IsChordTone(kA, kC % 54, 0));
    EXPECT_FALSE(analyzer.IsChordTone(kBflat, kC % 54, 0));
    analyzer.workingWords[Analyzer::kDissonanceRules] |= 1u << 15;
    EXPECT_TRUE(analyzer.IsChordTone(kBflat, kC % 54, 0)) << "a minor seventh with dissonance bit 15";
}

TEST_F(AnalyzerSlicesTest, ChordTonesOfTypedChordsAgreeWithTheChordTable)
{
    // Every type over every root slot, each pitch asked against the chord
    // table's own test; the chords in turn, so that one chord's tones never
    // stand in for another's, and the whole sweep twice (made, then kept).
    Analyzer analyzer(nullptr);
    int disagreements = 0;
    for (int round = 0; round < 2; ++round)
        for (int type = -1; type <= kChordTypeCount + 1; ++type) {
            if (type == 0)
                continue; // no type: the chord is known by its root alone
            // Every root slot and a few roots an octave up; every pitch slot.
            for (int root = 0; root < 2 * kPitchCodesPerOctave; root += root < kPitchCodesPerOctave ? 1 : 9)
                for (int pitch = kC; pitch < kC + kPitchCodesPerOctave; ++pitch) {
                    const bool expected = IsPitchInChordType(pitch, type, root);
                    if (analyzer.IsChordTone(pitch, root, type) != expected && ++disagreements <= 5)
                        ADD_FAILURE() << "type " << type << " root " << root << " pitch " << pitch << " round " << round;
                }
        }
    EXPECT_EQ(disagreements, 0);
}

TEST_F(AnalyzerSlicesTest, ChordTonesByRootAloneFollowTheSeventhSwitchBothWays)
{
    // The switch turned on and off again between questions: each answer
    // is that of the switch as it stands.
    Analyzer analyzer(nullptr);
    for (int round = 0; round < 2; ++round) {
        analyzer.workingWords[Analyzer::kDissonanceRules] &= ~(1u << 15);
        EXPECT_FALSE(analyzer.IsChordTone(kBflat, kC % 54, 0)) << round;
        EXPECT_TRUE(analyzer.IsChordTone(kG, kC % 54, 0)) << round;
        EXPECT_FALSE(analyzer.IsChordTone(kE, 0, 0)) << "no root: no tone";
        analyzer.workingWords[Analyzer::kDissonanceRules] |= 1u << 15;
        EXPECT_TRUE(analyzer.IsChordTone(kBflat, kC % 54, 0)) << round;
        EXPECT_TRUE(analyzer.IsChordTone(kBflat + 54, kC % 54, 0)) << "an octave higher, " << round;
        EXPECT_FALSE(analyzer.IsChordTone(kA, kC % 54, 0)) << round;
        EXPECT_TRUE(analyzer.IsChordTone(kC5, kC % 54, 0)) << "the root itself, " << round;
    }
}

TEST_F(AnalyzerSlicesTest, ClassificationMarksNonChordTonesOfEditableStavesOnly)
{
    Write({"clef key 4/4 h@211+188 |", "lock clef key 4/4 h@188 |", "clef:bass key 4/4 h@126 |"});
    TestSupport::AddChordSymbol(*song, 1, kC, 1);
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    const AnalyzerSlice& slice = *analyzer.currentSlice;
    ASSERT_EQ(slice.CountVoices(), 4);
    analyzer.searchTick = 1;
    AnalyzerSlice classed = slice;
    analyzer.IdentifySliceChord(&classed);
    EXPECT_EQ(classed.chordType, 1);
    EXPECT_EQ(classed.root, kC % 54);
    EXPECT_EQ(classed.voices[0].flags & kSliceNotChordTone, 0) << "G of C major";
    EXPECT_NE(classed.voices[1].flags & kSliceNotChordTone, 0) << "D of C major";
    EXPECT_NE(classed.voices[1].item->alternateBits & 0x8000, 0);
    EXPECT_NE(classed.voices[2].flags & kSliceNotChordTone, 0);
    EXPECT_EQ(classed.voices[2].item->alternateBits & 0x8000, 0) << "a locked staff's note gets no mark";
    EXPECT_EQ(classed.voices[3].flags & kSliceNotChordTone, 0) << "C in the bass";
}

TEST_F(AnalyzerSlicesTest, MeasurePitchTablesMoveOnAtEachMeasure)
{
    Write({"clef key 4/4 h@180 h@188 | w@196 |"});
    Analyzer analyzer(nullptr);
    for (const AnalyzerSlice& slice : Slices(analyzer))
        analyzer.RecordSlicePitchClasses(&slice);
    EXPECT_EQ(analyzer.currentMeasurePitches[kE % 54], kE);
    EXPECT_EQ(analyzer.currentMeasurePitches[kC % 54], 0);
    EXPECT_EQ(analyzer.previousMeasurePitches[kC % 54], kC);
    EXPECT_EQ(analyzer.previousMeasurePitches[kD % 54], kD);
    // The classes held, as bits: E (slot 34) now, C and D (slots 18, 26) before.
    EXPECT_EQ(analyzer.currentMeasureClasses, uint64_t{1} << 34);
    EXPECT_EQ(analyzer.previousMeasureClasses, (uint64_t{1} << 18) | (uint64_t{1} << 26));
}


// The figure tests build slices at other moments again and again during a
// walk: each must show the notes as they are then, and mark its notes'
// chord tones as it does built the first time. Over a held C: C major on
// beat 1, D minor on beat 3, where the C is no chord tone.
TEST_F(AnalyzerSlicesTest, SlicesBuiltAgainDuringTheWalkShowMovedPitchesAndMarkTheirNotesAgain)
{
    WriteHeldCUnderCMajorThenDMinor();
    struct Seen {
        uint16_t markAtBeat3 = 0;
        uint16_t markAtBeat1 = 0;
        uint16_t markAtBeat3Again = 0;
        uint16_t pitchAtBeat3 = 0;
        uint16_t pitchAtBeat3Moved = 0;
        bool notChordToneAtBeat3 = false;
        int walked = 0;
    };
    static Seen seen;
    seen = Seen{};
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        if (analyzer.sliceNumber != 1)
            return;
        ++seen.walked;
        AnalyzerSlice later;
        analyzer.BuildSliceAt(2 * kQuarter, &later, analyzer.song);
        StaffItem* held = later.voices[1].item;
        seen.markAtBeat3 = held->alternateBits & 0x8000;
        seen.notChordToneAtBeat3 = (later.voices[1].flags & kSliceNotChordTone) != 0;
        seen.pitchAtBeat3 = later.voices[0].pitch;
        AnalyzerSlice first;
        analyzer.BuildSliceAt(slice.time, &first, analyzer.song);
        seen.markAtBeat1 = held->alternateBits & 0x8000;
        analyzer.BuildSliceAt(2 * kQuarter, &later, analyzer.song);
        seen.markAtBeat3Again = held->alternateBits & 0x8000;
        Analyzer::SetNotePitch(later.voices[0].item, kG);
        analyzer.BuildSliceAt(2 * kQuarter, &later, analyzer.song);
        seen.pitchAtBeat3Moved = later.voices[0].pitch;
    };
    for (uint32_t mode : {0u, kAnalyzerSilentMode}) {
        seen = Seen{};
        AnalyzeLooking(look, mode);
        EXPECT_EQ(seen.walked, 1);
        EXPECT_TRUE(seen.notChordToneAtBeat3) << "C under D minor";
        EXPECT_NE(seen.markAtBeat3, 0);
        EXPECT_EQ(seen.markAtBeat1, 0) << "C under C major";
        EXPECT_NE(seen.markAtBeat3Again, 0) << "built again, the slice marks its C again";
        EXPECT_EQ(seen.pitchAtBeat3, kF);
        EXPECT_EQ(seen.pitchAtBeat3Moved, kG) << "the note moved since shows its new pitch";
        Analyzer::SetNotePitch(Notes(0)[1], kF);
    }
}

// The records read in place during a pass hold the pitches their notes
// hold then: read before the walk (by the chord pass) and again in it, and
// after the pass moves a note. Each record against its notes' own pitches.
TEST_F(AnalyzerSlicesTest, RecordsReadInAPassHoldTheirNotesPitchesAsTheyStand)
{
    struct Seen {
        int records = 0;
        int mismatches = 0;
        bool moved = false;
        int readAfterMove = 0;
    };
    static Seen seen;
    auto pitchOf = [](const StaffItem* item) {
        return item && item->kind == kStaffItemNote ? const_cast<StaffItem*>(item)->GetPitch() : 0;
    };
    static auto compareAll = [pitchOf](Analyzer& analyzer) {
        uint32_t search = 0;
        const SliceVoice* records = nullptr;
        int filled = 0;
        uint32_t time = 0;
        while (analyzer.ReadSliceRecords(analyzer.song, &search, &records, &filled, &time)) {
            for (int i = 0; i < filled; ++i) {
                const SliceVoice& r = records[i];
                ++seen.records;
                seen.readAfterMove += seen.moved ? 1 : 0;
                if (r.pitch != pitchOf(r.item) || r.pitchBefore != pitchOf(r.previousItem) ||
                    r.pitchAfter != pitchOf(r.nextItem) || r.pitchTwoAfter != pitchOf(r.itemTwoAfter)) {
                    ++seen.mismatches;
                    ADD_FAILURE() << "record " << i << " at " << time << (seen.moved ? " after the move" : "");
                }
            }
        }
    };
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        compareAll(analyzer);
        if (slice.time == kQuarter && !seen.moved) {
            // A move by the analysis, as the silent mode's repairs make them.
            Analyzer::SetNotePitch(slice.voices[0].item, kA);
            seen.moved = true;
            compareAll(analyzer);
        }
    };
    for (uint32_t mode : {0u, kAnalyzerSilentMode}) {
        SCOPED_TRACE(mode);
        Write({"clef key 4/4 q@196 q@203 q@211 q@196 | h@203 h@196 |", "clef key 4/4 h@180 q@188 q@180 | w@173 |"});
        seen = Seen{};
        AnalyzeLooking(look, mode);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_TRUE(seen.moved);
        EXPECT_GT(seen.readAfterMove, 20) << seen.records;
        EXPECT_EQ(Notes(0)[1]->GetPitch(), kA);
    }
}

// A slice the walk keeps, lent again at the same moment, marks its notes
// again once the analysis has changed some mark since it last marked them.
TEST_F(AnalyzerSlicesTest, AKeptSliceLentAgainMarksItsNotesAfterAMarkChanged)
{
    WriteHeldCUnderCMajorThenDMinor();
    struct Seen {
        uint16_t lent = 0;
        uint16_t lentAfterChange = 0;
        int walked = 0;
    };
    static Seen seen;
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        if (analyzer.sliceNumber != 1)
            return;
        ++seen.walked;
        std::optional<AnalyzerSlice> scratch;
        StaffItem* held = analyzer.SliceAt(2 * kQuarter, analyzer.song, scratch).voices[1].item;
        seen.lent = held->alternateBits & 0x8000;
        // Cleared by hand, then told as a change of the analysis's: the
        // next lend marks the C again.
        held->alternateBits &= static_cast<uint16_t>(~0x8000);
        analyzer.SliceAt(2 * kQuarter, analyzer.song, scratch);
        ++Analyzer::markChanges;
        analyzer.SliceAt(2 * kQuarter, analyzer.song, scratch);
        seen.lentAfterChange = held->alternateBits & 0x8000;
        (void)slice;
    };
    seen = Seen{};
    AnalyzeLooking(look, kAnalyzerSilentMode);
    EXPECT_EQ(seen.walked, 1);
    EXPECT_NE(seen.lent, 0) << "C under D minor";
    EXPECT_NE(seen.lentAfterChange, 0) << "a mark changed: the C marked again";
}

} // namespace

namespace {

// The notes three back and three on that the melodic rules ask of a record,
// read from the onset index, are those the walk along the staff finds: with
// ties, rests, a second voice and a record made outside the index.
TEST_F(AnalyzerSlicesTest, TheNotesThreeBackAndThreeOnAreTheStaffWalksOwn)
{
    Write({"clef key 4/4 q@196 q@203~ q@203 -q | e@211 e@219 q@196 h@188 | v2:h@180 q@188 q@196 | w@203 |",
           "clef:bass key 4/4 h@126 h@134 | q@142 -q h@126 | w@134 | w@126 |"});
    struct Seen {
        int records = 0;
        int joiningAsked = 0;
        int followingAsked = 0;
        std::vector<std::string> mismatches;
    };
    static Seen seen;
    seen = Seen{};
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        for (int v = 0; v < kSliceVoiceCount; ++v) {
            SliceVoice& record = slice.voices[v];
            if (!record.item)
                continue;
            ++seen.records;
            StaffItem* joining = record.previousItem ? record.previousItem->FindJoiningItemInVoice() : nullptr;
            StaffItem* following = record.itemTwoAfter ? record.itemTwoAfter->FindFollowingNoteInVoice() : nullptr;
            seen.joiningAsked += joining != nullptr;
            seen.followingAsked += following != nullptr;
            const std::string at = "slice at " + std::to_string(slice.time) + " record " + std::to_string(v);
            if (analyzer.JoiningOfPrevious(record) != joining)
                seen.mismatches.push_back(at + ": three back");
            if (analyzer.FollowingOfTwoAfter(record) != following)
                seen.mismatches.push_back(at + ": three on");
            // The same record made outside the index asks the staff itself.
            SliceVoice made = record;
            made.noteIndex = 0;
            if (analyzer.JoiningOfPrevious(made) != joining || analyzer.FollowingOfTwoAfter(made) != following)
                seen.mismatches.push_back(at + ": outside the index");
        }
    };
    for (uint32_t mode : {0u, kAnalyzerSilentMode, kAnalyzerRepairMode}) {
        seen = Seen{};
        AnalyzeLooking(look, mode);
        EXPECT_GT(seen.records, 20) << mode;
        EXPECT_GT(seen.joiningAsked, 5) << mode;
        EXPECT_GE(seen.followingAsked, 3) << mode;
        EXPECT_TRUE(seen.mismatches.empty()) << mode << ": " << seen.mismatches.front();
    }
}

// A slice the walk keeps judges which of its notes clash once for all its
// records; a pitch moved since makes it judge them again when it is built
// anew. An A over a held F and C clashes with neither; moved to G it clashes
// with the F (a second).
TEST_F(AnalyzerSlicesTest, TheClashesOfAKeptSliceAreJudgedAgainAfterAPitchMoves)
{
    Write({"clef key 4/4 q@196 q@196 h@219 |", "clef key 4/4 w@203 |", "clef:bass key 4/4 w@180 |"});
    struct Seen {
        int walked = 0;
        bool lent = false;
        bool lentAgain = false;
        bool upperBefore = true;
        bool heldBefore = true;
        bool upperMoved = false;
        bool heldMoved = false;
    };
    static Seen seen;
    seen = Seen{};
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice&) {
        const uint32_t beat3 = 2 * kQuarter;
        std::optional<AnalyzerSlice> scratch;
        if (analyzer.sliceNumber == 1) {
            ++seen.walked;
            const AnalyzerSlice& later = analyzer.SliceAt(beat3, analyzer.song, scratch);
            seen.lent = !scratch.has_value();
            seen.upperBefore = analyzer.ClassifyDissonance(&later, 0, nullptr, nullptr);
            seen.heldBefore = analyzer.ClassifyDissonance(&later, 1, nullptr, nullptr);
            Analyzer::SetNotePitch(later.voices[0].item, kG);
        } else if (analyzer.sliceNumber == 2) {
            ++seen.walked;
            const AnalyzerSlice& moved = analyzer.SliceAt(beat3, analyzer.song, scratch);
            seen.lentAgain = !scratch.has_value();
            seen.upperMoved = analyzer.ClassifyDissonance(&moved, 0, nullptr, nullptr);
            seen.heldMoved = analyzer.ClassifyDissonance(&moved, 1, nullptr, nullptr);
        }
    };
    for (uint32_t mode : {0u, kAnalyzerSilentMode}) {
        seen = Seen{};
        AnalyzeLooking(look, mode);
        EXPECT_EQ(seen.walked, 2);
        EXPECT_TRUE(seen.lent) << "the walk keeps the slice and lends it";
        EXPECT_TRUE(seen.lentAgain) << "built anew where it was kept";
        EXPECT_FALSE(seen.upperBefore) << "A over F and C";
        EXPECT_FALSE(seen.heldBefore) << "F under A";
        EXPECT_TRUE(seen.upperMoved) << "G against the held F";
        EXPECT_TRUE(seen.heldMoved) << "F against G";
        Analyzer::SetNotePitch(Notes(0)[2], kA);
    }
}

// The walk judges a slice lent before at its onset: its clashing records
// are those of its own pitches, whether or not one moved since the lend.
// A G over a held F and C clashes with the F (a second); moved to A it
// clashes with neither.
TEST_F(AnalyzerSlicesTest, AJudgedSliceLentBeforeClashesAsItsOwnPitchesDo)
{
    Write({"clef key 4/4 q@196 q@196 h@211 |", "clef key 4/4 w@203 |", "clef:bass key 4/4 w@180 |"});
    struct Seen {
        bool lent = false;
        bool lentClashes = false;
        int judged = 0;
        bool judgedAlike = true;
        uint32_t clashing[3] = {0xff, 0xff, 0xff};
    };
    static Seen seen;
    static bool moveAfterLend = false;
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        const uint32_t beat3 = 2 * kQuarter;
        if (slice.time == 0) {
            std::optional<AnalyzerSlice> scratch;
            const AnalyzerSlice& later = analyzer.SliceAt(beat3, analyzer.song, scratch);
            seen.lent = !scratch.has_value();
            seen.lentClashes = analyzer.ClassifyDissonance(&later, 0, nullptr, nullptr);
            if (moveAfterLend)
                Analyzer::SetNotePitch(later.voices[0].item, kA);
        } else if (slice.time == beat3) {
            // The last slice is judged again at the end of the walk: alike.
            for (int v = 0; v < 3; ++v) {
                const uint32_t clashing = analyzer.ClashingRecords(&slice, v);
                if (seen.judged == 0)
                    seen.clashing[v] = clashing;
                else if (clashing != seen.clashing[v])
                    seen.judgedAlike = false;
            }
            ++seen.judged;
        }
    };
    struct Case {
        bool move;
        uint32_t clashing[3];
    };
    const Case cases[] = {
        {false, {0b010, 0b001, 0b000}}, // G against F
        {true, {0b000, 0b000, 0b000}},  // A over F and C
    };
    for (uint32_t mode : {0u, kAnalyzerSilentMode}) {
        for (const Case& c : cases) {
            seen = Seen{};
            moveAfterLend = c.move;
            AnalyzeLooking(look, mode);
            EXPECT_TRUE(seen.lent) << mode << " " << c.move;
            EXPECT_TRUE(seen.lentClashes) << "G against F when lent";
            EXPECT_GE(seen.judged, 1) << mode << " " << c.move;
            EXPECT_TRUE(seen.judgedAlike) << mode << " " << c.move;
            for (int v = 0; v < 3; ++v)
                EXPECT_EQ(seen.clashing[v], c.clashing[v]) << "mode " << mode << " moved " << c.move << " record " << v;
            Analyzer::SetNotePitch(Notes(0)[2], kG);
        }
    }
    moveAfterLend = false;
}

} // namespace

namespace {

// What the walk keeps of a slice at another moment, and of its records'
// classifications, may come from an earlier walk or from before a pitch
// moved. At every slice of every pass, each slice lent from what the walk
// keeps, at every onset of the song, is checked against the same slice
// built plainly there (records read again, the row's chord, the chord-tone
// pass), its records against their notes as they stand, and its answers
// against those of the plain slice, which nothing keeps. The passes run
// one after another on the same songs under the presets, with pitches
// moved and pedal marks changed inside the walks (as the silent mode's
// repairs move pitches) and between them (as the user edits), a repair pass
// among them.
// What the looking rule of KeptAnswersTest saw in one pass.
struct KeptAnswersSeen {
    std::vector<uint32_t> onsets;
    int lent = 0;
    int classified = 0;
    int judgedClassified = 0;
    int movesInWalk = 0;
    std::vector<std::string> mismatches;
};
KeptAnswersSeen keptSeen;

class KeptAnswersTest : public AnalyzerFixture {
protected:
    static std::string At(uint32_t tick, int record, const char* what)
    {
        return "tick " + std::to_string(tick) + " record " + std::to_string(record) + ": " + what;
    }
    static int PitchOf(const StaffItem* item)
    {
        return item && item->kind == kStaffItemNote ? const_cast<StaffItem*>(item)->GetPitch() : 0;
    }

    // Every field of two records alike; the records' pitches those of their notes now.
    static void CompareRecords(uint32_t tick, int i, const SliceVoice& kept, const SliceVoice& plain)
    {
        const bool alike =
            kept.intervalFromPrevious == plain.intervalFromPrevious && kept.intervalToNext == plain.intervalToNext &&
            kept.pitchTwoBefore == plain.pitchTwoBefore && kept.pitchBefore == plain.pitchBefore &&
            kept.pitchAfter == plain.pitchAfter && kept.pitchTwoAfter == plain.pitchTwoAfter &&
            kept.pitch == plain.pitch && kept.attackCode == plain.attackCode && kept.startTick == plain.startTick &&
            kept.durationTicks == plain.durationTicks && kept.beatOffset == plain.beatOffset &&
            kept.measureNumber == plain.measureNumber && kept.flags == plain.flags &&
            kept.previousItem == plain.previousItem && kept.item == plain.item && kept.nextItem == plain.nextItem &&
            kept.itemTwoAfter == plain.itemTwoAfter && kept.staff == plain.staff && kept.voiceId == plain.voiceId &&
            kept.noteIndex == plain.noteIndex;
        if (!alike)
            keptSeen.mismatches.push_back(At(tick, i, "the kept record differs from the plain one"));
        if (kept.item && (kept.pitch != PitchOf(kept.item) || kept.pitchBefore != PitchOf(kept.previousItem) ||
                          kept.pitchAfter != PitchOf(kept.nextItem) || kept.pitchTwoAfter != PitchOf(kept.itemTwoAfter)))
            keptSeen.mismatches.push_back(At(tick, i, "a pitch is not its note's"));
    }

    // The answers of a slice the analysis may keep, against a copy of it
    // that nothing keeps.
    static void CompareAnswers(Analyzer& analyzer, uint32_t tick, const AnalyzerSlice& kept,
                               const AnalyzerSlice& plain, int* count)
    {
        for (int i = 0; i < kSliceVoiceCount; ++i) {
            if (kept.voices[i].pitch == 0)
                continue;
            StaffItem* keptCulprit = nullptr;
            StaffItem* plainCulprit = nullptr;
            bool keptClash = true;
            bool plainClash = true;
            const bool keptDissonant = analyzer.ClassifyDissonance(&kept, i, &keptCulprit, &keptClash);
            const bool plainDissonant = analyzer.ClassifyDissonance(&plain, i, &plainCulprit, &plainClash);
            ++*count;
            if (keptDissonant != plainDissonant || keptCulprit != plainCulprit || keptClash != plainClash)
                keptSeen.mismatches.push_back(At(tick, i, "classified otherwise"));
            if (analyzer.ClashingRecords(&kept, i) != analyzer.ClashingRecords(&plain, i))
                keptSeen.mismatches.push_back(At(tick, i, "other clashing records"));
        }
        if (analyzer.FindAccentedAttack(&kept) != analyzer.FindAccentedAttack(&plain))
            keptSeen.mismatches.push_back(At(tick, -1, "another accented attack"));
    }

    static void CompareEveryOnset(Analyzer& analyzer)
    {
        for (uint32_t tick : keptSeen.onsets) {
            std::optional<AnalyzerSlice> scratch;
            const AnalyzerSlice& kept = analyzer.SliceAt(tick, analyzer.song, scratch);
            if (scratch)
                continue; // built for the asking: nothing kept
            ++keptSeen.lent;
            // The plain build, keeping the walk's count of voices as it stood.
            const uint32_t voiceCount = analyzer.voiceCount;
            AnalyzerSlice plain;
            uint32_t search = tick > 0 ? tick - 1 : 0;
            analyzer.BuildNextSlice(analyzer.song, &search, &plain);
            const size_t row = analyzer.ChordRowAt(tick);
            if (row < analyzer.sliceChords.size()) {
                plain.root = analyzer.sliceChords[row].root;
                plain.chordType = analyzer.sliceChords[row].chordType;
                plain.inversion = analyzer.sliceChords[row].inversion;
            }
            analyzer.CompleteSliceChord(&plain);
            analyzer.voiceCount = voiceCount;
            if (kept.time != plain.time || kept.root != plain.root || kept.chordType != plain.chordType ||
                kept.inversion != plain.inversion)
                keptSeen.mismatches.push_back(At(tick, -1, "another time or chord"));
            for (int i = 0; i < kSliceVoiceCount; ++i)
                CompareRecords(tick, i, kept.voices[i], plain.voices[i]);
            CompareAnswers(analyzer, tick, kept, plain, &keptSeen.classified);
        }
    }

    static void Look(Analyzer& analyzer, AnalyzerSlice& slice)
    {
        // The judged slice's answers, against a copy of it.
        const AnalyzerSlice copy = slice;
        CompareAnswers(analyzer, slice.time, slice, copy, &keptSeen.judgedClassified);
        CompareEveryOnset(analyzer);
        if (analyzer.sliceNumber == 3 || analyzer.sliceNumber == 7) {
            // A move as the repairs make them, and a mark the analysis changes.
            if (StaffItem* note = slice.voices[0].item; note && !analyzer.InRepairMode()) {
                Analyzer::SetNotePitch(note, note->GetPitch() + (analyzer.sliceNumber == 3 ? 8 : -8));
                ++keptSeen.movesInWalk;
            }
            if (StaffItem* held = slice.voices[slice.voices[1].pitch != 0 ? 1 : 0].nextItem) {
                held->alternateBits ^= 0x4000;
                ++Analyzer::markChanges;
            }
            CompareEveryOnset(analyzer);
        }
    }

    void WriteRandomSong(std::mt19937& random, bool chordSymbols)
    {
        song = std::make_unique<Song>();
        static const char* kValues[] = {"q", "q", "h", "e", "q."};
        static const int kSteps[] = {0, 8, 16, 23, 31, 39, 47};
        std::vector<std::string> scripts;
        const int staves = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < staves; ++s) {
            std::string script = s + 1 == staves ? "clef:bass key 4/4 " : "clef key 4/4 ";
            const int base = s + 1 == staves ? 126 : 180 + 31 * (staves - 2 - s);
            int degree = static_cast<int>(random() % 7);
            for (int measure = 0; measure < 4; ++measure) {
                int eighths = 8;
                while (eighths > 0) {
                    std::string value = kValues[random() % std::size(kValues)];
                    const int length = value == "h" ? 4 : value == "q." ? 3 : value == "q" ? 2 : 1;
                    if (length > eighths)
                        value = eighths >= 2 ? "q" : "e";
                    eighths -= value == "h" ? 4 : value == "q." ? 3 : value == "q" ? 2 : 1;
                    degree = std::clamp(degree + static_cast<int>(random() % 5) - 2, 0, 10);
                    const int pitch = base + 54 * (degree / 7) + kSteps[degree % 7];
                    if (random() % 12 == 0)
                        script += "-" + value + " ";
                    else
                        script += value + "@" + std::to_string(pitch) + (random() % 9 == 0 && eighths > 0 ? "~ " : " ");
                }
                script += "| ";
            }
            scripts.push_back(script);
        }
        Write(scripts);
        if (chordSymbols) {
            static const int kRoots[] = {180, 203, 211, 219};
            for (int measure = 0; measure < 4; ++measure)
                TestSupport::AddChordSymbol(*song, 1 + 4 * measure, kRoots[measure], measure == 3 ? 2 : 1);
            TestSupport::RetimeSong(*song);
        }
        for (size_t s = 0; s < song->staves.size(); ++s) {
            std::vector<StaffItem*> notes = Notes(static_cast<int>(s));
            for (size_t n = 2; n < notes.size(); n += 5)
                notes[n]->alternateBits |= 0x4000; // pedal marks
        }
    }

    void NoteOnsets()
    {
        std::set<uint32_t> onsets;
        for (size_t s = 0; s < song->staves.size(); ++s)
            for (StaffItem* note : Notes(static_cast<int>(s)))
                onsets.insert(static_cast<uint32_t>(note->GetTime()));
        keptSeen.onsets.assign(onsets.begin(), onsets.end());
    }
};

TEST_F(KeptAnswersTest, EveryKeptSliceAndAnswerIsThePlainOneAfterMovesAndMarkChanges)
{
    std::mt19937 random(5);
    int lent = 0;
    int classified = 0;
    int judged = 0;
    int moves = 0;
    for (int piece = 0; piece < 8; ++piece) {
        for (int preset = 0; preset < kCounterpointPresetCount; ++preset) {
            SCOPED_TRACE("piece " + std::to_string(piece) + " preset " + std::to_string(preset));
            WriteRandomSong(random, piece % 2 == 1);
            // The preset with the looking rule on; the next preset's words
            // for the pass between, which reads the same slices otherwise.
            auto record = [](int p) {
                CounterpointStyle style;
                style.SetPreset(static_cast<CounterpointPreset>(p));
                CounterpointStyleRecord words;
                style.CopyTo(&words);
                words.ruleWords[0] |= 1u << 4;
                return words;
            };
            const CounterpointStyleRecord words = record(preset);
            const CounterpointStyleRecord other = record((preset + 1) % kCounterpointPresetCount);
            Analyzer analyzer(nullptr);
            analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, &KeptAnswersTest::Look);
            struct Pass {
                uint32_t mode;
                bool otherWords;
                bool editBefore;
            };
            const Pass passes[] = {{kAnalyzerSilentMode, false, false}, {kAnalyzerSilentMode, false, false},
                                   {0, false, true},  {kAnalyzerSilentMode, true, false},
                                   {kAnalyzerSilentMode, false, true}, {kAnalyzerRepairMode, false, false},
                                   {0, false, false}};
            for (const Pass& pass : passes) {
                analyzer.SetStyleRecord(pass.otherWords ? &other : &words);
                analyzer.ClearOptions(kAnalyzerSilentMode | kAnalyzerRepairMode);
                analyzer.SetOptions(pass.mode);
                if (pass.editBefore) {
                    // The user's edits: a pitch, and a pedal mark.
                    std::vector<StaffItem*> notes = Notes(piece % static_cast<int>(song->staves.size()));
                    StaffItem* note = notes[random() % notes.size()];
                    note->SetPitch(note->GetPitch() + 16);
                    notes[random() % notes.size()]->alternateBits ^= 0x4000;
                }
                NoteOnsets();
                keptSeen.lent = keptSeen.classified = keptSeen.judgedClassified = keptSeen.movesInWalk = 0;
                keptSeen.mismatches.clear();
                analyzer.Analyze(song.get());
                EXPECT_TRUE(keptSeen.mismatches.empty()) << "mode " << pass.mode << ": " << keptSeen.mismatches.size()
                                                     << " mismatches, the first " << keptSeen.mismatches.front();
                lent += keptSeen.lent;
                classified += keptSeen.classified;
                judged += keptSeen.judgedClassified;
                moves += keptSeen.movesInWalk;
            }
        }
    }
    // Enough was compared for the comparison to mean something.
    EXPECT_GT(lent, 10000);
    EXPECT_GT(classified, 30000);
    EXPECT_GT(judged, 3000);
    EXPECT_GT(moves, 100);
}

} // namespace
