/*
 * Builds up and tears down a running activity and answers small questions about its type and mode.
 * The constructor links the shared token to the object and makes the melody descriptions and the
 * random generator; Stop takes these and the song down again, and the destructor calls Stop before
 * freeing what Stop leaves. Delayed work goes through ContinueAfter, which holds the token weakly
 * so that a late timer cannot reach a deleted activity. Stop may run repeatedly, so pointers it
 * deletes are set to null and the shared program state is touched only if the activity had
 * started.
 */
#include "activity/engine/Activity.h"
#include "activity/engine/ActivityAnswers.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"

#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "framework/system/Random.h"
#include "framework/timers/Timer.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>

namespace CantavoCore {

namespace {
constexpr uint16_t kFixedChordsActivityType = 20;
}

// Two outcomes are equal when their results match and their operation names match as text, not as
// addresses.
bool TaskOutcome::operator==(const TaskOutcome& other) const
{
    if (result != other.result)
        return false;
    // Building a string from null is undefined, so null is settled here: two nulls are equal, null
    // and a name are not.
    if (!unavailable || !other.unavailable)
        return unavailable == other.unavailable;
    return std::string(unavailable) == other.unavailable;
}

Activity::Activity()
{
    InstallActivityAnswers();
    m_token->activity = this;
    music.melodyDescription = new MelodyDescription;
    music.exampleMelodyDescription = new MelodyDescription;
    music.randomGenerator = new RandomGenerator;
}

Activity::~Activity()
{
    Stop();
    CloseCountdownPanel();
    ReleaseExampleListPanel();
    m_token->alive.store(false);
    // Code that has locked the token can keep it longer than this object, so the back pointer must
    // not stay behind.
    m_token->activity = nullptr;
    delete songs.choiceSongs[0];
    delete songs.choiceSongs[1];
    delete practice.practiceSourceSongs[0];
    delete practice.practiceSourceSongs[1];
    delete music.chordIdentifier;
    delete music.randomGenerator;
    delete music.counterpointStyleRecord;
    delete music.counterpointStyle;
    for (ChordObject* chord : playBar.chordPalette)
        delete chord;
}

uint32_t Activity::GetActivityId() const
{
    if (identity.subactivityId)
        return identity.subactivityId;
    if (identity.ownerActivityId)
        return identity.ownerActivityId;
    return identity.activityId;
}

bool Activity::IsDocumentActivity() const
{
    const uint32_t id = GetActivityId();
    // Type 31 counts under any example list mode but 2, whatever its id.
    return id == 0x3849206C || id == 0x3849206D || (identity.activityType == 31 && songs.exampleListMode != 2);
}

bool Activity::NeedsSongOptionBit7() const
{
    // Subactivity 0 means the activity's own question mode applies; from 1 on the subactivity's
    // mode replaces it. Mode 2 is then decided by type: type 5 gives true, type 8 false.
    const uint16_t mode = exercise.currentSubactivity >= 1 ? exercise.subactivityQuestionMode : exercise.questionMode;
    if (mode == 1 || mode == 4)
        return true;
    if (mode != 2)
        return false;
    switch (identity.activityType) {
    case 3: case 4: case 5: case 6: case 7: case 13: case 14: case 15:
        return true;
    default:
        return false;
    }
}

bool Activity::OpensKeyboardPanel() const
{
    switch (identity.activityType) {
    case 2: case 8: case 20: case 27: case 29: case 31: case 33: case 43:
        return false;
    default:
        return true;
    }
}

bool Activity::ShowsAnswerCaptions() const
{
    // Tests the words of the message on screen, not the current circumstance word; either of the
    // two bits is enough.
    return (exercise.messageC3 & (kC3DisplayingScore | kC3ShowingAnswer)) && exercise.answerDisplayMode == 1;
}

void Activity::OpenChoiceBoxes()
{
    ::ShowChoiceBoxes();
}

void Activity::ShowMessage(const std::wstring& text)
{
    ::ShowMessage(text);
}

void Activity::GetViewPosition(int32_t viewId, double* x, double* y) const
{
    // The first entry with the id wins if the list holds it twice.
    for (const ViewPosition& position : playBar.viewPositions) {
        if (position.viewId == viewId) {
            *x = position.x;
            *y = position.y;
            return;
        }
    }
    *x = 100;
    *y = 300;
}

bool Activity::IsNotType20() const
{
    return identity.activityType != kFixedChordsActivityType;
}

int Activity::RandomUpTo(int n)
{
    // Stop deletes the generator; a draw after it makes a new one.
    if (!music.randomGenerator)
        music.randomGenerator = new RandomGenerator;
    return music.randomGenerator->Random(n);
}

void Activity::ContinueAfter(uint32_t delayMs, std::function<void(Activity&)> work)
{
    // Timers that have fired have posted their work already.
    std::erase_if(m_continuations, [](const std::unique_ptr<AppEngine::Timer>& timer) { return !timer->IsRunning(); });
    auto timer = std::make_unique<AppEngine::Timer>();
    // The delay is widened to 64 bits before it becomes nanoseconds: 5000 ms gives 5,000,000,000,
    // which would overflow 32 bits. A delay of 0 is raised to the timer's minimum.
    timer->SetInterval(std::max<uint64_t>(uint64_t{delayMs} * 1'000'000, AppEngine::Timer::kMinimumIntervalNs));
    timer->repeat = false;
    // The listener captures the weak token rather than this, so a waiting timer neither keeps the
    // token alive nor holds a pointer to the activity.
    std::weak_ptr<ActivityToken> weak = m_token;
    timer->listener = new AppEngine::Listener<std::function<void()>>([weak, work] { PostTo(weak, work); });
    timer->Start();
    m_continuations.push_back(std::move(timer));
}

void Activity::DropExpectedPerformance()
{
    exercise.expectedEvents.clear();
    exercise.currentEventIndex = 0;
    exercise.performanceRunning = 0;
    exercise.expectedNoteCount = 0;
}

void Activity::DeleteSong()
{
    Song* song = songs.song;
    if (!song)
        return;
    // The expected events refer to items of the song, so they go before it is deleted.
    DropExpectedPerformance();
    ::ClearNotationObjectList();
    // Another song may be current by now; only this one is withdrawn.
    if (::GetCurrentSong() == song)
        ::SetCurrentSong(nullptr);
    // The song's destructor first halts its play record under the play lock,
    // so a play tick in flight never steps into the freed song.
    songs.song = nullptr;
    delete song;
}

void Activity::Stop()
{
    const bool started = m_started;
    // The flag falls before the first step, so a Stop reached again from within one of these calls
    // skips the steps meant for a started activity.
    m_started = false;
    if (started) {
        // 1-2. Playback and the activity's timers.
        StopActivityTimers();
        Forward(&NotationReceiver::NotationStop, false);
        ::EndSmallMessage();
        // 3. The lists the activity registered on, whole.
        for (uint32_t id : ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
        // 4.
        ::PressStop();
        ::SetKeyboardLatch(0);
        ::SetMetronomeState(timers.savedMetronomeState != 0);
        EnableUndoRedoButtons(false);
        // If another activity has already become current, it stays so.
        if (::GetCurrentActivity() == this)
            ::SetCurrentActivity(nullptr);
        timers.progressMessage.clear();
        ::SetProgressMessage(std::string());
        // 5.
        HandOffToStudentRecordAtStop();
    }
    // What waits for a continuation is dropped with the activity's work.
    m_continuations.clear();
    // The delayed tasks of this activity must not reach it once it is gone.
    DisarmTimer(::GetDelayedTaskTimer(), 1, true);
    DisarmTimer(::GetDelayedTaskTimer2(), 2, true);
    songs.exampleList.clear();
    // This pointer does not own its example, so it is cleared together with the list that does.
    songs.currentExample = nullptr;
    ReleaseMilestoneChime();
    // 6.
    delete exercise.subactivityList;
    exercise.subactivityList = nullptr;
    songs.embeddedSong.clear();
    songs.embeddedSongSize = 0;
    delete music.melodyDescription;
    music.melodyDescription = nullptr;
    delete music.exampleMelodyDescription;
    music.exampleMelodyDescription = nullptr;
    playBar.chordChoices.clear();
    playBar.meterList.clear();
    playBar.allowedKeys.clear();
    playBar.scaleCandidates.clear();
    // Only the contents go: the 14 lists themselves stay, because ToolList indexes them by tool
    // set minus 2001.
    for (std::vector<int32_t>& list : playBar.toolLists)
        list.clear();
    if (started)
        ::DetachNotationSong();
    std::fill(std::begin(playBar.playBarTasks), std::end(playBar.playBarTasks), uint16_t{0});
    for (auto& label : playBar.playBarLabels)
        std::fill(std::begin(label), std::end(label), uint16_t{0});
    // 7.
    if (started) {
        ::RemoveChoiceBoxes();
        ClearToolLists();
    }
    DeleteSong();
    // 8.
    delete music.chordIdentifier;
    music.chordIdentifier = nullptr;
    if (started) {
        ::HideToolButtons();
        ::ClearCurrentMessage();
        ::RemoveTitleTabBar();
        ::SetShowTools(false);
        ::RemoveRhythmPartCount();
    }
    // 9.
    delete music.keyChord;
    music.keyChord = nullptr;
    delete songs.auxiliarySong;
    songs.auxiliarySong = nullptr;
    delete music.randomGenerator;
    // RandomUpTo relies on this null to know that it must make a new generator.
    music.randomGenerator = nullptr;
}

} // namespace CantavoCore
