/*
 * Keeps the core objects the whole program shares and answers the bridge's hub operations on them.
 * Helper objects such as the timers, the sampler, the MIDI handler and the pitch detector are made
 * on first request and then kept; those a timer thread may ask for first are made under
 * m_makeMutex. View operations look up a registered receiver and do nothing when there is none.
 * The clipboards and the student report are raw pointers the hub owns, so their setters free the
 * old value before they take the new one. Teardown begins with the timers, because their ticks may
 * read the other members.
 */
#include "hub/CoreHub.h"

#include <utility>

#include "activity/engine/Activity.h"
#include "activity/engine/RunningActivity.h"
#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "students/ClassAccount.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ActivityResource.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/ResourceManager.h"
#include "framework/system/Random.h"
#include "framework/timers/Timer.h"
#include "framework/timers/TimerNames.h"
#include "generation/description/MelodyDescription.h"

#include "instruments/CantavoPitchDetector.h"
#include "playback/ExternalMIDI.h"
#include "playback/ExternalOutputSampler.h"

// The caller's pointer is not kept: Assign fills the hub's own description, and null leaves that
// one as it was.
void CoreHub::SetMelodyDescription(MelodyDescription* description)
{
    if (!description)
        return;
    if (!m_melodyDescription)
        m_melodyDescription = std::make_unique<MelodyDescription>();
    m_melodyDescription->Assign(*description);
}

// Asked before any description was set, this makes a default one and fills out from it, so the
// caller needs no special case for a first use.
void CoreHub::GetMelodyDescription(MelodyDescription* out)
{
    if (!out)
        return;
    if (!m_melodyDescription)
        m_melodyDescription = std::make_unique<MelodyDescription>();
    out->Assign(*m_melodyDescription);
}

FileHandler* CoreHub::GetFileHandler()
{
    return Handler();
}

// An installed handler wins over the hub's own. The own one stays alive meanwhile with its
// currentSong, so setFileHandler(nullptr) brings back the same handler and song, and the song
// operations below act on whichever handler is in force.
FileHandler* CoreHub::Handler()
{
    if (m_fileHandler)
        return m_fileHandler;
    if (!m_ownFileHandler)
        m_ownFileHandler = std::make_unique<FileHandler>();
    return m_ownFileHandler.get();
}

CantavoCore::Song* CoreHub::GetFileHandlerSong()
{
    return Handler()->currentSong;
}

void CoreHub::ClearFileHandlerSong()
{
    Handler()->currentSong = nullptr;
}

// The outgoing song must still be alive, since its layout is written here; the hub does not delete
// it. m_currentSong changes before the receivers are called, so one that asks the hub already gets
// the new song. Setting the same song again closes no panels but still refreshes the right panel;
// null closes the panels and leaves the right panel alone.
void CoreHub::SetCurrentSong(CantavoCore::Song* song)
{
    // The outgoing song reopens in the view it is left in.
    if (m_currentSong && m_currentSong != song)
        m_currentSong->layout.savedViewMode = m_currentSong->layout.viewMode;
    const bool changed = m_currentSong != song;
    m_currentSong = song;
    // The panels of the song that went close with it, as its item panels do.
    if (changed) {
        if (MainViewReceiver* view = receiver<MainViewReceiver>())
            view->CloseSongPanelsOfView();
    }
    RightPanelReceiver* panel = receiver<RightPanelReceiver>();
    if (song && panel) {
        // The right panel follows the song on show: its undo state and tempo.
        panel->ResetUndoRedo();
        panel->RightPanelInitTempo(song);
    }
}

uint32_t CoreHub::GetCurrentActivityId()
{
    // One load into a local keeps the null test and the call on the same pointer, even if another
    // thread changes the activity in between.
    const CantavoCore::Activity* activity = m_currentActivity.load();
    return activity ? activity->GetActivityId() : 0;
}

void CoreHub::CloseAllInfoPanels()
{
    if (MainViewReceiver* view = receiver<MainViewReceiver>())
        view->CloseAllInfoPanelsOfView();
}

void CoreHub::CloseTextInfoPanels()
{
    if (MainViewReceiver* view = receiver<MainViewReceiver>())
        view->CloseTextInfoPanelsOfView();
}

CoreHub::CoreHub()
{
    setReceiver<HubStateReceiver>(this);
    // The framework's draws go to the running activity of the installed hub.
    SetRunningActivityDraw(&CantavoCore::RunningActivity::Draw);
    AppEngine::ActivityResource::SetActivityMaker(&CantavoCore::Activity::CreateFromDefinition);
}

namespace {

// The registry stands below the hub: the hub it hands its reports to is the installed one.
void KeepInInstalledHub(StudentReport* report)
{
    // The report is owned from here on. With no hub installed, or one that is not a CoreHub, the
    // cast gives null and the report is deleted, so it cannot leak.
    if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()))
        hub->setStudentReport(report);
    else
        delete report;
}

// Exists for its side effect: the comma expression registers the keeper during static
// initialization, and the value is just true. The hub is looked up when a report arrives, so none
// need exist yet.
[[maybe_unused]] const bool kRegistryReportsGoToTheHub = (Registry::setReportKeeper(&KeepInInstalledHub), true);

} // namespace

CoreHub::~CoreHub()
{
    // No tick may run on into the members below.
    EndTimers();
    m_pitchDetector.reset();
    // Its input thread ends before anything it reaches goes.
    m_midiHandler.reset();
    setReceiver<HubStateReceiver>(nullptr);
    DeleteStaffItemChain(m_staffItemClipboard);
    DeleteChordChain(m_chordItemClipboard);
    DeleteStaffItemChain(m_textItemClipboard);
    // The quit sequence has saved it; an activity still about holds no entry of it.
    if (m_studentReport)
        if (CantavoCore::Activity* activity = m_currentActivity.load())
            activity->results.scoreEntry = nullptr;
    // The member is null before the delete runs, so nothing can fetch the dying report through the
    // hub.
    delete std::exchange(m_studentReport, nullptr);
}

void CoreHub::setStudentReport(StudentReport* report)
{
    if (report == m_studentReport)
        return;
    if (StudentReport* old = m_studentReport) {
        if (CantavoCore::Activity* activity = m_currentActivity.load()) {
            // Must come before the IsChanged test, as these results may be what changes the
            // report. The two pointers are cleared afterwards because the activity would otherwise
            // point into a deleted report.
            activity->UpdateStudentReport(true);
            activity->results.scoreEntry = nullptr;
            activity->results.studentReport = nullptr;
        }
        if (old->IsChanged())
            old->Save(true);
        m_studentReport = nullptr;
        delete old;
    }
    m_studentReport = report;
    Registry::ShowStudentName(report ? report->GetFullName() : std::wstring());
}

int32_t CoreHub::GetDefaultInstrument(int32_t index)
{
    // The table has 12 entries, so 0 to 11 are valid, while -1 and 12 both give 0. With the
    // built-in table, index 0 gives 12.
    if (index < 0 || static_cast<size_t>(index) >= m_defaultInstruments.size())
        return 0;
    return m_defaultInstruments[static_cast<size_t>(index)];
}

void CoreHub::setDefaultInstrument(int32_t index, int32_t instrument)
{
    if (index >= 0 && static_cast<size_t>(index) < m_defaultInstruments.size())
        m_defaultInstruments[static_cast<size_t>(index)] = instrument;
    StoreDefaultInstruments();
}

bool CoreHub::startPitchDetector()
{
    if (!m_pitchDetector)
        m_pitchDetector = std::make_unique<CantavoPitchDetector>();
    // Any result but 0 counts as failure. The detector is kept even then, so a later call tries
    // again with the same object.
    if (m_pitchDetector->Start() != 0) {
        ::ShowMessagePanel(L"No microphone was found.");
        return false;
    }
    return true;
}

void CoreHub::stopPitchDetector()
{
    if (m_pitchDetector)
        m_pitchDetector->Stop();
}

bool CoreHub::pitchDetectorRunning() const { return m_pitchDetector && m_pitchDetector->IsRunning(); }

// A second call finds empty slots and does nothing, so a derived hub may call this first and the
// destructor again.
void CoreHub::EndTimers()
{
    for (std::unique_ptr<AppEngine::Timer>& timer : m_timers)
        timer.reset();
}

void CoreHub::DeleteChordChain(CantavoCore::ChordObject* first)
{
    if (!first)
        return;
    first->DeleteChain();
    delete first;
}

void CoreHub::DeleteStaffItemChain(CantavoCore::StaffItem* first) { CantavoCore::StaffItem::DeleteChain(first); }

AppEngine::Timer* CoreHub::HubTimer(HubTimerKind which)
{
    // Indexed by HubTimerKind, so the order here must match the enum: kActivityTask is 4 and entry
    // 4 is kActivityTaskTimer. A kind added without its definition would leave a null entry, which
    // is dereferenced for the label.
    static constexpr const AppEngine::TimerDefinition* kDefinitions[kHubTimerCount] = {
        &AppEngine::kBlinkTimer,       &AppEngine::kIdleTimer,          &AppEngine::kDelayedTaskTimer,
        &AppEngine::kDelayedTaskTimer2, &AppEngine::kActivityTaskTimer, &AppEngine::kInsertionPointTimer,
        &AppEngine::kProgressTimer,
    };
    std::lock_guard<std::mutex> guard(m_makeMutex);
    std::unique_ptr<AppEngine::Timer>& timer = m_timers[which];
    if (!timer) {
        timer = std::make_unique<AppEngine::Timer>();
        timer->SetName(kDefinitions[which]->label);
    }
    // The hub keeps ownership; callers must not delete the timer.
    return timer.get();
}

AppEngine::Timer* CoreHub::GetActivityTaskTimer()
{
    return HubTimer(kActivityTask);
}

AppEngine::Timer* CoreHub::getBlinkTimer()
{
    return HubTimer(kBlink);
}

AppEngine::Timer* CoreHub::getIdleTimer()
{
    return HubTimer(kIdle);
}

AppEngine::Timer* CoreHub::getDelayedTaskTimer()
{
    return HubTimer(kDelayedTask);
}

AppEngine::Timer* CoreHub::getDelayedTaskTimer2()
{
    return HubTimer(kDelayedTask2);
}

AppEngine::Timer* CoreHub::getInsertionPointTimer()
{
    return HubTimer(kInsertionPoint);
}

AppEngine::Timer* CoreHub::getProgressTimer()
{
    return HubTimer(kProgress);
}

// So -1 is kept, while 1 or -2 becomes 0 rather than the nearest offered value.
void CoreHub::SetPitchOffset(int32_t offset)
{
    // Only a whole step down is offered; anything else means no offset.
    m_pitchOffset = (offset == 0 || offset == -1) ? offset : 0;
}

// Gives null while there is no resource manager; nothing is remembered, so a later call tries
// again. Initialize runs with m_makeMutex held, and std::mutex is not recursive, so it must not
// ask the hub for a timer, the sampler or the MIDI handler.
AppEngine::MidiResource* CoreHub::GetMusicSynth()
{
    std::lock_guard<std::mutex> guard(m_makeMutex);
    AppEngine::ResourceManager* manager = resourceManager();
    if (!m_musicSynth && manager) {
        // The resource factory's sampler, with its external output sent to
        // the MIDI handler.
        m_musicSynth = std::make_unique<ExternalOutputSampler>();
        m_musicSynth->Initialize();
    }
    return m_musicSynth.get();
}

ExternalMIDI* CoreHub::GetMIDIHandler()
{
    std::lock_guard<std::mutex> guard(m_makeMutex);
    if (!m_midiHandler) {
        m_midiHandler = std::make_unique<ExternalMIDI>();
        // Runs under the lock too, so the same limit on calls back into the hub applies.
        m_midiHandler->initMIDI();
    }
    return m_midiHandler.get();
}

// The old handler is destroyed here, so pointers from earlier GetMIDIHandler calls become invalid.
// After null, the next request makes a new handler.
void CoreHub::setMIDIHandler(std::unique_ptr<ExternalMIDI> handler)
{
    std::lock_guard<std::mutex> guard(m_makeMutex);
    m_midiHandler = std::move(handler);
}

void CoreHub::SetSongGMInstruments(CantavoCore::Song* song)
{
    // Nothing is sent without a MIDI handler, and asking must not make one.
    std::unique_lock<std::mutex> guard(m_makeMutex);
    ExternalMIDI* handler = m_midiHandler.get();
    // The lock covers only the read of the pointer; sending does not hold up other threads that
    // want a timer or the sampler.
    guard.unlock();
    if (handler)
        handler->setSongGMInstruments(song);
}

// Takes over the whole chain that starts at first; null empties the clipboard.
void CoreHub::SetStaffItemClipboard(CantavoCore::StaffItem* first)
{
    // Handing back the chain the hub already owns must not free it.
    if (first == m_staffItemClipboard)
        return;
    DeleteStaffItemChain(m_staffItemClipboard);
    m_staffItemClipboard = first;
}

void CoreHub::SetChordItemClipboard(CantavoCore::ChordObject* first)
{
    // Without this test the member would be left pointing at chords just freed.
    if (first == m_chordItemClipboard)
        return;
    DeleteChordChain(m_chordItemClipboard);
    m_chordItemClipboard = first;
}

void CoreHub::SetTextItemClipboard(CantavoCore::TextItem* first)
{
    // Handing the clipboard its own chain again must not free it.
    if (first == m_textItemClipboard)
        return;
    DeleteStaffItemChain(m_textItemClipboard);
    m_textItemClipboard = first;
}

void CoreHub::PressPlayBarStopButton()
{
    if (PlayBarReceiver* playBar = receiver<PlayBarReceiver>())
        playBar->PressStop();
}

AppEngine::ResourceManager* CoreHub::resourceManager() const
{
    return AppEngine::GetResourceManager();
}

void CoreHub::SetOrvellesAccount(const std::wstring& account)
{
    // Kept below the hub, where uploads and the lab chooser read it.
    ClassAccount::KeepHubAccount(account);
}
