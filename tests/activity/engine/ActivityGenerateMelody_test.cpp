// Task 43, a melody on the active staff from the hub's description with its
// cadence and repairs, and task 98, new pitches on the active staff's rhythm.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SongDump.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Gives the tasks a song of two staves, a user's staff with music above the active one, and a
// description handed over by the hub. Draws are seeded, so each run repeats. Tests run a task
// through DoTask and inspect the staves, and UseSong swaps in a song with a single staff where a
// fresh start is needed.
struct GenerateMelody : TestSupport::CountedDraws {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    // The destructor below does not delete this. UseSong deletes only the song it replaces.
    Song* song = new Song;
    Staff* top = nullptr;
    Staff* active = nullptr;

    GenerateMelody()
    {
        Seed(3);
        activity.songs.song = song;
        bridge.SetCurrentActivity(&activity);
        // A staff of the user's above the one the melody goes on.
        top = TestSupport::AppendScoredStaff(*song, "clef key 4/4 q@188 q@196 q@204 q@188 | w@180 |", 100);
        active = TestSupport::AppendScoredStaff(*song, "clef key 4/4 w | w |", 250);
        song->activeStaff = active;
        Hand(0x1);
    }
    // The bridge is declared before the activity and outlives it, so its pointer to the activity
    // is withdrawn first.
    ~GenerateMelody() override
    {
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }

    // A new song for the activity: a staff of the script, active.
    Staff* UseSong(const std::string& script)
    {
        Song* fresh = new Song;
        active = TestSupport::AppendScoredStaff(*fresh, script, 100);
        fresh->activeStaff = active;
        fresh->RelayoutAll(); // laid out, as a song on screen is
        // The old upper staff goes with the old song and the new one has no counterpart, so tests
        // that call this must not use top afterwards.
        top = nullptr;
        // The activity is switched to the new song before the old one is deleted, so it never
        // points at a deleted song.
        activity.songs.song = fresh;
        delete song;
        song = fresh;
        return active;
    }
    // The hub's description: the scales, four measures.
    void Hand(uint32_t scales)
    {
        MelodyDescription description;
        description.allowedScales = scales;
        description.length = 4;
        bridge.SetMelodyDescription(&description);
    }
    std::vector<StaffItem*> Notes(Staff* staff) const
    {
        std::vector<StaffItem*> notes;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                notes.push_back(item);
        return notes;
    }
    // Counts the notes the analyzer regards as fixed, which in these tests are the notes of the
    // cadence.
    int FixedNotes(Staff* staff) const
    {
        int fixed = 0;
        for (StaffItem* note : Notes(staff))
            fixed += Analyzer::IsFixedNote(note) ? 1 : 0;
        return fixed;
    }
};

} // namespace

TEST_F(GenerateMelody, AMelodyGoesOnTheActiveStaffInTheKeyWithTheDescriptionsScale)
{
    Hand(0x400); // Dorian
    const std::string before = TestSupport::Describe(*top);
    song->unsaved = 1;
    EXPECT_EQ(activity.DoTask(Activity::kTaskGenerateMelody), TaskOutcome{});
    // The description holds a mask of allowed scales and the result is a single number: with only
    // bit 0x400 allowed, the scale must come out as 9.
    EXPECT_EQ(activity.GetMelodyDescription()->scale, 9);
    for (Staff* staff : song->staves)
        EXPECT_EQ(staff->key.scale, 9) << "every staff takes the key";
    EXPECT_FALSE(Notes(active).empty());
    // Four measures as the description asks, where the staff had two, so the old music does not
    // set the length.
    EXPECT_EQ(active->CountBars(), 4);
    // Only the key of the user's staff changed.
    EXPECT_EQ(TestSupport::NotePitches(*top), (std::vector<int>{188, 196, 204, 188, 180}));
    // The key may differ within the text, so the two descriptions cannot be compared whole. Equal
    // length and the unchanged pitches stand in for that.
    EXPECT_EQ(before.size(), TestSupport::Describe(*top).size());
    EXPECT_EQ(song->unsaved, 0) << "a new idea is no unsaved work";
    // No marks of the analysis are left.
    for (Staff* staff : song->staves)
        EXPECT_EQ(staff->CountMarkedItems(), 0);
    EXPECT_TRUE(song->errorViews.empty());
}

TEST_F(GenerateMelody, TheTaskTakesItsOwnSnapshotUnlessAPanelRequestTookOne)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        // Each round needs a song without earlier snapshots, or the undo below could go back to
        // the round before.
        UseSong("clef key 4/4 w | w |");
        const std::string before = TestSupport::DumpSong(*song);
        activity.music.undoSnapshotTaken = held ? 1 : 0;
        activity.DoTask(Activity::kTaskGenerateMelody);
        const std::string after = TestSupport::DumpSong(*song);
        ASSERT_NE(after, before);
        song->Undo();
        // With the flag set the task takes no snapshot, so undo finds nothing to go back to and
        // the new melody stays. Without it undo restores the two whole notes.
        EXPECT_EQ(TestSupport::DumpSong(*song), held ? after : before);
    }
    activity.music.undoSnapshotTaken = 0;
}

TEST_F(GenerateMelody, EachStaffSoundsAfterwardsAsItDidBefore)
{
    struct Case {
        bool topOn, activeOn;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    // All four combinations are tried, so a staff left switched on or off by the task would show
    // in at least one of them.
    for (const Case& c : cases) {
        top->SetSoundOn(c.topOn);
        active->SetSoundOn(c.activeOn);
        activity.DoTask(Activity::kTaskGenerateMelody);
        EXPECT_EQ(top->soundOn != 0, c.topOn);
        EXPECT_EQ(active->soundOn != 0, c.activeOn);
    }
}

TEST_F(GenerateMelody, TheQuestionVariantSaysWhetherTheMelodyShows)
{
    struct Case {
        uint16_t variant;
        uint16_t display;
        bool hidden;
    } cases[] = {{2, 1, false}, {0, 2, true}, {1, 2, true}, {3, 3, true}, {7, 2, true}};
    // Only variant 2 shows the melody. Variant 3 has a display value of its own, and 0, 1 and the
    // out-of-range 7 all end up with 2, hidden.
    for (const Case& c : cases) {
        activity.settings.questionVariant = c.variant;
        // Cleared before each run, so a hidden staff must come from this run and not from the one
        // before.
        active->options &= ~Staff::kOptionMusicHidden;
        activity.DoTask(Activity::kTaskGenerateMelody);
        EXPECT_EQ(activity.GetMelodyDescription()->noteDisplay, c.display) << c.variant;
        EXPECT_EQ((active->options & Staff::kOptionMusicHidden) != 0, c.hidden) << c.variant;
    }
    EXPECT_EQ(Activity().settings.questionVariant, 2) << "a new activity shows its examples";
}

TEST_F(GenerateMelody, TheCadenceAndTheRepairsFollowTheScale)
{
    struct Case {
        uint32_t bit;
        bool cadence;
    } cases[] = {
        {0x1, true},    {0x4, true},    {0x400, true}, {0x8, true}, // repaired
        {0x200, true},                                              // octatonic: the cadence only
        {0x40, false},  {0x80, false},  {0x100, false}, {0x4000, false},
    };
    for (const Case& c : cases) {
        Hand(c.bit);
        activity.DoTask(Activity::kTaskGenerateMelody);
        const std::vector<StaffItem*> notes = Notes(active);
        // Two notes are the least a cadence can be checked on, and without this the calls to
        // back() could hit an empty list.
        ASSERT_GE(notes.size(), 2u) << c.bit;
        // The cadence consists of exactly two fixed notes. Scales without one must leave no note
        // fixed.
        EXPECT_EQ(FixedNotes(active), c.cadence ? 2 : 0) << c.bit;
        if (c.cadence) {
            EXPECT_TRUE(Analyzer::IsFixedNote(notes.back())) << c.bit;
            // A quarter is 16 * 945 = 15120 ticks, so four of them make 60480, a full 4/4 measure.
            EXPECT_EQ(notes.back()->GetDurationTicks(), 4 * 16 * 945) << "the last note fills its measure";
        }
        if (c.bit == 0x200) {
            EXPECT_EQ(activity.music.melodyRepairRounds, 0) << "the octatonic melody is not analysed";
        }
    }
}

TEST_F(GenerateMelody, NothingWithoutASong)
{
    activity.songs.song = nullptr;
    EXPECT_EQ(activity.DoTask(Activity::kTaskGenerateMelody), TaskOutcome{TaskResult::kNothingToDo});
    EXPECT_EQ(activity.DoTask(Activity::kTaskComposePitchesForRhythm), TaskOutcome{TaskResult::kNothingToDo});
    // The song is given back so that the activity is stopped in its usual state.
    activity.songs.song = song;
}

TEST_F(GenerateMelody, NewPitchesKeepTheRhythmAndTakeTheActiveStaffsClef)
{
    auto meanPitch = [&](uint32_t allowedClefs) {
        // Ten notes in all: four, two, three and one per measure. The task must keep that number
        // while it changes the pitches.
        UseSong("clef:bass key 4/4 q q q q | h h | q q h | w |");
        // Set directly and after the new song is in place. With 0 no clef is named and the staff's
        // own bass clef decides, while 1 asks for treble.
        activity.GetMelodyDescription()->allowedClefs = allowedClefs;
        const std::string rhythm = TestSupport::Describe(*active);
        EXPECT_EQ(activity.DoTask(Activity::kTaskComposePitchesForRhythm), TaskOutcome{});
        const std::vector<int> pitches = TestSupport::NotePitches(*active);
        EXPECT_EQ(pitches.size(), 10u);
        // Whole-number division is precise enough, as the two means are expected to lie more than
        // 54 apart.
        return std::accumulate(pitches.begin(), pitches.end(), 0) / static_cast<int>(pitches.size());
    };
    // In the bass staff's own range, not in the treble range a composer starts with.
    const int inBass = meanPitch(0);
    const int inTreble = meanPitch(1);
    // The upper limit alone could be met by a low treble melody, so the distance to the treble run
    // is checked as well.
    EXPECT_LT(inBass, 180);
    EXPECT_GT(inTreble - inBass, 54);
}
