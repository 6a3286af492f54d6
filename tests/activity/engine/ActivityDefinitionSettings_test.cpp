// The definition's old-form source songs, its settings and scoring records
// and its subactivity records.

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/activity/engine/UmlsChunk.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
using TestSupport::Big32;
using TestSupport::Concat;
using TestSupport::DefinitionEncoder;
using TestSupport::Units;
using TestSupport::Words;

namespace {

// Fixture for the settings, scoring, song and subactivity readers. Tests build bodies with
// DefinitionEncoder, shorten them with Cut where the length matters, and pass them to a reader
// through Body. Answers the readers ask of the hub, such as the edition code, are scripted on
// bridge before the read.
class DefinitionSettings : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Listeners stay in the static table when the test's activities are gone, so they are
        // removed by event id here, after the test body has ended.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // A body reader run on a heap copy of exactly the body's size, so that
    // the sanitizer build sees a read past it.
    static void Body(Activity& activity, void (Activity::*reader)(const uint8_t*, int32_t),
                     const std::vector<uint8_t>& body)
    {
        // At least one byte is allocated, so a size of 0 comes with a pointer that is not null.
        auto copy = std::make_unique<uint8_t[]>(body.size() ? body.size() : 1);
        std::copy(body.begin(), body.end(), copy.get());
        (activity.*reader)(copy.get(), static_cast<int32_t>(body.size()));
    }
    static std::vector<uint8_t> Cut(const std::vector<uint8_t>& body, size_t length)
    {
        // The length must not be greater than the body's size, or the end iterator would lie
        // outside the vector.
        return std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
    }

    // Has to come before headless, which keeps to this hub from its construction to its
    // destruction.
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

// Values 1 to 27 as 1, 2, ..., with the given tempo and flags.
std::vector<uint16_t> CountingWords(uint16_t flags, uint16_t tempo)
{
    // Value n stands at index n - 1, so a field that was filled from the wrong offset shows a
    // wrong number. Indexes 16 and 17, the 17th and 18th values, are overwritten with the flags
    // and the tempo.
    std::vector<uint16_t> words;
    for (uint16_t v = 1; v <= 27; ++v)
        words.push_back(v);
    words[16] = flags;
    words[17] = tempo;
    return words;
}

// ---- old-form source songs -----------------------------------------------------------

TEST_F(DefinitionSettings, OldSourceSongsAreReadAfterTheirHead)
{
    Song written;
    written.document.headerFlagC = 0;
    // A period other than the default of a new Song; otherwise the test could not tell a song that
    // was read from one that was merely created.
    written.playback.tempoPeriod = 432;
    const std::vector<uint8_t> image = written.WriteToData();
    Song reread;
    // The expected tempo is taken from a plain read of the same image, so the test compares two
    // readings and does not depend on the period surviving the file format unchanged.
    reread.ReadFromData(image, nullptr);
    // The four head bytes are given an arbitrary nonzero value, because the reader must pass over
    // them whatever they hold.
    const std::vector<uint8_t> body = Concat(Big32(0xDEADBEEF), image);

    Activity activity;
    // A value other than 0, so that the reset by the read is visible.
    activity.practice.sourceSongOption = 7;
    Body(activity, &Activity::ReadFirstSourceSong, body);
    ASSERT_NE(activity.songs.choiceSongs[0], nullptr);
    EXPECT_EQ(activity.songs.choiceSongs[0]->playback.tempoPeriod, reread.playback.tempoPeriod);
    EXPECT_NE(activity.songs.choiceSongs[0]->playback.tempoPeriod, Song().playback.tempoPeriod);
    EXPECT_EQ(activity.practice.sourceSongOption, 0) << "the new song's flag";
    // The first reader fills slot 0 and must leave the other slot alone.
    EXPECT_EQ(activity.songs.choiceSongs[1], nullptr);

    Body(activity, &Activity::ReadSecondSourceSong, body);
    ASSERT_NE(activity.songs.choiceSongs[1], nullptr);

    // A body of fewer than 5 bytes changes nothing; a later chunk replaces the song.
    Song* first = activity.songs.choiceSongs[0];
    Body(activity, &Activity::ReadFirstSourceSong, {1, 2, 3, 4});
    // The pointer itself is compared: with nothing behind the four head bytes the old song object
    // stays in place. Five bytes are the least that lead to a new one.
    EXPECT_EQ(activity.songs.choiceSongs[0], first);
    // An image the song reader refuses still leaves a new song.
    Body(activity, &Activity::ReadFirstSourceSong, {1, 2, 3, 4, 'x', 'y'});
    EXPECT_NE(activity.songs.choiceSongs[0], nullptr);
}

TEST_F(DefinitionSettings, OldSourceSongsFollowTheVersionGate)
{
    Song written;
    const std::vector<uint8_t> body = Concat(Big32(0), written.WriteToData());
    // 0x64FF is the last version for which the songs are read; from 0x6500 on both chunks are
    // ignored. The two chunks share one body, so a single file tests both slots.
    for (const auto& [version, read] : {std::pair<uint16_t, bool>{0x64FF, true}, {0x6500, false}, {0x7003, false}}) {
        Activity activity;
        const std::vector<uint8_t> file = DefinitionEncoder(version).Chunk("6CpS", body).Chunk("6MpS", body).bytes;
        activity.ReadActivityFile(file.data(), static_cast<int32_t>(file.size()));
        EXPECT_EQ(activity.songs.choiceSongs[0] != nullptr, read) << version;
        EXPECT_EQ(activity.songs.choiceSongs[1] != nullptr, read) << version;
    }
}

// ---- settings --------------------------------------------------------------------------

TEST_F(DefinitionSettings, SettingsFillTheirFields)
{
    // Edition code 0 keeps the rule for code 235 out of play, which would replace the question
    // mode by 9.
    bridge.Script("GetEditionCode", int32_t{0});
    Activity activity;
    activity.identity.definitionVersion = 0x7003;
    // The switch byte 5 and the intervals byte 7 are neither 0 nor 1, so the test can see that the
    // reader reduces both to 1.
    Body(activity, &Activity::ReadSettings, DefinitionEncoder::Settings(CountingWords(0x0512, 96), 5, 0xA1B2C3D4, 7));
    EXPECT_EQ(activity.exercise.questionMode, 1);
    // The first value fills two fields, the mode itself and the one kept for subactivities.
    EXPECT_EQ(activity.exercise.subactivityQuestionMode, 1);
    EXPECT_EQ(activity.songs.exampleListMode, 2);
    EXPECT_EQ(activity.settings.settingsWord3, 3);
    EXPECT_EQ(activity.settings.exampleNoteCode, 33) << "the stored 4 is not used";
    EXPECT_EQ(activity.settings.questionVariant, 5);
    EXPECT_EQ(activity.exercise.performanceMode, 6);
    EXPECT_EQ(activity.exercise.answerKind, 7);
    EXPECT_EQ(activity.identity.activityType, 8);
    EXPECT_EQ(activity.settings.settingsWord9, 1) << "9 is 3 or more";
    EXPECT_EQ(activity.settings.practiceDisplayFlags, 10);
    EXPECT_EQ(activity.settings.settingsWord11, 11);
    EXPECT_EQ(activity.settings.afterEvaluationAction, 12);
    EXPECT_EQ(activity.settings.afterCorrectAction, 13);
    EXPECT_EQ(activity.exercise.pitchComparisonMode, 14);
    EXPECT_EQ(activity.exercise.compareByKey, 1);
    EXPECT_EQ(activity.exercise.exampleResultState, 15);
    EXPECT_EQ(activity.settings.revealMode, 16);
    // 0x0512 without 0x0400 is 0x0112; the other bits pass unchanged.
    EXPECT_EQ(activity.identity.definitionFlags, 0x0112) << "bit 10 cleared";
    EXPECT_EQ(activity.music.defaultTempo, 96u);
    EXPECT_EQ(activity.exercise.playMarkingMode, 19);
    EXPECT_EQ(activity.exercise.playDisplayMode, 20);
    EXPECT_EQ(activity.settings.beatDisplayMode, 21);
    EXPECT_EQ(activity.settings.settingsWord22, 22);
    EXPECT_EQ(activity.settings.settingsWord23, 23);
    EXPECT_EQ(activity.settings.firstItemGiven, 24);
    EXPECT_EQ(activity.settings.startNoteMarker, 25);
    EXPECT_EQ(activity.settings.settingsWord26, 26);
    EXPECT_EQ(activity.settings.variationKind, 27);
    EXPECT_EQ(activity.settings.settingsSwitch, 1) << "a nonzero byte";
    EXPECT_EQ(activity.music.randomSeed, 0xA1B2C3D4u);
    EXPECT_EQ(activity.songs.showIntervalsWithBass, 1);
}

TEST_F(DefinitionSettings, SettingsEdgeCases)
{
    // Flags with all bits set, a zero switch byte and seed 9, cut to different lengths below.
    const std::vector<uint8_t> whole = DefinitionEncoder::Settings(CountingWords(0xFFFF, 60), 0, 9, 0);
    {
        // 16 bytes: values 1 to 8; the clamp of value 9 on the old value,
        // flag bit 10 cleared, tempo 70 and the switch 1.
        Activity activity;
        // The fields get values that differ from the expected ones, so a rule that runs without
        // its value in the body can be seen at work.
        activity.settings.settingsWord9 = 4;
        activity.settings.settingsSwitch = 0;
        activity.identity.definitionFlags = 0x0403;
        activity.music.randomSeed = 55;
        // 16 bytes hold eight words, so values 9, 17 and 18, the switch and the seed are all
        // missing. The rules tied to them run all the same, on the old field or on a default.
        Body(activity, &Activity::ReadSettings, Cut(whole, 16));
        EXPECT_EQ(activity.identity.activityType, 8);
        // The old 4 is cut down to 1 although value 9 was not in the body.
        EXPECT_EQ(activity.settings.settingsWord9, 1);
        // 0x0403 loses 0x0400 and keeps 0x0003, again from the old field.
        EXPECT_EQ(activity.identity.definitionFlags, 0x0003);
        EXPECT_EQ(activity.music.defaultTempo, 70u);
        // A missing switch byte counts as on, while a stored 0, tested below, turns it off.
        EXPECT_EQ(activity.settings.settingsSwitch, 1);
        // The seed has no such default; if it is not in the body the old one stays.
        EXPECT_EQ(activity.music.randomSeed, 55u);
    }
    {
        // Value 17 of 0xFFFF gives 0xFBFF; a zero switch byte gives 0.
        Activity activity;
        Body(activity, &Activity::ReadSettings, whole);
        EXPECT_EQ(activity.identity.definitionFlags, 0xFBFF);
        EXPECT_EQ(activity.settings.settingsSwitch, 0);
        EXPECT_EQ(activity.music.randomSeed, 9u);
    }
    {
        // With edition code 235 the mode could become 9 and hide whether the cut word was read.
        bridge.Script("GetEditionCode", int32_t{0});
        // A value whose second byte lies outside the body is not read; the
        // seed needs all four bytes.
        Activity activity;
        activity.exercise.questionMode = 4;
        activity.music.randomSeed = 55;
        Body(activity, &Activity::ReadSettings, Cut(whole, 1));
        // One byte is half a word, so the mode keeps its 4. Taking the half word would give 0.
        EXPECT_EQ(activity.exercise.questionMode, 4);
        Body(activity, &Activity::ReadSettings, Cut(whole, 58));
        // The cut at 58 leaves part of the seed in the body, and the reader does not build a seed
        // from it.
        EXPECT_EQ(activity.music.randomSeed, 55u);
    }
}

TEST_F(DefinitionSettings, SongwritingEditionAsksQuestionModeNine)
{
    // For this edition code the stored mode 1 is replaced by 9, in both mode fields.
    bridge.Script("GetEditionCode", int32_t{235});
    Activity activity;
    Body(activity, &Activity::ReadSettings, DefinitionEncoder::Settings(CountingWords(0, 80), 1, 0, 0));
    EXPECT_EQ(activity.exercise.questionMode, 9);
    EXPECT_EQ(activity.exercise.subactivityQuestionMode, 9);
}

// The edition's own exercise files ask the modes they give: their interval,
// chord, scale and degree questions are modes 1 to 4.
TEST_F(DefinitionSettings, TheEditionsExerciseFilesKeepTheirQuestionMode)
{
    bridge.Script("GetEditionCode", int32_t{235});
    // Both ids have 0x4D56 in their upper half, with a low and the highest lower half, so the
    // exception covers a range of ids.
    for (const uint32_t id : {0x4D560105u, 0x4D56FFFFu}) {
        Activity activity;
        // Set before the settings are read, since the reader decides on the mode by this id.
        activity.identity.activityId = id;
        Body(activity, &Activity::ReadSettings, DefinitionEncoder::Settings(CountingWords(0, 80), 1, 0, 0));
        EXPECT_EQ(activity.exercise.questionMode, 1) << std::hex << id;
        EXPECT_EQ(activity.exercise.subactivityQuestionMode, 1) << std::hex << id;
    }
    Activity other;
    // The same lower half 0x0105 as above but an upper half one higher: the exception does not
    // apply and the mode is 9 again.
    other.identity.activityId = 0x4D570105;
    Body(other, &Activity::ReadSettings, DefinitionEncoder::Settings(CountingWords(0, 80), 1, 0, 0));
    EXPECT_EQ(other.exercise.questionMode, 9);
}

TEST_F(DefinitionSettings, OldDefinitionsRaiseASlowTempoUnlessFromAnInstructor)
{
    struct Case {
        uint16_t version;
        bool instructor;
        uint16_t tempo;
        uint32_t expected;
    };
    // Tempo 60 is raised to 70 for version 0x7000 but kept for 0x7003 and for an instructor's
    // file. The 90 in the old version 0x6000 shows that 70 is a lower limit and not a fixed value.
    for (const Case& c : {Case{0x7000, false, 60, 70}, Case{0x7003, false, 60, 60}, Case{0x7000, true, 60, 60},
                          Case{0x6000, false, 90, 90}}) {
        // Scripted before the read, because the reader asks the hub while it works out the tempo.
        bridge.Script("IsFromInstructor", c.instructor);
        Activity activity;
        activity.identity.definitionVersion = c.version;
        Body(activity, &Activity::ReadSettings, DefinitionEncoder::Settings(CountingWords(0, c.tempo), 1, 0, 0));
        EXPECT_EQ(activity.music.defaultTempo, c.expected) << c.version << " " << c.instructor;
    }
}

TEST_F(DefinitionSettings, ActivityTypesForceTheSwitchAndTheIntervals)
{
    struct Case {
        uint16_t type;
        uint16_t version;
        size_t length;
        uint8_t switchValue, intervals;
    };
    // The stored switch and intervals bytes are both 0, so a 1 in the result was forced. Types 11
    // and 12 force the switch in version 0x6000, and 11 no longer does in 0x6500; type 31 forces
    // it even in 0x7003. With 59 bytes type 31 also sets the intervals, while with all 60 the
    // stored 0 counts.
    for (const Case& c : {Case{11, 0x6000, 60, 1, 0}, Case{11, 0x6500, 60, 0, 0}, Case{12, 0x6000, 60, 1, 0},
                          Case{31, 0x7003, 60, 1, 0}, Case{31, 0x7003, 59, 1, 1}, Case{5, 0x7003, 59, 0, 0}}) {
        std::vector<uint16_t> words = CountingWords(0, 80);
        // Index 7 is the eighth value, the activity type.
        words[7] = c.type;
        Activity activity;
        activity.identity.definitionVersion = c.version;
        Body(activity, &Activity::ReadSettings, Cut(DefinitionEncoder::Settings(words, 0, 0, 0), c.length));
        EXPECT_EQ(activity.settings.settingsSwitch, c.switchValue) << c.type << " " << c.version;
        EXPECT_EQ(activity.songs.showIntervalsWithBass, c.intervals) << c.type << " " << c.length;
    }
}

// ---- scoring ---------------------------------------------------------------------------

std::vector<uint16_t> ScoringWords(uint16_t mode)
{
    // Twenty words whose order is the order in the body. 0xFFFF and 0xFFFE are negative as signed
    // values, 0x1005 has a bit above the low twelve, and 44 marks a word that ReadScoring
    // replaces.
    return {mode, 10, 3, 0x1005, 0xFFFF, 0xFFFE, 5, 9, 44, 30, 2, 7, 13, 1, 2, 16, 1, 4, 1, 0x0001};
}

TEST_F(DefinitionSettings, ScoringFillsItsFields)
{
    Activity activity;
    Body(activity, &Activity::ReadScoring, DefinitionEncoder::Scoring(ScoringWords(2), 0x01020304, 6));
    EXPECT_EQ(activity.scoring.scoringMode, 2);
    EXPECT_EQ(activity.scoring.passThreshold, 10);
    EXPECT_EQ(activity.exercise.pointsPerItem, 3);
    // 0x1005 & 0x0FFF = 5.
    EXPECT_EQ(activity.scoring.errorPenalty, 5) << "0x1005 keeps its low 12 bits";
    EXPECT_EQ(activity.scoring.directionPenalty, 1) << "negative";
    // Both negative words, -1 and -2, end as 1, so the reader keeps the fact that they were
    // negative and not their size.
    EXPECT_EQ(activity.scoring.scoringValue6, 1) << "negative";
    EXPECT_EQ(activity.scoring.scoringValue7, 5);
    // The stored 9 becomes 1, as any nonzero value would for a switch.
    EXPECT_EQ(activity.scoring.scoringSwitch8, 1);
    // The second penalty is a copy of the error penalty after its reduction to 5.
    EXPECT_EQ(activity.scoring.secondaryErrorPenalty, 5) << "the stored 44 is not used";
    EXPECT_EQ(activity.scoring.timeLimitSeconds, 30);
    EXPECT_EQ(activity.scoring.timePenaltyPerSecond, 2);
    EXPECT_EQ(activity.scoring.timingTolerance, 7);
    EXPECT_EQ(activity.scoring.scoringValue13, 13);
    EXPECT_EQ(activity.exercise.wiggleOnError, 1);
    EXPECT_EQ(activity.scoring.rewardSound, 2);
    EXPECT_EQ(activity.scoring.scoringValue16, 16);
    EXPECT_EQ(activity.results.timedRun, 1);
    EXPECT_EQ(activity.scoring.rehearingPenalty, 4);
    EXPECT_EQ(activity.scoring.timeCircumstances, 1);
    // The stored flag word is 0x0001; the reader adds 0x10 on its own.
    EXPECT_EQ(activity.scoring.scoringFlags, 0x11);
    EXPECT_EQ(activity.scoring.performancePoints, 0x01020304u);
    EXPECT_EQ(activity.exercise.rehearLimit, 6);
}

TEST_F(DefinitionSettings, ScoringEdgeCases)
{
    {
        // Mode 3: nothing is read but the rules of the end.
        Activity activity;
        // Old values that the closing rules change or use. They still run for mode 3, although the
        // stored words are skipped.
        activity.scoring.errorPenalty = 8;
        activity.scoring.directionPenalty = 4;
        activity.scoring.timeCircumstances = 2;
        activity.scoring.passThreshold = 6;
        Body(activity, &Activity::ReadScoring, DefinitionEncoder::Scoring(ScoringWords(3), 1, 1));
        // The body holds 10 for this field, so the 6 shows that the words were not read.
        EXPECT_EQ(activity.scoring.passThreshold, 6);
        EXPECT_EQ(activity.scoring.directionPenalty, 0);
        // Copied from the error penalty the activity already had.
        EXPECT_EQ(activity.scoring.secondaryErrorPenalty, 8);
        EXPECT_EQ(activity.scoring.timeCircumstances, 0);
        // The bit 0x10 is set in this mode as well, here without a stored flag beside it.
        EXPECT_EQ(activity.scoring.scoringFlags, 0x10);
    }
    // 0x1000 has nothing in its low twelve bits and would give 0, so it is raised to 1. 0x0FFF is
    // the greatest value that passes whole.
    for (const auto& [stored, expected] : {std::pair<uint16_t, uint16_t>{0x1000, 1}, {0x1005, 5}, {0x0FFF, 0x0FFF}}) {
        std::vector<uint16_t> words = ScoringWords(1);
        words[3] = stored;
        Activity activity;
        Body(activity, &Activity::ReadScoring, DefinitionEncoder::Scoring(words, 0, 0));
        EXPECT_EQ(activity.scoring.errorPenalty, expected) << stored;
    }
    {
        // An old definition without a time penalty drops the time circumstances.
        std::vector<uint16_t> words = ScoringWords(1);
        // Word 10 is the time penalty per second. With a 0 there and version 0x6000, the stored
        // time circumstances of 1 are set to 0.
        words[10] = 0;
        Activity activity;
        activity.identity.definitionVersion = 0x6000;
        Body(activity, &Activity::ReadScoring, DefinitionEncoder::Scoring(words, 0, 0));
        EXPECT_EQ(activity.scoring.timeCircumstances, 0);
    }
}

TEST_F(DefinitionSettings, OldScoringStoresValuesUnchanged)
{
    Activity activity;
    activity.scoring.passThreshold = 6;
    // The 99s stand in words this reader must not use for the checked fields, word 1 at offset 2
    // and word 16 at offset 32.
    Body(activity, &Activity::ReadOldScoring, Words({7, 99, 3, 0x1000, 0xFFFF, 2, 3, 4, 55, 30, 0, 7, 8, 1, 2, 99, 99, 4, 2}));
    EXPECT_EQ(activity.scoring.scoringMode, 7);
    EXPECT_EQ(activity.scoring.passThreshold, 6) << "offset 2 is not read";
    EXPECT_EQ(activity.exercise.pointsPerItem, 3);
    // ReadScoring would turn 0x1000 into 1; the old form keeps the whole word.
    EXPECT_EQ(activity.scoring.errorPenalty, 0x1000);
    EXPECT_EQ(activity.scoring.directionPenalty, -1);
    // The old form has its own second penalty, so 55 is stored and not overwritten with the first.
    EXPECT_EQ(activity.scoring.secondaryErrorPenalty, 55);
    EXPECT_EQ(activity.scoring.timePenaltyPerSecond, 0);
    EXPECT_EQ(activity.results.timedRun, 0) << "offset 32 is not read";
    EXPECT_EQ(activity.scoring.rehearingPenalty, 4);
    // Kept although the time penalty is 0, the case in which ReadScoring drops it for an old
    // version.
    EXPECT_EQ(activity.scoring.timeCircumstances, 2);
    EXPECT_EQ(activity.scoring.scoringFlags, 0);
}

TEST_F(DefinitionSettings, ScoringValuesGoOutAndBackWhole)
{
    Activity source;
    Body(source, &Activity::ReadScoring, DefinitionEncoder::Scoring(ScoringWords(1), 77, 9));
    // The way is source, values, target, back. Comparing the two value sets finds a value that one
    // of the two methods puts in a different place.
    Activity::ScoringValues values;
    source.GetScoringValues(&values);
    EXPECT_EQ(values.values[0], 1);
    EXPECT_EQ(values.values[16], 1);
    EXPECT_EQ(values.performancePoints, 77u);
    Activity target;
    target.SetScoringValues(values);
    Activity::ScoringValues back;
    target.GetScoringValues(&back);
    EXPECT_TRUE(std::equal(std::begin(values.values), std::end(values.values), std::begin(back.values)));
    // Points and rehear limit are not among the twenty words, yet they must travel with them.
    EXPECT_EQ(target.exercise.rehearLimit, 9);
    EXPECT_EQ(target.scoring.performancePoints, 77u);
}

TEST_F(DefinitionSettings, NeighbourVoicesByActivityType)
{
    struct Case {
        uint16_t type, questionMode;
        bool uses;
    };
    // Type 43 is false and its neighbour 44 true. Type 9 depends on the question mode, true for 1
    // and false for 9, but mode 9 alone does not decide, as type 200 shows.
    for (const Case& c : {Case{6, 1, false}, Case{8, 1, false}, Case{22, 1, false}, Case{23, 1, false},
                          Case{26, 1, false}, Case{29, 1, false}, Case{30, 1, false}, Case{31, 1, false},
                          Case{43, 1, false}, Case{44, 1, true}, Case{1, 1, true}, Case{9, 1, true},
                          Case{9, 9, false}, Case{200, 9, true}}) {
        Activity activity;
        activity.identity.activityType = c.type;
        activity.exercise.questionMode = c.questionMode;
        EXPECT_EQ(activity.UsesNeighbourVoices(), c.uses) << c.type << " " << c.questionMode;
    }
}

// ---- subactivities ---------------------------------------------------------------------

TEST_F(DefinitionSettings, SubactivityRecordsFillTheList)
{
    // Both records get the same slot and differ in level alone, so the list must not treat a
    // repeated slot as a replacement.
    DefinitionEncoder::Step step;
    step.slot = 1;
    step.kind = 2 | 8;
    step.points = 500;
    step.percent = -3;
    step.problems = 12;
    step.a = 1;
    // A value with both 16-bit halves in use, so a field read as one word would show.
    step.b = 0x00020003;
    step.c = 4;
    step.d = 5;
    step.level = 3;
    const std::vector<uint8_t> own = DefinitionEncoder().Chunk("SbTl", Units(u"Part")).bytes;
    // The encoder returns a whole file; leaving out its first 12 bytes gives the bare chunk, which
    // is what a record carries.
    const std::vector<uint8_t> chunks(own.begin() + 12, own.end());
    DefinitionEncoder::Step second = step;
    second.level = 2;
    const std::vector<uint8_t> file = DefinitionEncoder()
                                          .Chunk("6Sb1", DefinitionEncoder::Subactivity(step, chunks))
                                          .Chunk("6Sb1", DefinitionEncoder::Subactivity(second, chunks))
                                          .bytes;
    Activity activity;
    ASSERT_TRUE(activity.ReadActivityFile(file.data(), static_cast<int32_t>(file.size())));
    SubactivityList* list = activity.GetSubactivityList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3) << "the activity and both records of slot 1";
    EXPECT_GE(activity.exercise.levelCount, 2u);
    bool found = false;
    // Starts at 1 because record 0 stands for the activity itself. The loop can expect the same
    // values of both records, as the level is not checked.
    for (int32_t i = 1; i < list->GetCount(); ++i) {
        const SubactivityRecord* record = list->GetRecord(i);
        EXPECT_EQ(record->definition, chunks);
        EXPECT_EQ(record->owner, nullptr);
        // The two kind bits are stored together, 2 | 8 = 10.
        EXPECT_EQ(record->advanceCondition.conditionKind, 10);
        EXPECT_EQ(record->advanceCondition.targetPoints, 500u);
        EXPECT_EQ(record->advanceCondition.targetPercent, -3);
        EXPECT_EQ(record->advanceCondition.problemCount, 12);
        // The number of problems is written to the condition twice, and both start out equal.
        EXPECT_EQ(record->advanceCondition.problemCountCopy, 12);
        EXPECT_EQ(record->advanceCondition.levelStart, 1);
        EXPECT_EQ(record->setupParameters, (SetupParameters{1, 0x00020003, 4, 5}));
        found = true;
    }
    EXPECT_TRUE(found);
    // The subactivity reader never rebuilds the list.
    activity.ReadSubactivityFile(file.data(), static_cast<int32_t>(file.size()));
    // The file holds the two records again, so a reader that added them would bring the count to
    // 5.
    EXPECT_EQ(list->GetCount(), 3);
}

TEST_F(DefinitionSettings, SubactivityRecordEdgeCases)
{
    DefinitionEncoder::Step step;
    step.level = 3;
    const std::vector<uint8_t> head = DefinitionEncoder::Subactivity(step, {});
    // The head alone has 34 bytes; what follows in a body is the subactivity's own chunks.
    ASSERT_EQ(head.size(), 34u);
    {
        // Exactly 34 bytes: no record, but the level count rises and the
        // subactivity's messages go.
        Activity activity;
        const uint32_t masks[4] = {4, 0, 0, 0};
        const std::vector<uint8_t> message = TestSupport::EncodeUmls(masks, {u"Hi"});
        // The first 8 bytes are the chunk's head. A reader is handed the body behind it, so they
        // are left out.
        Body(activity, &Activity::ReadSubactivityMessage, std::vector<uint8_t>(message.begin() + 8, message.end()));
        // Makes sure there is a message to remove; otherwise the checks below would pass without
        // showing anything.
        ASSERT_EQ(activity.feedback.subactivityMessages.size(), 1u);
        Body(activity, &Activity::ReadSubactivityChunk, head);
        EXPECT_EQ(activity.feedback.subactivityMessages.size(), 0u);
        EXPECT_EQ(activity.feedback.activeMessages.size(), 0u);
        // The level count grows to the record's level even though no record is added, so the two
        // effects do not depend on each other.
        EXPECT_EQ(activity.exercise.levelCount, 3u);
        EXPECT_EQ(activity.exercise.subactivityList, nullptr);
        // A lower level number leaves the count.
        step.level = 2;
        Body(activity, &Activity::ReadSubactivityChunk, DefinitionEncoder::Subactivity(step, {}));
        EXPECT_EQ(activity.exercise.levelCount, 3u);
        EXPECT_EQ(activity.exercise.subactivityList, nullptr);
    }
    {
        // A head length not below the body size adds nothing.
        std::vector<uint8_t> body = DefinitionEncoder::Subactivity(step, {1, 2});
        // Low byte of the big-endian head length at the start of the body. The body has 34 + 2 =
        // 36 bytes, so 36 is refused and 35, set below, is the greatest length accepted.
        body[3] = 36;
        Activity activity;
        Body(activity, &Activity::ReadSubactivityChunk, body);
        EXPECT_EQ(activity.exercise.subactivityList, nullptr);
        body[3] = 35;
        Body(activity, &Activity::ReadSubactivityChunk, body);
        ASSERT_NE(activity.exercise.subactivityList, nullptr);
        // With the head length of 35 taken as the start, the definition would be just the byte 2.
        EXPECT_EQ(activity.exercise.subactivityList->GetRecord(1)->definition, (std::vector<uint8_t>{1, 2}))
            << "the bytes start at 34 whatever the head says";
    }
}

TEST_F(DefinitionSettings, StepConditionNeedsItsWholeHead)
{
    DefinitionEncoder::Step step;
    step.kind = 1;
    step.points = 40;
    step.problems = 6;
    step.a = 1;
    step.b = 2;
    step.c = 3;
    step.d = 4;
    step.level = 2;
    const std::vector<uint8_t> body = DefinitionEncoder::Subactivity(step, {9, 9, 9, 9, 9, 9});
    Activity activity;
    // One byte short of the 34-byte head: nothing is taken over, not even the fields that lie
    // wholly inside.
    Body(activity, &Activity::ReadSubactivityCondition, Cut(body, 33));
    EXPECT_EQ(activity.exercise.advanceCondition, AdvanceCondition{});
    Body(activity, &Activity::ReadSubactivityCondition, body);
    // In order: kind 1, 40 points, 0 percent, 6 problems, level start 1, and the second copy of
    // the 6. The six bytes behind the head play no part.
    EXPECT_EQ(activity.exercise.advanceCondition, (AdvanceCondition{1, 40, 0, 6, 1, 6}));
    EXPECT_EQ(activity.exercise.setupParameters, (SetupParameters{1, 2, 3, 4}));
    EXPECT_EQ(activity.exercise.currentLevel, 2u);
    step.level = 0;
    Body(activity, &Activity::ReadSubactivityCondition, DefinitionEncoder::Subactivity(step, {}));
    // Level 0 gives a level start of 0, where level 2 gave 1.
    EXPECT_EQ(activity.exercise.advanceCondition.levelStart, 0);

    activity.SetCurrentSubactivityIndex(0, 4);
    // The second argument becomes the current subactivity.
    EXPECT_EQ(activity.exercise.currentSubactivity, 4);
}

TEST_F(DefinitionSettings, EveryBodyCutAtEveryLengthStaysInside)
{
    using Reader = void (Activity::*)(const uint8_t*, int32_t);
    Song song;
    DefinitionEncoder::Step step;
    step.level = 1;
    // The old scoring reader gets the longer new-form body, so it is also run with more bytes than
    // its own form has.
    const std::pair<Reader, std::vector<uint8_t>> bodies[] = {
        {&Activity::ReadSettings, DefinitionEncoder::Settings(CountingWords(1, 80), 1, 2, 1)},
        {&Activity::ReadScoring, DefinitionEncoder::Scoring(ScoringWords(1), 3, 4)},
        {&Activity::ReadOldScoring, DefinitionEncoder::Scoring(ScoringWords(1), 3, 4)},
        {&Activity::ReadSubactivityChunk, DefinitionEncoder::Subactivity(step, {1, 2, 3})},
        {&Activity::ReadSubactivityCondition, DefinitionEncoder::Subactivity(step, {1, 2, 3})},
        {&Activity::ReadFirstSourceSong, Concat(Big32(0), song.WriteToData())},
        {&Activity::ReadSecondSourceSong, Concat(Big32(0), song.WriteToData())},
    };
    for (const auto& [reader, body] : bodies)
        for (size_t cut = 0; cut <= body.size(); ++cut) {
            // Starts from a new activity, so songs and records left by one cut cannot affect the
            // next.
            Activity activity;
            Body(activity, reader, Cut(body, cut));
        }
}

} // namespace
