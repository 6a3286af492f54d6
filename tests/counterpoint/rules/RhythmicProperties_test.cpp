// Properties of the rhythmic family over many scores: no word, no code;
// each bit alone gives only its own codes; the rhythm rules (but the
// leap and syncopation rules) do not care for pitches; silent runs
// repeated until none repairs leave every measure full. Then the slices
// whose notes all have no length.

#include "tests/counterpoint/rules/RhythmicFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace CantavoCore;
using RhythmicTest::Bit;
using RhythmicTest::Codes;

namespace {

using RhythmicProperties = RhythmicTest::RhythmicFixture;

// A measure is the ticks of one full bar, so 3/4 (3 × 15120) and 6/8 (6 × 7560) both hold 45360.
struct Meter {
    const char* signature;
    int32_t measure;
};
constexpr Meter kMeters[] = {{"2/4", 30240}, {"3/4", 45360}, {"4/4", 60480}, {"6/8", 45360}};

struct Value {
    const char* token;
    int32_t ticks;
};
// Each value and each measure in kMeters is a multiple of 3780, the smallest value. Whatever is
// left of a measure therefore still has room for at least one entry, and the list of fitting
// values is never empty when it is indexed.
constexpr Value kValues[] = {{"w", 60480}, {"h.", 45360}, {"h", 30240}, {"q.", 22680},
                             {"q", 15120}, {"e.", 11340}, {"e", 7560},  {"s", 3780}};

// A staff of full measures of random values, rests and ties; the notes to
// fix are returned by their place.
std::string RandomStaff(std::mt19937& random, const Meter& meter, int measures, int lowest,
                        std::vector<size_t>* fixed = nullptr)
{
    // The draws come in a fixed order: value, rest, pitch, tie and, when fixed is given, one more
    // per note. The lowest pitch does not change their number, so two calls from equal generator
    // states give the same rhythm at different pitches.
    std::string script = std::string("clef key ") + meter.signature;
    size_t notes = 0;
    bool tieOpen = false;
    int lastPitch = lowest;
    for (int m = 0; m < measures; ++m) {
        int32_t left = meter.measure;
        while (left > 0) {
            std::vector<const Value*> fitting;
            for (const Value& value : kValues)
                if (value.ticks <= left)
                    fitting.push_back(&value);
            const Value& value = *fitting[random() % fitting.size()];
            left -= value.ticks;
            // An open tie needs a note to end on, so no rest is drawn while one is open.
            const bool rest = !tieOpen && random() % 6 == 0;
            if (rest) {
                script += std::string(" -") + value.token;
                continue;
            }
            const int pitch = tieOpen ? lastPitch : lowest + 8 * static_cast<int>(random() % 8);
            lastPitch = pitch;
            script += std::string(" ") + value.token + "@" + std::to_string(pitch);
            // The last note of the staff opens no tie, as no note follows to close it.
            tieOpen = random() % 5 == 0 && !(m == measures - 1 && left == 0);
            if (tieOpen)
                script += "~";
            // Places count notes and skip rests, and each note of a tied pair counts, so that they
            // can index Notes(0) later.
            if (fixed && random() % 7 == 0)
                fixed->push_back(notes);
            ++notes;
        }
        script += " |";
    }
    return script;
}

// A score with faults of every rhythmic kind.
const std::vector<std::string> kBusy = {
    "clef key 4/4 e@234 e@227 q@219 h@211 | w@203 | s@196 s@227 s@196 s@203 e@203 e@211~ e@211 e@203 q@196 | h.@211~ q@211 |",
    "clef key 4/4 e@180 e@188 q@196 h@203 | q@180~ h@180 q@188 | w@196 | -h h@188 |",
};

TEST_F(RhythmicProperties, NoWordFlagsNothing)
{
    // All bits of w3 are set here, which shows that w3 reports nothing without a rule bit in w2.
    Fresh(kBusy);
    Run(0, 0xFFFFFFFFu);
    EXPECT_EQ(ReportedCodes(), Codes{});
    for (int staff : {0, 1})
        for (uint32_t marks : NoteMarks(staff))
            EXPECT_EQ(marks, 0u);
}

TEST_F(RhythmicProperties, EachBitAloneGivesOnlyItsCodes)
{
    // The codes each w2 bit may give, not those it must give. Some codes have two owners: 127
    // belongs to bits 11 and 13.
    const std::map<int, std::set<uint32_t>> own = {
        {0, {27}},       {1, {128}},          {2, {28}},       {3, {30}},      {4, {32}},
        {5, {24, 25, 26}}, {6, {33}},         {7, {34}},       {8, {129, 130}}, {9, {129, 130}},
        {10, {120}},     {11, {121, 127, 154}}, {12, {122, 136}}, {13, {123, 127}}, {14, {140, 141}},
    };
    std::set<uint32_t> seen;
    for (uint32_t w3 : {0u, Bit(2), Bit(4)}) {
        for (const auto& [bit, codes] : own) {
            SCOPED_TRACE(bit);
            Fresh(kBusy);
            Run(Bit(bit), w3);
            for (const CantavoCore::ErrorMarker& marker : song->errorViews)
                for (uint32_t code : marker.messages) {
                    EXPECT_TRUE(codes.count(code)) << code;
                    seen.insert(code);
                }
        }
    }
    // The loop above would also pass if nothing were reported, so these codes must have turned up
    // in at least one run.
    for (uint32_t code : {24u, 27u, 28u, 32u, 33u, 34u, 120u, 128u, 129u, 130u})
        EXPECT_TRUE(seen.count(code)) << "the busy score shows " << code;
}

TEST_F(RhythmicProperties, NewPitchesKeepTheCodesOfTheRhythmRules)
{
    std::mt19937 random(75);
    for (const Meter& meter : kMeters) {
        SCOPED_TRACE(meter.signature);
        // Both copies start from the same state, and top is drawn before bottom from each. The
        // second pair thus has the same values, rests and ties, with each pitch number 8 higher
        // (211 to 219, 157 to 165).
        std::mt19937 first = random;
        std::mt19937 again = random;
        const std::string top = RandomStaff(first, meter, 4, 211);
        const std::string bottom = RandomStaff(first, meter, 4, 157);
        // The same draws for the values, other pitches: replay the rhythm.
        std::string otherTop = RandomStaff(again, meter, 4, 219);
        std::string otherBottom = RandomStaff(again, meter, 4, 165);
        // Only the copies were drawn from, so without this the next meter would start from the
        // same state. Two staves of four measures take at most 2 × 64 notes × 4 draws = 512, well
        // within the 1000 skipped.
        random.discard(1000);
        for (int bit = 0; bit <= 14; ++bit) {
            if (bit == 2 || bit == 13)
                continue; // leaps and the dissonance of a syncopation read pitches
            SCOPED_TRACE(bit);
            const Codes codes = CodesOf({top, bottom}, Bit(bit), Bit(4));
            EXPECT_EQ(CodesOf({otherTop, otherBottom}, Bit(bit), Bit(4)), codes);
        }
    }
}

TEST_F(RhythmicProperties, RepeatedSilentRunsLeaveEveryMeasureFull)
{
    std::mt19937 random(2026);
    uint32_t repairs = 0;
    for (int round = 0; round < 12; ++round) {
        const Meter& meter = kMeters[round % 4];
        SCOPED_TRACE(std::string(meter.signature) + " round " + std::to_string(round));
        std::vector<size_t> fixed;
        // Elements of a braced list are evaluated from left to right, so the top staff is drawn
        // first and the seed gives the same scores each time. Only that staff fills the fixed
        // places.
        Fresh({RandomStaff(random, meter, 5, 211, &fixed), RandomStaff(random, meter, 5, 157)});
        for (size_t place : fixed)
            Notes(0)[place]->alternateBits |= kNoteFixed;
        // A run that leaves the repair count unchanged ends the loop; the limit of 200 stops it if
        // the repairs do not settle.
        for (int run = 0; run < 200; ++run) {
            const uint32_t before = analyzer.rhythmRepairCount;
            Run(Bit(0) | Bit(3) | Bit(4), Bit(4), kAnalyzerSilentMode);
            if (analyzer.rhythmRepairCount == before)
                break;
            ++repairs;
        }
        for (int staff : {0, 1})
            for (int32_t length : MeasureLengths(staff))
                EXPECT_EQ(length, meter.measure) << Rhythm(staff);
    }
    // This counts the runs that repaired something, not the single repairs; without it the test
    // could pass on scores that need no repair.
    EXPECT_GT(repairs, 10u) << "the scores give the repairs work";
}

using LengthlessSlice = RhythmicTest::RhythmicFixture;

// Every sounding note without a length: the longest value is 0.
TEST_F(LengthlessSlice, TheSpeciesChecksJudgeRecordZero)
{
    // The checks are called directly, and the two expectations are for slice numbers 1 and 2.
    struct Row {
        void (*check)(Analyzer&, AnalyzerSlice&);
        const char* what;
        Codes firstSlice;
        Codes later;
    } rows[] = {
        {Rhythmic::CheckFirstSpeciesRhythm, "first", {}, {}},
        {Rhythmic::CheckSecondSpeciesRhythm, "second", {}, {"1:121"}},
        {Rhythmic::CheckThirdSpeciesRhythm, "third", {}, {"1:122"}},
        {Rhythmic::CheckFourthSpeciesRhythm, "fourth", {}, {"1:123"}},
        {Rhythmic::CheckFifthSpeciesRhythm, "fifth", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (uint32_t number : {1u, 2u}) {
            Fresh({"clef key 4/4 w@234 | w@227 |", "clef key 4/4 w@180 | w@188 |"});
            SetWords(0, 0);
            analyzer.Prepare(song.get());
            // The slice is a copy, but its items are those of the song, so the flags set below
            // change the song itself. That is why each pass writes a fresh one.
            AnalyzerSlice slice = *analyzer.currentSlice;
            for (SliceVoice& record : slice.voices)
                if (record.item)
                    record.item->flags |= kItemVisualOnly;
            // Only the number changes. The slice is still the one at the start, so even as number
            // 2 its codes are read at beat 1. With the allowance at 0 no fault is forgiven.
            analyzer.sliceNumber = number;
            analyzer.rhythmAllowance = 0;
            row.check(analyzer, slice);
            EXPECT_EQ(ReportedCodes(), number == 1 ? row.firstSlice : row.later);
        }
    }
}

} // namespace
