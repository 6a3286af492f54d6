// The songs of an activity: a new song, a song file to open, saving with or
// without a new name, the examples of the example list, the chord palette's
// key, the instructions page of code 100 and the stored definition.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityIds.h"
#include "activity/engine/ChordPaletteTable.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "students/StudentReport.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/events/EventTable.h"
#include "framework/files/FileKind.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <utility>

namespace CantavoCore {

namespace {
constexpr int32_t kSongwritingEditionCode = 235;
constexpr int32_t kCounterpointEditionCode = 567;
// The chord symbols' instrument when the hub has no default for them.
constexpr int32_t kDefaultChordInstrument = 12;
constexpr uint32_t kFileKindCurrentSong = 0x4D563466; // 'MV4f'

FileHandler* Handler()
{
    return ::GetFileHandler();
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

std::wstring LastPathComponent(const std::wstring& url)
{
    const size_t slash = url.find_last_of(L'/');
    return slash == std::wstring::npos ? url : url.substr(slash + 1);
}

std::wstring ActivityName(const uint16_t (&name)[64])
{
    std::wstring text;
    for (uint16_t c : name) {
        if (!c)
            break;
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

// The reader's own words for a refused file, else the general ones.
std::wstring MessageForFailedRead(const SongReadOutcome& outcome)
{
    if (outcome.result == SongReadResult::kNotAvailable)
        return Activity::kOpeningNotAvailableMessage;
    return outcome.message.empty() ? std::wstring(Activity::kUnreadableFileMessage) : outcome.message;
}
} // namespace

SongReadOutcome Activity::ReadSongOfKind(Song& song, uint32_t kind, const std::vector<uint8_t>& data,
                                         const std::wstring& url)
{
    switch (kind) {
    case kFileKindABC:
        return song.ImportABC(data);
    case kFileKindMidi:
        return song.ImportMIDIFile(data);
    case kFileKindMusicXML:
        return song.ImportMusicXML(data);
    case kFileKindOldSong:
        song.document.fileURL = url;
        return song.ReadLegacyData(data);
    default:
        // The song file knows its own kinds; the file name lets Save write
        // back where it came from.
        song.document.fileURL = url;
        return song.ReadFromData(data, this);
    }
}

void Activity::AddSongTitleTab(Song* song)
{
    if (song && IsDocumentActivity())
        ::AddTitleTab(song);
}

// The activity lets go of its song: a document activity leaves it to its
// title tab when there is a tab bar to hold it; otherwise the song is
// deleted once the file handler and the notation have let go of it.
void Activity::LetGoOfSong()
{
    Song* old = songs.song;
    if (!old)
        return;
    if (IsDocumentActivity() && ::HasTitleTabBar()) {
        DropExpectedPerformance();
        songs.song = nullptr;
        return;
    }
    if (FileHandler* handler = Handler(); handler && handler->currentSong == old)
        handler->currentSong = nullptr;
    DeleteSong();
}

bool Activity::KeepsOldSongWithTab() const
{
    return IsDocumentActivity() && ::HasTitleTabBar();
}

void Activity::CreateSong()
{
    // A document's unsaved work is never dropped for a new song: without a
    // title tab to keep it, it is saved first.
    if (songs.song && songs.song->unsaved && IsDocumentActivity() && !KeepsOldSongWithTab()) {
        SaveMusic(kTaskNewFile);
        return;
    }
    LetGoOfSong();
    if (FileHandler* handler = Handler())
        handler->pathString.clear();
    if (!::GetSongToOpen().empty())
        OpenSavedMusic();
    if (songs.song || songs.embeddedSong.empty())
        return;
    Song* song = new Song;
    song->ReadFromData(songs.embeddedSong, this);
    song->owningActivity = this;
    const int32_t edition = Forward(&HubStateReceiver::GetEditionCode);
    if (edition == kSongwritingEditionCode) {
        const int32_t chordInstrument = ::GetDefaultInstrument(0);
        song->chords.chordInstrument = chordInstrument ? chordInstrument : kDefaultChordInstrument;
        // The first note entered opens measure 1 of the top staff.
        for (Staff* staff : song->staves)
            staff->PlaceInsertionPointBeforeMusic();
        if (!song->staves.empty())
            song->SetActiveStaff(song->staves.front());
        song->SetObserveRepeats(true);
    }
    if (identity.activityType == 31) {
        song->SetSystemHeight(0, 100.0f);
        song->layout.showIntervalsWithBass = songs.showIntervalsWithBass;
    }
    songs.song = song;
    songs.ownSongStamp = song->document.saveTime;
    ::SetTempoMSecsPerQNote(song->playback.tempoPeriod);
    song->GetActiveMeter(&music.meter);
    ::SetNotationSong(song);
    ::SetCurrentSong(song);
    ++songs.untitledCount;
    std::wstring title = L"Untitled";
    if (IsDocumentActivity() && songs.untitledCount >= 2)
        title += std::to_wstring(songs.untitledCount);
    song->SetTitleFromString(title);
    ::SetStandardTitle(title);
    if (identity.activityType != 1 && identity.activityType != 31)
        ::SetMetronomeState(song->playback.metronomeOn.load() != 0);
    if (edition == kSongwritingEditionCode || edition == kCounterpointEditionCode)
        song->ApplyDefaultInstruments();
}

void Activity::OpenSavedMusic()
{
    const std::string url = ::GetSongToOpen();
    if (url.empty())
        return;
    if (!results.studentReport)
        results.studentReport = ::GetStudentReport();
    exercise.expectedEvents.clear();
    FileHandler* handler = Handler();
    // Work is never dropped for another song: unsaved changes are asked
    // about or saved first, and the save queues code 79 again.
    if (songs.song && (!KeepsOldSongWithTab() || songs.givesWayToEditor) && songs.song->unsaved) {
        SaveMusic(kTaskOpenFromFinder);
        return;
    }
    if (!SongFileFormats::Installed()) {
        // Without readers every song file gets the same answer, whatever it holds.
        ShowMessage(kOpeningNotAvailableMessage);
        ::SetSongToOpen(std::string());
        AddSongTitleTab(songs.song);
        return;
    }
    // A file open in a tab already is shown there, with its unsaved changes.
    if (KeepsOldSongWithTab())
        if (Song* open = ::FindOpenSongOfFile(url)) {
            ::SetSongToOpen(std::string());
            AddSongTitleTab(open);
            return;
        }
    std::vector<uint8_t> data;
    if (handler)
        handler->pathString.clear();
    const bool read = handler && handler->ReadFileData(url, data) && !data.empty();
    if (read && data.size() >= 4 && ReadBigEndian32(data.data()) == MakeTag("TCAc")) {
        OpenActivityFile(data, url);
        return;
    }
    const uint32_t kind = read ? DetectFileFormat(data.data(), data.size()) : 0;
    Song* song = nullptr;
    SongReadOutcome outcome;
    if (kind) {
        song = new Song;
        outcome = ReadSongOfKind(*song, kind, data, Platform::WideFromUtf8(url));
        song->document.fileKind = kind;
        // A damaged song gets no file name, so Save cannot overwrite the
        // original with what could be read of it.
        if (outcome.result == SongReadResult::kDamaged)
            song->document.fileURL.clear();
        if (!song->document.fileURL.empty())
            song->SetFileName(LastPathComponent(song->document.fileURL));
    }
    // Bytes of no known kind are no music file; an unreadable or empty file
    // keeps the general words.
    if (read && !kind)
        outcome = SongReadOutcome::Failed(kNotAMusicFileMessage);
    if (!outcome.HasSong()) {
        // The current song stays; nothing of the partly read one is kept.
        delete song;
        if (!read && handler && !handler->lastReadError.empty())
            ShowMessage(L"\u201C" + LastPathComponent(Platform::WideFromUtf8(url)) + L"\u201D could not be opened: " +
                        Platform::WideFromUtf8(handler->lastReadError) + L".");
        else
            ShowMessage(MessageForFailedRead(outcome));
        ::SetSongToOpen(std::string());
        AddSongTitleTab(songs.song);
        return;
    }
    // Only music saved from this activity opens in it; any other song is the
    // editor's, which comes back to open it.
    if (songs.givesWayToEditor && song->document.headerActivityId != GetActivityId()) {
        delete song;
        ::SetSongToOpen(url);
        GiveWayToEditor(kTaskOpenFromFinder);
        return;
    }
    // A song without a title of its own is named by its file (before
    // anything shows it as "Untitled"); a damaged one, cut off from its
    // file, is not.
    if (!song->HasTitle() && outcome.result != SongReadResult::kDamaged) {
        song->title = LastPathComponent(Platform::WideFromUtf8(url));
        song->document.titleSet = 1;
    }
    if (kind == kFileKindSong || kind == kFileKindCurrentSong) {
        results.bestPoints = song->document.savedPoints;
        songs.storedAnswerValue = song->document.savedResult;
        if (results.bestPoints)
            exercise.exampleAttempted = 1;
    }
    LetGoOfSong();
    songs.song = song;
    ::SetNotationSong(song);
    ::SetCurrentSong(song);
    // What the reader said is about this song: told once it is on screen.
    if (!outcome.message.empty())
        ShowMessage(outcome.message);
    AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
    ::SetTopHeaderTitle();
    ::SetSongToOpen(std::string());
    SetChordPaletteKey(nullptr);
    ::SetMetronomeState(song->playback.metronomeOn.load() != 0);
    if (song->layout.viewMode == 2) {
        ::SetPageCount(song->layout.pageCount);
        BottomPanelCloseWithAnimation();
    }
    AddSongTitleTab(song);
    if (song->counterpointStyle && Forward(&HubStateReceiver::GetEditionCode) == kCounterpointEditionCode)
        AdoptSongStyle(song->counterpointStyle.get());
    const uint32_t activityId = GetActivityId();
    if (songs.exampleListMode != 2) {
        // The editor tells too: music saved from an exercise is graded only there.
        if ((identity.activityType != 31 && !IsDocumentActivity()) || (activityId >= 0x1C0582ED && activityId <= 0x1C0582EF))
            return;
        const uint32_t owner = song->document.headerActivityId;
        // A score editor's song is a document wherever it is opened.
        if (owner && owner != activityId && !(IsDocumentActivity() && IsDocumentId(owner)) && !songs.reopeningTabs) {
            std::wstring name = Platform::WideFromUtf8(::GetActivityName(owner));
            if (name.empty())
                name = NameOfActivityFile(owner);
            if (name.empty())
                name = L"a different activity";
            ::ShowMessagePanel(L"This music belongs to " + name + L" and should be opened from it.");
        }
        return;
    }
    if (identity.activityType == 1)
        return;
    if (!FindExampleById(song->document.saveTime)) {
        ::ShowMessagePanel(kNotAnExampleMessage);
        return;
    }
    // The list, when made, shows which example the music is.
    if (timers.exampleListPanel)
        ::SelectExampleListNumber(timers.exampleListPanel, songs.currentExampleNumber);
}

TaskOutcome Activity::LoadReceivedDocument(const std::vector<uint8_t>& given)
{
    std::vector<uint8_t> data = given;
    FileHandler* handler = Handler();
    if (data.empty() && handler && !handler->pathString.empty()) {
        exercise.expectedEvents.clear();
        handler->ReadDocumentsFile(Platform::WideFromUtf8(handler->pathString), data);
    }
    TaskOutcome outcome{TaskResult::kNothingToDo, nullptr};
    uint32_t templateId = 0;
    uint16_t templateKind = 0;
    if (ReadTemplateHead(data, &templateId, &templateKind)) {
        songs.ownSongStamp = songs.song ? songs.song->document.saveTime : 0;
        if (!songs.ownSongStamp)
            songs.ownSongStamp = templateId;
        if (AcceptsReceivedFile(templateId, templateKind)) {
            outcome = ReadReceivedDocument(data);
        } else if (handler) {
            handler->pathString = songs.song ? Platform::Utf8FromWide(songs.song->document.fileName) : std::string();
            handler->ShowWrongTemplateAlert(templateId);
        }
    }
    SetChordPaletteKey(nullptr);
    return outcome;
}

TaskOutcome Activity::ReadReceivedDocument(const std::vector<uint8_t>& data)
{
    auto* song = new Song;
    const SongReadOutcome read = song->ReadFromData(data, this);
    if (!read.HasSong()) {
        // The current song stays.
        delete song;
        ShowMessage(MessageForFailedRead(read));
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    }
    FileHandler* handler = Handler();
    if (handler && handler->currentSong == songs.song)
        handler->currentSong = nullptr;
    DeleteSong();
    song->ResetExampleStaves();
    results.bestPoints = song->document.savedPoints;
    songs.storedAnswerValue = song->document.savedResult;
    songs.song = song;
    ::SetNotationSong(song);
    ::SetCurrentSong(song);
    AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
    if (song->document.fileName.empty() && handler && !handler->pathString.empty()) {
        song->SetFileName(Platform::WideFromUtf8(handler->pathString));
        song->SetTitleFromString(song->document.fileName);
    }
    ::SetTopHeaderTitle();
    return TaskOutcome{TaskResult::kDone, nullptr};
}

void Activity::OpenActivityFile(const std::vector<uint8_t>& data, const std::string& url)
{
    ::SetSongToOpen(std::string());
    AddSongTitleTab(songs.song);
    Activity* opened = CreateFromDefinition(data.data(), static_cast<int32_t>(data.size()));
    // A file cut short would start as part of an exercise.
    if (opened && opened->identity.definitionCut) {
        delete opened;
        opened = nullptr;
    }
    if (!opened) {
        ShowMessage(L"\u201C" + LastPathComponent(Platform::WideFromUtf8(url)) +
                    L"\u201D is an activity file that could not be read.");
        return;
    }
    // The main view starts it once this activity's call has returned: it
    // ends this one first. Started in place of the editor, it gives way to
    // the editor for any other song.
    opened->songs.givesWayToEditor = true;
    ::SetNextActivity(opened);
    AppEngine::FireEvent(AppEngine::kEventLaunchActivity);
}

void Activity::GiveWayToEditor(uint32_t task)
{
    ::ReturnToEditor(task);
}

void Activity::SaveMusic(uint32_t followUp)
{
    if (!songs.song)
        return;
    FileHandler* handler = Handler();
    if (!handler)
        return;
    Song* song = handler->currentSong && IsDocumentActivity() ? handler->currentSong : songs.song;
    // The file carries the style the counterpoint was written under, so it
    // is judged by the same rules when it is opened again.
    if (music.counterpointStyle && Forward(&HubStateReceiver::GetEditionCode) == kCounterpointEditionCode)
        songs.song->SetCounterpointStyle(*music.counterpointStyle);
    handler->currentSong = song;
    // Before the song is let go for another (Open, New, or an activity giving
    // way to the editor for a file) the user is asked, with or without a
    // file: "Save", "Don't save" or "Cancel".
    const bool asks = followUp == kTaskOpenFile || followUp == kTaskNewFile ||
                      (followUp == kTaskOpenFromFinder && songs.givesWayToEditor);
    if (asks) {
        handler->followUp = followUp;
        handler->AskToSaveChanges(song);
        return;
    }
    if (song->document.fileURL.empty()) {
        SaveMusicUnderNewName(static_cast<int32_t>(followUp));
        return;
    }
    if (followUp)
        handler->followUp = followUp;
    std::wstring& fileName = song->document.fileName;
    if (!fileName.empty() && !EndsWithNoCase(fileName, L".mv4"))
        fileName += L".mv4";
    // A file of an older format is never written over: the song is saved in
    // the current format under a new name.
    if (EndsWithNoCase(song->document.fileURL, L".mv3") || song->document.fileKind == kFileKindOldSong) {
        handler->SaveSongAs(song, L"Untitled");
        return;
    }
    // The song counts as saved only once the file is written.
    const std::vector<uint8_t> data = song->WriteToData();
    if (!handler->WriteSongFile(song, data)) {
        // A failed write has told the user which file and why.
        if (data.empty())
            ShowMessage(kSaveFailedMessage);
        return;
    }
    if (followUp == kTaskOpenFromFinder) {
        ::SetNotationPendingTask(this, kTaskOpenFromFinder);
        ::NotationViewRequestRedraw();
    }
}

TaskOutcome Activity::ShowOpenSongPanel()
{
    FileHandler* handler = Handler();
    if (!handler)
        return TaskOutcome{TaskResult::kNotAvailable, "ShowOpenSongPanel"};
    handler->ShowOpenPanel(FileHandler::OpenKind::kSong);
    return TaskOutcome{};
}

TaskOutcome Activity::ShowImportPanel(uint32_t code)
{
    FileHandler* handler = Handler();
    if (!handler)
        return TaskOutcome{TaskResult::kNotAvailable, "ShowImportPanel"};
    handler->ShowOpenPanel(code == kTaskImportABC         ? FileHandler::OpenKind::kABC
                           : code == kTaskImportMusicXML ? FileHandler::OpenKind::kMusicXML
                                                         : FileHandler::OpenKind::kMIDI);
    return TaskOutcome{};
}

TaskOutcome Activity::AskToSaveBeforeQuit()
{
    FileHandler* handler = Handler();
    if (!handler)
        return TaskOutcome{TaskResult::kNotAvailable, "AskToSaveBeforeQuit"};
    return handler->AskToSaveBeforeQuit(songs.song) ? TaskOutcome{} : TaskOutcome{TaskResult::kNothingToDo, nullptr};
}

void Activity::SaveMusicUnderNewName(int32_t followUp)
{
    if (!songs.song)
        return;
    FileHandler* handler = Handler();
    if (!handler)
        return;
    if (followUp)
        handler->followUp = static_cast<uint32_t>(followUp);
    Song* song = handler->currentSong && IsDocumentActivity() ? handler->currentSong : songs.song;
    handler->currentSong = song;
    handler->SaveSongAs(song, L"Untitled");
}

ExampleEntry* Activity::FindExampleById(uint32_t id)
{
    for (size_t i = 0; i < songs.exampleList.size(); ++i) {
        ExampleEntry* entry = songs.exampleList[i].get();
        if (entry->id != id)
            continue;
        songs.currentExampleIndex = static_cast<uint32_t>(i);
        songs.currentExampleNumber = static_cast<int32_t>(i) + 1;
        if (entry->attempted)
            exercise.c3Word |= kC3ThisIsARetry;
        else
            exercise.c3Word &= ~kC3ThisIsARetry;
        songs.currentExample = entry;
        return entry;
    }
    return nullptr;
}

// A new song read from the example's bytes; null, with the message shown,
// when it cannot be read (the current song then stays).
Song* Activity::ReadExampleSong(const ExampleEntry& entry)
{
    auto* song = new Song;
    const SongReadOutcome outcome = song->ReadFromData(entry.songBytes, this);
    if (!outcome.HasSong()) {
        delete song;
        ShowMessage(MessageForFailedRead(outcome));
        return nullptr;
    }
    song->document.headerActivityId = GetActivityId();
    return song;
}

void Activity::ShowExampleSong(Song* song, const ExampleEntry& entry)
{
    LetGoOfSong();
    songs.song = song;
    ::SetCurrentSong(song);
    SetUpExampleForActivityId();
    if (song->layout.savedViewMode && song->layout.savedViewMode != song->layout.viewMode)
        song->SetViewMode(song->layout.savedViewMode);
    GetPossiblePoints(song);
    GetCurrentDateTime(results.exampleStartTime);
    results.lastUpdateTime = results.exampleStartTime;
    results.bestPoints = entry.bestPoints;
    ::SetNotationSong(song);
    song->RelayoutAll();
    SetChordPaletteKey(nullptr);
    song->SetLyricDragLockAll(true);
    std::wstring name = ActivityName(identity.activityName).substr(0, 32);
    ::SetStandardTitle(name + L":" + entry.name);
    if (identity.activityType != 0)
        NextQuestion();
    else
        song->Refresh();
}

void Activity::LoadExample(uint32_t exampleId)
{
    if (exampleId == 0)
        return;
    ExampleEntry* entry = FindExampleById(exampleId);
    if (!entry || entry->songBytes.empty())
        return;
    if (Song* song = ReadExampleSong(*entry))
        ShowExampleSong(song, *entry);
}

void Activity::LoadNextListExample(int32_t index)
{
    if (index < 0)
        index = 0;
    if (static_cast<size_t>(index) >= songs.exampleList.size()) {
        exercise.c3Word |= kC3RequestingPastLastExample;
        songs.currentExampleNumber = 1;
        index = 0;
    }
    if (static_cast<size_t>(index) >= songs.exampleList.size())
        return;
    ExampleEntry* entry = songs.exampleList[static_cast<size_t>(index)].get();
    songs.currentExample = entry;
    songs.currentExampleIndex = static_cast<uint32_t>(index);
    songs.currentExampleNumber = index + 1;
    results.examplePoints = 0;
    if (entry->attempted)
        exercise.c3Word |= kC3ThisIsARetry;
    else
        exercise.c3Word &= ~kC3ThisIsARetry;
    songs.storedAnswerValue = entry->answerValue;
    results.exampleSeconds = results.exampleSecondsAtLoad = 0;
    if (StudentReport* report = ::GetStudentReport())
        report->LoadExampleRecord(*this, *entry);
    if (entry->songBytes.empty())
        return;
    if (Song* song = ReadExampleSong(*entry))
        ShowExampleSong(song, *entry);
}

void Activity::SetChordPaletteKey(const KeyDefinition* key)
{
    if (key) {
        playBar.paletteKey = *key;
    } else {
        playBar.paletteKey.scale = 1;
        if (songs.song)
            songs.song->GetActiveKey(&playBar.paletteKey);
    }
    const int32_t tonic = GetKeyTonic(&playBar.paletteKey);
    const int row = std::min<int>(playBar.paletteKey.scale, 2);
    const size_t count = std::min<size_t>(playBar.chordPalette.size(), 8);
    for (size_t i = 0; i < count; ++i) {
        ChordObject* chord = playBar.chordPalette[i];
        if (!chord)
            continue;
        chord->SetChord(tonic + kPaletteRootOffsets[row][i], kPaletteChordTypes[row][i]);
        chord->GetPlayRecord();
        chord->UpdateName();
        chord->SetSong(nullptr);
    }
    ::ReformChordPalette();
}

void Activity::ImportInstructionsPage()
{
    const std::string url = ::GetFileToOpen();
    if (!url.empty()) {
        FileHandler* handler = Handler();
        std::vector<uint8_t> data;
        if (handler) {
            handler->pathString.clear();
            handler->ReadFileData(url, data);
        }
        if (!data.empty()) {
            // The page is kept as it is; the viewer shows only the help
            // folder's own pages and runs no script.
            identity.instructionsPage.assign(data.begin(), data.end());
            ::ShowInstructions(identity.instructionsPage);
            StoreDefinition(0);
        }
    }
    ::ShowActivityEditor();
}

TaskOutcome Activity::ReadPendingSong()
{
    std::vector<uint8_t> data = std::move(timers.receivedFileData);
    timers.receivedFileData.clear();
    const std::wstring name = std::move(timers.receivedFileName);
    timers.receivedFileName.clear();
    LoadingTabHandle tab = std::exchange(timers.receivedFileObject, nullptr);
    exercise.expectedEvents.clear();
    if (!SongFileFormats::Installed()) {
        ShowMessage(kOpeningNotAvailableMessage);
        ::RemoveLoadingTab(tab);
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    }
    const uint32_t kind = DetectFileFormat(data.data(), data.size());
    auto song = std::make_unique<Song>();
    // Only songs, MIDI and ABC files come from the library: anything else (an
    // error page, a picture) is no music.
    const bool music = kind == kFileKindABC || kind == kFileKindMidi || kind == kFileKindSong ||
                       kind == kFileKindCurrentSong;
    const SongReadOutcome outcome =
        music ? ReadSongOfKind(*song, kind, data, std::wstring()) : SongReadOutcome::Failed(kNotAMusicFileMessage);
    if (!outcome.HasSong()) {
        // The song on screen stays; the tab that waited for this one goes.
        ShowMessage(MessageForFailedRead(outcome));
        ::RemoveLoadingTab(tab);
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    }
    if (FileHandler* handler = Handler(); handler && handler->currentSong == songs.song)
        handler->currentSong = nullptr;
    LetGoOfSong();
    Song* opened = song.release();
    opened->document.fileKind = kind;
    if (opened->layout.viewMode != 2)
        opened->SetViewMode(1);
    songs.song = opened;
    ::SetNotationSong(opened);
    ::SetCurrentSong(opened);
    if (!outcome.message.empty())
        ShowMessage(outcome.message);
    AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
    opened->SetTitleFromString(name);
    ::SetStandardTitle(name);
    SetChordPaletteKey(nullptr);
    ::SetMetronomeState(opened->playback.metronomeOn.load() != 0);
    if (opened->layout.viewMode == 2)
        BottomPanelCloseWithAnimation();
    ::SetSongToOpen(std::string());
    if (tab)
        ::SetSongOfLoadingTab(tab, opened);
    else
        AddSongTitleTab(opened);
    return TaskOutcome{TaskResult::kDone, nullptr};
}

} // namespace CantavoCore
