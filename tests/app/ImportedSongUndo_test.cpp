// An imported score in the program's window: its own last layout, playing
// it and resizing the window in page view are no edits, so Undo has nothing
// to undo; the import itself leaves the song unsaved, and an edit adds a step.

#include "tests/app/GeneratedImport.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/bridge/InterfaceBridge.h"
#include "notation/Notation.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/PanelAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using CantavoCore::Activity;
using CantavoCore::Song;

TEST(ImportedSongUndo, TheImportsLayoutPlayingAndResizingAddNoUndoStepAnEditOne)
{
    PanelAnimator::setInstant(true);
    const std::string path = TestSupport::FreshTempFolder("imported-song-undo") + "Two staves.musicxml";
    ASSERT_TRUE(WriteGeneratedMusicXML(path, 2, 8));
    {
        LaunchedView launched(TestSupport::BuiltResourceDir(), path);
        ShowWindowWithoutStartScreen(launched, QSize(1400, 900));
        Song* song = ::GetCurrentSong();
        Activity* activity = ::GetCurrentActivity();
        ASSERT_NE(song, nullptr);
        ASSERT_NE(activity, nullptr);
        ASSERT_EQ(song->staves.size(), 2u);
        EXPECT_EQ(song->layout.viewMode, CantavoCore::kPageView) << "an import opens in page view";
        EXPECT_EQ(song->unsaved, 1) << "an imported song has no file of its own yet";

        // The re-format the import leaves for after its first drawing.
        activity->DoTask(Activity::kTaskReformatStaff);
        Settle(launched);
        EXPECT_EQ(song->undo.undoCount, 0) << "the import's own layout";
        // Played: the play record, page view's page images and scroll.
        CantavoCore::Notation& notation = *launched.view->notation();
        notation.Play(CantavoCore::kPlayModeNormal);
        Settle(launched);
        notation.Stop(false);
        Settle(launched);
        EXPECT_EQ(song->undo.undoCount, 0) << "playing";
        // The window resized: page view lays the pages out again.
        for (const QSize size : {QSize(1024, 700), QSize(1600, 1000)}) {
            launched.window->resize(size);
            Settle(launched);
        }
        EXPECT_EQ(song->undo.undoCount, 0) << "resizing in page view";
        EXPECT_EQ(song->unsaved, 1);

        // An edit: one step.
        EXPECT_EQ(activity->DoTask(Activity::kTaskRemoveBarlines), CantavoCore::TaskOutcome{});
        EXPECT_EQ(song->undo.undoCount, 1);
        song->unsaved = 0; // leaving must ask nothing
    }
    PanelAnimator::setInstant(false);
}
