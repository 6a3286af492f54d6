// The analysis pass: the piece key and its mode, the rule dispatch in
// family order, the end pass, the rest penalty, the message for too many
// voices, the redraw, and the interval labels against the bass.

#include "counterpoint/analyzer/Analyzer.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/music/Pitch.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using AnalyzerTest::AnalyzerFixture;

namespace {

// Runs whole analyses over songs written from scripts and compares the key, scale tables,
// dispatched checks, song marks and bridge calls they leave behind. The dispatch tests put small
// functions in the place of rule checks; these append to file-wide vectors while Analyze walks the
// slices, and the test reads the vectors once it returns. The style record decides which checks
// run, so it is set before Analyze, as are the options. The vectors outlive a test, and Write adds
// staves to the song it finds, so a loop that writes several songs starts each from a new Song.
// Times are in ticks, 15120 to a quarter.
constexpr uint32_t kQuarter = 15120;

using AnalyzerPassTest = AnalyzerFixture;

// ---- piece key and mode --------------------------------------------------------

TEST_F(AnalyzerPassTest, ALockedStaffInCTakesTheModeOfItsFinal)
{
    struct Case {
        int final;
        int scale;
    };
    // A, C, D, E, F and G, naturals.
    const Case cases[] = {{219, 2}, {180, 1}, {188, 9}, {196, 10}, {203, 11}, {211, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.final);
        // Write appends to the current song, so without a new one the locked staff of the case
        // before would still be there to give its own final.
        song = std::make_unique<Song>();
        // The first three quarters stay the same and the unlocked staff holds C throughout, so
        // only the last quarter can move the result: 188 there gives 9, 211 gives 12.
        Write({"lock clef key 4/4 q@188 q@196 q@211 q@" + std::to_string(c.final) + " |", "clef key 4/4 w@180 |"});
        Analyzer analyzer(nullptr);
        analyzer.Prepare(song.get());
        EXPECT_EQ(analyzer.pieceKey.scale, c.scale);
    }
}

// One note, one code apart, decides here. F sharp, 204, lies 8 codes above the final E, a major
// second, and gives 13; F natural, 203, lies 7 above it, a minor second, and gives 10, the number
// an E final also has without a signature.
TEST_F(AnalyzerPassTest, WithASignatureTheModeFollowsThePitchClasses)
{
    // E final in G major's notes: a minor third, no minor second, a minor sixth.
    Write({"lock clef key:1 4/4 q@196 q@204 q@211 q@219 | q@227 q@234 q@242 q@196 |"});
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    EXPECT_EQ(analyzer.pieceKey.keySignature, 1);
    EXPECT_EQ(analyzer.pieceKey.scale, 13);

    // The same with an F natural: a minor second without a major one.
    song = std::make_unique<Song>();
    Write({"lock clef key:1 4/4 q@196 q@203 q@211 q@219 | q@227 q@234 q@242 q@196 |"});
    // The analyzer is used again for the second song, so Prepare must replace the 13 it stored
    // before.
    analyzer.Prepare(song.get());
    EXPECT_EQ(analyzer.pieceKey.scale, 10);
}

// No staff is locked, so no given line supplies a final. The last note is F, which as a locked
// final would give 11; the result is 9, so the symbol on D decides and not the line.
TEST_F(AnalyzerPassTest, WithoutLockedStaffTheFirstChordSymbolGivesTheMode)
{
    Write({"clef key 4/4 h@188 h@203 |"});
    TestSupport::AddChordSymbol(*song, 1, 188, 2);
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    EXPECT_EQ(analyzer.pieceKey.scale, 9) << "D minor in C: Dorian";
}

TEST_F(AnalyzerPassTest, ScaleTablesFollowTheScale)
{
    // The key is set by hand and Prepare left out, so the tables depend on these two numbers
    // alone. Degrees rise from the tonic, 54 codes to the octave, and are not folded back: A in C
    // major is 57, that is 3 + 54. Slot 6 holds the leading tone and slot 7 the plain seventh
    // degree, so A minor has 50, G sharp, next to 49, G.
    struct Case {
        int scale;
        int signature;
        uint16_t degrees[8];
    };
    const Case cases[] = {
        {1, 0, {18, 26, 34, 41, 49, 57, 65, 65}},  // C major
        {2, 0, {3, 11, 18, 26, 34, 41, 50, 49}},   // A minor: G sharp leads
        {10, 0, {34, 41, 49, 57, 65, 72, 41, 80}}, // E Phrygian: F leads
        {7, 0, {18, 26, 34, 41, 49, 0, 0, 0}},     // whole tone: no leading tone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Analyzer analyzer(nullptr);
        analyzer.pieceKey.scale = static_cast<uint8_t>(c.scale);
        analyzer.pieceKey.keySignature = static_cast<uint8_t>(c.signature);
        analyzer.BuildScaleTables();
        EXPECT_EQ(analyzer.scalePitches[0], c.degrees[0]);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(analyzer.scaleDegrees[i], c.degrees[i]) << "degree " << i;
        if (c.scale != 7)
            for (int i = 5; i < 8; ++i)
                EXPECT_EQ(analyzer.scaleDegrees[i], c.degrees[i]) << "degree " << i;
        else
            EXPECT_EQ(analyzer.scaleDegrees[6], 0);
    }
}

// The rules look the scale's classes up as bits made with the scale: they
// must be the classes of its pitches, and those a chromatic step away.
TEST_F(AnalyzerPassTest, ScaleClassBitsAreThoseOfTheScalesPitches)
{
    // The % operator keeps the sign of its left operand, so the second modulus is what brings a
    // negative pitch into 0 to 53 as well. One step below 54, which is class 0, gives 53.
    auto slot = [](int pitch) { return ((pitch % kPitchCodesPerOctave) + kPitchCodesPerOctave) % kPitchCodesPerOctave; };
    // A set of classes as one word. There are 54 classes, so the shifted one must be 64 bits wide:
    // G alone is bit 49. A class that occurs twice sets its bit once, while the class list keeps
    // both entries.
    auto bits = [](const std::vector<int>& classes) {
        uint64_t word = 0;
        for (int c : classes)
            word |= uint64_t{1} << c;
        return word;
    };
    for (int scale = 0; scale <= 10; ++scale)
        for (int signature : {0, 1, 3, 9, 12}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", signature " << signature);
            Analyzer analyzer(nullptr);
            analyzer.pieceKey.scale = static_cast<uint8_t>(scale);
            analyzer.pieceKey.keySignature = static_cast<uint8_t>(signature);
            analyzer.BuildScaleTables();
            std::vector<int> classes;
            std::vector<int> above;
            std::vector<int> below;
            // A zero ends the scale's pitches. Reading past it would add class 0 to the expected
            // list and class 53 to the lowered one.
            for (uint16_t pitch : analyzer.scalePitches) {
                if (pitch == 0)
                    break;
                classes.push_back(slot(pitch));
                above.push_back(slot(pitch + 1));
                below.push_back(slot(pitch - 1));
            }
            const Analyzer::ScaleClassTable& table = analyzer.scaleClasses;
            EXPECT_EQ(std::vector<int>(table.classes, table.classes + table.count), classes);
            EXPECT_EQ(table.inScale, bits(classes));
            EXPECT_EQ(table.raised, bits(above));
            EXPECT_EQ(table.lowered, bits(below));
        }
    // C major by hand: C D E F G A B and the C an octave up.
    Analyzer analyzer(nullptr);
    analyzer.pieceKey.scale = 1;
    analyzer.BuildScaleTables();
    std::vector<int> classes(analyzer.scaleClasses.classes, analyzer.scaleClasses.classes + analyzer.scaleClasses.count);
    // Sorted, so that the list written by hand does not depend on the order of the scale; 18
    // stands twice, for the C at either end.
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<int>{3, 11, 18, 18, 26, 34, 41, 49}));
}

// ---- rest penalty --------------------------------------------------------------

std::string Bars(int notes, int rests)
{
    // The silent measures come last: Bars(13, 3) is 16 measures with rests in the final three.
    std::string script = "clef key 4/4";
    for (int i = 0; i < notes; ++i)
        script += " w@180 |";
    for (int i = 0; i < rests; ++i)
        script += " -w |";
    return script;
}

TEST_F(AnalyzerPassTest, ExcessWholeMeasureRestsGiveThePenalty)
{
    // An eighth of 16 measures is 2. Two rests stay at that limit and cost nothing; three pass it
    // and give 2, so the penalty is not the number of rests in excess. Six silent measures in a
    // single staff cost nothing, and the exception activity is free with the same rests that cost
    // 2 under activity 1.
    struct Case {
        const char* what;
        std::vector<std::string> staves;
        uint32_t activityId;
        int penalty;
    };
    const Case cases[] = {
        {"3 of 16 with two staves", {Bars(13, 3), Bars(16, 0)}, 1, 2},
        {"2 of 16 is not above one eighth", {Bars(14, 2), Bars(16, 0)}, 1, 0},
        {"one staff", {Bars(10, 6)}, 1, 0},
        {"an exception activity", {Bars(13, 3), Bars(16, 0)}, 470123246, 0},
        {"three staves allow two", {Bars(12, 4), Bars(16, 0), Bars(16, 0)}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        song = std::make_unique<Song>();
        Write(c.staves);
        // Declared before the analyzer that takes its address, so it is destroyed after it.
        Activity activity;
        activity.identity.activityId = c.activityId;
        Analyzer analyzer(&activity);
        analyzer.SetOptions(kAnalyzerSilentMode);
        analyzer.Analyze(song.get());
        EXPECT_EQ(analyzer.restPenalty, c.penalty);
        // The bit must be set on all staves, also where no penalty is due and although the run is
        // silent.
        for (Staff* staff : song->staves)
            EXPECT_NE(staff->displayFlags & (1u << 6), 0u) << "marks are shown";
    }
}

// ---- dispatch ------------------------------------------------------------------

// What the recording checks saw, in order.
struct Seen {
    RuleFamily family;
    int bit;
    // Counts from 1 during the walk and is 0 in the end pass, which is how the tests tell the two
    // apart.
    uint32_t sliceNumber;
    uint32_t time;
    // The pitch in place 0 of the slice, which is 0 when the slice is empty.
    int firstPitch;
    uint32_t voiceCount;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
// The rhythmic check's change: at this slice number it raises the first
// note and asks the walk to stop (0: never).
uint32_t g_stopAtSlice = 0;

// A check is called with the analyzer and the slice alone and cannot tell which rule it stands
// for, so each pair of family and bit gets its own instance of this template, with the pair built
// in.
template <RuleFamily family, int bit>
void Record(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Noted before the pitch is raised, so the entry of the stopping slice still shows the old
    // pitch and the next analysis is the first to show the new one.
    g_seen.push_back(Seen{family, bit, analyzer.sliceNumber, slice.time, slice.voices[0].pitch, analyzer.voiceCount});
    // The comparison with 0 is needed because the end pass has slice number 0. Without it the
    // resting value of g_stopAtSlice would match there, and a plain recording run would alter the
    // song.
    if (family == RuleFamily::kRhythmic && g_stopAtSlice != 0 && analyzer.sliceNumber == g_stopAtSlice) {
        slice.voices[0].item->SetPitch(slice.voices[0].pitch + 1);
        analyzer.stopRequested = 1;
    }
}

class AnalyzerDispatchTest : public AnalyzerFixture {
protected:
    void SetUp() override
    {
        // The globals are shared by the whole test program; a stop number left over from one test
        // would cut short the walk of the next.
        g_seen.clear();
        g_stopAtSlice = 0;
    }
    void TearDown() override
    {
        g_seen.clear();
        g_stopAtSlice = 0;
    }
    static void InstallRecorders(Analyzer& analyzer)
    {
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 0, Record<RuleFamily::kMelodic, 0>);
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 30, Record<RuleFamily::kMelodic, 30>);
        analyzer.SetRuleCheck(RuleFamily::kDissonance, 3, Record<RuleFamily::kDissonance, 3>);
        analyzer.SetRuleCheck(RuleFamily::kIndependence, 1, Record<RuleFamily::kIndependence, 1>);
        analyzer.SetRuleCheck(RuleFamily::kHarmonic, 2, Record<RuleFamily::kHarmonic, 2>);
        analyzer.SetRuleCheck(RuleFamily::kRhythmic, 5, Record<RuleFamily::kRhythmic, 5>);
        // Given a recorder so that a call for bit 31 would show up as an extra entry in each pass.
        analyzer.SetRuleCheck(RuleFamily::kRhythmic, 31, Record<RuleFamily::kRhythmic, 31>);
    }
    static CounterpointStyleRecord AllRules()
    {
        CounterpointStyleRecord record;
        for (uint32_t& word : record.ruleWords)
            word = 0xFFFFFFFFu;
        return record;
    }
};

TEST_F(AnalyzerDispatchTest, FamiliesInOrderBitsUpwardAndTheEndPassOnTheLastSlice)
{
    // The half notes cut the whole note into two slices, at 0 and at 30240. Six recorders answer
    // in each and six more in the end pass, which makes 18; entry i belongs to recorder i % 6 of
    // pass i / 6.
    Write({"clef key 4/4 h@196 h@203 |", "clef key 4/4 w@180 |"});
    Analyzer analyzer(nullptr);
    InstallRecorders(analyzer);
    const CounterpointStyleRecord record = AllRules();
    analyzer.SetStyleRecord(&record);
    analyzer.SetOptions(kAnalyzerSilentMode);
    analyzer.Analyze(song.get());
    const RuleFamily order[] = {RuleFamily::kMelodic,  RuleFamily::kMelodic,     RuleFamily::kDissonance,
                                RuleFamily::kIndependence, RuleFamily::kHarmonic, RuleFamily::kRhythmic};
    const int bits[] = {0, 30, 3, 1, 2, 5};
    ASSERT_EQ(g_seen.size(), 18u) << "two slices and the end pass; bit 31 never";
    for (size_t i = 0; i < g_seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].family, order[i % 6]);
        EXPECT_EQ(g_seen[i].bit, bits[i % 6]);
        EXPECT_EQ(g_seen[i].voiceCount, 2u);
    }
    EXPECT_EQ(g_seen[0].sliceNumber, 1u);
    EXPECT_EQ(g_seen[6].sliceNumber, 2u);
    EXPECT_EQ(g_seen[6].time, 2 * kQuarter);
    EXPECT_EQ(g_seen[12].sliceNumber, 0u) << "the end pass";
    EXPECT_EQ(g_seen[12].time, 2 * kQuarter) << "on the last slice";
    EXPECT_EQ(g_seen[12].firstPitch, 203);
}

TEST_F(AnalyzerDispatchTest, AStopEndsTheWalkAndTheNextAnalysisSeesTheChange)
{
    Write({"clef key 4/4 q@196 q@203 q@211 q@219 |"});
    Analyzer analyzer(nullptr);
    InstallRecorders(analyzer);
    CounterpointStyleRecord record;
    record.ruleWords[2] = 1u << 5; // one rhythmic rule
    analyzer.SetStyleRecord(&record);
    analyzer.SetOptions(kAnalyzerRepairMode);
    // Slice 2 holds F, 203. The recorder raises it to 204 and stops the walk, so slices 3 and 4
    // are not entered, but the end pass still runs and adds the 0.
    g_stopAtSlice = 2;
    analyzer.Analyze(song.get());
    std::vector<uint32_t> slices;
    for (const Seen& seen : g_seen)
        slices.push_back(seen.sliceNumber);
    EXPECT_EQ(slices, (std::vector<uint32_t>{1, 2, 0})) << "no slice after the stop";
    g_seen.clear();
    // Left at 2, it would stop the second run as well. That run now has four slices and the end
    // pass, five entries.
    g_stopAtSlice = 0;
    analyzer.Analyze(song.get());
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].firstPitch, 204) << "the changed note";
    EXPECT_EQ(g_seen.size(), 5u);
}

TEST_F(AnalyzerDispatchTest, ASongWithoutNotesHasOnlyTheEndPass)
{
    struct Case {
        const char* what;
        std::vector<std::string> staves;
    };
    const Case cases[] = {{"no staves", {}}, {"rests only", {"clef key 4/4 -w | -w |"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the test and not for each case, so the entries of the case before
        // must go here.
        g_seen.clear();
        song = std::make_unique<Song>();
        Write(c.staves);
        Analyzer analyzer(nullptr);
        InstallRecorders(analyzer);
        CounterpointStyleRecord record = AllRules();
        analyzer.SetStyleRecord(&record);
        analyzer.Analyze(song.get());
        // One entry for each recorder but that of bit 31, all from a single end pass.
        ASSERT_EQ(g_seen.size(), 6u);
        EXPECT_EQ(g_seen[0].sliceNumber, 0u);
        EXPECT_EQ(g_seen[0].firstPitch, 0) << "an empty slice";
        EXPECT_EQ(g_seen[0].voiceCount, 0u);
    }
}

TEST_F(AnalyzerDispatchTest, TheEmptyStyleDispatchesNothing)
{
    Write({"clef key 4/4 q@196 q@203 |"});
    Analyzer analyzer(nullptr);
    InstallRecorders(analyzer);
    // A null record leaves the working words as they are, and an analyzer made without an activity
    // starts with none set, so not even the end pass calls a check.
    analyzer.SetStyleRecord(nullptr);
    analyzer.Analyze(song.get());
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(song->errorViews.empty());
}

TEST_F(AnalyzerDispatchTest, DissonanceExceptionBit31FollowsTheRhythmicBits)
{
    Write({"clef key 4/4 q@196 |"});
    Analyzer analyzer(nullptr);
    CounterpointStyleRecord record;
    analyzer.SetStyleRecord(&record);
    analyzer.SetOptions(kAnalyzerSilentMode);
    analyzer.Analyze(song.get());
    // The record has no bit set, so the analyzer itself adds this one. It must stand both in the
    // style it holds and in the working words.
    EXPECT_EQ(analyzer.style.ruleWords[5], 1u << 31);
    EXPECT_EQ(analyzer.Word(Analyzer::kDissonanceExceptions), 1u << 31);
    // Bit 13 of the rhythmic word takes the added bit away again, so it is derived anew at each
    // analysis and not carried over from the last.
    record.ruleWords[2] = 1u << 13;
    analyzer.SetStyleRecord(&record);
    analyzer.Analyze(song.get());
    EXPECT_EQ(analyzer.style.ruleWords[5], 0u) << "a style with rhythmic bit 13 keeps it clear";
    // Record word 6 is the harmonic word. Bit 8 alone is asked for and bit 18 comes with it: 0x100
    // turns into 0x40100.
    record.ruleWords[6] = 1u << 8;
    analyzer.SetStyleRecord(&record);
    analyzer.Analyze(song.get());
    EXPECT_EQ(analyzer.Word(Analyzer::kHarmonicRules), (1u << 8) | (1u << 18));
}

TEST_F(AnalyzerDispatchTest, StyleWordsTakeTheirWorkingPlaces)
{
    Activity activity;
    activity.identity.activityId = 77;
    Analyzer analyzer(&activity);
    CounterpointStyle bach;
    bach.SetBachVocalStyle();
    const uint32_t* w = bach.ruleWords;
    // The two orders differ: record words 8 and 9 move in front of words 2 to 7. Record word 2 is
    // thus working word 4 and record word 5 working word 7, so an index meant for one array must
    // not be used on the other.
    const uint32_t expected[10] = {w[0], w[1], w[8], w[9], w[2], w[3], w[4], w[5], w[6], w[7]};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(analyzer.workingWords[i], expected[i]) << "an activity without a style checks the Bach vocal rules";
    EXPECT_EQ(analyzer.style.activityId, 77u);
    analyzer.SetStyleRecord(nullptr);
    EXPECT_EQ(analyzer.workingWords[0], w[0]) << "a null record keeps the words";
    CounterpointStyle palestrina;
    palestrina.SetPalestrinaStyle();
    analyzer.SetStyle(palestrina);
    EXPECT_EQ(analyzer.Word(Analyzer::kIndependenceRules), palestrina.GetIndependenceRules());
    EXPECT_EQ(analyzer.Word(Analyzer::kRhythmicExceptions), palestrina.GetRhythmicExceptions());
}

TEST_F(AnalyzerDispatchTest, NineVoicesAreCheckedAsEightWithOneMessage)
{
    // Both slices hold nine voices. One melodic bit gives an entry for each slice and one for the
    // end pass, three in all, with the count cut to 8. The message comes once for the analysis and
    // not once for each slice.
    Write({"clef w@300 | w@300 |", "clef w@290 | w@290 |", "clef w@280 | w@280 |", "clef w@270 | w@270 |",
           "clef w@260 | w@260 |", "clef w@250 | w@250 |", "clef w@240 | w@240 |", "clef w@230 | w@230 |",
           "clef w@220 | w@220 |"});
    Activity activity;
    Analyzer analyzer(&activity);
    InstallRecorders(analyzer);
    CounterpointStyleRecord record;
    record.ruleWords[0] = 1;
    analyzer.SetStyleRecord(&record);
    analyzer.Analyze(song.get());
    ASSERT_EQ(g_seen.size(), 3u);
    for (const Seen& seen : g_seen)
        EXPECT_EQ(seen.voiceCount, 8u);
    const auto messages = bridge.CallsTo("ShowMessage");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].args, (std::vector<std::string>{"Can't analyze more than 8 voices"}));
}

// What a walk bounded by RecordEnd saw at each judged slice, against a
// plain scan of all eight places.
struct RecordEndSeen {
    int end = 0;
    int lastSounding = 0;   // the last sounding place + 1, by a plain scan
    int soundingBelow = 0;  // sounding records below the end
    int soundingAll = 0;    // sounding records of all eight places
    int endOfACopy = 0;
};
std::vector<RecordEndSeen> g_recordEnds;

int LastSoundingPlace(const AnalyzerSlice& slice)
{
    // Goes on past silent places, so a gap does not end the count: pitches in places 0 and 2 alone
    // give 3. An empty slice gives 0.
    int last = 0;
    for (int v = 0; v < kSliceVoiceCount; ++v)
        if (slice.voices[v].pitch != 0)
            last = v + 1;
    return last;
}

void ProbeRecordEnd(Analyzer& analyzer, AnalyzerSlice& slice)
{
    RecordEndSeen seen;
    seen.end = analyzer.RecordEnd(&slice);
    seen.lastSounding = LastSoundingPlace(slice);
    for (int v = 0; v < kSliceVoiceCount; ++v)
        if (slice.voices[v].pitch != 0) {
            ++seen.soundingAll;
            seen.soundingBelow += v < seen.end ? 1 : 0;
        }
    // The bound is known only for the slice being judged. A copy has equal records but is another
    // object, and for it the answer must be the full eight places.
    const AnalyzerSlice copy = slice;
    seen.endOfACopy = analyzer.RecordEnd(&copy);
    g_recordEnds.push_back(seen);
}

// A check before the probe that silences the judged slice's first record.
void SilenceFirstRecord(Analyzer&, AnalyzerSlice& slice) { slice.voices[0].pitch = 0; }

TEST_F(AnalyzerDispatchTest, AWalkToTheRecordEndVisitsEverySoundingRecordOfTheJudgedSlice)
{
    // Voices entering late and resting: slices of one to four records.
    Write({"clef -h q@234 q@242 | w@250 | -w |", "clef q@211 q@219 h@211 | -h h@219 | w@211 |",
           "clef -q q@196 h@188 | w@196 | -h h@188 |", "clef:bass w@126 | -q h.@134 | w@126 |"});
    struct Case {
        const char* name;
        uint32_t options;
        bool silenceFirst;
    };
    for (const Case& c : {Case{"silent", kAnalyzerSilentMode, false}, Case{"reporting", 0, false},
                          Case{"a record silenced on the way", kAnalyzerSilentMode, true},
                          Case{"repair mode", kAnalyzerRepairMode, false}}) {
        SCOPED_TRACE(c.name);
        g_recordEnds.clear();
        Analyzer analyzer(nullptr);
        if (c.silenceFirst)
            analyzer.SetRuleCheck(RuleFamily::kMelodic, 0, SilenceFirstRecord);
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 1, ProbeRecordEnd);
        CounterpointStyleRecord record;
        // Bits are called upward, so the check at bit 0 silences the record before the probe at
        // bit 1 looks. The value 3 turns on both, 2 the probe alone.
        record.ruleWords[0] = c.silenceFirst ? 3u : 2u;
        analyzer.SetStyleRecord(&record);
        analyzer.SetOptions(c.options);
        analyzer.Analyze(song.get());
        ASSERT_GT(g_recordEnds.size(), 6u);
        std::vector<int> ends;
        for (const RecordEndSeen& seen : g_recordEnds) {
            EXPECT_EQ(seen.soundingBelow, seen.soundingAll);
            EXPECT_EQ(seen.endOfACopy, kSliceVoiceCount);
            // In repair mode a walk covers all eight places. Otherwise the bound is exact, unless
            // a check has silenced a record on the way: a slice with one voice then sounds in no
            // place while the bound may still be 1, so only a bound that is too small counts as
            // wrong.
            if (c.options == kAnalyzerRepairMode)
                EXPECT_EQ(seen.end, kSliceVoiceCount);
            else if (!c.silenceFirst)
                EXPECT_EQ(seen.end, seen.lastSounding);
            else
                EXPECT_GE(seen.end, seen.lastSounding);
            ends.push_back(seen.lastSounding);
        }
        // The piece's slices hold from one to four records.
        EXPECT_EQ(*std::max_element(ends.begin(), ends.end()), 4);
        // If all slices reached four places, a bound fixed at 4 would pass as well.
        EXPECT_LE(*std::min_element(ends.begin(), ends.end()), 3);
    }
    // The fixture's SetUp and TearDown do not touch this vector, so the test empties it itself.
    g_recordEnds.clear();
}

TEST_F(AnalyzerDispatchTest, OnlyAReportingAnalysisRedraws)
{
    Write({"clef key 4/4 q@196 q@203 |"});
    song->layout.onScreen = 1;
    struct Case {
        uint32_t options;
        bool layoutLeftToCaller; // the melody generator lays out and redraws once at its end
        bool redraws;
    };
    for (const Case& c : {Case{0, false, true}, Case{kAnalyzerRepairMode, false, false},
                          Case{kAnalyzerSilentMode, false, false}, Case{0, true, false}}) {
        SCOPED_TRACE(c.options);
        Analyzer analyzer(nullptr);
        analyzer.SetOptions(c.options);
        analyzer.layoutLeftToCaller = c.layoutLeftToCaller;
        // The hub may still hold calls from the case before; cleared here, it counts those of
        // Analyze alone. Only none or some matters, not how many.
        bridge.ClearCalls();
        analyzer.Analyze(song.get());
        EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw") > 0, c.redraws);
    }
    song->layout.onScreen = 0;
}

TEST_F(AnalyzerDispatchTest, APassLeavingTheLayoutToItsCallerFindsWhatALaidOutPassFinds)
{
    // Octave leaps such as 180 to 234 give the rule something to find. No check is replaced, so
    // the analyzer's own one runs.
    Write({"clef key 4/4 q@180 q@234 q@180 q@188 | q@196 q@250 h@196 |"});
    CounterpointStyleRecord record;
    record.ruleWords[0] = 1; // leaps beyond a fifth
    std::vector<std::vector<uint32_t>> marks;
    std::vector<std::vector<std::string>> reported;
    // Both runs use one song, so the second must replace the error views of the first; if it added
    // to them, its list would be the longer one.
    for (const bool leftToCaller : {false, true}) {
        Analyzer analyzer(nullptr);
        analyzer.SetStyleRecord(&record);
        analyzer.layoutLeftToCaller = leftToCaller;
        analyzer.Analyze(song.get());
        marks.push_back(NoteMarks());
        reported.push_back(ReportedCodes());
    }
    // Two empty lists would be equal too, so the first run must have found something.
    EXPECT_FALSE(reported[0].empty());
    EXPECT_EQ(marks[1], marks[0]);
    EXPECT_EQ(reported[1], reported[0]);
}

// A rhythm repair: in any mode, at slice 3 the first note becomes an eighth
// and the walk stops, as a rhythmic rule that changed the song does.
void ShortenThirdNote(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // An eighth is 7560 ticks. A note already that short is left alone, so later passes can walk
    // on past slice 3 instead of stopping there again.
    if (analyzer.sliceNumber != 3 || slice.voices[0].durationTicks <= kQuarter / 2)
        return;
    slice.voices[0].item->SetDurationCode(4);
    slice.voices[0].item->SetPitch(slice.voices[0].pitch + 8);
    slice.voices[0].item->EditMarks().highlight |= 1u << 19;
    analyzer.stopRequested = 1;
}

// The same check on every slice with a pitch repair.
void RaiseLeaps(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (SliceVoice& voice : slice.voices)
        if (voice.pitch != 0 && voice.intervalFromPrevious >= 16 && voice.IsAttacked()) {
            voice.item->SetPitch(voice.pitchBefore + 8);
            voice.item->EditMarks().highlight |= 1u << 9;
            analyzer.changed = 1;
        }
}

std::vector<std::string> Snapshot(Song& song)
{
    // Time is part of the text because retiming and a full layout could place a note differently.
    // Strings also outlive the song, which the next run replaces.
    std::vector<std::string> out;
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                out.push_back(std::to_string(item->GetPitch()) + "/" + std::to_string(item->GetDurationTicks()) + "/" +
                              std::to_string(item->GetTime()) + "/" + std::to_string(item->Marks().highlight));
    return out;
}

// Silent mode retimes as repair mode does; repair mode itself would also
// rewrite the chord tones of the random music.
TEST_F(AnalyzerDispatchTest, ASilentRunWithRetimingEqualsOneWithFullLayouts)
{
    auto run = [this](uint32_t options) {
        song = std::make_unique<Song>();
        // The fixed seed gives both runs the same notes, from 160 to 219. A bar line follows every
        // fourth quarter, so 24 quarters make six measures.
        std::mt19937 random(6300);
        std::vector<std::string> scripts;
        for (int s = 0; s < 2; ++s) {
            std::string script = "clef key 4/4";
            for (int n = 0; n < 24; ++n)
                script += " q@" + std::to_string(160 + static_cast<int>(random() % 60)) + (n % 4 == 3 ? " |" : "");
            scripts.push_back(script);
        }
        Write(scripts);
        Analyzer analyzer(nullptr);
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 0, RaiseLeaps);
        analyzer.SetRuleCheck(RuleFamily::kRhythmic, 0, ShortenThirdNote);
        CounterpointStyleRecord record;
        record.ruleWords[0] = 1;
        record.ruleWords[2] = 1;
        analyzer.SetStyleRecord(&record);
        analyzer.SetOptions(options);
        // The first pass ends at slice 3, where the quarter is shortened, so the slices behind it
        // are reached by later passes only.
        for (int pass = 0; pass < 6; ++pass)
            analyzer.Analyze(song.get());
        // Both runs finish with the same full layout, so a difference that remains comes from the
        // passes.
        song->RelayoutAll();
        return Snapshot(*song);
    };
    const auto retimed = run(kAnalyzerSilentMode);
    const auto laidOut = run(0);
    EXPECT_EQ(retimed, laidOut);
}

// ---- interval labels -------------------------------------------------------------

std::vector<StaffItem*> IntervalLabels(Staff* staff)
{
    std::vector<StaffItem*> labels;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemPerformanceDirection &&
            item->itemCode == StaffItemPerformanceDirection::kIntervalLabel)
            labels.push_back(item);
    return labels;
}

TEST_F(AnalyzerPassTest, IntervalsAgainstTheBassAreLabelled)
{
    // Upper: a half note held over two quarters of the bass (a third, then a
    // tenth), then an octave. Labels made after one note stand in the chain
    // in reverse order of making: the held note's tenth before its third.
    Write({"clef key 4/4 h@196 h@196 |", "clef:bass key 4/4 q@180 q@126 h@142 |"});
    // The bass goes 180, 126, 142 under E, 196. The distances are 16, 70 and 54 codes: a third, a
    // tenth and an octave, in slices at 0, 15120 and 30240.
    song->SetShowIntervalsWithBass(true);
    Analyzer analyzer(nullptr);
    analyzer.Analyze(song.get());
    Staff* upper = song->staves[0];
    const auto labels = IntervalLabels(upper);
    ASSERT_EQ(labels.size(), 3u) << "one per slice";
    std::vector<std::wstring> texts;
    for (StaffItem* label : labels) {
        std::wstring text;
        label->GetDirectionText(&text);
        texts.push_back(text);
        EXPECT_EQ(label->Marks().verticalOffset, -36);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"10", L"3", L"8"}));
    // The third and the octave belong to slices that begin with the upper note itself, so their
    // labels need no shift. Label 0, the tenth, falls in the middle of the held note.
    EXPECT_EQ(labels[1]->horizontalOffset, 0.0f);
    EXPECT_EQ(labels[2]->horizontalOffset, 0.0f);
    // The second bass quarter under the held half note: the bass's x.
    StaffItem* bassQuarter = song->staves[1]->firstItem;
    while (bassQuarter && bassQuarter->kind != kStaffItemNote)
        bassQuarter = bassQuarter->GetNext();
    // The loop stopped at the first bass quarter; the second is the one that cuts the held note.
    bassQuarter = bassQuarter->GetNextNote();
    StaffItem* held = upper->firstItem;
    while (held->kind != kStaffItemNote)
        held = held->GetNext();
    // Were the two x values equal, an offset of zero would pass the next comparison and show
    // nothing.
    EXPECT_NE(bassQuarter->layoutX, held->layoutX);
    EXPECT_EQ(labels[0]->horizontalOffset, static_cast<float>(bassQuarter->layoutX - held->layoutX));
    EXPECT_TRUE(IntervalLabels(song->staves[1]).empty()) << "the bass staff gets none";

    // A run that kept the old labels would leave six.
    analyzer.Analyze(song.get());
    EXPECT_EQ(IntervalLabels(upper).size(), 3u) << "a new analysis replaces the labels";
    song->RemoveIntervalLabels();
    EXPECT_TRUE(IntervalLabels(upper).empty());
}

} // namespace
