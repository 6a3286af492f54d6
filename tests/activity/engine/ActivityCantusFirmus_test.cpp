// The cantus firmus and the ideas panel's melodies: the staff that takes the
// melody, what happens to the other staves, which scales the analyzer
// repairs, how the melody shows, and the end of a repair that never comes
// clean.

#include "activity/engine/Activity.h"
#include "activity/engine/CantusAnalysis.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;

namespace {

// The analyses the melody went through: R a repair pass, C a check pass.
// A check of a never-clean analysis marks the active staff's first note.
std::string g_analyses;
bool g_neverClean = false;
bool g_repairsMoveANote = false;
// Repairs that moved the note. Runs 1 to 5 give pitches 184, 188, 192, 196 and 180, then the cycle
// repeats; a round of two repairs goes two steps on, so consecutive rounds end on different
// pitches.
int g_repairRuns = 0;

// Installed as the cantusAnalysis hook: the tests read the engine's passes from g_analyses and
// steer its repair loop with a mark or a moved note. The letter is added before the note lookup,
// so a pass over a staff without notes is recorded too.
void RecordAnalysis(Analyzer& analyzer, Song* song)
{
    g_analyses += analyzer.InRepairMode() ? 'R' : 'C';
    StaffItem* note = song->GetActiveStaff()->FirstNote();
    if (!note)
        return;
    if (g_neverClean && !analyzer.InRepairMode())
        note->SetMark(&StaffItemMarks::highlight, 1);
    // Each round's pitch differs from the last round's.
    if (g_repairsMoveANote && analyzer.InRepairMode())
        note->SetPitch(180 + 4 * (++g_repairRuns % 5));
}

// Indexed by scale number, giving that scale's bit in allowedScales: scale 1 is bit 0, scale 2 bit
// 2, scale 8 bit 9. Index 0 is filler.
constexpr uint32_t kScaleBit[] = {0, 0, 2, 4, 5, 6, 7, 8, 9};

struct Cantus : TestSupport::StaffFixture {
    Activity activity;

    Cantus()
    {
        g_analyses.clear();
        g_neverClean = false;
        g_repairsMoveANote = false;
        g_repairRuns = 0;
        cantusAnalysis = &RecordAnalysis;
        activity.songs.song = &song;
        activity.music.randomGenerator->SetSeed(5);
        UseScale(1);
    }
    // The hook is global and would otherwise outlive this fixture. The activity is destroyed
    // before the base that holds the song, so its pointer is dropped first.
    ~Cantus() override
    {
        cantusAnalysis = nullptr;
        activity.songs.song = nullptr;
    }

    // The application's description allows one scale only.
    void UseScale(uint16_t scale)
    {
        MelodyDescription description;
        // Scale 15 lies past the nine entries of kScaleBit and gets bit 14 directly. For scale 2
        // the mask is 1u << 2, that is 4.
        description.allowedScales = 1u << (scale == 15 ? 14 : kScaleBit[scale]);
        description.length = 8;
        bridge.SetMelodyDescription(&description);
    }
    int Notes(const Staff* s) const { return s->CountNoteItems(); }
};

} // namespace

// Two staves are edit-locked, the first and the third: the later one gets the notes, both get the
// label. The unlocked middle staff loses its music and its old label.
TEST_F(Cantus, TheLastEditLockedStaffTakesTheMelodyAndBothAreLabelled)
{
    WriteTimed("clef key 4/4 w@180 |");
    staff->flags |= kStaffEditLocked;
    Staff* middle = AddStaffAt(250, "clef key 4/4 h@180 h@188 |");
    Staff* last = AddStaffAt(400, "clef key 4/4 w@196 |");
    last->flags |= kStaffEditLocked;
    middle->SetLabel(L"old");
    activity.identity.activityType = 31;
    // Differs from the written 4/4, so a numerator of 3 afterwards shows that the melody's staff
    // took this meter.
    activity.draws.exampleMeter = MeterDefinition{3, 4, 3, 16};

    EXPECT_EQ(activity.GenerateCantusFirmusExample(), TaskOutcome{});
    EXPECT_EQ(staff->label, L"c.f.");
    EXPECT_EQ(last->label, L"c.f.");
    EXPECT_EQ(middle->label, L"");
    EXPECT_EQ(Notes(staff), 0);
    EXPECT_EQ(Notes(middle), 0) << "cleared, and no rests prepared without bit 8 or mode 14";
    EXPECT_GT(Notes(last), 0);
    EXPECT_EQ(last->meter.numerator, 3);
    EXPECT_EQ(song.GetActiveStaff(), last);
    for (Staff* s : song.staves) {
        EXPECT_EQ(ChainFault(*s), "");
        EXPECT_TRUE(s->soundOn);
    }
    EXPECT_EQ(g_analyses, "RC") << "a clean melody: one repair and one check";
}

// Three activity ids keep the other staff's music whatever the mode and flags here. For the
// remaining id, mode 14 or definition flag 0x100 alone is enough for rests; with neither, the
// staff is left empty.
TEST_F(Cantus, OtherStavesAreFilledWithRestsUnlessTheActivityKeepsThem)
{
    struct Case {
        uint32_t id;
        uint16_t questionMode;
        uint16_t definitionFlags;
        bool kept;
        bool rests;
    } cases[] = {
        {0x1C0582ED, 14, 0x100, true, false},
        {0x1C0582EE, 14, 0, true, false},
        {0x1C0582EF, 9, 0x100, true, false},
        {0x12345678, 14, 0, false, true},
        {0x12345678, 9, 0x100, false, true},
        {0x12345678, 9, 0, false, false},
    };
    for (const Case& c : cases) {
        while (song.staves.size() > 1) {
            song.SetActiveStaff(song.staves.back());
            song.RemoveActiveStaff();
        }
        WriteTimed("clef key 4/4 w@180 |");
        staff->flags |= kStaffEditLocked;
        Staff* other = AddStaffAt(250, "clef key 4/4 h@180 h@188 |");
        activity.identity.activityType = 31;
        activity.identity.activityId = c.id;
        activity.exercise.questionMode = c.questionMode;
        activity.identity.definitionFlags = c.definitionFlags;
        activity.GenerateCantusFirmusExample();
        // Describe gives note lengths without pitches, so h@180 h@188 reads back as "h h"; a rest
        // shows as " -".
        const std::string music = Describe(*other);
        if (c.kept)
            EXPECT_EQ(music, "clef key 4/4 h h |") << std::hex << c.id;
        else if (c.rests)
            EXPECT_NE(music.find(" -"), std::string::npos) << std::hex << c.id << " " << music;
        else
            EXPECT_EQ(Notes(other), 0) << std::hex << c.id;
        EXPECT_GT(Notes(staff), 0);
    }
}

// Scales 1 and 2 get the repair and the check, the others neither. Key, notes and chain are
// checked for both kinds, because a scale without analysis must still yield a whole melody.
TEST_F(Cantus, OnlyScalesTheRulesFitAreAnalysed)
{
    struct Case {
        uint16_t scale;
        bool analysed;
    } cases[] = {{1, true}, {2, true}, {8, false}, {5, false}, {6, false}, {7, false}, {15, false}};
    for (const Case& c : cases) {
        UseScale(c.scale);
        g_analyses.clear();
        WriteTimed("clef key 4/4 w@180 |");
        activity.GenerateCantusFirmusExample();
        EXPECT_EQ(activity.GetMelodyDescription()->scale, c.scale);
        EXPECT_EQ(staff->key.scale, c.scale);
        EXPECT_EQ(g_analyses, c.analysed ? "RC" : "") << "scale " << c.scale;
        EXPECT_GT(Notes(staff), 0);
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

// Scale 8 gets no analysis pass, as the test above shows, so the full last measure does not come
// from a repair.
TEST_F(Cantus, AnOctatonicMelodyIsAdjustedToEndOnAWholeMeasure)
{
    UseScale(8);
    for (int seed = 1; seed <= 5; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        WriteTimed("clef key 4/4 w@180 |");
        activity.GenerateCantusFirmusExample();
        StaffItem* last = staff->LastNote();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetDurationTicks(), staff->meter.MeasureTicks()) << "seed " << seed;
    }
}

TEST_F(Cantus, TheQuestionVariantDecidesWhatShows)
{
    struct Case {
        uint16_t variant;
        uint16_t display;
        bool hidden;
    } cases[] = {{2, 1, false}, {3, 3, true}, {1, 2, true}, {0, 2, true}};
    for (const Case& c : cases) {
        activity.settings.questionVariant = c.variant;
        WriteTimed("clef key 4/4 w@180 |");
        activity.GenerateCantusFirmusExample();
        EXPECT_EQ(activity.GetMelodyDescription()->noteDisplay, c.display) << c.variant;
        EXPECT_EQ((staff->options & Staff::kOptionMusicHidden) != 0, c.hidden) << c.variant;
        EXPECT_EQ(song.unsaved, 0);
    }
}

// Both ways out of the loop are run. With a moving note the cap ends it after 2 + 3 x 200 = 602
// passes; with a still note the fourth unchanged round ends it after 2 + 3 x 4 = 14.
TEST_F(Cantus, ARepairThatNeverComesCleanStopsWithTheMarksCleared)
{
    g_neverClean = true;
    // Repairs that keep moving a note go on for the whole 200 rounds.
    g_repairsMoveANote = true;
    WriteTimed("clef key 4/4 w@180 |");
    activity.GenerateCantusFirmusExample();
    // One round of a repair and a check pass, then 200 of two repairs and a check.
    std::string expected = "RC";
    for (int round = 0; round < 200; ++round)
        expected += "RRC";
    EXPECT_EQ(g_analyses, expected);
    EXPECT_EQ(staff->CountMarkedItems(), 0);

    // Repairs that move nothing end after four unchanged rounds.
    g_repairsMoveANote = false;
    g_analyses.clear();
    activity.GenerateCantusFirmusExample();
    EXPECT_EQ(g_analyses, "RC" + std::string("RRCRRCRRCRRC"));
    EXPECT_EQ(activity.music.melodyRepairRounds, 4);
    EXPECT_EQ(staff->CountMarkedItems(), 0);
}

TEST_F(Cantus, NothingHappensWithoutASongOrAStaff)
{
    activity.songs.song = nullptr;
    EXPECT_EQ(activity.GenerateCantusFirmusExample().result, TaskResult::kNothingToDo);
    Song empty;
    // This song dies before the fixture does; ~Cantus then sets the pointer to null without
    // following it.
    activity.songs.song = &empty;
    EXPECT_EQ(activity.GenerateCantusFirmusExample().result, TaskResult::kNothingToDo);
    EXPECT_EQ(g_analyses, "");
}

// An emptied staff keeps clef, key and meter but loses its bar line along with the notes. The
// first staff lacks the student flag and stays as written.
TEST_F(Cantus, ClearStudentStavesMusicEmptiesOnlyStudentStaves)
{
    WriteTimed("clef key 4/4 w@180 |");
    Staff* student = AddStaffAt(250, "clef key 4/4 h@180 h@188 |");
    student->flags |= kStaffStudent;
    Staff* lower = AddStaffAt(400, "clef key 4/4 w@196 |");
    lower->flags |= kStaffStudent;
    activity.ClearStudentStavesMusic();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 w |");
    EXPECT_EQ(Describe(*student), "clef key 4/4");
    EXPECT_EQ(Describe(*lower), "clef key 4/4");
}

TEST_F(Cantus, RecomposeIdeasWritesMelodyAndChordsOnTheActiveStaff)
{
    WriteTimed("clef key 4/4 w@180 |");
    Staff* other = AddStaffAt(250, "clef key 4/4 h@180 h@188 |");
    song.SetActiveStaff(other);
    activity.GetMelodyDescription();
    activity.RecomposeIdeas();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 w |");
    EXPECT_GT(Notes(other), 0);
    EXPECT_EQ(ChainFault(*other), "");
}
