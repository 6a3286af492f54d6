// Whole presses of the ideas panel on a seeded activity's song, as a
// musician reads the result: every measure full in every meter, the melody
// ending on the tonic held for its whole last measure, the chord symbols
// under that ending, and triads only at "Basic harmony". Lengths, tonics and
// chord qualities are worked out here from the figures and pitch sets.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "generation/composer/IdeaRequests.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kOctave = 54;

// A meter as the time signature panel writes it: compound meters count
// dotted beats. `held` gives the last measure's tied values in sixty-fourths.
struct Meter {
    const char* name;
    MeterDefinition definition;
    std::vector<int> held;
};

const Meter kMeters[] = {
    {"4/4", {4, 4, 4, 16}, {64}},       {"3/4", {3, 4, 3, 16}, {48}},
    {"6/8", {6, 8, 2, 24}, {48}},       {"12/8", {12, 8, 4, 24}, {96}},
    {"5/4", {5, 4, 5, 16}, {64, 16}},   {"7/8", {7, 8, 7, 8}, {48, 8}},
    {"9/8", {9, 8, 3, 24}, {48, 24}},
};

// A key of no sharps or flats in one of the scales the analyzer repairs,
// with its tonic's pitch class (C 18, D 26, E 34, G 49, A 3).
struct Mode {
    const char* name;
    uint32_t bit;
    uint8_t scale;
    int tonicClass;
};

const Mode kModes[] = {
    {"major", 0x1, 1, 18},      {"natural minor", 0x4, 2, 3}, {"harmonic minor", 0x10, 3, 3},
    {"Dorian", 0x400, 9, 26},   {"Mixolydian", 0x2000, 12, 49},
};

int MeasureTicks(const MeterDefinition& meter) { return meter.numerator * (64 / meter.denominator) * 945; }

// The chord's pitch classes, from its pitches.
std::set<int> ClassesOf(const ChordObject& chord)
{
    std::set<int> classes;
    for (uint16_t pitch : chord.pitches)
        if (pitch != 0)
            classes.insert(pitch % kOctave);
    return classes;
}

// Whether the classes are a triad: three of them, one the root of a third
// (15 or 16 codes) and a fifth (30 to 32 codes) above it.
bool IsTriad(const std::set<int>& classes)
{
    if (classes.size() != 3)
        return false;
    for (int root : classes) {
        bool third = false;
        bool fifth = false;
        for (int other : classes) {
            const int above = ((other - root) % kOctave + kOctave) % kOctave;
            third = third || above == 15 || above == 16;
            fifth = fifth || (above >= 30 && above <= 32);
        }
        if (third && fifth)
            return true;
    }
    return false;
}

struct IdeaPresses : TestSupport::CountedDraws {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Song* song = nullptr;
    Staff* melody = nullptr;

    IdeaPresses()
    {
        bridge.SetCurrentActivity(&activity);
        activity.settings.questionVariant = 2;
    }
    ~IdeaPresses() override
    {
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }

    // A new song of one staff in the meter and mode, empty or with a chord
    // symbol on the first beat of each of its measures (I, IV, I, V, ...):
    // four measures end under the dominant, which the tonic is no tone of.
    void UseSong(const Meter& meter, const Mode& mode, int measures, bool withChords)
    {
        auto* fresh = new Song;
        melody = TestSupport::AppendScoredStaff(*fresh, "clef key:0:" + std::to_string(mode.scale), 100);
        auto* signature = new StaffItemTimeSignature;
        signature->SetMeter(meter.definition);
        melody->AppendItem(signature);
        melody->Reformat();
        fresh->activeStaff = melody;
        fresh->RelayoutAll();
        if (withChords) {
            static constexpr int kDegreeOffsets[] = {0, 23, 0, 31};
            for (int m = 0; m < measures; ++m) {
                const int root = mode.tonicClass + kDegreeOffsets[m % 4];
                TestSupport::AddChordSymbol(*fresh, 1 + m * meter.definition.beatsPerMeasure, root % kOctave + 108, 1);
            }
        }
        activity.songs.song = fresh;
        delete song;
        song = fresh;
    }
    void Press(IdeaRequest request, const Mode& mode, int measures, uint16_t harmonyLevel = 2)
    {
        MelodyDescription ticked;
        ticked.allowedScales = mode.bit;
        ticked.length = static_cast<uint16_t>(measures);
        ticked.flags |= MelodyDescription::kLengthInMeasures;
        ticked.harmonyLevel = harmonyLevel;
        std::unique_ptr<IdeaSteps> steps = MakeActivityIdeaSteps(&activity);
        ASSERT_NE(steps, nullptr);
        RunIdeaRequest(request, ticked, *steps);
    }
    std::vector<StaffItem*> Notes() const
    {
        std::vector<StaffItem*> notes;
        for (StaffItem* item = melody->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                notes.push_back(item);
        return notes;
    }
    // The length of each measure in ticks, bar line to bar line.
    std::vector<int> MeasureLengths() const
    {
        std::vector<int> lengths{0};
        for (StaffItem* item = melody->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemBar && item->NextNoteOrRest())
                lengths.push_back(0);
            else if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                lengths.back() += item->GetDurationTicks();
        }
        return lengths;
    }
    // The pitch classes of each chord symbol of the song, in order.
    std::vector<std::set<int>> SymbolClasses() const
    {
        std::vector<std::set<int>> classes;
        for (const ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
            classes.push_back(ClassesOf(*chord));
        return classes;
    }
    // The request pressed on a new song of every meter, mode and seed (with
    // a chord symbol a measure when asked), then checked.
    template <class Check>
    void PressEverywhere(IdeaRequest request, int measures, bool withChords, std::initializer_list<int> seeds,
                         Check check)
    {
        for (const Meter& meter : kMeters)
            for (const Mode& mode : kModes)
                for (int seed : seeds) {
                    SCOPED_TRACE(std::string(meter.name) + " " + mode.name + " seed " + std::to_string(seed));
                    Seed(seed);
                    UseSong(meter, mode, measures, withChords);
                    const std::vector<std::set<int>> symbolsBefore = SymbolClasses();
                    Press(request, mode, measures);
                    check(meter, mode, symbolsBefore);
                }
    }
    // Checks the melody as a musician does; returns the tonic's first piece.
    StaffItem* CheckMelody(const Meter& meter, const Mode& mode, int measures)
    {
        const std::vector<int> lengths = MeasureLengths();
        EXPECT_EQ(lengths, std::vector<int>(static_cast<size_t>(measures), MeasureTicks(meter.definition)))
            << "every measure is full";
        const std::vector<StaffItem*> notes = Notes();
        if (notes.size() < meter.held.size() + 1) {
            ADD_FAILURE() << "too few notes";
            return nullptr;
        }
        // The last measure holds the tonic as the tied values of the meter.
        const size_t first = notes.size() - meter.held.size();
        for (size_t i = first; i < notes.size(); ++i) {
            const size_t piece = i - first;
            EXPECT_EQ(notes[i]->GetPitch() % kOctave, mode.tonicClass) << "piece " << piece;
            EXPECT_EQ(notes[i]->GetDurationTicks(), meter.held[piece] * 945) << "piece " << piece;
            EXPECT_TRUE(notes[i]->alternateBits & kNoteFixed) << "piece " << piece;
            EXPECT_EQ(notes[i]->IsTiedForward(), i + 1 < notes.size()) << "piece " << piece;
            EXPECT_EQ(notes[i]->IsTiedBackward(), piece > 0) << "piece " << piece;
        }
        EXPECT_TRUE(notes[first - 1]->alternateBits & kNoteFixed) << "the note before the tonic";
        EXPECT_FALSE(notes[first - 1]->IsTiedForward());
        return notes[first];
    }
};

} // namespace

TEST_F(IdeaPresses, AMelodyEndsOnTheTonicHeldForItsWholeLastMeasureInEveryMeter)
{
    constexpr int kMeasures = 3;
    PressEverywhere(IdeaRequest::kMelodyAlone, kMeasures, false, {1, 2, 3},
                    [&](const Meter& meter, const Mode& mode, const std::vector<std::set<int>>&) {
                        CheckMelody(meter, mode, kMeasures);
                    });
}

TEST_F(IdeaPresses, AOneMeasureMelodyGetsNoTonicEnding)
{
    // One measure has no measure before its last: nothing is fixed, and the
    // measure is still full.
    PressEverywhere(IdeaRequest::kMelodyAlone, 1, false, {1, 2},
                    [&](const Meter& meter, const Mode&, const std::vector<std::set<int>>&) {
                        EXPECT_EQ(MeasureLengths(), std::vector<int>{MeasureTicks(meter.definition)});
                        ASSERT_FALSE(Notes().empty());
                        for (StaffItem* note : Notes())
                            EXPECT_FALSE(note->alternateBits & kNoteFixed);
                    });
}

TEST_F(IdeaPresses, WithChordSymbolsTheSuggestionHarmonisesTheTonicEnding)
{
    constexpr int kMeasures = 4;
    PressEverywhere(IdeaRequest::kMelodyWithChords, kMeasures, false, {1, 2, 3, 4},
                    [&](const Meter& meter, const Mode& mode, const std::vector<std::set<int>>&) {
                        StaffItem* tonic = CheckMelody(meter, mode, kMeasures);
                        ASSERT_NE(tonic, nullptr);
                        const ChordObject* chord = song->FindChordAtOrBefore(tonic->beatNumber);
                        ASSERT_NE(chord, nullptr);
                        EXPECT_TRUE(ClassesOf(*chord).count(mode.tonicClass)) << "the chord under the tonic holds it";
                    });
}

TEST_F(IdeaPresses, ToExistingChordSymbolsTheTonicStaysUnderTheChordInForce)
{
    constexpr int kMeasures = 4;
    PressEverywhere(IdeaRequest::kMelodyToChords, kMeasures, true, {1, 2, 3, 4},
                    [&](const Meter& meter, const Mode& mode, const std::vector<std::set<int>>& symbolsBefore) {
                        CheckMelody(meter, mode, kMeasures);
                        EXPECT_EQ(SymbolClasses(), symbolsBefore) << "the chord symbols stay as they were";
                    });
}

TEST_F(IdeaPresses, BasicHarmonyWritesTriadsOnly)
{
    constexpr int kMeasures = 8;
    const Mode modes[] = {kModes[0], kModes[1], kModes[2], kModes[3],
                          {"Aeolian", 0x8, 13, 3}, {"Locrian", 0x8000, 14, 11}};
    bool seventhsAtLevelTwo = false;
    for (const Mode& mode : modes)
        for (const Meter& meter : {kMeters[0], kMeters[2], kMeters[4]})
            for (int seed = 1; seed <= 6; ++seed) {
                for (uint16_t level : {1, 2}) {
                    SCOPED_TRACE(std::string(meter.name) + " " + mode.name + " seed " + std::to_string(seed) +
                                 " level " + std::to_string(level));
                    Seed(seed);
                    UseSong(meter, mode, kMeasures, false);
                    Press(IdeaRequest::kChordProgression, mode, kMeasures, level);
                    ASSERT_GT(song->CountChords(), 0);
                    for (const ChordObject* chord = song->chords.firstChord; chord; chord = chord->next) {
                        const bool triad = IsTriad(ClassesOf(*chord));
                        if (level == 1)
                            EXPECT_TRUE(triad) << "beat " << chord->GetBeat() << " type " << chord->GetType();
                        else
                            seventhsAtLevelTwo = seventhsAtLevelTwo || ClassesOf(*chord).size() == 4;
                    }
                }
            }
    EXPECT_TRUE(seventhsAtLevelTwo) << "the sevenths that level 2 adds are told apart";
}
