/*
 * Finds the student's report, through the name panel, the local folder, a chosen file, the lab or
 * the online copy, and hands it over through MakeCurrent. Waiting is done by events: a step
 * empties the event, registers one handler and opens a panel or starts a download, and the handler
 * empties the event again before it acts. The online copy takes two such rounds, first the
 * directory and then the file named in it, with m_file_path and m_current_operation_type carrying
 * the state between them. The panel hooks have empty bodies here.
 */
#include "students/Registry.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "platform/settings/UserDefaults.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"

#include <algorithm>
#include <optional>

namespace {

uint32_t FirstTag(const std::vector<uint8_t>& data)
{
    // Data too short for a tag gives 0, which matches none of the tags it is compared with.
    return data.size() < 4 ? 0 : ReadBigEndian32(data.data());
}

// One component of a server path: no separator, no climbing, nothing hidden.
bool IsServerComponent(const std::string& name)
{
    // The cast matters where char is signed: the bytes of a UTF-8 letter, such as 0xC3, would be
    // negative and pass for control characters.
    return !name.empty() && name.front() != '.' && name.find_first_of("/\\\"") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test also keeps the subtraction from wrapping round when the tail is longer than
    // the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

namespace {
Registry::ReportKeeper g_reportKeeper = nullptr;
// Not owned: whoever installs a registry keeps it alive until another, or null, is installed.
Registry* g_installed = nullptr;

std::function<void(const std::wstring&)>& NameShower()
{
    static std::function<void(const std::wstring&)> shower;
    return shower;
}
} // namespace

Registry* Registry::Get()
{
    if (g_installed)
        return g_installed;
    // Built only when asked for with none installed, since its constructor already reads the user
    // settings.
    static Registry own;
    return &own;
}

void Registry::Install(Registry* registry) { g_installed = registry; }

void Registry::setStudentNameShower(std::function<void(const std::wstring&)> shower)
{
    NameShower() = std::move(shower);
}

void Registry::ShowStudentName(const std::wstring& fullName)
{
    // Calling an empty std::function throws, so without a shower the name is dropped.
    if (NameShower())
        NameShower()(fullName);
}

void Registry::setReportKeeper(ReportKeeper keeper) { g_reportKeeper = keeper; }

// Takes ownership of the report: it goes to the keeper, or is deleted when there is none. A null
// report is passed on as well and stands for no student.
void Registry::MakeCurrent(StudentReport* report)
{
    if (g_reportKeeper)
        g_reportKeeper(report);
    else
        delete report;
}

// The stored name is read once here. LoadOnlyFile takes a file's name over only while m_user_name
// is empty.
Registry::Registry() : m_user_name(getUserName())
{
    // The songwriting edition establishes its student later, through the
    // name panel and the student file browser.
}

Registry::~Registry()
{
    // The table has only raw pointers to these listeners, so they are taken out before m_listeners
    // frees them.
    for (auto& [event, listener] : m_listeners)
        AppEngine::EventListenerTable::RemoveListener(event, listener.get());
}

void Registry::Listen(uint32_t event, void (Registry::*handler)())
{
    // The listener calls back through this registry, which is why the destructor has to remove it.
    // m_listeners owns it; the table gets the bare pointer.
    std::unique_ptr<AppEngine::ListenerBase> listener(AppEngine::MakeListener([this, handler] { (this->*handler)(); }));
    AppEngine::EventListenerTable::AddListener(event, listener.get());
    m_listeners.emplace_back(event, std::move(listener));
}

// Works on the table alone. m_listeners still holds the listener objects, so a handler that
// empties its own event does not free the listener it is being called through.
void Registry::Empty(uint32_t event) { AppEngine::EventListenerTable::ClearListeners(event); }

// ---- the user and the primary user --------------------------------------------------------

std::wstring Registry::getUserName()
{
    // As stored: a name may end in a space ("Ann " of a first name alone).
    const std::optional<std::vector<uint8_t>> stored = Platform::UserDefaultsData(kUserNameKey);
    return stored ? Platform::WideFromUtf8(std::string(stored->begin(), stored->end())) : std::wstring();
}

void Registry::storeUserName(const std::wstring& name)
{
    const std::string text = Platform::Utf8FromWide(name);
    Platform::SetUserDefaultsData(kUserNameKey, std::vector<uint8_t>(text.begin(), text.end()));
}

void Registry::noteStudentFileMade(const StudentReport& report)
{
    // Only the first student file made here sets the primary user: if number 5 is stored, a later
    // report with number 9 leaves it at 5.
    if (!Platform::UserDefaultsInteger(kPrimaryUserKey))
        Platform::SetUserDefaultsInteger(kPrimaryUserKey, report.GetNumber());
}

bool Registry::isPrimaryUser(const StudentReport* report)
{
    const std::optional<int64_t> primary = Platform::UserDefaultsInteger(kPrimaryUserKey);
    return report && primary && *primary == static_cast<int64_t>(report->GetNumber());
}

StudentReport* Registry::addStudentReport(const std::wstring& firstName, const std::wstring& lastName,
                                          const std::wstring& account, const std::wstring& password)
{
    // The caller owns the returned report; receivedStudentName puts it into a unique_ptr at once.
    auto* report = new StudentReport();
    report->SetNames(firstName, lastName);
    report->SetAccount(account);
    // Naming the file draws the report's number, which the header then holds.
    report->GetFileName();
    report->CreateHeaderRecord();
    if (!password.empty())
        report->SetPassword(password);
    return report;
}

std::unique_ptr<StudentReport> Registry::ReportFromFileData(const std::vector<uint8_t>& data,
                                                            const std::wstring& fileName)
{
    // Local files must begin with this one tag, while receivedStudentFileData takes four. Null
    // means that the data is no student file or that the report refused it.
    if (data.size() < 5 || FirstTag(data) != MakeTag("StHd"))
        return nullptr;
    auto report = std::make_unique<StudentReport>();
    // The reader takes a 32-bit length, so longer data is cut to INT32_MAX instead of turning into
    // a negative number.
    report->ReadFromData(data.data(), static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX)));
    if (report->Refused())
        return nullptr;
    // Given after the read, so that the name on disk stands whatever the read has set.
    report->SetFileName(fileName);
    return report;
}

// ---- the name request -----------------------------------------------------------------------

void Registry::OpenStudentNamePanel(const std::wstring& /*account*/) {}
void Registry::CloseStudentNamePanel() {}

void Registry::askForStudentName()
{
    // The chooser goes first because closing it clears m_panel_showing, which is set again below
    // for the name panel.
    closeLabChooseStudentPanel();
    // Emptied before listening, so that asking twice does not leave two handlers, which would make
    // two students from one answer.
    Empty(AppEngine::kEventStudentNameEntered);
    Empty(AppEngine::kEventStudentNameCancelled);
    Listen(AppEngine::kEventStudentNameEntered, &Registry::receivedStudentName);
    Listen(AppEngine::kEventStudentNameCancelled, &Registry::cancelledStudentName);
    m_panel_showing = true;
    OpenStudentNamePanel(m_orvelles_account);
}

void Registry::receivedStudentName()
{
    Empty(AppEngine::kEventStudentNameEntered);
    Empty(AppEngine::kEventStudentNameCancelled);
    CloseStudentNamePanel();
    m_panel_showing = false;
    // A lab student belongs to a class account; without one no report is made.
    if (m_lab_mode && m_orvelles_account.empty())
        return;
    std::unique_ptr<StudentReport> report(
        addStudentReport(m_first_name, m_last_name, m_lab_mode ? m_orvelles_account : L"", L""));
    // The original user and the current student are only ever one whose
    // file was written; a failed save has told the user why.
    if (!report->Save(true))
        return;
    // The number is read while the report is still held here; after the release it belongs to the
    // keeper.
    noteStudentFileMade(*report);
    MakeCurrent(report.release());
}

void Registry::cancelledStudentName()
{
    Empty(AppEngine::kEventStudentNameEntered);
    Empty(AppEngine::kEventStudentNameCancelled);
    CloseStudentNamePanel();
    m_panel_showing = false;
    // Only closes: the program goes on without a student. In lab mode the
    // chooser, which the name request closed, is the student's way back.
    if (m_lab_mode)
        getLabEditionStudent();
}

// ---- the student files folder ----------------------------------------------------------------

void Registry::loadHomeStudent() { LoadFromFolder(Loader::kHome); }
void Registry::loadStudentFile() { LoadFromFolder(Loader::kFile); }
void Registry::loadSiteStudent() { LoadFromFolder(Loader::kSite); }

// A single file is loaded without asking. With none, home asks for a name, site opens the browser
// and file does nothing. With several, the browser opens for all three, but only site also listens
// here for the file chosen in it.
void Registry::LoadFromFolder(Loader loader)
{
    if (loader == Loader::kFile && m_lab_mode)
        return;
    FileHandler* handler = ::GetFileHandler();
    if (!handler)
        return;
    const std::string folder = handler->GetStudentFilesFolder();
    if (folder.empty())
        return;
    const std::vector<std::string> names = handler->ListStudentFiles();
    // Kept for tellDownloadError, which offers the browser only when there are at least two files
    // to choose from.
    m_local_user_file_count = static_cast<int32_t>(names.size());
    if (names.size() == 1) {
        LoadOnlyFile(folder, names.front());
        return;
    }
    if (names.empty() && loader == Loader::kHome)
        askForStudentName();
    else if (!names.empty() || loader == Loader::kSite)
        loader == Loader::kSite ? showStudentFiles() : handler->ShowStudentFileBrowser();
}

void Registry::LoadOnlyFile(const std::string& folder, const std::string& name)
{
    FileHandler* handler = ::GetFileHandler();
    std::vector<uint8_t> data;
    // The handler is not tested again, since LoadFromFolder has found one before it calls this.
    if (!handler->ReadFileData(folder + "/" + name, data))
        return;
    // A file that is not a student file loads nothing: an empty report made
    // current would be saved as a student of no name.
    std::unique_ptr<StudentReport> report = ReportFromFileData(data, Platform::WideFromUtf8(name));
    if (!report)
        return;
    const std::wstring fullName = report->GetFullName();
    if (m_user_name.empty()) {
        // The setting is written only when it differs from the file's name.
        if (fullName != getUserName())
            storeUserName(fullName);
        m_user_name = fullName;
    }
    MakeCurrent(report.release());
    // Comes after MakeCurrent, because receivedStudentFileData merges the online copy into the
    // current report and makes the online copy current only when there is none.
    fetchOnlineStudentFile();
}

void Registry::showStudentFiles()
{
    FileHandler* handler = ::GetFileHandler();
    if (!handler)
        return;
    Empty(AppEngine::kEventLocalStudentFileChosen);
    Listen(AppEngine::kEventLocalStudentFileChosen, &Registry::receivedLocalStudentFile);
    handler->ShowStudentFileBrowser();
}

void Registry::receivedLocalStudentFile()
{
    Empty(AppEngine::kEventLocalStudentFileChosen);
    FileHandler* handler = ::GetFileHandler();
    if (!handler)
        return;
    if (StudentReport* report = handler->GetLocalStudentFileData()) {
        // The hub's from now on: the handler keeps no pointer to it.
        handler->SetLocalStudentFileData(nullptr);
        MakeCurrent(report);
    }
    handler->CloseStudentFileBrowser();
    // Asked for even when the browser delivered no report.
    fetchOnlineStudentFile();
}

// ---- the online copy -------------------------------------------------------------------------

std::string Registry::getUserDirectoryPath() const
{
    const std::string installation = Platform::UserDefaultsText(kInstallationSetting);
    const std::string user = Platform::UserDefaultsText(kInstallationUserSetting);
    // Both settings become parts of a server path, so each must be a single component.
    // Installation "site1" and user "ann_user" give the storage folder followed by
    // "/site1/ann_user"; anything unusable gives an empty path, and then nothing is fetched.
    if (!IsServerComponent(installation) || !IsServerComponent(user) || !EndsWith(user, "_user"))
        return {};
    return std::string(kServerStorageFolder) + "/" + installation + "/" + user;
}

std::vector<std::string> Registry::parseDirectoryList(const std::string& listing)
{
    std::vector<std::string> names;
    // A listing without a tab has no names, even if it holds text.
    if (listing.find('\t') == std::string::npos)
        return names;
    size_t start = 0;
    while (start <= listing.size()) {
        size_t end = listing.find('\t', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string name = listing.substr(start, end - start);
        // A dot in the first or the third place marks an entry to leave out.
        const bool hidden = !name.empty() && (name[0] == '.' || (name.size() >= 3 && name[2] == '.'));
        if (!name.empty() && !hidden)
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

Downloader* Registry::getStudentFileDownloader()
{
    if (!m_student_file_downloader)
        m_student_file_downloader = std::make_unique<Downloader>();
    return m_student_file_downloader.get();
}

// Kept apart from the file downloader because the file's download starts while the directory's
// reply is still being handled.
Downloader* Registry::getStudentDirectoryDownloader()
{
    if (!m_student_directory_downloader)
        m_student_directory_downloader = std::make_unique<Downloader>();
    return m_student_directory_downloader.get();
}

void Registry::fetchOnlineStudentFile()
{
    const std::string folder = getUserDirectoryPath();
    if (folder.empty())
        return;
    // Set before the request starts: tellDownloadError stays quiet unless a fetch is marked as
    // under way.
    m_current_operation_type = kFetchingStudentFile;
    Downloader* downloader = getStudentDirectoryDownloader();
    downloader->setFailureHandler([this] { tellDownloadError(); });
    Empty(AppEngine::kEventStudentDirectoryReceived);
    Listen(AppEngine::kEventStudentDirectoryReceived, &Registry::receivedTC7StudentDirectoryData);
    downloader->setMessageForDirectoryReceived(AppEngine::kEventStudentDirectoryReceived);
    // A request that cannot start gets no reply, so its listener is taken out again. Should the
    // failure handler have told the error already, the second call finds the operation type at 0
    // and does nothing.
    if (!downloader->getHTTPDirectoryList(folder)) {
        Empty(AppEngine::kEventStudentDirectoryReceived);
        tellDownloadError();
    }
}

void Registry::receivedTC7StudentDirectoryData()
{
    Empty(AppEngine::kEventStudentDirectoryReceived);
    setReceivedDirectoryData(getStudentDirectoryDownloader()->getCurrentData());
}

void Registry::receivedTC7StudentFileData()
{
    Empty(AppEngine::kEventStudentFileReceived);
    receivedStudentFileData(getStudentFileDownloader()->getCurrentData());
}

void Registry::setReceivedDirectoryData(const std::vector<uint8_t>& data)
{
    std::string listing(data.begin(), data.end());
    // A refusal is treated like an empty listing and ends at the size test below, without a
    // message.
    if (listing.compare(0, 5, "ERROR") == 0)
        listing.clear();
    // Exactly one byte is the answer for an empty folder; listings of no bytes or of two are
    // ignored further down.
    if (listing.size() == 1) {
        // No student file online yet.
        if (StudentReport* current = ::GetStudentReport())
            current->Save(true);
        else
            askForStudentName();
        return;
    }
    if (listing.size() < 3)
        return;
    const std::vector<std::string> names = parseDirectoryList(listing);
    // A server name becomes a local file name: one component ending ".stu".
    if (names.empty() || !EndsWith(names.front(), ".stu") || !IsServerComponent(names.front()))
        return;
    // Only the first name is fetched. The path is kept because receivedStudentFileData takes the
    // report's local file name from it.
    m_file_path = getUserDirectoryPath() + "/" + names.front();
    m_current_operation_type = kFetchingStudentFile;
    Downloader* downloader = getStudentFileDownloader();
    downloader->setFailureHandler([this] { tellDownloadError(); });
    Empty(AppEngine::kEventStudentFileReceived);
    Listen(AppEngine::kEventStudentFileReceived, &Registry::receivedTC7StudentFileData);
    downloader->setMessageForFileDataReceived(AppEngine::kEventStudentFileReceived);
    if (!downloader->getOnlineFileData(m_file_path)) {
        Empty(AppEngine::kEventStudentFileReceived);
        tellDownloadError();
    }
}

void Registry::receivedStudentFileData(const std::vector<uint8_t>& data)
{
    // The fetch counts as over before the data is judged, so a failure told after this shows no
    // message.
    m_current_operation_type = 0;
    if (data.size() < 9)
        return;
    const uint32_t tag = FirstTag(data);
    // What the report's reader does not take is ignored, as a short reply is.
    if (tag != MakeTag("StHd") && tag != MakeTag("A6Sr") && tag != MakeTag("A7Se") && tag != MakeTag("SbSr"))
        return;
    auto online = std::make_unique<StudentReport>(data);
    if (online->Refused())
        return;
    const size_t slash = m_file_path.rfind('/');
    // The part after the last slash: "site1/ann_user/ann.stu" gives "ann.stu".
    online->SetFileName(Platform::WideFromUtf8(slash == std::string::npos ? m_file_path : m_file_path.substr(slash + 1)));
    if (StudentReport* current = ::GetStudentReport()) {
        // Both then hold the better of each record; a report of another
        // student is refused and the current one stays as it was.
        if (current->MergeInto(*online))
            online->MergeInto(*current);
        // The downloaded report has served for the merge only and is freed here; the current one
        // stays current.
        return;
    }
    MakeCurrent(online.release());
}

void Registry::tellDownloadError()
{
    // Both downloaders and both failed starts lead here; clearing the type below makes sure that
    // one fetch shows one message.
    if (m_current_operation_type != kFetchingStudentFile)
        return;
    m_current_operation_type = 0;
    // From here on, closing the file browser or cancelling a password request leads to
    // cancelPendingStudent.
    registerListeners();
    ::ShowMessagePanel(kDownloadErrorMessage);
    if (m_local_user_file_count >= 2)
        if (FileHandler* handler = ::GetFileHandler())
            handler->ShowStudentFileBrowser();
}

// ---- a report chosen by File > Load Student Report... -----------------------------------------

void Registry::OpenChosenReportPassword(const StudentReport& /*report*/) {}
void Registry::CloseChosenReportPassword() {}

void Registry::loadChosenReport(std::unique_ptr<StudentReport> report)
{
    if (!report)
        return;
    if (!report->HasPassword()) {
        MakeCurrent(report.release());
        return;
    }
    // In a shared lab a student becomes another only with that one's password.
    CloseChosenReportPassword();
    // Frees an earlier report that was still waiting for its password, which is why its panel is
    // closed first.
    m_chosen_report = std::move(report);
    // registerListeners uses the same two password events. Each side empties them before it
    // listens, so an answer reaches only the one that asked last.
    Empty(AppEngine::kEventPasswordConfirmed);
    Empty(AppEngine::kEventPasswordCancelled);
    Listen(AppEngine::kEventPasswordConfirmed, &Registry::chosenReportConfirmed);
    Listen(AppEngine::kEventPasswordCancelled, &Registry::chosenReportCancelled);
    // The panel is given a reference; m_chosen_report keeps the report alive until one of the two
    // handlers runs.
    OpenChosenReportPassword(*m_chosen_report);
}

void Registry::chosenReportConfirmed()
{
    Empty(AppEngine::kEventPasswordConfirmed);
    Empty(AppEngine::kEventPasswordCancelled);
    CloseChosenReportPassword();
    if (m_chosen_report)
        MakeCurrent(m_chosen_report.release());
}

void Registry::chosenReportCancelled()
{
    Empty(AppEngine::kEventPasswordConfirmed);
    Empty(AppEngine::kEventPasswordCancelled);
    CloseChosenReportPassword();
    if (!m_chosen_report)
        return;
    // Cancelling does not go back to the student before: the current student becomes none and the
    // hub's account is emptied.
    m_chosen_report.reset();
    MakeCurrent(nullptr);
    ::SetOrvellesAccount(std::wstring());
}

// ---- lab mode ---------------------------------------------------------------------------------

void Registry::OpenLabChooser(const std::wstring& /*account*/) {}
void Registry::CloseLabChooser() {}
void Registry::ShowLabChooserMessage(const std::wstring& /*message*/) {}

void Registry::startLabMode()
{
    m_lab_mode = true;
    // This copy goes into the reports that receivedStudentName makes, while the chooser reads the
    // hub's account afresh each time it opens.
    m_orvelles_account = ClassAccount::HubAccount();
    getLabEditionStudent();
}

void Registry::getLabEditionStudent()
{
    m_panel_showing = true;
    OpenLabChooser(ClassAccount::HubAccount());
}

void Registry::closeLabChooseStudentPanel()
{
    CloseLabChooser();
    m_panel_showing = false;
}

void Registry::setLabChooseStudentMessage(const std::wstring& message) { ShowLabChooserMessage(message); }

void Registry::coordinateMatchingLocalStudentFile(const std::wstring& fileName, std::unique_ptr<StudentReport> report)
{
    if (fileName.empty() || !report)
        return;
    std::vector<uint8_t> data;
    FileHandler* handler = ::GetFileHandler();
    // The local file's better records go into the given report, and the local one is then freed. A
    // missing or unreadable local file leaves the report as it came.
    if (handler && handler->ReadStudentFile(fileName, data))
        if (std::unique_ptr<StudentReport> local = ReportFromFileData(data, fileName))
            local->MergeInto(*report);
    MakeCurrent(report.release());
}

// ---- the pending student ----------------------------------------------------------------------

void Registry::registerListeners()
{
    // Makes repeated calls harmless: each event ends up with one handler.
    deregisterListeners();
    Listen(AppEngine::kEventPasswordConfirmed, &Registry::adoptPendingStudent);
    Listen(AppEngine::kEventPasswordCancelled, &Registry::cancelPendingStudent);
    Listen(AppEngine::kEventStudentFilesClosed, &Registry::cancelPendingStudent);
}

void Registry::deregisterListeners()
{
    Empty(AppEngine::kEventPasswordConfirmed);
    Empty(AppEngine::kEventPasswordCancelled);
    Empty(AppEngine::kEventStudentFilesClosed);
}

void Registry::adoptPendingStudent()
{
    // With nothing pending the listeners stay in place, still waiting.
    if (!m_pending_student_report)
        return;
    deregisterListeners();
    // Done while the report is still held here; the release below gives it to the keeper.
    m_pending_student_report->AdoptLocalCopy();
    MakeCurrent(m_pending_student_report.release());
}

void Registry::cancelPendingStudent()
{
    // Runs with nothing pending too, and the current student still becomes none.
    m_pending_student_report.reset();
    MakeCurrent(nullptr);
    deregisterListeners();
    // Outside lab mode a songwriter goes on without a student; in lab mode
    // the quit sequence runs, which asks about unsaved songs.
    if (m_lab_mode)
        ::QuitProgram();
}
