#pragma once
// The file handler: the song being opened or saved, the task to run after a
// save, the file operations behind the open, save and export commands, the
// recent files and the student files folder. The hub holds one. Its panels
// belong to the interface, which overrides the Choose/Ask seams below;
// without an interface a panel answers as cancelled. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CantavoCore {
class Activity;
class Song;
}
class StudentReport;

class FileHandler {
public:
    enum class OpenKind { kSong, kMIDI, kABC, kMusicXML, kStudentReport };
    enum class ExportKind { kMIDI, kMusicXML, kSound };
    enum class SaveAnswer { kSave, kDontSave, kCancel };

    FileHandler();
    virtual ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // The song's file location as a path; empty without one.
    static std::string PathOf(const CantavoCore::Song& song);
    // A path from a file URL or a plain path.
    static std::string PathOfURL(const std::string& url);

    // ---- reading and writing ---------------------------------------------------------------
    // The whole file; false when it cannot be read, with the reason in
    // lastReadError. A song file that was read becomes the newest recent file.
    virtual bool ReadFileData(const std::string& url, std::vector<uint8_t>& data);
    // Writes the bytes over the song's file. On success the song is saved,
    // the written event fires and the follow-up runs. A failed write keeps
    // the old file, tells the user which file and why, and drops the
    // follow-up, so no later save runs a stale one; the song stays unsaved.
    // No bytes: false, nothing said (the caller reports it).
    bool WriteSongFile(CantavoCore::Song* song, const std::vector<uint8_t>& data);
    // What the save panel does with the name it got: the song takes the
    // location and is written there; on failure it keeps its old location
    // and stays unsaved.
    bool SaveSongTo(CantavoCore::Song* song, const std::wstring& url);
    // The bytes replace the file at the path only once all are written, so a
    // failed write keeps the old file; the reason goes to lastWriteError.
    virtual bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);

    // ---- the panels ------------------------------------------------------------------------
    // Asks for a file of the kind; a chosen one becomes the hub's song to
    // open with task 79 pending; cancel does nothing.
    void ShowOpenPanel(OpenKind kind);
    // The save panel for the song, proposing its title (or "Untitled", or
    // the default name), then writes. Cancel changes nothing: the song keeps
    // its file and unsaved flag and the follow-up is dropped.
    virtual void SaveSongAs(CantavoCore::Song* song, const std::wstring& defaultName);
    // For an unsaved song: "Save" queues 12 and the follow-up runs after a
    // good write; "Don't save" gives the changes up and queues the
    // follow-up; "Cancel" drops the follow-up. Answered later: the song is
    // checked to be still open then.
    virtual void AskToSaveChanges(CantavoCore::Song* song);
    // At quit: true when quitting may go on, false for "Don't quit", a
    // cancelled save panel or a failed write.
    bool AskToSaveBeforeQuit(CantavoCore::Song* song);
    // A tab's close box on an unsaved song: the question asked at once
    // ("Save", "Don't save", "Cancel"), its answer carried out for this song
    // before anything else runs. "Save" writes it (the save panel first when
    // it has no file of the current format), "Don't save" gives its changes
    // up. True when the song may close; false for Cancel, a cancelled save
    // panel or a failed write. A saved song (or none) closes without a question.
    bool AskToSaveSongBeforeClosing(CantavoCore::Song* song);
    // Counts the questions and panels running modally: while one runs, the
    // activity's queued tasks wait, so none of them changes the current song
    // under the question.
    bool HeldWhileModal() const { return m_modalHolds > 0; }
    class ModalHold {
    public:
        explicit ModalHold(FileHandler& handler) : m_handler(handler) { ++m_handler.m_modalHolds; }
        ~ModalHold() { --m_handler.m_modalHolds; }
        ModalHold(const ModalHold&) = delete;
        ModalHold& operator=(const ModalHold&) = delete;

    private:
        FileHandler& m_handler;
    };
    // The pending task once a panel has finished (see the table in the
    // source); the activity is the current one.
    void RunPendingFileTask();

    // ---- exports ---------------------------------------------------------------------------
    // Ask for a location and write the song's data there; no data: "There
    // is nothing to export.", a failed write names the file and the reason.
    bool ExportMIDIFile(CantavoCore::Song& song);
    bool ExportMusicXMLFile(CantavoCore::Song& song);
    // A location for a sound file; empty when none was chosen.
    virtual std::string ExportSoundFile();
    // A location for a MusicXML export of the song of that title; empty
    // when none was chosen. Nothing is created here: the export writes it.
    virtual std::string ChooseMusicXMLExportFile(const std::wstring& title);

    // ---- the seams the interface fills (each answers as cancelled here) -------------------
    // An open panel; calls chosen with the path when the user confirms
    // (later, or never for cancel).
    virtual void ChooseFileToOpen(OpenKind kind, std::function<void(const std::string& path)> chosen);
    // The song save panel with the proposed name; the path ending in ".mv4",
    // empty for cancel.
    virtual std::string ChooseSongFile(const std::wstring& proposedName);
    // An export panel; the path, empty for cancel.
    virtual std::string ChooseExportFile(ExportKind kind, const std::wstring& title);
    // The save-changes question for a song of that title, answered later.
    virtual void AskSaveChanges(const std::wstring& title, std::function<void(SaveAnswer)> answered);
    // The same question answered at once (the quit walk, a tab's close box).
    virtual SaveAnswer AskSaveChangesNow(const std::wstring& title);
    // The question of a closing tab, answered at once: Cancel, not "Don't quit".
    virtual SaveAnswer AskSaveChangesBeforeClosing(const std::wstring& title);
    // Tells the user about a file problem; the message panel here.
    virtual void Alert(const std::wstring& message);

    // ---- recent files ----------------------------------------------------------------------
    static constexpr size_t kRecentFilesMax = 10;
    // Newest first.
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    void NoteRecentFile(const std::string& path);
    void ClearRecentFiles() { m_recentFiles.clear(); }
    // The stored list ("recentFiles0" newest ...); files gone are left out.
    void LoadRecentFiles();
    // Stores the list; keys past it go.
    void SaveRecentFiles() const;

    // ---- the student files folder ----------------------------------------------------------
    static constexpr const char* kStudentFolderName = "Melvane Student Files";
    // The folder inside Documents, made when missing; empty when it cannot
    // be made (the user is told).
    std::string GetStudentFilesFolder();
    // A name must be one path component; false when it is not or the
    // write failed (the user is told).
    bool WriteStudentFile(const std::wstring& name, const std::vector<uint8_t>& data);
    bool ReadStudentFile(const std::wstring& name, std::vector<uint8_t>& data);
    // A path inside Documents; false for one that leaves it, an absolute
    // or empty one, or a file that cannot be read.
    bool ReadDocumentsFile(const std::wstring& relativePath, std::vector<uint8_t>& data);
    static bool IsPlainFileName(const std::wstring& name);
    // The folder's entries whose names do not begin with ".", in the order
    // the file system gives them; none without the folder.
    std::vector<std::string> ListStudentFiles();
    // Deletes the file of the folder's listing of that name; false for a
    // name the listing does not hold or a failed deletion.
    bool RemoveStudentFile(const std::string& name);

    // ---- the local student file browser and the chosen student report --------------------
    // Opens the browser ("Please choose a file") in place of an earlier one;
    // the interface's. Closing it also ends the main view's message.
    virtual void ShowStudentFileBrowser() {}
    virtual void CloseStudentFileBrowser();
    // The report the browser read for the chosen file, not owned: the browser
    // holds it until the hub takes it or it is dropped, and clears it then.
    StudentReport* GetLocalStudentFileData() const { return m_localStudentReport; }
    void SetLocalStudentFileData(StudentReport* report) { m_localStudentReport = report; }
    // Asks for a student file; a chosen one is loaded as the current
    // student's report (pending task 99). Cancel does nothing.
    void ShowStudentReportPanel();
    // Makes the file the hub's current student report when it begins with a
    // header record, after its password when it has one; any other file is
    // ignored (students/StudentFileLoad.cpp).
    bool LoadStudentReport(const std::string& url);
    std::string studentReportURL;
    // The pending task that loads studentReportURL.
    static constexpr uint32_t kLoadStudentReportTask = 99;

    // ---- the wrong-activity alert -----------------------------------------------------------
    // The name of the activity a song file was made with, as the alert
    // names it: the counterpoint activities by name, any other "A different activity".
    static std::wstring WrongTemplateActivityName(uint32_t activityId);
    // "Change activity", telling the user which activity made the file
    // being opened; nothing is done with the answer.
    void ShowWrongTemplateAlert(uint32_t sourceActivityId);
    // An alert with its message, informative text and default button only;
    // the message panel here.
    virtual void ShowAlert(const std::wstring& message, const std::wstring& informative);

    // Follow-up codes 6, 10, 11, 13 and 79 are queued on the running activity
    // again, 31 ends the activity (posted); others are dropped. Used once.
    void RunFollowUp();

    CantavoCore::Song* currentSong = nullptr; // not owned
    uint32_t followUp = 0;                    // the pending task
    std::string pathString;
    CantavoCore::Activity* taskActivity = nullptr; // task 100 goes to it
    std::string lastReadError;
    std::string lastWriteError;

private:
    // The answer of an at-once question for the song: true when it may go.
    bool CarryOutAnswerNow(CantavoCore::Song* song, SaveAnswer answer);
    bool ExportData(CantavoCore::Song& song, const std::optional<std::vector<uint8_t>>& data, ExportKind kind);
    // The user is told the file could not be written, with why.
    void ReportWriteFailure(const std::string& path, const std::wstring& what);

    std::vector<std::string> m_recentFiles;
    StudentReport* m_localStudentReport = nullptr;
    int m_modalHolds = 0;
};
