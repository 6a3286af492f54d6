#pragma once
// The core half of the application hub: the core objects the hub holds for
// the whole program (current song and activity, clipboards, sampler, MIDI
// handler, keyboard, notation controller ...) and its plain flags. It is the
// bridge's hub: it answers the operations addressed to the hub itself and
// keeps the table of the other receivers, which the views and the core
// objects register as they are built. A headless tool or test that installs
// a CoreHub alone runs the core without a window: every view operation then
// gives the empty answer. The interface's `Cantavo` owns one.

#include "framework/bridge/BridgeHub.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CantavoPitchDetector;

class CoreHub : public BridgeHub, public HubStateReceiver {
public:
    CoreHub();
    ~CoreHub() override;
    CoreHub(const CoreHub&) = delete;
    CoreHub& operator=(const CoreHub&) = delete;

    // Set by the interface and by start-up rather than through the bridge.
    void setShiftState(bool down) { m_shiftState = down; }
    void setCurrentDrawingContext(Platform::DrawingContext* context) { m_drawingContext = context; }
    void setMessagedActivity(CantavoCore::Activity* activity) { m_messagedActivity = activity; }
    // The hub owns the current student's report. A new one replaces the
    // old: the running activity first hands its results to the old report
    // and drops its score entry (a record of that report), the old report
    // is saved when changed and deleted. The same report again changes nothing.
    void setStudentReport(StudentReport* report);
    void setFileToOpen(const std::string& url) { m_fileToOpen = url; }
    // A file handler in place of the hub's own (not owned); null gives the
    // hub's own back.
    void setFileHandler(FileHandler* handler) { m_fileHandler = handler; }
    void setBarsForNothing(int32_t bars) { m_barsForNothing = bars; }
    void setDefaultTupletMarking(int32_t marking) { m_defaultTupletMarking = marking; }
    void setSoundNotesAtEntry(bool on) { m_soundNotesAtEntry = on; }
    void setKeyboard(CantavoCore::Keyboard* keyboard) { m_keyboard = keyboard; }
    void setNotation(CantavoCore::Notation* notation) { m_notation = notation; }

    CantavoCore::Activity* currentActivity() const { return m_currentActivity; }
    CantavoCore::Activity* nextActivity() const { return m_nextActivity; }
    uint32_t requestedActivityID() const { return m_requestedActivityID; }
    int32_t getPitchOffset() const { return m_pitchOffset.load(); }
    bool getUseOrvellesState() const { return m_useOrvelles; }
    // The process's resource manager, wherever it was made first.
    AppEngine::ResourceManager* resourceManager() const;
    int32_t thisProgram() const { return kSongwritingEdition; }

    // The hub's timers: each made on first use, named with its label, and
    // kept as long as the hub. Two of them nothing starts.
    AppEngine::Timer* getBlinkTimer();
    AppEngine::Timer* getIdleTimer();
    AppEngine::Timer* getDelayedTaskTimer();
    AppEngine::Timer* getDelayedTaskTimer2();
    AppEngine::Timer* getActivityTaskTimer() { return GetActivityTaskTimer(); }
    AppEngine::Timer* getInsertionPointTimer();
    AppEngine::Timer* getProgressTimer();

    // Hub operations of the bridge.
    void SetMelodyDescription(MelodyDescription* description) override;
    void GetMelodyDescription(MelodyDescription* out) override;
    FileHandler* GetFileHandler() override;
    CantavoCore::Song* GetFileHandlerSong() override;
    void ClearFileHandlerSong() override;
    void SetCurrentSong(CantavoCore::Song* song) override;
    CantavoCore::Song* GetCurrentSong() override { return m_currentSong; }
    void SetSongToOpen(const std::string& url) override { m_songToOpen = url; }
    std::string GetSongToOpen() override { return m_songToOpen; }
    std::string GetFileToOpen() override { return m_fileToOpen; }
    void SetCurrentActivity(CantavoCore::Activity* activity) override { m_currentActivity = activity; }
    void SetNextActivity(CantavoCore::Activity* activity) override { m_nextActivity = activity; }
    CantavoCore::Activity* GetMessagedActivity() override { return m_messagedActivity; }
    void SetRequestedActivityID(uint32_t identifier) override { m_requestedActivityID = identifier; }
    StudentReport* GetStudentReport() override { return m_studentReport; }
    AppEngine::Timer* GetActivityTaskTimer() override;
    AppEngine::Timer* GetIdleTimer() override { return getIdleTimer(); }
    AppEngine::Timer* GetBlinkTimer() override { return getBlinkTimer(); }
    AppEngine::Timer* GetDelayedTaskTimer() override { return getDelayedTaskTimer(); }
    AppEngine::Timer* GetDelayedTaskTimer2() override { return getDelayedTaskTimer2(); }
    void SetDoubleDotStatus(bool on) override { m_doubleDot = on; }
    bool GetDoubleDotStatus() override { return m_doubleDot; }
    void SetControlSelectedState(bool on) override { m_controlSelected = on; }
    bool GetControlSelected() override { return m_controlSelected; }
    bool GetShiftState() override { return m_shiftState; }
    int32_t GetDefaultTupletMarking() override { return m_defaultTupletMarking; }
    // The tempo the user chose last (60 until then), and whether one was chosen.
    void setDefaultTempo(int32_t tempo)
    {
        m_defaultTempo = tempo;
        m_userSetTempo = true;
    }
    int32_t GetDefaultTempo() override { return m_defaultTempo; }
    bool IsUserSetTempo() override { return m_userSetTempo; }
    void ClearUserSetTempo() override { m_userSetTempo = false; }
    int32_t GetBarsForNothing() override { return m_barsForNothing; }
    void SetPitchOffset(int32_t offset) override;
    AppEngine::MidiResource* GetMusicSynth() override;
    ExternalMIDI* GetMIDIHandler() override;
    void SetSongGMInstruments(CantavoCore::Song* song) override;
    CantavoCore::StaffItem* GetStaffItemClipboard() override { return m_staffItemClipboard; }
    void SetStaffItemClipboard(CantavoCore::StaffItem* first) override;
    CantavoCore::ChordObject* GetChordItemClipboard() override { return m_chordItemClipboard; }
    void SetChordItemClipboard(CantavoCore::ChordObject* first) override;
    CantavoCore::TextItem* GetTextItemClipboard() override { return m_textItemClipboard; }
    void SetTextItemClipboard(CantavoCore::TextItem* first) override;
    Platform::DrawingContext* GetCurrentDrawingContext() override { return m_drawingContext; }
    void SetCurrentDrawingContext(Platform::DrawingContext* context) override { setCurrentDrawingContext(context); }
    void SetMessagedActivity(CantavoCore::Activity* activity) override { setMessagedActivity(activity); }
    void PressPlayBarStopButton() override;
    void SetOrvellesAccount(const std::wstring& account) override;
    void SetUseOrvellesState(bool on) override { m_useOrvelles = on; }
    CantavoCore::Activity* GetCurrentActivity() override { return m_currentActivity; }
    uint32_t GetCurrentActivityId() override;
    bool SoundNotesAtEntry() override { return m_soundNotesAtEntry; }
    int32_t GetEditionCode() override { return kSongwritingEdition; }
    // The main view closes its item panels, or only the text ones.
    void CloseAllInfoPanels() override;
    void CloseTextInfoPanels() override;

    // The two core objects that the interface builds and the hub holds.
    CantavoCore::Keyboard* GetKeyboardObject() override { return m_keyboard; }
    void SetKeyboardObject(CantavoCore::Keyboard* keyboard) override { m_keyboard = keyboard; }
    CantavoCore::Notation* GetNotation() override { return m_notation; }
    uint8_t GetFindConditions() override { return m_findConditions; }

    // ---- the microphone pitch detector
    // Makes the detector on first use and starts it; without a microphone
    // says so and answers false, and the program goes on.
    bool startPitchDetector();
    void stopPitchDetector();
    bool pitchDetectorRunning() const;

    // ---- the sampler
    int32_t GetPitchOffset() override { return getPitchOffset(); }

    // ---- external MIDI
    // A handler in place of the one the hub makes on first request (tests:
    // one over fake ports); null drops the hub's handler.
    void setMIDIHandler(std::unique_ptr<ExternalMIDI> handler);
    void StorePreferredInputIndex(int32_t index) override { m_preferredInputIndex = index; }
    void StorePreferredOutputIndex(int32_t index) override { m_preferredOutputIndex = index; }
    // Indexes change between runs (devices come and go), so they are not stored.
    int32_t preferredInputIndex() const { return m_preferredInputIndex; }
    int32_t preferredOutputIndex() const { return m_preferredOutputIndex; }

    // ---- keyboard defaults
    // The six bytes of the user's keyboard defaults: style, animation,
    // labelling, release mode, instrument, spare. The core hub keeps them for
    // the run; the program's hub also stores them for later runs.
    static constexpr std::array<uint8_t, 6> kBuiltInKeyboardSettings = {0, 1, 0, 0, 1, 0};
    int32_t GetDefaultKeyboardType() override { return static_cast<int8_t>(m_keyboardSettings[0]); }
    int32_t GetDefaultKeyboardAnimation() override { return static_cast<int8_t>(m_keyboardSettings[1]); }
    int32_t GetDefaultKeyboardLabeling() override { return static_cast<int8_t>(m_keyboardSettings[2]); }
    void SetDefaultKeyboardType(uint8_t style) override { SetKeyboardSetting(0, style); }
    void SetDefaultKeyboardAnimation(uint8_t animation) override { SetKeyboardSetting(1, animation); }
    void SetDefaultKeyboardLabeling(uint8_t labeling) override { SetKeyboardSetting(2, labeling); }
    int32_t GetDefaultKeyboardRelease() { return static_cast<int8_t>(m_keyboardSettings[3]); }
    int32_t GetDefaultKeyboardInstrument() { return static_cast<int8_t>(m_keyboardSettings[4]); }
    void SetDefaultKeyboardRelease(uint8_t mode) { SetKeyboardSetting(3, mode); }
    void SetDefaultKeyboardInstrument(uint8_t instrument) { SetKeyboardSetting(4, instrument); }
    const std::array<uint8_t, 6>& keyboardSettings() const { return m_keyboardSettings; }

    // ---- default instruments
    // One instrument per clef number (entry 0: the chord symbols); 0 for no
    // default. The core hub keeps them for the run; the program's hub also
    // stores them for later runs.
    static constexpr size_t kDefaultInstrumentCount = 12;
    using DefaultInstruments = std::array<int32_t, kDefaultInstrumentCount>;
    static constexpr DefaultInstruments kBuiltInDefaultInstruments = {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 0 for an index outside the table.
    int32_t GetDefaultInstrument(int32_t index) override;
    // An index outside the table changes nothing, but the table is still stored.
    void setDefaultInstrument(int32_t index, int32_t instrument);
    void SetDefaultInstrument(int32_t index, int32_t instrument) override { setDefaultInstrument(index, instrument); }
    const DefaultInstruments& defaultInstruments() const { return m_defaultInstruments; }

    // ---- entered notes sounding
    // Keeps the switch and stores it for later runs.
    void setSoundNotesAtEntryState(bool on)
    {
        m_soundNotesAtEntry = on;
        StoreSoundNotesAtEntry();
    }

protected:
    // Ends the hub's timers, waiting for a tick in flight: a derived hub calls
    // it before its own members go.
    void EndTimers();
    // Replaces the keyboard defaults (read from where they are stored).
    void setKeyboardSettings(const std::array<uint8_t, 6>& settings) { m_keyboardSettings = settings; }
    // Called after each change of the keyboard defaults.
    virtual void StoreKeyboardSettings() {}
    void setDefaultInstruments(const DefaultInstruments& instruments) { m_defaultInstruments = instruments; }
    // Called after each change of the default instruments and of the sound switch.
    virtual void StoreDefaultInstruments() {}
    virtual void StoreSoundNotesAtEntry() {}

private:
    enum HubTimerKind { kBlink, kIdle, kDelayedTask, kDelayedTask2, kActivityTask, kInsertionPoint, kProgress,
                    kHubTimerCount };
    AppEngine::Timer* HubTimer(HubTimerKind which);

    // The installed file handler, else the hub's own (made on first use).
    FileHandler* Handler();
    static void DeleteStaffItemChain(CantavoCore::StaffItem* first);
    static void DeleteChordChain(CantavoCore::ChordObject* first);

    // Timers and the sampler may first be asked for on a timer thread. The
    // destructor ends the timers before any other member goes, since their
    // listeners may read the hub.
    std::mutex m_makeMutex;
    std::unique_ptr<AppEngine::Timer> m_timers[kHubTimerCount];
    CantavoCore::Song* m_currentSong = nullptr;
    // Read by timer ticks (the framework's draws, the keyboard's key display).
    std::atomic<CantavoCore::Activity*> m_currentActivity{nullptr};
    CantavoCore::Activity* m_nextActivity = nullptr;
    CantavoCore::Activity* m_messagedActivity = nullptr;
    uint32_t m_requestedActivityID = 0;
    StudentReport* m_studentReport = nullptr;
    FileHandler* m_fileHandler = nullptr;
    std::unique_ptr<FileHandler> m_ownFileHandler;
    std::string m_songToOpen;
    std::string m_fileToOpen;
    bool m_doubleDot = false;
    bool m_controlSelected = false;
    bool m_shiftState = false;
    bool m_useOrvelles = false;
    bool m_soundNotesAtEntry = true;
    uint8_t m_findConditions = 39; // starting pitch, melodic shape, real intervals, rhythm
    int32_t m_defaultTupletMarking = 0;
    int32_t m_defaultTempo = 60;
    bool m_userSetTempo = false;
    int32_t m_barsForNothing = 0;
    std::atomic<int32_t> m_pitchOffset{0}; // read by the play ticks' sampler calls
    std::unique_ptr<AppEngine::MidiResource> m_musicSynth;
    // Made on first request; sends come from the play ticks too.
    std::unique_ptr<ExternalMIDI> m_midiHandler;
    int32_t m_preferredInputIndex = -1;
    int32_t m_preferredOutputIndex = -1;
    CantavoCore::StaffItem* m_staffItemClipboard = nullptr;
    CantavoCore::ChordObject* m_chordItemClipboard = nullptr;
    CantavoCore::TextItem* m_textItemClipboard = nullptr;
    Platform::DrawingContext* m_drawingContext = nullptr;
    std::atomic<CantavoCore::Keyboard*> m_keyboard{nullptr};
    std::atomic<CantavoCore::Notation*> m_notation{nullptr};
    // The description the ideas and cantus panels edit; made on first use.
    std::unique_ptr<MelodyDescription> m_melodyDescription;

    // Lives until the hub goes; its input stops first.
    std::unique_ptr<CantavoPitchDetector> m_pitchDetector;
    std::array<uint8_t, 6> m_keyboardSettings = kBuiltInKeyboardSettings;
    DefaultInstruments m_defaultInstruments = kBuiltInDefaultInstruments;
    void SetKeyboardSetting(size_t byte, uint8_t value)
    {
        m_keyboardSettings[byte] = value;
        StoreKeyboardSettings();
    }
};
