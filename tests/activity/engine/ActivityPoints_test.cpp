// The points an example can give, by question mode and activity type.

#include "activity/engine/Activity.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

namespace {

class ActivityPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The example: a read-only staff of a two-note chord, a note, a rest
        // and two bar lines (one note labelled with an answer kind), and the
        // student's staff of four notes, which counts for nothing.
        Staff* example = AddStaff(kStaffExample | kStaffEditable); // read-only as an example staff
        auto* chord = new StaffItemNote(3, 180, 3, example);
        example->AppendItem(chord);
        chord->AddToChord(new StaffItemNote(3, 188, 3, example));
        example->AppendItem(new StaffItemBar(kBarSingle));
        auto* labelled = new StaffItemNote(3, 196, 3, example);
        example->AppendItem(labelled);
        labelled->SetLabel(new StaffItemLabel(labelled));
        labelled->SetLabelKind(2);
        example->AppendItem(new StaffItemRest(3, false, example));
        example->AppendItem(new StaffItemBar(kBarSingle));
        Staff* student = AddStaff(kStaffEditable);
        for (int i = 0; i < 4; ++i)
            student->AppendItem(new StaffItemNote(3, 180, 3, student));
        // Chord symbols at beats 2 and 9.
        for (int beat : {2, 9}) {
            song.chords.currentBeat = beat;
            song.AddChord(new ChordObject);
        }
    }
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    Staff* AddStaff(uint32_t flags)
    {
        Staff* staff = new Staff;
        song.AppendStaff(staff);
        staff->flags = flags;
        return staff;
    }
    uint16_t Points(uint16_t mode, uint16_t type, uint16_t perItem)
    {
        activity.exercise.questionMode = mode;
        activity.identity.activityType = type;
        activity.exercise.pointsPerItem = perItem;
        return activity.GetPossiblePoints(&song);
    }

    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Song song;
    Activity activity;
};

} // namespace

TEST_F(ActivityPoints, ByQuestionModeAndActivityType)
{
    // On the read-only staff: 3 notes (chord members counted), 4 notes and
    // rests, 2 bar lines, 1 typed label; the song has 2 chord symbols.
    struct Case {
        uint16_t mode, type;
        uint16_t points;
    };
    const Case cases[] = {
        {1, 0, 5}, {4, 0, 5}, {13, 0, 5},
        {2, 0, 5},                   // 3 notes / 2 = 1
        {3, 0, 15},
        {5, 0, 10}, {8, 0, 10},      // chord symbols
        {9, 8, 30},                  // notes and rests + bars
        {10, 9, 50},                 // 2 x notes and rests + bars
        {11, 21, 25},                // notes + chord symbols
        {12, 28, 5}, {15, 36, 5}, {9, 37, 5}, {9, 40, 5}, // typed labels
        {9, 43, 20},                 // notes and rests
        {9, 11, 15},                 // any other type: notes
        {0, 0, 0}, {16, 0, 0}, {17, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Points(c.mode, c.type, 5), c.points) << c.mode << " " << c.type;
        EXPECT_EQ(activity.results.possiblePoints, c.points);
        EXPECT_EQ(activity.results.examplePossiblePoints, c.points);
    }
}

TEST_F(ActivityPoints, PointsModeOneAndTheSubactivitysQuestionMode)
{
    activity.exercise.pointsMode = 1;
    EXPECT_EQ(Points(3, 0, 7), 7);
    activity.exercise.pointsMode = 0;
    // From subactivity 1 on its question mode counts.
    activity.exercise.currentSubactivity = 1;
    activity.exercise.subactivityQuestionMode = 1;
    EXPECT_EQ(Points(3, 0, 7), 7);
    activity.exercise.currentSubactivity = 0;
    EXPECT_EQ(Points(3, 0, 7), 21);
}

TEST_F(ActivityPoints, ProductsSaturateAtSixteenBits)
{
    // 3 notes x 30000 would wrap to 24464 in 16 bits.
    EXPECT_EQ(Points(3, 0, 30000), 65535);
    EXPECT_EQ(Points(10, 9, 20000), 65535);
    EXPECT_EQ(Points(3, 0, 21845), 65535);
    EXPECT_EQ(Points(3, 0, 21844), 65532);
    EXPECT_EQ(activity.results.possiblePoints, 65532u);
}

TEST_F(ActivityPoints, CounterpointModeCountsBeatsAndWritableStaves)
{
    Staff* example = song.staves[0];
    ASSERT_EQ(example->CountBeatsOfMusic(), 3); // chord, note and rest: three quarters
    // The later of the music's beats and the last chord symbol's beat (9);
    // the two staves are not locked with notes.
    EXPECT_EQ(Points(14, 0, 2), 2 * 9 * 2);
    // Locking the example with its notes leaves one writable staff.
    example->flags |= kStaffEditLocked;
    EXPECT_EQ(Points(14, 0, 2), 2 * 9);
    // Without chord symbols the beats count.
    song.chords.currentBeat = 1;
    while (song.chords.firstChord) {
        ChordObject* next = song.chords.firstChord->next;
        delete song.chords.firstChord;
        song.chords.firstChord = next;
    }
    song.chords.lastChord = nullptr;
    EXPECT_EQ(Points(14, 0, 2), 2 * 3);
    // Points per item 0 becomes 1, with the points per error and the
    // cantus-firmus marking.
    EXPECT_EQ(Points(14, 0, 0), 3);
    EXPECT_EQ(activity.exercise.pointsPerItem, 1);
    EXPECT_EQ(activity.exercise.pointsPerError, 1);
    EXPECT_EQ(activity.exercise.cantusFirmusMarking, 1);
    // Saturation also here.
    example->flags &= ~kStaffEditLocked;
    EXPECT_EQ(Points(14, 0, 30000), 65535);
    // Without a song nothing is possible.
    activity.exercise.questionMode = 14;
    EXPECT_EQ(activity.GetPossiblePoints(nullptr), 0);
}

TEST(ActivityPointsLastChord, CounterpointModeReadsTheLastChordSymbolStillThere)
{
    // One read-only staff of a single quarter (one beat of music), so the
    // chord symbols' last beat decides once it is later.
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Song song;
    Staff* staff = new Staff;
    song.AppendStaff(staff);
    staff->flags = kStaffExample | kStaffEditable;
    staff->AppendItem(new StaffItemNote(3, 180, 3, staff));
    Activity activity;
    activity.exercise.questionMode = 14;
    activity.exercise.pointsPerItem = 1;
    EXPECT_EQ(activity.GetPossiblePoints(&song), 1) << "no chord symbols";
    ChordObject* at[2] = {};
    for (int i : {0, 1}) {
        song.chords.currentBeat = i == 0 ? 3 : 9;
        at[i] = new ChordObject;
        song.AddChord(at[i]);
    }
    EXPECT_EQ(activity.GetPossiblePoints(&song), 9) << "symbols at 3 and 9";
    at[1]->Select();
    song.DeleteSelectedChords();
    EXPECT_EQ(activity.GetPossiblePoints(&song), 3) << "the symbol at 9 deleted";
    for (uint32_t id : Activity::ListenerEventIds())
        AppEngine::EventListenerTable::ClearListeners(id);
}
