/*
 * Carries songs, exports and student files between memory and disk, and keeps the one task that
 * waits for a save or a file choice. That task sits in followUp: a good song write hands it to
 * RunFollowUp, a finished open panel hands it to RunPendingFileTask, and a cancelled question or a
 * failed song write sets it to 0. Questions and panels go through virtual calls whose versions
 * here answer as cancelled, so without an interface nothing is chosen or overwritten through them.
 * currentSong names the song a question is about and is compared again when a late answer arrives.
 * Write errors pass through lastWriteError, which the failure message reads right after the write.
 */
#include "files/FileHandler.h"

#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/files/FileAccess.h"
#include "platform/settings/UserDefaults.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <filesystem>

namespace {

using CantavoCore::Activity;
namespace ActivityTaskCodes = CantavoCore::ActivityTaskCodes;
namespace RunningActivity = CantavoCore::RunningActivity;
using CantavoCore::Song;

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail)
{
    // The sizes are unsigned, so a tail longer than the text must be turned away before the
    // subtraction below, which would wrap around. An empty tail matches any text.
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (towlower(text[text.size() - tail.size() + i]) != towlower(tail[i]))
            return false;
    return true;
}

std::wstring Wide(const std::string& text) { return Platform::WideFromUtf8(text); }

std::wstring FileNameOf(const std::string& path)
{
    return Wide(std::filesystem::path(path).filename().string());
}

std::string RecentKey(size_t index) { return "recentFiles" + std::to_string(index); }

} // namespace

FileHandler::FileHandler() = default;
FileHandler::~FileHandler() = default;

std::string FileHandler::PathOfURL(const std::string& url)
{
    static const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) == 0)
        return url.substr(scheme.size());
    return url;
}

std::string FileHandler::PathOf(const Song& song)
{
    return PathOfURL(Platform::Utf8FromWide(song.document.fileURL));
}

bool FileHandler::ReadFileData(const std::string& url, std::vector<uint8_t>& data)
{
    lastReadError.clear();
    const std::string path = PathOfURL(url);
    if (!Platform::ReadWholeFile(path, data, lastReadError))
        return false;
    // Noted only after a good read, so a file that cannot be opened does not push a working one
    // off the list.
    NoteRecentFile(path);
    return true;
}

bool FileHandler::WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // Cleared first, so that ReportWriteFailure cannot show the reason of an earlier write.
    lastWriteError.clear();
    return Platform::ReplaceFileContents(path, data, lastWriteError);
}

// Call it directly after the failed WriteFile, since the reason is taken from lastWriteError. With
// no reason the colon part is left out and the sentence still closes. The final promise rests on
// WriteFile keeping the old contents when it fails.
void FileHandler::ReportWriteFailure(const std::string& path, const std::wstring& what)
{
    std::wstring message = what + L" could not be written to \u201C" + FileNameOf(path) + L"\u201D";
    if (!lastWriteError.empty())
        message += L": " + Wide(lastWriteError);
    message += L". Nothing there was changed.";
    Alert(message);
}

bool FileHandler::WriteSongFile(Song* song, const std::vector<uint8_t>& data)
{
    // Without a song, bytes or a location the method returns before it touches the file, the
    // unsaved flag or the follow-up.
    if (!song || data.empty())
        return false;
    const std::string path = PathOf(*song);
    if (path.empty())
        return false;
    if (!WriteFile(path, data)) {
        // The task that was to follow the save would replace or end the song.
        followUp = 0;
        ReportWriteFailure(path, L"The song");
        return false;
    }
    // Saved only once the file is written.
    song->unsaved = 0;
    NoteRecentFile(path);
    // The event and the follow-up come last, so whatever they start finds the song marked saved
    // and its file already first among the recent ones.
    AppEngine::FireEvent(AppEngine::kEventSongFileWritten);
    RunFollowUp();
    return true;
}

bool FileHandler::SaveSongTo(Song* song, const std::wstring& url)
{
    if (!song || url.empty())
        return false;
    // WriteSongFile takes its path from the song itself, so the song must move to the new location
    // before the write. These four values are what a failed write puts back.
    const std::wstring oldURL = song->document.fileURL;
    const std::wstring oldName = song->document.fileName;
    const uint8_t oldNameSet = song->document.fileNameSet;
    const uint32_t oldKind = song->document.fileKind;
    song->document.fileURL = url;
    // "/music/Fugue.mv4" names the song "Fugue.mv4"; a location without a slash is used whole.
    const size_t slash = url.find_last_of(L'/');
    song->SetFileName(slash == std::wstring::npos ? url : url.substr(slash + 1));
    // Written anew, the file holds the current format.
    song->document.fileKind = 0;
    // WriteToData runs when the new location, name and kind are already in place. The song is
    // still used below after the write has run the follow-up, which is why RunFollowUp queues or
    // posts its work instead of doing it on the spot.
    if (WriteSongFile(song, song->WriteToData())) {
        // Saved under a new name, the song is named by its file.
        song->SetTitleFromString(song->document.fileName);
        ::UpdateSongTitleInTabBar(song);
        ::SetTopHeaderTitle();
        return true;
    }
    // The title needs no restoring, because it is changed only after a good write.
    song->document.fileURL = oldURL;
    song->document.fileName = oldName;
    song->document.fileNameSet = oldNameSet;
    song->document.fileKind = oldKind;
    return false;
}

// ---- panels --------------------------------------------------------------------------------

void FileHandler::ShowOpenPanel(OpenKind kind)
{
    // The answer may come after this method has returned, and the callback holds this handler by
    // pointer, so the handler must outlive an open panel. The path is stored before the task is
    // set, because RunPendingFileTask acts on it at once.
    ChooseFileToOpen(kind, [this](const std::string& path) {
        if (path.empty())
            return;
        ::SetSongToOpen(path);
        followUp = ActivityTaskCodes::kTaskOpenFromFinder;
        RunPendingFileTask();
    });
}

void FileHandler::SaveSongAs(Song* song, const std::wstring& defaultName)
{
    if (!song) {
        followUp = 0;
        return;
    }
    std::wstring proposed = song->GetTitle();
    if (proposed.empty())
        proposed = defaultName.empty() ? L"Untitled" : defaultName;
    // A song named by the file it came from proposes that file's name
    // without its extension: it is saved as a song file.
    for (const std::wstring extension : {L".mv2", L".mv3", L".mv4", L".mid", L".midi", L".xml", L".musicxml", L".abc", L".txt"})
        if (proposed.size() > extension.size() && EndsWithNoCase(proposed, extension)) {
            // One extension at most is removed, in any letter case: "Fugue.MID" proposes "Fugue",
            // and "Fugue.mid.xml" proposes "Fugue.mid". A title that is nothing but an extension
            // stays as it is, so the proposal cannot become empty here.
            proposed.resize(proposed.size() - extension.size());
            break;
        }
    // A title may hold characters a file name cannot ("AC/DC").
    for (wchar_t& c : proposed)
        if (c == L'/' || c == L'\0')
            c = L'-';
    const std::string path = ChooseSongFile(proposed);
    if (path.empty()) {
        // Cancel: the song keeps its file and its changes; nothing follows.
        followUp = 0;
        return;
    }
    // Saved music of a stored example keeps the example's id: opened again,
    // it is found to be that example.
    const Activity* activity = ::GetCurrentActivity();
    // SaveSongTo restores location, name and kind but not the stamp, so the old stamp is kept
    // here. The song gets a new one unless the current activity has examples and its type is not
    // 1.
    const uint32_t oldStamp = song->document.saveTime;
    if (!activity || RunningActivity::Type(activity) == 1 || !RunningActivity::HasExamples(*activity))
        song->StampSaveTime();
    // The file carries the new stamp; when it could not be written the song
    // keeps its old one, so that the activity still takes it as its own.
    if (!SaveSongTo(song, Wide(path)))
        song->document.saveTime = oldStamp;
}

void FileHandler::AskToSaveChanges(Song* song)
{
    // Set before the early return, so a song with nothing to save becomes the current one too; its
    // follow-up is then left pending for the caller.
    currentSong = song;
    if (!song || !song->unsaved)
        return;
    AskSaveChanges(song->GetTitle(), [this, song](SaveAnswer answer) {
        // The song may have been closed while the question was open.
        if (currentSong != song) {
            // The pending task belonged to the question about the other song, so it must not run
            // on the one now open. The captured pointer is only compared up to here, not followed.
            followUp = 0;
            return;
        }
        Activity* activity = ::GetCurrentActivity();
        switch (answer) {
        case SaveAnswer::kSave:
            // The follow-up runs once the file is written.
            if (activity)
                RunningActivity::QueueTask(*activity, ActivityTaskCodes::kTaskSaveFile);
            break;
        case SaveAnswer::kDontSave: {
            song->unsaved = 0;
            currentSong = nullptr;
            // With nothing pending, giving up the changes means closing the file. The code is
            // copied before followUp is cleared, so the task is queued once and a later save does
            // not find it again.
            const uint32_t code = followUp ? followUp : static_cast<uint32_t>(ActivityTaskCodes::kTaskCloseFile);
            followUp = 0;
            if (activity)
                RunningActivity::QueueTask(*activity, static_cast<int32_t>(code));
            break;
        }
        case SaveAnswer::kCancel:
            followUp = 0;
            currentSong = nullptr;
            break;
        }
    });
}

bool FileHandler::AskToSaveBeforeQuit(Song* song)
{
    currentSong = song;
    if (!song || !song->unsaved)
        return true;
    SaveAnswer answer;
    {
        // The hold covers only the question. CarryOutAnswerNow takes its own for the save, and
        // queued tasks may run again once both are gone.
        const ModalHold hold(*this);
        answer = AskSaveChangesNow(song->GetTitle());
    }
    return CarryOutAnswerNow(song, answer);
}

bool FileHandler::AskToSaveSongBeforeClosing(Song* song)
{
    if (!song || !song->unsaved)
        return true;
    // This hold lasts until the return, and the save branch of CarryOutAnswerNow adds a second.
    // The count goes 1, 2, 1, 0, so the inner release does not let queued tasks in while the tab
    // is still being dealt with.
    const ModalHold hold(*this);
    currentSong = song;
    const bool mayClose = CarryOutAnswerNow(song, AskSaveChangesBeforeClosing(song->GetTitle()));
    // Dropped whatever the answer was, as the caller may delete the song when told that it may
    // close.
    currentSong = nullptr;
    return mayClose;
}

bool FileHandler::CarryOutAnswerNow(Song* song, SaveAnswer answer)
{
    switch (answer) {
    case SaveAnswer::kSave: {
        const ModalHold hold(*this);
        // Cleared before the write, because a good write would otherwise start the pending task
        // while the caller is still closing or quitting.
        followUp = 0;
        // A song without a file, or one from a ".mv2" or ".mv3" file, goes through the save panel,
        // so the current format is not written over an older file. "Song.MV3" counts as well,
        // since case is ignored. Neither path's result is used: the unsaved flag, cleared only by
        // a good write, tells whether the save happened.
        if (song->document.fileURL.empty() || EndsWithNoCase(song->document.fileURL, L".mv3") ||
            EndsWithNoCase(song->document.fileURL, L".mv2"))
            SaveSongAs(song, L"Untitled");
        else
            WriteSongFile(song, song->WriteToData());
        // A cancelled panel or a failed write keeps the song open.
        return !song->unsaved;
    }
    case SaveAnswer::kDontSave:
        // With the flag cleared, a later check of the same song does not ask again.
        song->unsaved = 0;
        currentSong = nullptr;
        return true;
    case SaveAnswer::kCancel:
        break;
    }
    return false;
}

void FileHandler::RunPendingFileTask()
{
    // Code and activity are read once, before anything below can change them. Cases that act
    // themselves set followUp to 0 first, so a panel finishing inside the work they start does not
    // repeat the task.
    const uint32_t code = followUp;
    Activity* activity = ::GetCurrentActivity();
    switch (code) {
    case ActivityTaskCodes::kTaskNextExample:
    case ActivityTaskCodes::kTaskOpenFile:
    case ActivityTaskCodes::kTaskNewFile:
        followUp = 0;
        if (activity)
            RunningActivity::QueueTask(*activity, static_cast<int32_t>(code));
        break;
    // Here followUp still holds the save code during the write. After a good write RunFollowUp
    // takes it, clears it and drops it, as saving is not among the codes it hands on; after a
    // failed one WriteSongFile clears it.
    case ActivityTaskCodes::kTaskSaveFile:
        // Handed on by the write.
        if (currentSong && !currentSong->document.fileURL.empty())
            WriteSongFile(currentSong, currentSong->WriteToData());
        currentSong = nullptr;
        break;
    case ActivityTaskCodes::kTaskFinishActivity:
        followUp = 0;
        AppEngine::FireEvent(AppEngine::kEventSongOpened38);
        break;
    case ActivityTaskCodes::kTaskOpenFromFinder:
        // The chosen file opens from the activity's queue, at once: handed
        // on by the score's next drawing it waited four seconds, and for a
        // click on the score when no drawing came.
        followUp = 0;
        if (activity)
            RunningActivity::QueueTask(*activity, ActivityTaskCodes::kTaskOpenFromFinder);
        break;
    case kLoadStudentReportTask:
        // Done once: a later panel's finish must not load it again.
        followUp = 0;
        LoadStudentReport(studentReportURL);
        break;
    // The remembered activity is compared with the running one before it is used, so a task meant
    // for an activity that has since ended is dropped without following its pointer. Unlike the
    // tasks above, this one is done directly and not queued.
    case ActivityTaskCodes::kTaskOpenFileToOpen:
        followUp = 0;
        if (taskActivity && taskActivity == activity)
            RunningActivity::DoTask(*taskActivity, ActivityTaskCodes::kTaskOpenFileToOpen);
        break;
    // An unknown code is cleared too, so it cannot wait for a later panel.
    default:
        followUp = 0;
        break;
    }
    ::SetAsFirstResponder();
}

void FileHandler::RunFollowUp()
{
    const uint32_t code = followUp;
    // Cleared even when no activity is running: the task is used up by this save and does not wait
    // for the next one.
    followUp = 0;
    Activity* activity = ::GetCurrentActivity();
    if (!activity)
        return;
    switch (code) {
    case ActivityTaskCodes::kTaskNextExample:
    case ActivityTaskCodes::kTaskOpenFile:
    case ActivityTaskCodes::kTaskCloseFile:
    case ActivityTaskCodes::kTaskNewFile:
    case ActivityTaskCodes::kTaskOpenFromFinder:
        RunningActivity::QueueTask(*activity, static_cast<int32_t>(code));
        break;
    // The posted function captures nothing, so it depends on neither the handler nor the song
    // still being there when it runs.
    case ActivityTaskCodes::kTaskFinishActivity:
        // Ending the activity deletes the song whose save is still on the stack.
        Platform::PostToMainThread([] { ::QuitButtonPressed(); });
        break;
    default:
        break;
    }
}

// ---- exports -------------------------------------------------------------------------------

bool FileHandler::ExportData(Song& song, const std::optional<std::vector<uint8_t>>& data, ExportKind kind)
{
    // Checked before the panel opens, so the user is not asked for a location with nothing to put
    // there. Absent and empty data count the same. An export leaves the song's unsaved flag, the
    // recent files and the follow-up alone.
    if (!data || data->empty()) {
        Alert(L"There is nothing to export.");
        return false;
    }
    const std::string path = ChooseExportFile(kind, song.GetTitle());
    if (path.empty())
        return false;
    if (!WriteFile(path, *data)) {
        ReportWriteFailure(path, L"The export");
        return false;
    }
    return true;
}

bool FileHandler::ExportMIDIFile(Song& song) { return ExportData(song, song.ExportMIDIData(), ExportKind::kMIDI); }

bool FileHandler::ExportMusicXMLFile(Song& song)
{
    return ExportData(song, song.ExportMusicXMLData(), ExportKind::kMusicXML);
}

std::string FileHandler::ExportSoundFile()
{
    Song* song = ::GetCurrentSong();
    return ChooseExportFile(ExportKind::kSound, song ? song->GetTitle() : std::wstring());
}

std::string FileHandler::ChooseMusicXMLExportFile(const std::wstring& title)
{
    return ChooseExportFile(ExportKind::kMusicXML, title);
}

// ---- seams ---------------------------------------------------------------------------------

void FileHandler::ChooseFileToOpen(OpenKind, std::function<void(const std::string&)>) {}

std::string FileHandler::ChooseSongFile(const std::wstring&) { return std::string(); }

std::string FileHandler::ChooseExportFile(ExportKind, const std::wstring&) { return std::string(); }

void FileHandler::AskSaveChanges(const std::wstring&, std::function<void(SaveAnswer)> answered)
{
    // Answered before the call returns, so AskToSaveChanges drops its follow-up on the spot.
    // Callers must cope with both an immediate and a later answer.
    answered(SaveAnswer::kCancel);
}

FileHandler::SaveAnswer FileHandler::AskSaveChangesNow(const std::wstring&) { return SaveAnswer::kCancel; }

FileHandler::SaveAnswer FileHandler::AskSaveChangesBeforeClosing(const std::wstring&) { return SaveAnswer::kCancel; }

void FileHandler::Alert(const std::wstring& message) { ::ShowMessagePanel(message); }

void FileHandler::ShowAlert(const std::wstring& message, const std::wstring& informative)
{
    ::ShowMessagePanel(message + L"\n" + informative);
}

// ---- the wrong-activity alert --------------------------------------------------------------

std::wstring FileHandler::WrongTemplateActivityName(uint32_t activityId)
{
    // The counterpoint activities' identifiers run on from this one, by
    // species and then by the number of parts.
    constexpr uint32_t kFirstCounterpointActivity = 0xF2FA722A;
    // The order is part of the identifier scheme: each style takes three consecutive identifiers,
    // for 2, 3 and 4 parts.
    static const wchar_t* const kStyles[] = {L"First Species", L"Second Species", L"Third Species",
                                             L"Fourth Species", L"Fifth Species", L"Palestrina Style"};
    // Six styles times three part counts make 18. The first test keeps the unsigned subtraction
    // from wrapping for smaller identifiers.
    if (activityId < kFirstCounterpointActivity || activityId - kFirstCounterpointActivity >= 18)
        return L"A different activity";
    // An index of 7 gives 7 / 3 = 2, "Third Species", and 7 % 3 + 2 = 3, so the name is "Third
    // Species in 3 Parts". The last index, 17, gives "Palestrina Style in 4 Parts".
    const uint32_t index = activityId - kFirstCounterpointActivity;
    return std::wstring(kStyles[index / 3]) + L" in " + std::to_wstring(index % 3 + 2) + L" Parts";
}

void FileHandler::ShowWrongTemplateAlert(uint32_t sourceActivityId)
{
    ShowAlert(L"Change activity", L"The file you're opening was created by " +
                                      WrongTemplateActivityName(sourceActivityId) + L" and would work best with it.");
}

// ---- recent files --------------------------------------------------------------------------

void FileHandler::NoteRecentFile(const std::string& path)
{
    if (path.empty())
        return;
    // Removing the path before inserting it moves a known file to the front instead of listing it
    // twice. Paths are compared as plain text, so two spellings of one file count as two.
    std::erase(m_recentFiles, path);
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > kRecentFilesMax)
        m_recentFiles.resize(kRecentFilesMax);
}

void FileHandler::LoadRecentFiles()
{
    m_recentFiles.clear();
    for (size_t i = 0; i < kRecentFilesMax; ++i) {
        const std::optional<std::vector<uint8_t>> stored = Platform::UserDefaultsData(RecentKey(i));
        // The list is stored from index 0 without holes, so the first missing key is its end. A
        // stored file that is gone is only skipped: with files 0, 1 and 2 stored and 1 deleted,
        // the list becomes 0 and 2, still newest first.
        if (!stored)
            break;
        const std::string path(stored->begin(), stored->end());
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            m_recentFiles.push_back(path);
    }
}

void FileHandler::SaveRecentFiles() const
{
    // One counter runs through both loops: the first stores the list, the second goes on to the
    // limit. Three files saved over a stored five write keys 0 to 2 and remove 3 and 4.
    size_t i = 0;
    for (; i < m_recentFiles.size(); ++i)
        Platform::SetUserDefaultsData(RecentKey(i), std::vector<uint8_t>(m_recentFiles[i].begin(), m_recentFiles[i].end()));
    // A longer list left keys behind: they would come back at the next start.
    for (; i < kRecentFilesMax; ++i)
        if (Platform::UserDefaultsData(RecentKey(i)))
            Platform::RemoveUserDefaults(RecentKey(i));
}

// ---- student files -------------------------------------------------------------------------

bool FileHandler::IsPlainFileName(const std::wstring& name)
{
    // Callers append the name to a folder path, so it must stay a single step: no separator, and
    // neither "." nor "..". A null character would end the path early in system calls that take C
    // strings.
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

// Makes the folder when it is missing, so listing or reading student files can create it too.
// Callers take an empty result as failure and need not tell the user again.
std::string FileHandler::GetStudentFilesFolder()
{
    const std::string documents = Platform::DocumentsFolder();
    if (documents.empty()) {
        Alert(L"The student files folder cannot be made: there is no Documents folder.");
        return std::string();
    }
    const std::string folder = documents + "/" + kStudentFolderName;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    std::filesystem::create_directories(folder, error);
    // The folder is looked for again because creation may report no error although a plain file
    // holds the name; the message then gives that as the reason.
    if (error || !std::filesystem::is_directory(folder)) {
        Alert(L"The student files folder \u201C" + Wide(folder) + L"\u201D cannot be made: " +
              Wide(error ? error.message() : std::string("a file of that name is in the way")) + L".");
        return std::string();
    }
    return folder;
}

bool FileHandler::WriteStudentFile(const std::wstring& name, const std::vector<uint8_t>& data)
{
    if (!IsPlainFileName(name))
        return false;
    const std::string folder = GetStudentFilesFolder();
    if (folder.empty())
        return false;
    const std::string path = folder + "/" + Platform::Utf8FromWide(name);
    // Set before the write, so it holds the last path tried even when the write fails.
    pathString = path;
    if (!WriteFile(path, data)) {
        ReportWriteFailure(path, L"The student file");
        return false;
    }
    return true;
}

bool FileHandler::ReadStudentFile(const std::wstring& name, std::vector<uint8_t>& data)
{
    if (!IsPlainFileName(name))
        return false;
    const std::string folder = GetStudentFilesFolder();
    return !folder.empty() && ReadFileData(folder + "/" + Platform::Utf8FromWide(name), data);
}

std::vector<std::string> FileHandler::ListStudentFiles()
{
    std::vector<std::string> names;
    const std::string folder = GetStudentFilesFolder();
    if (folder.empty())
        return names;
    std::error_code error;
    // Both the opening and each step report through error instead of throwing. A failure ends the
    // walk and the names gathered so far are returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            names.push_back(std::move(name));
    }
    return names;
}

bool FileHandler::RemoveStudentFile(const std::string& name)
{
    const std::vector<std::string> names = ListStudentFiles();
    // The name must stand in the listing, so names beginning with "." are refused as well as
    // unknown ones.
    if (std::find(names.begin(), names.end(), name) == names.end() || !IsPlainFileName(Wide(name)))
        return false;
    std::error_code error;
    // remove returns false without an error when nothing was there to delete, so both results are
    // needed. It does not delete a folder that still has contents.
    return std::filesystem::remove(GetStudentFilesFolder() + "/" + name, error) && !error;
}

void FileHandler::CloseStudentFileBrowser() { ::EndMessage(); }

void FileHandler::ShowStudentReportPanel()
{
    ChooseFileToOpen(OpenKind::kStudentReport, [this](const std::string& path) {
        // Stored before the task runs, because RunPendingFileTask loads the report from this
        // member within the same call.
        studentReportURL = path;
        followUp = kLoadStudentReportTask;
        RunPendingFileTask();
    });
}

bool FileHandler::ReadDocumentsFile(const std::wstring& relativePath, std::vector<uint8_t>& data)
{
    // A leading slash must be refused: joining an absolute path to the Documents path with the /
    // operator would discard the Documents part.
    if (relativePath.empty() || relativePath.front() == L'/' || relativePath.find(L'\0') != std::wstring::npos)
        return false;
    const std::string documents = Platform::DocumentsFolder();
    if (documents.empty())
        return false;
    // Inside Documents only: no step may climb out of it.
    const std::filesystem::path relative(Platform::Utf8FromWide(relativePath));
    // Whole steps are compared, so "a..b" passes, while "scores/../a.txt" is refused even though
    // it would end up inside Documents.
    for (const std::filesystem::path& step : relative)
        if (step == "..")
            return false;
    lastReadError.clear();
    // Read directly and not through ReadFileData, so these files do not enter the recent list.
    return Platform::ReadWholeFile((std::filesystem::path(documents) / relative).string(), data, lastReadError);
}
