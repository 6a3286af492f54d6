#pragma once
// The student registry: who the current student is. It loads the student's
// file from the student files folder, asks for a new student's name, shows
// the local student file browser, fetches the online copy of the student's
// file from the installation's server folder and reconciles it with the local
// one, and adopts or drops a report that waits for its password. The program
// has one (Get). Main thread only; its listeners act where an event fires.
//
// The registry keeps no pointer to a report the hub owns: a pending report
// is its own until the hub takes it.
//
// The interface opens the name panel through the two seams below; without an
// interface the name request opens nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Downloader;
class StudentReport;
namespace AppEngine {
class ListenerBase;
}

class Registry {
public:
    // The owner's full name.
    static constexpr const char* kUserNameKey = "MVUserName";
    // The number of the first student file made on this installation: its
    // student is the primary user, whose file cannot be removed.
    static constexpr const char* kPrimaryUserKey = "studentnumber";
    // The installation's server folder: two names, each one path component;
    // without both nothing goes online.
    static constexpr const char* kInstallationSetting = "StudentInstallationName";
    static constexpr const char* kInstallationUserSetting = "StudentInstallationUser";
    // The edition's storage folder on the server.
    static constexpr const char* kServerStorageFolder = "vornel12";
    // The operation under way while the online student file is fetched.
    static constexpr int32_t kFetchingStudentFile = 6;
    static constexpr const wchar_t* kDownloadErrorMessage =
        L"Can't reach the online student file - will use the local copy.";

    // Keeps the stored user name; the songwriting edition loads no student here.
    Registry();
    virtual ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // ---- a new student's name ----------------------------------------------------------
    void setFirstName(const std::wstring& name) { m_first_name = name; }
    void setLastName(const std::wstring& name) { m_last_name = name; }
    void setOrvellesAccount(const std::wstring& account) { m_orvelles_account = account; }
    // Opens the owner name panel, listening for its answer (events 74, 75).
    void askForStudentName();
    // The panel's Finished: a new report of the kept names becomes the
    // hub's and is saved.
    void receivedStudentName();
    // The panel's Cancel: it closes; outside lab mode nothing more.
    void cancelledStudentName();

    // ---- the student files folder ------------------------------------------------------
    // From the folder's entries not beginning with ".": none asks the name
    // (loadHomeStudent) or does nothing (loadStudentFile) or shows the
    // browser (loadSiteStudent); one is loaded as the current student; two
    // or more show the browser.
    void loadHomeStudent();
    void loadStudentFile();
    void loadSiteStudent();
    // The browser, whose choice comes to receivedLocalStudentFile, whatever
    // the folder holds (File > Student Files…).
    void showStudentFiles();
    // The browser's choice (event 114): the file handler's report becomes the
    // current one, the browser closes and the online copy is fetched.
    void receivedLocalStudentFile();

    // ---- the online copy ---------------------------------------------------------------
    // Fetches the listing of the installation's server folder, then its
    // first student file; nothing without a server folder.
    void fetchOnlineStudentFile();
    // "vornel12/" followed by the installation's two names; empty when the
    // installation has none or one is not a plain path component.
    std::string getUserDirectoryPath() const;
    // The names of a listing: split at tabs, empty names and names beginning
    // with "." or with "." as third character left out; no tab, no names.
    static std::vector<std::string> parseDirectoryList(const std::string& listing);
    // The listing arrived: "ERROR" counts as empty; one byte (no student file
    // online yet) saves the current report, or asks the name without one;
    // a first entry naming a student file fetches it.
    void setReceivedDirectoryData(const std::vector<uint8_t>& data);
    // Events 89 and 91: the directory or file downloader's reply.
    void receivedTC7StudentDirectoryData();
    void receivedTC7StudentFileData();
    // The online file arrived: merged both ways with the current report and
    // dropped, or made current without one. Short or unreadable replies are ignored.
    void receivedStudentFileData(const std::vector<uint8_t>& data);
    // A download failed: while fetching the online student file, the pending
    // listeners, the message, and the browser when two or more local files exist.
    void tellDownloadError();

    // ---- a report chosen by File > Load Student Report... ----------------------------
    // Current at once without a password. With one, the password panel asks
    // it as the student files browser does (events 52 and 53): typed, the
    // report becomes current; cancelled, no student is current and no class
    // account kept. A report chosen while one waits replaces it.
    void loadChosenReport(std::unique_ptr<StudentReport> report);
    void chosenReportConfirmed();
    void chosenReportCancelled();
    const StudentReport* chosenReport() const { return m_chosen_report.get(); }

    // ---- the pending student -----------------------------------------------------------
    // Events 52 (adopt), 53 and 56 (cancel).
    void registerListeners();
    void deregisterListeners();
    // The pending report becomes the hub's and is reconciled with its local copy.
    void adoptPendingStudent();
    // No current student; in lab mode the program then quits.
    void cancelPendingStudent();

    // ---- lab mode -----------------------------------------------------------------------
    // At start in lab mode: the hub's class account is the one kept, and the
    // chooser opens.
    void startLabMode();
    // Opens the lab chooser (made once, reset for each further student) with
    // the hub's class account.
    void getLabEditionStudent();
    void closeLabChooseStudentPanel();
    void setLabChooseStudentMessage(const std::wstring& message);
    // The chooser's report, reconciled with the local file of that name when
    // there is one, becomes the current student's.
    void coordinateMatchingLocalStudentFile(const std::wstring& fileName, std::unique_ptr<StudentReport> report);

    // ---- the user and the primary user -------------------------------------------------
    static std::wstring getUserName();
    static void storeUserName(const std::wstring& name);
    // Stores the report's number as the primary user's when none is stored yet.
    static void noteStudentFileMade(const StudentReport& report);
    // Whether the report is the primary user's; none stored, none is.
    static bool isPrimaryUser(const StudentReport* report);

    // The report of a student file's bytes, named with `fileName`; null for
    // fewer than 5 bytes, a file that does not begin with a header record or
    // one the reader refused (the user was told).
    static std::unique_ptr<StudentReport> ReportFromFileData(const std::vector<uint8_t>& data,
                                                             const std::wstring& fileName);

    // The program's registry: the installed one, else one made on first use
    // and kept. Install(null) gives the own one back.
    static Registry* Get();
    static void Install(Registry* registry);
    // The start screen names the current student: the hub calls this at every
    // change of its report; the right panel sets the shower while it lives.
    static void setStudentNameShower(std::function<void(const std::wstring&)> shower);
    static void ShowStudentName(const std::wstring& fullName);

    // What makes a report the current student's: the hub, which stands
    // above the registry, installs it. The keeper owns the report from then on
    // (null: no current student).
    using ReportKeeper = void (*)(StudentReport* report);
    static void setReportKeeper(ReportKeeper keeper);
    static void MakeCurrent(StudentReport* report);

    // A new student's report: the names, the account, a header and the
    // password (none when empty). Not made current; the caller owns it.
    static StudentReport* addStudentReport(const std::wstring& firstName, const std::wstring& lastName,
                                           const std::wstring& account, const std::wstring& password);

    // ---- state (tests) ------------------------------------------------------------------
    int32_t localUserFileCount() const { return m_local_user_file_count; }
    const StudentReport* pendingStudentReport() const { return m_pending_student_report.get(); }
    int32_t currentOperationType() const { return m_current_operation_type; }
    const std::string& filePath() const { return m_file_path; }
    const std::wstring& userName() const { return m_user_name; }
    bool panelShowing() const { return m_panel_showing; }
    // Lab mode, where a student picks a file of a class account, is off in
    // this edition; the cancelling rules differ with it.
    bool labMode() const { return m_lab_mode; }
    void setLabMode(bool on) { m_lab_mode = on; }
    Downloader* getStudentFileDownloader();
    Downloader* getStudentDirectoryDownloader();

protected:
    // The interface's owner name panel.
    virtual void OpenStudentNamePanel(const std::wstring& account);
    virtual void CloseStudentNamePanel();
    // The interface's lab chooser: made or reset and given the account; closed.
    virtual void OpenLabChooser(const std::wstring& account);
    virtual void CloseLabChooser();
    virtual void ShowLabChooserMessage(const std::wstring& message);
    // The interface's password panel for a chosen report (confirm mode),
    // raising 52 or 53; closed.
    virtual void OpenChosenReportPassword(const StudentReport& report);
    virtual void CloseChosenReportPassword();

private:
    enum class Loader { kHome, kFile, kSite };
    void LoadFromFolder(Loader loader);
    // The one student file of the folder becomes the current student.
    void LoadOnlyFile(const std::string& folder, const std::string& name);
    void Listen(uint32_t event, void (Registry::*handler)());
    // Empties the event's whole list; the registry's listeners of it are
    // kept until the registry goes, since one may be running.
    void Empty(uint32_t event);

    bool m_panel_showing = false;
    bool m_lab_mode = false;
    std::string m_file_path;
    std::wstring m_first_name;
    std::wstring m_last_name;
    std::wstring m_user_name;
    std::wstring m_orvelles_account;
    int32_t m_current_operation_type = 0;
    int32_t m_local_user_file_count = 0;
    std::unique_ptr<StudentReport> m_pending_student_report;
    std::unique_ptr<StudentReport> m_chosen_report;
    std::unique_ptr<Downloader> m_student_file_downloader;
    std::unique_ptr<Downloader> m_student_directory_downloader;
    std::vector<std::pair<uint32_t, std::unique_ptr<AppEngine::ListenerBase>>> m_listeners;
};
