// The activity's chord palette, counterpoint style and melody description
// as the chord tools, the style panels and the generators reach them.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "generation/description/MelodyDescription.h"
#include "framework/bridge/BridgeForwards.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"

#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace CantavoCore;

// The index counts from zero and has nothing to do with the number given to the constructor: index
// 1 finds the object built with 2. With two entries, index 2 is already past the end, and it gives
// null just as a negative index does.
TEST(ActivityStyleSettings, ThePaletteGivesItsChordsAndDropsTheirPerformances)
{
    Activity activity;
    ChordObject first(1), second(2);
    activity.playBar.chordPalette = {&first, &second};
    EXPECT_EQ(activity.GetChordObject(1), &second);
    EXPECT_EQ(activity.GetChordObject(2), nullptr);
    EXPECT_EQ(activity.GetChordObject(-1), nullptr);

    // Both chords get a record first, so the null checks after the release show that the call
    // walks the whole palette and not just its first entry.
    first.patternRecord = std::make_shared<PlayRecord>();
    second.patternRecord = std::make_shared<PlayRecord>();
    activity.ReleaseChordPlaySongs();
    EXPECT_EQ(first.patternRecord, nullptr);
    EXPECT_EQ(second.patternRecord, nullptr);
    // The palette holds plain pointers to the two local chords. They are destroyed before the
    // activity, which was declared earlier, so the palette is emptied while they still exist.
    activity.playBar.chordPalette.clear();
}

// The first call creates the object and later calls return the same pointer, so a caller may keep
// it. Its id is refreshed only when GetCounterpointStyle is called, so a kept pointer can show an
// older id until then.
TEST(ActivityStyleSettings, TheStyleObjectIsMadeOnceAndFollowsTheActivity)
{
    Activity activity;
    activity.identity.activityId = 0x3849206D;
    CounterpointStyle* style = activity.GetCounterpointStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetOwnerActivity(), &activity);
    EXPECT_EQ(style->activityId, 0x3849206Du);
    EXPECT_EQ(style->ruleWords[0], 0u);

    // Once a subactivity id is set it takes the place of the activity id: the style goes from
    // 0x3849206D to 0x11112222 although activityId itself has not changed.
    activity.identity.subactivityId = 0x11112222;
    EXPECT_EQ(activity.GetCounterpointStyle(), style);
    EXPECT_EQ(style->activityId, 0x11112222u) << "the effective id, taken anew on every call";
}

// The copy is made from the activity's own record, and only the id in the output is replaced. The
// first half runs without such a record, the second with one that has been edited.
TEST(ActivityStyleSettings, TheStyleRecordCarriesTheEffectiveId)
{
    Activity activity;
    activity.identity.activityId = 0x0A0B0C0D;
    CounterpointStyleRecord out;
    // A value other than zero is put in beforehand, so the zero expected below proves that the
    // copy overwrites this field instead of leaving it alone.
    out.word10 = 99;
    activity.CopyCounterpointStyleRecord(&out);
    // Without a record of its own the activity takes the built-in rules.
    const uint32_t defaults[] = {0x0000630B, 0xAC00079F, 0, 0, 0x0006C356,
                                 0x12BE0FFF, 0x00008E84, 0x00002F04, 0x00000415, 0x000E78C6};
    EXPECT_TRUE(std::equal(std::begin(defaults), std::end(defaults), std::begin(out.ruleWords)));
    EXPECT_EQ(out.word10, 0u);
    EXPECT_EQ(out.name[0], 0u);
    EXPECT_EQ(out.activityId, 0x0A0B0C0Du);
    // Asking for a copy also leaves the activity with a record of its own, and the next steps edit
    // that record directly.
    ASSERT_NE(activity.music.counterpointStyleRecord, nullptr);

    // A record from the definition: everything copied, the id replaced.
    activity.music.counterpointStyleRecord->ruleWords[3] = 0x77;
    activity.music.counterpointStyleRecord->name[0] = u'S';
    // Index 31 is set as well as index 0, so a copy that took only the beginning of the name would
    // fail.
    activity.music.counterpointStyleRecord->name[31] = u'z';
    // The 5 is there to be replaced: the output must carry 0x01020304 from the owner activity id,
    // which here goes before the activity id 0x0A0B0C0D, while the stored record keeps its 5.
    activity.music.counterpointStyleRecord->activityId = 5;
    activity.identity.ownerActivityId = 0x01020304;
    activity.CopyCounterpointStyleRecord(&out);
    EXPECT_EQ(out.ruleWords[3], 0x77u);
    EXPECT_EQ(out.name[0], u'S');
    EXPECT_EQ(out.name[31], u'z');
    EXPECT_EQ(out.activityId, 0x01020304u);
    EXPECT_EQ(activity.music.counterpointStyleRecord->activityId, 5u) << "the activity's own record keeps its id";
}

// Reading creates the description on demand and then keeps returning the same one. Setting also
// works when there is none, but it does not take over every field of the description passed in.
TEST(ActivityStyleSettings, TheMelodyDescriptionIsMadeWhenMissing)
{
    Activity activity;
    MelodyDescription* own = activity.GetMelodyDescription();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(activity.GetMelodyDescription(), own);

    MelodyDescription edited;
    edited.length = 12;
    // This 3 must not arrive. The activity's description ends with 0 here, while length and range
    // are taken from the edited one.
    edited.allowedClefs = 3;
    edited.range = RangeDefinition{2, 3, 0, 0};
    // After the stop the pointer is null, so the following call has to create the description
    // itself and cannot merely update the one made above.
    activity.Stop(); // the descriptions go with the activity's work
    EXPECT_EQ(activity.music.melodyDescription, nullptr);
    activity.SetMelodyDescription(edited);
    ASSERT_NE(activity.music.melodyDescription, nullptr);
    EXPECT_EQ(activity.music.melodyDescription->length, 12);
    EXPECT_EQ(activity.music.melodyDescription->range, (RangeDefinition{2, 3, 0, 0}));
    EXPECT_EQ(activity.music.melodyDescription->allowedClefs, 0u) << "the clefs are the activity's own";
}

TEST(ActivityStyleSettings, ChordsForASongStartFromTheHubsDescription)
{
    TestSupport::RecordingHub bridge;
    // The bridge is declared before the object that installs it, so it is still alive when that
    // object is destroyed at the end of the test.
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    // Without a song the task reports that there is nothing to do, and it does so before any
    // description has been given to the hub.
    EXPECT_EQ(activity.ComposeChordsForSong(), (TaskOutcome{TaskResult::kNothingToDo}));

    MelodyDescription ideas;
    // The 4 and the 8 are read back from the activity's own description further down, which shows
    // that the task brought the hub's values over before composing.
    ideas.harmonyLevel = 4;
    ideas.length = 8;
    ::SetMelodyDescription(&ideas);
    Song song;
    song.activeStaff = TestSupport::AppendScoredStaff(song, "clef key 4/4 w | w |");
    activity.songs.song = &song;
    EXPECT_EQ(activity.ComposeChordsForSong(), (TaskOutcome{TaskResult::kDone}));
    EXPECT_EQ(activity.music.melodyDescription->harmonyLevel, 4);
    EXPECT_EQ(activity.music.melodyDescription->length, 8);
    // Eight measures of 4/4 from the hub's description, starting on the tonic.
    ASSERT_NE(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.chords.firstChord->GetBeat(), 1);
    EXPECT_EQ(song.chords.firstChord->GetRoot(), 18);
    EXPECT_GT(song.CountChords(), 4);
    // Eight measures of four beats make 32 beats, counted from 1. The last chord has to start
    // before beat 32, so the chords stay within the length asked for even though the staff has
    // only two measures.
    EXPECT_LT(song.FindLastChord()->GetBeat(), 32);
    // The song is a local object and is destroyed before the activity, so the activity must not
    // keep pointing to it.
    activity.songs.song = nullptr;
}

// One song serves both tasks in turn: chords are first suggested for a melody, then the chords and
// notes are replaced and a melody is fitted to a given chord. Both tasks report nothing to do
// while there is no song.
TEST(ActivityStyleSettings, FittingAndSuggestingRunOnTheSong)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    EXPECT_EQ(activity.DoTask(Activity::kTaskFitMelodyToChords), (TaskOutcome{TaskResult::kNothingToDo}));
    EXPECT_EQ(activity.DoTask(Activity::kTaskSuggestChords), (TaskOutcome{TaskResult::kNothingToDo}));

    Song song;
    song.activeStaff = TestSupport::AppendScoredStaff(song, "clef key 4/4 q@180 q@196 q@211 q@234 | q@211 q@196 q@188 q@180 |");
    activity.songs.song = &song;
    // Suggested chords for a C major melody: C major on the first beat.
    EXPECT_EQ(activity.DoTask(Activity::kTaskSuggestChords), (TaskOutcome{TaskResult::kDone}));
    ASSERT_NE(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.chords.firstChord->GetBeat(), 1);
    EXPECT_EQ(song.chords.firstChord->GetRoot(), 18);
    EXPECT_EQ(song.chords.firstChord->GetType(), 1);

    // G leaped to over A minor moves down onto E; the chord tones stay.
    song.SelectAllChords();
    // The suggested chords have to go first, otherwise the fitting would work against them as well
    // as against the single chord added next.
    song.DeleteSelectedChords();
    TestSupport::AddChordSymbol(song, 1, 3, 2);
    song.activeStaff->ClearItems();
    TestSupport::WriteScore(*song.activeStaff, "q@219 q@180 q@211 q@180 |");
    song.activeStaff->Reformat();
    MelodyDescription ideas;
    ideas.flags = 0;
    ::SetMelodyDescription(&ideas);
    EXPECT_EQ(activity.DoTask(Activity::kTaskFitMelodyToChords), (TaskOutcome{TaskResult::kDone}));
    // Only the third note changes, from 211 to 196. The notes 219, 180 and 180 come back as
    // written, so the check also catches a fit that moves notes which already belong to the chord.
    EXPECT_EQ(TestSupport::NotePitches(*song.activeStaff), (std::vector<int>{219, 180, 196, 180}));
    activity.songs.song = nullptr;
}
