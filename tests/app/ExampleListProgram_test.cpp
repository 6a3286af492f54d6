// The example list in the whole program, offscreen: "Sight reading" opened
// with File > Open, its second melody opened from the list and saved with
// File > Save, the third opened from the list; then the saved music opened
// again with File > Open: the list on screen highlights the second melody,
// whose music it is.

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ActivityPanels.h"
#include "activity/questions/ui/ExampleListPanel.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestPaths.h"
#include "tests/app/ProgramWalk.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using TestSupport::kSightReadingId;
using TestSupport::kPatientMs;

// Pending events are handled before each try of the condition, so that work queued by an earlier
// step can go on while the walk waits. The result has to be looked at by callers that depend on
// the condition having come true.
template <typename F>
bool Until(F done)
{
    return TestSupport::Eventually(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        kPatientMs);
}

// The task is followed by a pump of the program before the panel is looked up. The walk calls this
// again after opening a melody instead of keeping the old pointer, and the result can be null.
ExampleListViewPanel* ShownList(CantavoCore::Activity* exercise)
{
    exercise->DoTask(CantavoCore::Activity::kTaskShowExampleList);
    TestSupport::PumpProgram();
    return ActivityPanels::ExampleListOf(exercise->timers.exampleListPanel);
}

// One flag per row, in row order. Comparing the whole vector catches a missing highlight as well
// as a second one left on.
std::vector<bool> Highlights(ExampleListViewPanel* list)
{
    std::vector<bool> on;
    for (ExampleNameView* row : list->contentView()->scrollView()->rows())
        on.push_back(row->selected());
    return on;
}

// A click on the row of that number (from 1), then "Open".
void OpenFromList(ExampleListViewPanel* list, int number)
{
    // Rows are indexed from 0, so number 2 takes rows().at(1). A number past the end throws
    // instead of reading outside the list.
    ExampleNameView* row = list->contentView()->scrollView()->rows().at(static_cast<size_t>(number - 1));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseClick(list->contentView()->openButton(), Qt::LeftButton);
    TestSupport::PumpProgram();
}

} // namespace

TEST(ExampleListProgram, SavedMusicOfAMelodyOpenedAgainIsHighlightedInTheList)
{
    TestSupport::ProgramHome home{"example-list-program"};
    const std::string saved = home.documents() + "/Thirds.mv4";
    // The walk fills this in and the checks run after RunWalk returns, because a return inside the
    // lambda ends only the walk. Flags start as false, so a step that was never reached shows up
    // as a failure below.
    struct Seen {
        bool exerciseRan = false;
        uint16_t listMode = 0;
        int openedFromList = 0;
        bool savedFile = false;
        std::vector<bool> beforeReopening, afterReopening;
        bool reopened = false, listStillShown = false;
        uint32_t chosenId = 0, secondId = 0;
        int currentNumber = 0;
    } seen;
    EXPECT_EQ(TestSupport::RunWalk([&] {
                  if (!TestSupport::TriggerMenuItem("File", "Open...") ||
                      !TestSupport::AnswerOpenPanel(TestSupport::BuiltResourceDir() + "Exercises/SightReading.act"))
                      return;
                  CantavoCore::Activity* exercise = nullptr;
                  // The id alone is not enough: the walk also waits for a current example and an
                  // empty task queue, so that the list is not requested while the exercise is
                  // still starting. The pointer is captured by reference and holds the activity
                  // seen at the last try.
                  Until([&] {
                      exercise = ::GetCurrentActivity();
                      return exercise && exercise->GetActivityId() == kSightReadingId &&
                             exercise->songs.currentExample && exercise->timers.pendingTasks.empty();
                  });
                  if (!exercise || exercise->GetActivityId() != kSightReadingId)
                      return;
                  seen.exerciseRan = true;
                  seen.listMode = exercise->songs.exampleListMode;
                  ExampleListViewPanel* list = ShownList(exercise);
                  if (!list || list->contentView()->scrollView()->rows().size() != 3)
                      return;
                  // Index 1 here and number 2 in the next call mean the same melody; its id is
                  // kept for comparison with the row chosen at the end.
                  seen.secondId = list->getIndexedExampleID(1);
                  OpenFromList(list, 2);
                  seen.openedFromList = exercise->songs.currentExampleNumber;
                  {
                      // The answer is in place before Save is triggered and stays alive until the
                      // file appears, since its scope closes only after the wait.
                      TestSupport::SavePanelAnswer answer(saved);
                      TestSupport::TriggerMenuItem("File", "Save");
                      seen.savedFile = Until([&] { return std::filesystem::exists(saved); });
                  }
                  // Opening the third melody moves the highlight off the second. Without this step
                  // the final highlight could simply be left over from the earlier opening.
                  OpenFromList(ShownList(exercise), 3);
                  list = ShownList(exercise);
                  seen.beforeReopening = Highlights(list);
                  if (!TestSupport::TriggerMenuItem("File", "Open...") || !TestSupport::AnswerOpenPanel(saved))
                      return;
                  // A song is already current at this point, the third melody, so a non-null check
                  // would pass at once. The file name in the song's URL tells that the saved file
                  // has replaced it.
                  seen.reopened = Until([&] {
                      CantavoCore::Song* song = ::GetCurrentSong();
                      return song && song->document.fileURL.find(L"Thirds.mv4") != std::wstring::npos;
                  });
                  TestSupport::PumpProgram();
                  // The panel is looked up directly and not through ShownList, whose task would
                  // request the list again and hide whether reopening the file had updated the one
                  // on screen.
                  if (ExampleListViewPanel* still = ActivityPanels::ExampleListOf(exercise->timers.exampleListPanel)) {
                      seen.listStillShown = still->isVisible();
                      seen.afterReopening = Highlights(still);
                      if (ExampleNameView* chosen = still->contentView()->chosenRow())
                          seen.chosenId = chosen->getExampleIdentifier();
                  }
                  seen.currentNumber = exercise->songs.currentExampleNumber;
              }),
              0);
    // Steps that later values depend on are asserted in the order of the walk, so the first one
    // that failed is the one reported.
    ASSERT_TRUE(seen.exerciseRan) << "File > Open started the exercise";
    EXPECT_EQ(seen.listMode, 2) << "its melodies are a free list";
    EXPECT_EQ(seen.openedFromList, 2);
    ASSERT_TRUE(seen.savedFile);
    EXPECT_EQ(seen.beforeReopening, (std::vector<bool>{false, false, true}));
    ASSERT_TRUE(seen.reopened) << "the saved music is on screen";
    EXPECT_EQ(seen.currentNumber, 2) << "the music is known as the second melody";
    EXPECT_TRUE(seen.listStillShown);
    EXPECT_EQ(seen.afterReopening, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(seen.chosenId, seen.secondId);
}
