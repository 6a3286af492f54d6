// Chord symbols written by the activity's chord requests into a song shown
// in the notation view on the offscreen platform: suggested chords for a C
// major melody (task 73) and a four-measure progression in C from the
// hub's description (the ideas panel's chord request), painted into
// build/contact/suggested_chords.png and build/contact/progression.png.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace CantavoCore;

namespace {

// The order of the members matters: `headless` is built from `bridge`, so the bridge comes first.
// `song` comes last and is destroyed first, while the notation and the activity that point to it
// still exist. Each test takes an ink count with Paint, runs a chord request on the activity and
// paints again to see that ink was added.
struct ChordSymbolsInTheView : TestSupport::CountedDraws {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Notation notation;
    NotationView view{{{0, 0}, {1000, 400}}};
    Activity activity;
    Song song;

    ChordSymbolsInTheView()
    {
        // The scripted rectangles match the 1000 by 400 view, and at zoom 1 the whole view counts
        // as visible.
        bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {1000, 400}});
        bridge.Script("DocumentVisibleRect", Platform::CGRect{{0, 0}, {1000, 400}});
        bridge.Script("GetZoomFactor", 1.0f);
        view.setNotation(&notation);
        activity.songs.song = &song;
        // Fixes the draws, so a request that uses them gives the same chords on every run.
        Seed(5);
    }
    ~ChordSymbolsInTheView() override
    {
        // Both pointers to `song` are dropped here, because the members are destroyed only after
        // this body and the song goes before its users.
        notation.ClearSong();
        activity.songs.song = nullptr;
    }

    // The song painted by the view, saved beside the other contact sheets;
    // the number of dark pixels.
    int Paint(const std::string& name)
    {
        // The layout is done anew on each call, since a test adds chords between its two
        // paintings.
        song.RelayoutAll();
        notation.SetSong(&song);
        const QImage image = view.grab().toImage();
        const std::string folder = TestSupport::BinaryDir() + "/contact";
        // Does nothing when the folder is already there; without the folder the save below would
        // fail.
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + name)));
        int ink = 0;
        // A pixel counts as ink when its gray value is below 128, so 127 counts and 128 does not.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return ink;
    }
};

} // namespace

TEST_F(ChordSymbolsInTheView, ACMajorMelodyGetsSuggestedChordSymbols)
{
    song.activeStaff = TestSupport::AppendScoredStaff(
        song, "clef key 4/4 q@180 q@196 q@211 q@196 | q@203 q@188 q@173 q@188 | h@180 h@180 |", 100);
    // The count without chords has to be taken before the request, as it is what the last check
    // compares with.
    const int before = Paint("melody_without_chords.png");
    EXPECT_EQ(activity.DoTask(Activity::kTaskSuggestChords), (TaskOutcome{TaskResult::kDone}));
    // An assertion and not an expectation, because the lines below dereference the chord.
    ASSERT_NE(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.chords.firstChord->GetBeat(), 1);
    EXPECT_EQ(song.chords.firstChord->GetRoot(), 18);
    EXPECT_EQ(song.chords.firstChord->GetType(), 1);
    EXPECT_GT(Paint("suggested_chords.png"), before) << "the chord names are drawn";
}

TEST_F(ChordSymbolsInTheView, AFourMeasureProgressionInCBeginsAndEndsOnC)
{
    song.activeStaff = TestSupport::AppendScoredStaff(song, "clef key 4/4 w | w | w | w |", 100);
    // ComposeChordsForSong takes no arguments, so the description has to be handed to the hub
    // before the request. Its length of 4 means measures because of kLengthInMeasures, which fits
    // the four measures of the staff.
    MelodyDescription ideas;
    ideas.length = 4;
    ideas.harmonyLevel = 1;
    ideas.flags = MelodyDescription::kLengthInMeasures | MelodyDescription::kStartOnTonic |
                  MelodyDescription::kEndOnTonic;
    ::SetMelodyDescription(&ideas);
    const int before = Paint("measures_without_chords.png");
    EXPECT_EQ(activity.ComposeChordsForSong(), (TaskOutcome{TaskResult::kDone}));
    ASSERT_NE(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.chords.firstChord->GetBeat(), 1);
    EXPECT_EQ(song.chords.firstChord->GetRoot(), 18);
    EXPECT_EQ(song.chords.firstChord->GetType(), 1);
    // The assertion above has shown that the song holds at least one chord, so there is a last one
    // to look at.
    ChordObject* last = song.FindLastChord();
    EXPECT_EQ(last->GetRoot(), 18);
    EXPECT_EQ(last->GetType(), 1);
    EXPECT_GT(Paint("progression.png"), before) << "the chord names are drawn";
}
