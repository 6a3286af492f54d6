// Start, listeners, the idle pause, the blink and the ends of a run.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/Random.h"
#include "framework/timers/Timer.h"
#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <iterator>
#include <ctime>

namespace CantavoCore {

namespace {
// Ten seconds between checks of the idle time; the limit below decides whether a check leads to a
// pause.
constexpr uint64_t kIdleIntervalNs = 10'000'000'000ULL;
// Callers test elapsed < kIdleLimitMs, so exactly 180,000 ms is still within the limit. With
// checks at each tenth second after the last action, the one at 180,000 ms does nothing and the
// one at 190,000 ms asks for the pause.
constexpr uint64_t kIdleLimitMs = 180'001;
// Each tick either presses or releases, so a full down-and-up cycle takes two ticks, 1.5 seconds.
constexpr uint64_t kBlinkIntervalNs = 750'000'000;
constexpr int32_t kSongwritingEdition = 235;
constexpr uint32_t kNumberedProblemsActivityId = 0x173D0689;
constexpr uint32_t kCenteredExampleOption = 1u << 18;
// The student's chord of activity types 49 and 50: six notes (code 33), each
// waiting for a pitch from the keys.
constexpr int kStudentChordNoteCode = 33;
constexpr int kStudentChordSize = 6;

// The first note of the top staff that is read-only for the student (the
// example staff).
StaffItem* TopReadOnlyFirstNote(const Song& song)
{
    // Null when the song has no such staff or the staff has no first note; BlinkExampleChord
    // accepts null and then does nothing.
    const Staff* top = song.FindReadOnlyStaffBelow(0);
    return top ? top->FirstNote() : nullptr;
}

using AppEngine::MakeListener;
} // namespace

const std::vector<uint32_t>& Activity::ListenerEventIds()
{
    // Start clears the listeners of these events before RegisterListeners runs. An event that
    // RegisterListeners adds but this list lacks would keep its earlier listeners each time an
    // activity starts.
    static const std::vector<uint32_t> ids = {8, 14, 15, 16, 17, 18, 19, 29, 30, 47};
    return ids;
}

// Ties play bar, playback and document events to this activity. Start must have cleared the old
// listeners first, because this method only adds.
void Activity::RegisterListeners()
{
    std::weak_ptr<ActivityToken> weak = m_token;
    // Each listener reaches the activity only while it exists.
    auto onMain = [weak](auto work) {
        // The token can outlive the activity, so a successful lock is not enough: alive and the
        // activity pointer are tested too. The wrapper itself posts nothing; it calls the work
        // directly.
        return [weak, work] {
            std::shared_ptr<ActivityToken> token = weak.lock();
            if (token && token->alive.load() && token->activity)
                work(*token->activity);
        };
    };
    auto add = [this](uint32_t id, AppEngine::ListenerBase* listener) {
        m_eventListeners.emplace_back(listener);
        AppEngine::EventListenerTable::AddListener(id, listener);
    };
    // Button n, counted from 0, answers event kEventPlayBarButton1 + n and queues playBarTasks[n].
    // The task is read when the event arrives, so a later change to the array takes effect without
    // registering again.
    for (int button = 0; button < 6; ++button)
        add(AppEngine::kEventPlayBarButton1 + button, MakeListener(onMain([button](Activity& activity) {
                activity.QueueTask(activity.playBar.playBarTasks[button]);
            })));
    add(AppEngine::kEventPlayStopped,
        MakeListener(onMain([](Activity& activity) { activity.QueueTask(kTaskPlaybackEnded); })));
    // Nothing here raises 29, 30 or 47; a component that does gets these actions.
    add(AppEngine::kEventActivity29, MakeListener(onMain([](Activity& activity) {
            activity.LoadReceivedDocument(std::vector<uint8_t>());
        })));
    add(AppEngine::kEventSaveMusic, MakeListener(onMain([](Activity& activity) { activity.SaveMusic(0); })));
    add(AppEngine::kEventIdeasTask,
        MakeListener(onMain([](Activity& activity) { activity.DoTask(kTaskOpenPendingSong); })));
}

// Moves all the start times to now while keeping the totals. With 120 activity seconds gathered,
// the base becomes 120 and counting resumes from the new start, so time spent in a pause falls
// before it. Start and RegisterUserAction both rely on this.
void Activity::ResetActivityClock()
{
    timers.lastUserAction.store(GetMilliseconds());
    GetCurrentDateTime(results.startTime);
    results.nowTime = results.levelStartTime = results.lastReportTime = results.startTime;
    results.exampleStartTime = results.lastUpdateTime = results.startTime;
    results.runPoints = 0;
    // The totals so far become the base that the new clock adds to.
    results.activitySecondsAtLoad = results.activitySeconds;
    results.levelSecondsAtLoad = results.levelSeconds;
    results.exampleSecondsAtLoad = results.exampleSeconds;
}

void Activity::CreatePlayBarButtons()
{
    ::ClearPreviousButtons();
    const uint32_t count = playBar.playBarButtonCount;
    // The old buttons are already gone here, so a count of 0 or above 6 leaves the bar empty.
    if (count < 1 || count > 6)
        return;
    for (uint32_t i = 1; i <= count; ++i) {
        const uint16_t* label = playBar.playBarLabels[i - 1];
        // A slot without a task or label is skipped, but the others keep their numbers: with four
        // slots and the second blank, buttons 1, 3 and 4 of 4 are made. The numbers must match the
        // task slots the listeners use.
        if (!playBar.playBarTasks[i - 1] || !label[0])
            continue;
        std::wstring title;
        // At most 32 units are read, so a label that fills its space needs no terminating zero.
        for (int c = 0; c < 32 && label[c]; ++c)
            title.push_back(static_cast<wchar_t>(label[c]));
        ::CreateButton(static_cast<int32_t>(i), static_cast<int32_t>(count), title);
    }
}

// Picks the seed by priority: the stored problem number for the numbered activity, then a fixed
// music.randomSeed, then the generator's present state, then the clock. It also changes exercise
// and song fields on the numbered path, so it is not a plain getter.
uint32_t Activity::GetRandomSeed()
{
    if (identity.activityId == kNumberedProblemsActivityId) {
        // This activity's problems are numbered: the number is the seed.
        int32_t counter = exercise.storedProblemCounter;
        if (counter < 0)
            counter = 2147483647;
        songs.currentExampleNumber = counter;
        // A number below problemsDone is a problem met before, so it is marked as attempted. With
        // counter 5 and problemsDone 7, exampleAttempted becomes 1 and the seed is 4.
        if (counter < exercise.problemsDone)
            exercise.exampleAttempted = 1;
        exercise.exampleTryCount = 0;
        return static_cast<uint32_t>(counter) - 1;
    }
    if (music.randomSeed)
        return music.randomSeed;
    // The two sources above return before this point and may leave the generator null, which is
    // why SeedRandom creates it as well.
    if (!music.randomGenerator)
        music.randomGenerator = new RandomGenerator;
    if (music.randomGenerator->state)
        return static_cast<uint32_t>(music.randomGenerator->state);
    const uint32_t now = static_cast<uint32_t>(GetMilliseconds());
    music.randomGenerator->SetSeed(static_cast<int32_t>(now));
    return now;
}

void Activity::SeedRandom()
{
    if (!music.randomGenerator)
        music.randomGenerator = new RandomGenerator;
    uint32_t seed = GetRandomSeed();
    if (!seed)
        seed = static_cast<uint32_t>(std::time(nullptr));
    music.randomGenerator->SetSeed(static_cast<int32_t>(seed));
}

namespace {
// The first subactivity that starts a level; 0 when none does.
int32_t FirstLevelStart(const SubactivityList& list)
{
    // The search begins at record 1, which leaves 0 free to mean that no record starts a level.
    for (int32_t i = 1; i < list.GetCount(); ++i)
        if (list.GetRecord(i)->advanceCondition.levelStart)
            return i;
    return 0;
}
} // namespace

// Brings the activity to a running state. The order matters: old listeners go before new ones are
// added, the song is made before the steps that adjust it, the student's progress is read before a
// level is chosen, and the idle timer starts last.
void Activity::Start()
{
    // 1-2.
    ::ClearUserSetTempo();
    ::SetProgressMessage(std::string());
    results.studentReport = ::GetStudentReport();
    ::RemoveChoiceBoxes();
    ::SetCurrentActivity(this);
    ::SetRequestedActivityID(0);
    ApplyKeyboardSettings();
    SeedRandom();
    m_started = true;
    // 3.
    for (uint32_t id : ListenerEventIds())
        AppEngine::EventListenerTable::ClearListeners(id);
    // Has to follow the clearing loop, which would otherwise remove the listeners added here.
    RegisterListeners();
    // 4-5.
    ::SetShowTools(true);
    timers.savedMetronomeState = ::GetMetronomeState() ? 1 : 0;
    ::SetKeyToolsID(2002);
    ::ClearCurrentMessage();
    ::UnselectToolButtons();
    // Zeroed before ResetActivityClock, which copies it into exampleSecondsAtLoad; done
    // afterwards, the old seconds would stay in the base.
    results.exampleSeconds = 0;
    results.runPoints = 0;
    ResetActivityClock();
    ::ChangeKeyboardStyle(timers.keyboardStyle);
    ::SetZoomSliderHidden(false);
    SetKeyboardOctaveControlHidden(false);
    BottomPanelRelayout();
    // 6-7.
    if (identity.activityType == 1 && !songs.exampleList.empty()) {
        // The drawn value is an index, while the number kept below counts from 1: in a list of
        // five, index 2 becomes example number 3.
        const int r = RandomUpTo(static_cast<int>(songs.exampleList.size()) - 1);
        LoadExample(songs.exampleList[static_cast<size_t>(r)]->id);
        songs.currentExampleNumber = r + 1;
    } else {
        // songs.song may still be null after this, so the steps below test it, and step 18 falls
        // back to the example list.
        CreateSong();
    }
    PrepareStudentChord();
    SetLevelTempo();
    // 8. The student record's progress, title and score entry.
    results.studentReport = ::GetStudentReport();
    if (results.studentReport) {
        LoadStudentProgress();
        if (const std::wstring title = BuildDisplayTitle(); !title.empty())
            ::SetStandardTitle(title);
    }
    // 9-10. Only the score editor keeps the staves' text controls.
    const float zoom = songs.song && songs.song->layout.zoom > 0 ? songs.song->layout.zoom : 1.0f;
    if (songs.song && identity.activityType != 1)
        songs.song->HideTextControlsAll();
    if (Forward(&HubStateReceiver::GetEditionCode) == kSongwritingEdition)
        music.defaultTempo = 75;
    // Runs after SetLevelTempo and so replaces its tempo whenever a default tempo is set, except
    // in list mode 2. The period is 60000 divided by the tempo: 75 gives 800 ms a beat.
    if (songs.song && songs.exampleListMode != 2 && music.defaultTempo) {
        songs.song->SetTempoPeriod(static_cast<int32_t>(60000 / music.defaultTempo));
        ::SetTempoQNotesPerMinute(static_cast<int32_t>(music.defaultTempo));
    }
    // 11-13.
    ::SetActivity(this);
    ::SetClosedPanelActivityTask(kTaskNextExample);
    SetNotationZoom(zoom);
    CreatePlayBarButtons();
    ::SetTopHeaderTitle();
    ::ShowButtons();
    SetCenteringOption();
    RightPanelCloseWithAnimation();
    PlaceMessageBox();
    UpdateMenus();
    // 14.
    int32_t panelTask = kTaskOpenBottomPanel;
    // A panelMode of 2 brings the keyboard forward and 1 keeps the bottom panel task, whatever the
    // activity type. Other modes let the type decide, and a task of 0 means that nothing is
    // scheduled.
    if (timers.panelMode == 2) {
        panelTask = kTaskBringKeyboardForward;
    } else if (timers.panelMode != 1) {
        switch (identity.activityType) {
        case 2: case 34: case 42:
            panelTask = 0;
            break;
        case 8: case 11: case 20: case 21: case 22: case 23: case 27: case 28: case 29: case 30: case 31:
        case 32: case 33: case 35: case 36: case 37: case 38: case 39: case 40: case 43: case 44: case 47:
        case 48:
            panelTask = kTaskBringKeyboardForward;
            break;
        default:
            break;
        }
    }
    if (panelTask)
        SetDelayedTask(750, panelTask);
    // 15.
    ::SetZoom(zoom);
    ShowTitleTabs();
    // 16. An exercise with levels that the student record has put in none
    // starts in its first: its questions are the levels'.
    SubactivityList* list = GetSubactivityList();
    // Read after LoadStudentProgress, so that a level put there by the student record wins over
    // the search for the first one.
    int32_t subactivity = exercise.currentSubactivity;
    if (list && subactivity == 0 && identity.activityType != 1)
        subactivity = FirstLevelStart(*list);
    if (list && subactivity != 0) {
        list->GoTo(*this, subactivity);
        if (identity.activityType != 1 && ::GetStudentReport())
            LoadSubactivityScore();
        // The title names the level now entered.
        ::SetTopHeaderTitle();
    }
    // 17.
    SetUpToolPalettes();
    LoadListedSongResources();
    exercise.c3Word |= kC3SubactivityJustAdvanced | kC3IsFirstQuestion;
    // 18.
    if (!songs.song && !songs.exampleList.empty()) {
        // Reached only when neither CreateSong nor the steps since then have left a song.
        songs.currentExampleNumber = 0;
        LoadNextListExample(0);
    }
    UpdateChallengeButton(true);
    // Nothing else asks the first question of an exercise in a level: it
    // is asked as a level chosen from the chooser asks it.
    if (list && identity.activityType != 1 && exercise.currentSubactivity != 0) {
        // The condition reads exercise.currentSubactivity again instead of the local value, so it
        // goes by the state after GoTo.
        exercise.answered = 1;
        QueueTask(kTaskNextExample);
    }
    // 19.
    timers.lastUserAction.store(GetMilliseconds());
    StartPendingTaskTimer();
    // lastUserAction was refreshed just above, so the time spent loading does not count towards
    // the idle limit.
    StartIdleTimer();
}

// Gives activity types 49 and 50 their chord to fill in. A song that already has a student note is
// left alone, so calling this again adds no second chord.
void Activity::PrepareStudentChord()
{
    const uint16_t type = identity.activityType;
    Song* song = songs.song;
    if ((type != 49 && type != 50) || !song || song->GetStudentNote())
        return;
    Staff* staff = song->FindStudentStaffBelow(0);
    if (!staff)
        staff = song->GetStaff(0);
    if (!staff)
        return;
    // One note in each of six voices.
    StaffItem* note = staff->CreateItem(kStaffItemNote, kStudentChordNoteCode, 0);
    // The note made above is the chord's first member, so the loop adds five more, in voices 2 to
    // 6.
    for (int voice = 2; voice <= kStudentChordSize; ++voice) {
        StaffItem* member = staff->CreateItem(kStaffItemNote, kStudentChordNoteCode, 0);
        member->SetVoice(voice);
        note->AddToChord(member);
    }
    song->SetKeyedValue(0, 20);
    note->SetX(20);
    song->PlaceStudentNote(note);
    // CreateItem does not by itself put the note on the staff. If PlaceStudentNote has not put it
    // there either, it still belongs to this method, which deletes the members and then the note
    // that leads to them.
    if (!staff->ContainsItem(note)) {
        // Only a student staff takes the chord.
        note->DeleteChordMembers();
        delete note;
        return;
    }
    song->RelayoutAll();
}

// Sets a slower tempo for the lower levels of four activities. Other activities, and levels past
// the listed ones, give 0 and keep the song's own tempo.
void Activity::SetLevelTempo()
{
    if (!songs.song)
        return;
    const uint32_t level = exercise.currentLevel;
    int32_t bpm = 0;
    switch (identity.activityId) {
    case 0x173D0689:
        // The level is unsigned, so level 0 shares the first tempo. The later division drops the
        // fraction: 35 beats give 1714 ms and 55 give 1090 ms.
        bpm = level <= 1 ? 35 : level == 2 ? 45 : level == 3 ? 55 : 0;
        break;
    case 0xF0F04C9F:
        bpm = level <= 1 ? 35 : level <= 4 ? 45 : 0;
        break;
    case 0xBE419386:
    case 0xD2DC4015:
        bpm = level <= 1 ? 35 : level == 2 ? 45 : level <= 4 ? 75 : 0;
        break;
    default:
        break;
    }
    if (bpm)
        songs.song->SetTempoPeriod(60000 / bpm);
}

bool Activity::ClearsCenteringOption(uint32_t id)
{
    static const uint32_t ids[] = {
        0x0F67499D, 0x1285DAAB, 0x12C62589, 0x1BEFC175, 0x1C0582EC, 0x1C0582ED, 0x1C0582EE, 0x1C0582EF,
        0x3590C89F, 0x3849206C, 0x3849206D, 0x3BFB2BC2, 0x3C3B16AA, 0x43DFB94B, 0x5C5FF8C8, 0xD15E19D1,
        0xD15E19D2, 0xD15E19D3, 0xBC741B7E, 0xBE419386, 0xD2C44F55, 0xD2DC4015, 0xF0F04C9F, 0xF2E49AE2,
        0xF34CD755, 0xF351CF47, 0xF3A67AD9, 0xF3AA0CA3, 0xF3B72FDE, 0xF3DFB180, 0xF3E039D1, 0xF3E0C788,
        0xF3E1EA80, 0xF3E250D0, 0xF3E25589, 0xF40E85CC, 0xF420F1E4, 0xF420FA67, 0xF428E3C7, 0xF74292FB,
        0xF801F05D, 0xFE58C2DA,
    };
    // A linear search, so the table does not have to be sorted, and it is not; a binary search
    // would miss entries.
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

void Activity::SetCenteringOption()
{
    Song* song = songs.song;
    if (!song)
        return;
    // Both branches write the bit, so a value left in the song's options from before cannot
    // survive. The other option bits are untouched.
    if (ClearsCenteringOption(GetActivityId()))
        song->options &= ~kCenteredExampleOption;
    else
        song->options |= kCenteredExampleOption;
}

void Activity::PlaceMessageBox()
{
    // Without view positions the message box stays where it is.
    if (playBar.viewPositions.empty())
        return;
    double x = 0;
    double y = 0;
    GetViewPosition(2012, &x, &y);
    ::SetMessageBoxPosition(x, y);
}

void Activity::ShowTitleTabs()
{
    if (IsDocumentActivity()) {
        ::ShowTitleTabView();
        ::AddTitleTab(songs.song);
    } else {
        ::RemoveTitleTabBar();
    }
}

// Starts the repeating check that leads to IdleTick and Pause. Activity type 1 has no idle pause.
void Activity::StartIdleTimer()
{
    if (identity.activityType == 1)
        return;
    AppEngine::Timer* timer = ::GetIdleTimer();
    timers.idleTimer = timer;
    std::weak_ptr<ActivityToken> weak = m_token;
    // The callback captures the weak token instead of this, and reads the pause flag and the last
    // action through the token, so it does not touch the activity itself.
    ArmTimer(timer, kIdleTimerSlot, kIdleIntervalNs, true, [weak] {
        std::shared_ptr<ActivityToken> token = weak.lock();
        if (!token || !token->alive.load() || token->paused.load())
            return;
        const uint64_t now = GetMilliseconds();
        if (now - token->lastUserAction.load() < kIdleLimitMs)
            return;
        // The pause touches the pending list and the student record: it
        // runs on the main thread, after checking again there.
        PostTo(weak, [](Activity& activity) { activity.IdleTick(); });
    });
}

void Activity::IdleTick()
{
    // Between the posting and this call another activity may have become current, the pause may
    // have begun or the user may have acted, so each condition is tested again.
    if (::GetCurrentActivity() != this || timers.paused.load())
        return;
    if (GetMilliseconds() - timers.lastUserAction.load() < kIdleLimitMs)
        return;
    ::AlertUserActivityPaused();
    Pause(false);
}

// Stops the pending tasks and updates the student report if there is one. While paused, a further
// call returns at once, whatever its final argument; RegisterUserAction ends the pause.
void Activity::Pause(bool final)
{
    if (timers.paused.load())
        return;
    timers.paused.store(1);
    StopPendingTasks();
    if (::GetStudentReport())
        UpdateStudentReport(final);
}

void Activity::RegisterUserAction()
{
    // Stored on each action, paused or not, since the idle check measures from this time.
    timers.lastUserAction.store(GetMilliseconds());
    if (timers.paused.load()) {
        timers.paused.store(0);
        ::DismissPausedAlert();
        // Restarts the clock from now, so the length of the pause is not added to the totals.
        ResetActivityClock();
    }
}

void Activity::StartBlink()
{
    AppEngine::Timer* timer = ::GetBlinkTimer();
    timers.blinkTimer = timer;
    std::weak_ptr<ActivityToken> weak = m_token;
    // The tick is posted through the token, so BlinkTick is not run for an activity that has gone.
    ArmTimer(timer, kBlinkTimerSlot, kBlinkIntervalNs, true,
             [weak] { PostTo(weak, [](Activity& activity) { activity.BlinkTick(); }); });
}

void Activity::BlinkTick()
{
    if (!songs.song)
        return;
    const uint16_t type = identity.activityType;
    // These types blink notes of the example chord; the other blinking types below use the list of
    // expected pitches.
    if (type == 4 || type == 5) {
        BlinkExampleChord(TopReadOnlyFirstNote(*songs.song));
        return;
    }
    const bool keys = type == 3 || type == 6 || (type >= 13 && type <= 18);
    if (!keys)
        return;
    uint16_t* pitches = exercise.expectedPitches;
    // Ends the list after its first pitch, so that type 3 blinks a single key. This changes the
    // shared expectedPitches, not a copy.
    if (type == 3)
        pitches[1] = 0;
    // Phase 0 releases the keys and sets the phase to 1; the next tick presses them and sets it
    // back to 0.
    const bool press = timers.blinkPhase != 0;
    // A zero pitch ends the list early; six is the most that is read.
    for (int i = 0; i < 6 && pitches[i]; ++i) {
        if (press)
            ::ShowKeyboardKeyDown(pitches[i]);
        else
            ::ShowKeyboardKeyUp(pitches[i]);
    }
    timers.blinkPhase = press ? 0 : 1;
}

// Blinks the chord from the member with the first expected pitch to the chord's end. For members
// 60, 64 and 67 and a wanted pitch of 64, keys 64 and 67 blink and 60 stays still.
void Activity::BlinkExampleChord(StaffItem* firstNote)
{
    const bool press = timers.blinkPhase != 0;
    const int32_t wanted = exercise.expectedPitches[0];
    bool from = false;
    for (StaffItem* member = firstNote; member; member = member->GetNextInChord()) {
        // Once true it stays true, so the members after the match are included whatever their
        // pitch.
        from = from || member->GetPitch() == wanted;
        if (!from)
            continue;
        if (press)
            ::ShowKeyboardKeyDown(member->GetPitch());
        else
            ::ShowKeyboardKeyUp(member->GetPitch());
    }
    // Without a match no key was touched, so the phase is kept for the next tick.
    if (from)
        timers.blinkPhase = press ? 0 : 1;
}

// Ends the blink and then releases the keys, since the last tick may have left some pressed. The
// keys are released even when no blink was running.
void Activity::StopExampleTimer()
{
    if (timers.blinkTimer) {
        DisarmTimer(timers.blinkTimer, kBlinkTimerSlot, true);
        timers.blinkTimer = nullptr;
    }
    ::ReleaseAllKeyboardKeys();
}

void Activity::CloseCountdownPanel()
{
    if (CountdownHandle panel = timers.countdownPanel) {
        // Cleared before the panel is closed, so a call made during the closing finds no handle
        // and does not close it twice.
        timers.countdownPanel = nullptr;
        ::CloseCountdownPanelOf(panel);
    }
}

// Stops playback, pending tasks and this activity's timers, but leaves the program running; Quit
// is the method that also ends the program.
void Activity::StopActivityTimers()
{
    ::PressStop();
    StopPendingTasks();
    DisarmTimer(::GetActivityTaskTimer(), 0, true);
    DisarmTimer(timers.idleTimer, kIdleTimerSlot, true);
    timers.idleTimer = nullptr;
    CloseCountdownPanel();
    // The blink timer is shared with the text caret: only the activity's own blink stops.
    if (timers.blinkTimer) {
        DisarmTimer(timers.blinkTimer, kBlinkTimerSlot, true);
        timers.blinkTimer = nullptr;
    }
}

void Activity::Quit()
{
    // The delayed tasks sit on two timers with their own slots, which StopActivityTimers does not
    // touch. They are disarmed first, before the program is asked to quit.
    DisarmTimer(::GetDelayedTaskTimer(), 1, true);
    DisarmTimer(::GetDelayedTaskTimer2(), 2, true);
    StopPendingTasks();
    DisarmTimer(::GetActivityTaskTimer(), 0, true);
    DisarmTimer(timers.idleTimer, kIdleTimerSlot, true);
    timers.idleTimer = nullptr;
    CloseCountdownPanel();
    ::SetSelectedTool(0, 0);
    ::QuitProgram();
}

// Reads a big-endian id from bytes 14 to 17 and a kind from bytes 18 and 19, hence the minimum of
// 20 bytes. Bytes 12 C6 25 89 00 03 in hexadecimal give id 0x12C62589 and kind 3. On false the
// outputs are left unchanged.
bool Activity::ReadTemplateHead(const std::vector<uint8_t>& data, uint32_t* templateId, uint16_t* templateKind)
{
    if (data.size() < 20)
        return false;
    *templateId = (uint32_t{data[14]} << 24) | (uint32_t{data[15]} << 16) | (uint32_t{data[16]} << 8) | data[17];
    *templateKind = static_cast<uint16_t>((data[18] << 8) | data[19]);
    return true;
}

// Decides whether a received file belongs to this activity. A file with the activity's own stamp
// passes, and activity type 1 takes any file without changing the stamp.
bool Activity::AcceptsReceivedFile(uint32_t templateId, uint16_t templateKind)
{
    if (templateId == songs.ownSongStamp || identity.activityType == 1)
        return true;
    const uint32_t id = identity.activityId;
    if ((id == 0x12C62589 && templateKind == 3) || (id == 0x1BEFC175 && templateKind == 4) ||
        (id == 0x1C0582EC && templateKind == 2)) {
        // The file's id becomes the activity's own stamp, so later files with that id pass the
        // first test, whatever their kind.
        songs.ownSongStamp = templateId;
        return true;
    }
    return false;
}

} // namespace CantavoCore
