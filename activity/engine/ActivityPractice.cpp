// Practice mode's entry and song options, the student's recorded input, and
// the retry of a layered recording (activity type 46).

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {
constexpr uint16_t kRecordingActivityType = 46;
constexpr uint8_t kPercussionChannel = 9;
constexpr uint32_t kPercussionInstrument = 129;
constexpr uint16_t kPracticeTask = 37;
} // namespace

void Activity::ClearInputEvents()
{
    DropExpectedPerformance();
}

// Throws away the recorded layers, empties the active staff and goes on to the next question.
// Another activity type has nothing to do, and without a song just the input events are cleared.
TaskOutcome Activity::RetryRecording()
{
    if (identity.activityType != kRecordingActivityType)
        return {TaskResult::kNothingToDo, nullptr};
    ClearInputEvents();
    Song* song = songs.song;
    if (!song)
        return {};
    // The layers recorded so far leave the list; nothing else holds them.
    std::vector<Staff*> dropped;
    // The staves are collected first because the next call takes them off the very list this loop
    // walks, and their pointers are still needed for deletion.
    for (Staff* staff : song->staves)
        if (staff && (staff->flags & kStaffStudent))
            dropped.push_back(staff);
    song->DropStudentStavesFromList();
    for (Staff* staff : dropped) {
        // The song must drop its references before the staff is freed, so this order has to stay.
        song->ForgetStaff(staff);
        delete staff;
    }
    if (Staff* active = song->activeStaff) {
        active->ClearMusic();
        active->SetMidiChannel(kPercussionChannel);
        active->SetInstrument(kPercussionInstrument);
    }
    // Clears just the layer-limit bit; the other bits of the word survive into the next question.
    exercise.c3Word &= ~kC3ReachedLayerLimit;
    return NextQuestion();
}

void Activity::EnterPracticeMode()
{
    if (identity.activityType != 1) {
        // Settings are saved on the first entry only. A second call would otherwise overwrite the
        // saved values with those of practice mode.
        if (!exercise.practiceMode) {
            SavePracticeSettings();
            exercise.practiceMode = 1;
        }
        if (!exercise.answered) {
            exercise.answered = 1;
            exercise.c3Word = 0;
            exercise.c4Word = 0;
            if (identity.activityType == 2)
                ShowMessage(L"");
            else
                ::ClearCurrentMessage();
        }
        // Looks for the practice task among at most six slots and stops at the first empty one.
        // Slots count from 0 but button titles from 1, hence i + 1.
        for (int i = 0; i < 6 && playBar.playBarTasks[i]; ++i)
            if (playBar.playBarTasks[i] == kPracticeTask) {
                ::SetPlayBarButtonTitle(i + 1, static_cast<int32_t>(playBar.playBarButtonCount), L"Exit practice");
                break;
            }
        if (!identity.hasToolListChunk)
            SetUpDefaultToolLists();
    }
    ShowAnswerChoices();
    ::SetPracticeMaterialsHidden(false);
    // Reached for activity type 1 as well, which skips all the set-up above.
    QueueTask(kTaskNextExample);
}

// Replaces the whole selection: the old source songs are deleted, then the chosen numbers are
// listed in ascending order. flags[0] is not read; nonzero flags[3] and flags[17] give the list 3,
// 17. Null flags leave the list empty.
void Activity::SetPracticeSongOptions(uint32_t options, uint16_t length, const uint8_t flags[40])
{
    practice.practiceProgressionLength = length;
    for (Song*& song : practice.practiceSourceSongs) {
        if (song)
            song->unsaved = 0; // deleting it must ask nothing
        delete song;
        // The slot is reset so that the next call does not delete the same song twice.
        song = nullptr;
    }
    practice.practiceSongNumbers.clear();
    practice.practiceSongOptions = options;
    for (uint16_t n = 1; n < 40; ++n)
        if (flags && flags[n] != 0)
            practice.practiceSongNumbers.push_back(n);
    ShowAnswerChoices();
}

} // namespace CantavoCore
