// The student registry: the loaders over a temporary Documents folder, the
// name request's report, the online copy through scripted transfers, the
// download failure, and the pending student with lab mode off and on.

#include "students/Registry.h"

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "platform/files/FileAccess.h"
#include "platform/strings/Utf8.h"
#include "students/StudentRecordBytes.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using CantavoCore::Activity;
using TestSupport::RecordingHub;
using TestSupport::ScopedSetting;

namespace {

// StudentImage writes its one activity under this id and Points looks the same id up, so both must
// keep using it. A test that needs a second activity takes kId + 1.
constexpr uint32_t kId = 0x0ABC0001;

// Counts the browsers asked for.
struct BrowserHandler : FileHandler {
    // The overrides open nothing, so these counts are the only trace of a request. They add up
    // over the whole test unless it sets them back.
    int shown = 0;
    int closed = 0;
    void ShowStudentFileBrowser() override { ++shown; }
    void CloseStudentFileBrowser() override { ++closed; }
};

// File > Load Student Report...'s choice: the file of `path`.
struct ChoosingHandler : BrowserHandler {
    std::string path;
    // The choice is answered before the call returns, so a test can look at the hub right after
    // ShowStudentReportPanel.
    void ChooseFileToOpen(OpenKind kind, std::function<void(const std::string&)> chosen) override
    {
        EXPECT_EQ(kind, OpenKind::kStudentReport);
        chosen(path);
    }
};

// Counts the name panels asked for.
struct PanelRegistry : Registry {
    int opened = 0;
    int closed = 0;
    // No name comes from here: a test gives it with setFirstName and setLastName and then fires
    // the event of the answer itself.
    void OpenStudentNamePanel(const std::wstring&) override { ++opened; }
    void CloseStudentNamePanel() override { ++closed; }
    // The lab chooser: opened with which account, closed.
    std::vector<std::wstring> choosersOpened;
    int choosersClosed = 0;
    void OpenLabChooser(const std::wstring& account) override { choosersOpened.push_back(account); }
    void CloseLabChooser() override { ++choosersClosed; }
    // The password panel of a chosen report: asked for whose report, closed.
    std::vector<std::wstring> passwordsAsked;
    int passwordsClosed = 0;
    void OpenChosenReportPassword(const StudentReport& report) override
    {
        // The name is stored and not the report, so the entry still reads well after the report
        // has been handed on or destroyed.
        passwordsAsked.push_back(report.GetFullName());
    }
    void CloseChosenReportPassword() override { ++passwordsClosed; }
};

std::unique_ptr<StudentReport> Student(const wchar_t* first, const wchar_t* last, uint32_t number)
{
    // The names and the number are set before the header record is created. The caller owns the
    // result and calls release() where the hub or the file handler takes a raw pointer.
    auto report = std::make_unique<StudentReport>();
    report->SetNames(first, last);
    report->SetNumber(number);
    report->CreateHeaderRecord();
    return report;
}

// Members are built in the order they stand in: the hub before the guard that installs it, and the
// transports before the registry. Moving one can leave another with a pointer to something not yet
// built or already gone.
struct RegistryTest : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    BrowserHandler handler;
    std::string documents = TestSupport::MakeTemporaryFolder("student-registry");
    // The five settings start without a value, so no test depends on what the machine has stored.
    // A test sets just those it needs.
    ScopedSetting userName{Registry::kUserNameKey, std::nullopt};
    ScopedSetting primary{Registry::kPrimaryUserKey, std::nullopt};
    ScopedSetting installation{Registry::kInstallationSetting, std::nullopt};
    ScopedSetting installationUser{Registry::kInstallationUserSetting, std::nullopt};
    ScopedSetting server{Downloader::kServerSetting, std::nullopt};
    // Before the registry: its downloaders' transfers go first.
    TestSupport::ScriptedTransports transports;
    // Held by pointer so that a table test can begin each case with a fresh registry, and so that
    // the destructor can end it ahead of the other members.
    std::unique_ptr<PanelRegistry> registry;

    RegistryTest()
    {
        // The folder and the file handler are in place before the registry is made, so nothing it
        // does can reach the real Documents folder.
        Platform::SetDocumentsFolder(documents);
        bridge.setFileHandler(&handler);
        registry = std::make_unique<PanelRegistry>();
    }
    ~RegistryTest() override
    {
        // The registry goes first, while the hub, the handler and the folder still stand. The
        // student goes next, before the handler, because a student is saved as it goes.
        registry.reset();
        bridge.setStudentReport(nullptr);
        bridge.setFileHandler(nullptr);
        // The listener table is shared by the whole program, not owned by the fixture. A listener
        // left in it would still be called in the next test, after the registry it belongs to is
        // gone.
        for (uint32_t event : {52u, 53u, 56u, 74u, 75u, 89u, 91u, 114u})
            AppEngine::EventListenerTable::ClearListeners(event);
        Platform::SetDocumentsFolder(std::string());
        std::error_code ignored;
        // The overload with an error code does not throw. An exception leaving a destructor would
        // end the whole test program.
        std::filesystem::remove_all(documents, ignored);
    }
    std::string Folder() { return handler.GetStudentFilesFolder(); }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& data)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when the method returns.
        std::ofstream(Folder() + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // A student with one activity record of the points.
    std::vector<uint8_t> StudentImage(uint32_t number, int32_t points)
    {
        // The image is made by the report class itself, so it has the layout its own reader
        // expects and needs no hand-written bytes.
        auto report = Student(L"Jane", L"Miller", number);
        Activity activity;
        activity.identity.activityId = kId;
        activity.results.points = points;
        report->UpdateActivityRecord(activity);
        return report->Image();
    }
    // A missing report and a missing record both give 0, the same as a record of no points. Tests
    // therefore use points above 0 when they want to prove that a record is there.
    static uint32_t Points(const StudentReport* report)
    {
        const DataRecord* record = report ? report->FindActivityRecord(kId) : nullptr;
        if (!record)
            return 0;
        const uint8_t* b = record->bytes + 20;
        // The points are a big-endian number at offset 20 of the record: 30 is stored as 00 00 00
        // 1E. Each of the upper bytes is widened before its shift, since a byte of 0x80 or more
        // shifted by 24 would not fit an int.
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    // All three settings are needed: the two names make up the server folder, and without a folder
    // no request is sent even if the server is set. Call it before a loader, because loading a
    // student can already start the listing.
    void GoOnline()
    {
        installation.Set("school");
        installationUser.Set("lab_user");
        server.Set("https://127.0.0.1:8443");
    }
};

} // namespace

TEST_F(RegistryTest, ItsCreationLoadsNoStudent)
{
    WriteFile("MillerJane4711.stu", StudentImage(4711, 5));
    // The folder holds exactly one student file, which loadHomeStudent would load at once. An
    // empty hub here shows that the constructor does not look for files.
    Registry fresh;
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(handler.shown, 0);
}

TEST_F(RegistryTest, TheLoadersGoByTheFilesOfTheFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        void (Registry::*loader)();
        int32_t count;
        bool loaded;
        int browsers;
        int namePanels;
    };
    // With no file the three loaders part ways: one asks for the name, one does nothing, one shows
    // the browser. One file is loaded without asking, and several leave the choice to the user.
    const Case cases[] = {
        {"no file, home: the name is asked", {}, &Registry::loadHomeStudent, 0, false, 0, 1},
        {"no file, student file: nothing", {}, &Registry::loadStudentFile, 0, false, 0, 0},
        {"no file, site: the browser", {}, &Registry::loadSiteStudent, 0, false, 1, 0},
        {"one file and a dot file", {"MillerJane4711.stu", ".DS_Store"}, &Registry::loadHomeStudent, 1, true, 0, 0},
        {"three files", {"A1.stu", "B2.stu", "C3.stu"}, &Registry::loadHomeStudent, 3, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's student is saved as it goes, before the folder is emptied.
        bridge.setStudentReport(nullptr);
        // The folder itself is removed, not just its files. An output stream creates no directory,
        // so the writes below need Folder() to provide it again.
        std::filesystem::remove_all(Folder());
        for (const std::string& name : c.files)
            WriteFile(name, StudentImage(4711, 5));
        // Loading a student stores the user name, so it is cleared here to keep one case from
        // reaching into the next.
        userName.Set(std::nullopt);
        handler.shown = 0;
        // A new registry starts with its panel counts at 0. The handler belongs to the fixture and
        // lives on, which is why its count is reset by hand.
        registry = std::make_unique<PanelRegistry>();
        ((*registry).*c.loader)();
        // Dot files are left out of the count: the folder with MillerJane4711.stu and .DS_Store
        // counts as 1, and so its student is loaded directly.
        EXPECT_EQ(registry->localUserFileCount(), c.count);
        EXPECT_EQ(bridge.GetStudentReport() != nullptr, c.loaded);
        EXPECT_EQ(handler.shown, c.browsers);
        EXPECT_EQ(registry->opened, c.namePanels);
        if (c.loaded) {
            EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Jane Miller");
            EXPECT_EQ(bridge.GetStudentReport()->GetFileName(), L"MillerJane4711.stu");
            EXPECT_EQ(Registry::getUserName(), L"Jane Miller") << "the user name is stored";
        }
    }
}

TEST_F(RegistryTest, AFileThatIsNoStudentFileLoadsNothing)
{
    // The extension is right and it is the only file, so the loader does pick it. The content
    // decides: four tag letters followed by zeros give no student.
    WriteFile("notes.stu", std::vector<uint8_t>{'T', 'C', 'S', 't', 0, 0, 0, 0, 0, 0});
    registry->loadHomeStudent();
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
}

TEST_F(RegistryTest, TheNameGivesANewCurrentStudentSavedAsThePrimaryUser)
{
    registry->askForStudentName();
    EXPECT_EQ(registry->opened, 1);
    // These two calls and the event below play the part of the name panel. The names must be set
    // before the event, because its listener builds the student from them.
    registry->setFirstName(L"Jane");
    registry->setLastName(L"Miller");
    AppEngine::FireEvent(AppEngine::kEventStudentNameEntered);
    EXPECT_EQ(registry->closed, 1);
    StudentReport* report = bridge.GetStudentReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetFullName(), L"Jane Miller");
    // The new student is written at once and not at some later save: the changed flag is already
    // down and the file exists under the report's own name.
    EXPECT_FALSE(report->IsChanged()) << "saved";
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/" + Platform::Utf8FromWide(report->GetFileName())));
    EXPECT_TRUE(Registry::isPrimaryUser(report));

    // The listeners went with the answer: a second answer makes nothing.
    AppEngine::FireEvent(AppEngine::kEventStudentNameEntered);
    // Comparing pointers and not names matters here, since a second report made from the same two
    // names would look alike.
    EXPECT_EQ(bridge.GetStudentReport(), report);

    // A later student is not the primary user.
    auto other = Student(L"Ann", L"Other", 99);
    // The first student file made on this machine names the primary user. Noting another one, here
    // number 99, must not replace the stored one.
    Registry::noteStudentFileMade(*other);
    EXPECT_FALSE(Registry::isPrimaryUser(other.get()));
}

TEST_F(RegistryTest, WithoutAStoredNumberNobodyIsThePrimaryUser)
{
    auto report = Student(L"Jane", L"Miller", 4711);
    // The setting has no value in this fixture, so there is nothing for 4711 to match. A null
    // report is answered with false as well, so callers need no check of their own.
    EXPECT_FALSE(Registry::isPrimaryUser(report.get()));
    EXPECT_FALSE(Registry::isPrimaryUser(nullptr));
}

TEST_F(RegistryTest, ACancelledNameOnlyClosesThePanel)
{
    for (bool lab : {false, true}) {
        SCOPED_TRACE(lab ? "lab mode" : "not lab mode");
        bridge.ClearCalls();
        registry->setLabMode(lab);
        // The same registry serves both rounds and the list only grows, so it is emptied for the
        // size check to speak of this round alone.
        registry->choosersOpened.clear();
        registry->askForStudentName();
        AppEngine::FireEvent(AppEngine::kEventStudentNameCancelled);
        EXPECT_EQ(bridge.GetStudentReport(), nullptr);
        // Cancelling the name never quits, not even in lab mode. That sets it apart from
        // cancelling a pending student, which does quit there.
        EXPECT_EQ(bridge.CountOf("QuitProgram"), 0u);
        // In lab mode the chooser comes back: it is the student's only way to a file.
        EXPECT_EQ(registry->panelShowing(), lab);
        EXPECT_EQ(registry->choosersOpened.size(), lab ? 1u : 0u);
    }
}

TEST_F(RegistryTest, ACancelledPendingStudentQuitsInLabModeOnly)
{
    for (bool lab : {false, true}) {
        for (uint32_t event : {AppEngine::kEventPasswordCancelled, AppEngine::kEventStudentFilesClosed}) {
            SCOPED_TRACE(std::string(lab ? "lab mode, event " : "not lab mode, event ") + std::to_string(event));
            bridge.ClearCalls();
            // Each round needs a student of its own, because the answer takes the current one off
            // the hub.
            bridge.setStudentReport(Student(L"Jane", L"Miller", 1).release());
            registry->setLabMode(lab);
            registry->registerListeners();
            AppEngine::FireEvent(event);
            EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "no current student";
            EXPECT_EQ(bridge.CountOf("QuitProgram"), lab ? 1u : 0u) << "through the quit sequence";
            // The first answer must remove the listeners of both ways to cancel. If one stayed,
            // the second event would raise the count in lab mode from 1 to 2.
            AppEngine::FireEvent(event);
            EXPECT_EQ(bridge.CountOf("QuitProgram"), lab ? 1u : 0u) << "the listeners went";
        }
    }
}

TEST_F(RegistryTest, AdoptingWithoutAPendingStudentDoesNothing)
{
    auto* current = Student(L"Jane", L"Miller", 1).release();
    bridge.setStudentReport(current);
    registry->registerListeners();
    // The listeners are in place but the registry holds no pending report. Confirming must then
    // leave the hub alone and not replace the current student with null.
    AppEngine::FireEvent(AppEngine::kEventPasswordConfirmed);
    EXPECT_EQ(bridge.GetStudentReport(), current);
}

TEST_F(RegistryTest, TheServerFolderIsTwoPlainNames)
{
    EXPECT_EQ(registry->getUserDirectoryPath(), "") << "none by default";
    installation.Set("school");
    installationUser.Set("lab_user");
    EXPECT_EQ(registry->getUserDirectoryPath(), "vornel12/school/lab_user");
    // The second setting stays valid during this loop, so each refusal is due to the first name
    // alone. Each name has to be one plain path segment: no climbing, no slash, no leading dot,
    // not empty. One bad name empties the whole path, not just its own part.
    for (const char* bad : {"..", "a/b", ".hidden", ""}) {
        installation.Set(bad);
        EXPECT_EQ(registry->getUserDirectoryPath(), "") << bad;
    }
    // The first name is made good again, so that the missing _user ending is all that is left to
    // refuse.
    installation.Set("school");
    installationUser.Set("lab");
    EXPECT_EQ(registry->getUserDirectoryPath(), "") << "the second name ends in _user";
}

TEST_F(RegistryTest, ListingsAreSplitAtTabs)
{
    EXPECT_EQ(Registry::parseDirectoryList("a.stu"), std::vector<std::string>{}) << "no tab, no names";
    // A tab ends a name rather than standing between two, so text after the last tab is not a
    // name. The five pieces here are a.stu, an empty one, .x, ab.c and b.stu, and just the first
    // and the last remain.
    EXPECT_EQ(Registry::parseDirectoryList("a.stu\t\t.x\tab.c\tb.stu\t"),
              (std::vector<std::string>{"a.stu", "b.stu"}));
}

TEST_F(RegistryTest, WithoutAServerFolderNothingGoesOnline)
{
    // The server alone is set. With the two folder names missing the path is empty, and the fetch
    // stops before any transfer starts.
    server.Set("https://127.0.0.1:8443");
    registry->fetchOnlineStudentFile();
    EXPECT_TRUE(transports.requests.empty());
}

TEST_F(RegistryTest, TheOnlineCopyOfTheSameStudentIsMergedBothWays)
{
    GoOnline();
    WriteFile("MillerJane4711.stu", StudentImage(4711, 30));
    // Loading the local student also asks the server for its listing, so the first request appears
    // without a call to fetchOnlineStudentFile.
    registry->loadHomeStudent();
    ASSERT_EQ(transports.requests.size(), 1u);
    EXPECT_NE(transports.requests[0].url.find("qzlist.cgi?PIN=284615&PATH=vornel12/school/lab_user"), std::string::npos);
    // A scripted transfer ends only when the test answers it. That lets the test check each
    // request before the reply that leads to the next one.
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
    ASSERT_EQ(transports.requests.size(), 2u);
    EXPECT_NE(transports.requests[1].url.find("qzdown.cgi?PIN=284615&PATH=vornel12/school/lab_user/MillerJane4711.stu"),
              std::string::npos);
    EXPECT_EQ(registry->filePath(), "vornel12/school/lab_user/MillerJane4711.stu");

    // The online copy knows a second activity and fewer points in the first.
    auto online = Student(L"Jane", L"Miller", 4711);
    // The two copies are each better in one place: the local one has 30 points against 10 here,
    // and this one alone has the second activity. A merge that simply took either side would fail
    // one of the checks below.
    Activity first;
    first.identity.activityId = kId;
    first.results.points = 10;
    online->UpdateActivityRecord(first);
    Activity second;
    second.identity.activityId = kId + 1;
    second.results.points = 7;
    online->UpdateActivityRecord(second);
    const std::vector<uint8_t> image = online->Image();
    // The string is built from a range and so keeps the zero bytes of the image. Building it from
    // a character pointer would cut it off at the first one.
    ASSERT_TRUE(transports.Answer(200, std::string(image.begin(), image.end())));

    StudentReport* current = bridge.GetStudentReport();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(Points(current), 30u) << "the better record kept";
    EXPECT_NE(current->FindActivityRecord(kId + 1), nullptr) << "the online record joined";
    // Once its records are merged the online report is of no more use. Were it still pending, a
    // later password confirmation could put it in place of the merged one.
    EXPECT_EQ(registry->pendingStudentReport(), nullptr) << "the online report went";
}

TEST_F(RegistryTest, ListingRepliesAsATable)
{
    GoOnline();
    struct Case {
        const char* what;
        std::string reply;
        bool current;
        size_t requests;     // after the listing's
        int namePanels;
        bool saved;
    };
    // The replies lie on both sides of each rule. One byte leads to a save or to the name panel,
    // depending on whether there is a student, while two bytes lead to neither. Names that climb
    // or have another extension are dropped before a download is asked for.
    const Case cases[] = {
        {"ERROR 5004: nothing fetched", "ERROR 5004", true, 0, 0, false},
        {"one byte with a student: saved", "\n", true, 0, 0, true},
        {"one byte without one: the name asked", "\n", false, 0, 1, false},
        {"a name that climbs is refused", "../a.stu\t", true, 0, 0, false},
        {"a name that is no student file", "notes.txt\t", true, 0, 0, false},
        {"two bytes: nothing", "ab", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry = std::make_unique<PanelRegistry>();
        // The transports outlive the registry of each case, so the old requests are removed for
        // the count below to start at the listing.
        transports.requests.clear();
        bridge.setStudentReport(nullptr);
        bridge.ClearCalls();
        if (c.current) {
            auto report = Student(L"Jane", L"Miller", 4711);
            // The flag is raised on purpose: finding it down after the reply is how the test sees
            // that the student was saved.
            report->SetChanged(true);
            bridge.setStudentReport(report.release());
        }
        registry->fetchOnlineStudentFile();
        ASSERT_TRUE(transports.Answer(200, c.reply));
        // The 1 is the listing request itself. Each row expects 0 more, so no reply in this table
        // may start a download.
        EXPECT_EQ(transports.requests.size(), 1 + c.requests);
        EXPECT_EQ(registry->opened, c.namePanels);
        EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 0u) << "no message";
        if (c.current) {
            EXPECT_EQ(!bridge.GetStudentReport()->IsChanged(), c.saved);
        }
    }
}

TEST_F(RegistryTest, OnlineFilesTheReaderDoesNotTakeAreIgnored)
{
    GoOnline();
    // A record starts with a four-letter tag and a big-endian length. In the first reply the
    // digits 1234 would be read as the length 0x31323334, far beyond its 8 bytes; the second has
    // no proper tag at all.
    for (const std::string& reply : {std::string("StHd1234"), std::string("junkjunkjunk")}) {
        SCOPED_TRACE(reply);
        registry = std::make_unique<PanelRegistry>();
        bridge.setStudentReport(nullptr);
        registry->fetchOnlineStudentFile();
        ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
        // The second answer goes to the download that the listing started. If the reader takes
        // nothing from it, the hub must stay empty rather than receive a report without a student.
        ASSERT_TRUE(transports.Answer(200, reply));
        EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "no empty report made current";
    }
}

TEST_F(RegistryTest, WithoutACurrentStudentTheOnlineCopyBecomesCurrent)
{
    GoOnline();
    registry->fetchOnlineStudentFile();
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
    const std::vector<uint8_t> image = StudentImage(4711, 12);
    ASSERT_TRUE(transports.Answer(200, std::string(image.begin(), image.end())));
    ASSERT_NE(bridge.GetStudentReport(), nullptr);
    // The reply carries no file name of its own. The last name, first name and number of the
    // student give the one expected here.
    EXPECT_EQ(bridge.GetStudentReport()->GetFileName(), L"MillerJane4711.stu");
    EXPECT_EQ(registry->pendingStudentReport(), nullptr) << "the hub's, not the registry's";

    // A later password confirmed adopts nothing: the registry holds no pointer to it.
    registry->registerListeners();
    // The report has one owner, now the hub. A pointer left in the registry would let this event
    // hand over the same report a second time.
    StudentReport* current = bridge.GetStudentReport();
    AppEngine::FireEvent(AppEngine::kEventPasswordConfirmed);
    EXPECT_EQ(bridge.GetStudentReport(), current);
}

TEST_F(RegistryTest, AnUnreachableServerSaysSoAndShowsTheBrowserWithTwoFiles)
{
    GoOnline();
    WriteFile("A1.stu", StudentImage(1, 5));
    WriteFile("B2.stu", StudentImage(2, 5));
    // Two files leave the choice open, so the browser is shown, and the request for the online
    // copy is started alongside it.
    registry->loadSiteStudent();
    EXPECT_EQ(handler.shown, 1);
    // The browser is answered while the transfer is still open. It is closed by then, so the
    // second showing below must come from the failure.
    AppEngine::FireEvent(AppEngine::kEventLocalStudentFileChosen);
    EXPECT_EQ(handler.closed, 1);
    ASSERT_TRUE(transports.Fail());
    EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
    EXPECT_EQ(handler.shown, 2) << "the browser again";

    // The pending listeners are in place; cancelling leaves no student and runs on.
    AppEngine::FireEvent(AppEngine::kEventPasswordCancelled);
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    // The registry is not in lab mode, so cancelling here takes the student away without ending
    // the program.
    EXPECT_EQ(bridge.CountOf("QuitProgram"), 0u);
}

TEST_F(RegistryTest, TheBrowsersChoiceBecomesTheHubsAndTheHandlerForgetsIt)
{
    registry->showStudentFiles();
    EXPECT_EQ(handler.shown, 1);
    // The raw pointer passes from the test to the handler and on to the hub. The handler has to
    // drop it on the way, or two places would hold the same report.
    StudentReport* chosen = Student(L"Jane", L"Miller", 3).release();
    handler.SetLocalStudentFileData(chosen);
    AppEngine::FireEvent(AppEngine::kEventLocalStudentFileChosen);
    EXPECT_EQ(bridge.GetStudentReport(), chosen);
    EXPECT_EQ(handler.GetLocalStudentFileData(), nullptr);
    EXPECT_EQ(handler.closed, 1);
    AppEngine::FireEvent(AppEngine::kEventLocalStudentFileChosen);
    EXPECT_EQ(handler.closed, 1) << "its listener went";
}

TEST_F(RegistryTest, TheProgramsRegistryIsMadeOnceUnlessOneIsInstalled)
{
    Registry* own = Registry::Get();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Registry::Get(), own);
    // The fixture keeps ownership of the installed registry. It must be taken out again before the
    // fixture ends, or Get() would return a destroyed object.
    Registry::Install(registry.get());
    EXPECT_EQ(Registry::Get(), registry.get());
    Registry::Install(nullptr);
    // Installing another registry only covers the program's own one. That one is neither destroyed
    // nor made anew and comes back as the same object.
    EXPECT_EQ(Registry::Get(), own);
}

TEST_F(RegistryTest, EveryNewCurrentReportIsNamedToTheStartScreen)
{
    std::vector<std::wstring> shown;
    // The function refers to the local list, so it has to be removed before the list goes out of
    // scope: the fixture still changes the current student in its destructor.
    Registry::setStudentNameShower([&](const std::wstring& name) { shown.push_back(name); });
    Registry::MakeCurrent(Student(L"Jane", L"Miller", 1).release());
    // Having no student is announced as well, with an empty name, so the start screen does not go
    // on showing the previous one.
    Registry::MakeCurrent(nullptr);
    Registry::setStudentNameShower(nullptr);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Jane Miller", L""}));
}

TEST_F(RegistryTest, AChosenStudentFileBecomesTheCurrentReportOnceAndOtherFilesAreIgnored)
{
    ChoosingHandler chooser;
    bridge.setFileHandler(&chooser);
    const std::string folder = Folder();
    WriteFile("legacy.stu", std::vector<uint8_t>{'T', 'C', 'S', 't', 0, 0, 0, 9, 1, 2, 3, 4});
    WriteFile("MillerJane4711.stu", StudentImage(4711, 30));

    chooser.path = folder + "/legacy.stu";
    chooser.ShowStudentReportPanel();
    EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "a 'TCSt' file is not loaded";
    chooser.path = folder + "/missing.stu";
    chooser.ShowStudentReportPanel();
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);

    // The chooser may hand over a file URL instead of a plain path, and both have to lead to the
    // same file.
    chooser.path = "file://" + folder + "/MillerJane4711.stu";
    chooser.ShowStudentReportPanel();
    ASSERT_NE(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Jane Miller");
    EXPECT_EQ(Points(bridge.GetStudentReport()), 30u);
    EXPECT_EQ(chooser.followUp, 0u) << "loaded once: no later panel loads it again";
    // The chooser is a local variable and ends before the fixture's destructor runs. The fixture's
    // handler goes back on the hub so that the student's last save does not reach a destroyed one.
    bridge.setFileHandler(&handler);
}

TEST_F(RegistryTest, AChosenStudentFileWithAPasswordBecomesCurrentOnlyOnceItIsTyped)
{
    ChoosingHandler chooser;
    bridge.setFileHandler(&chooser);
    // Installed so that the request for the password arrives at this registry, where
    // passwordsAsked records it and no real panel opens.
    Registry::Install(registry.get());
    auto protectedReport = Student(L"John", L"Smith", 12);
    protectedReport->SetPassword(L"s3cret");
    // The account differs from the one made current below, so it would show if the chosen file's
    // account were taken over before the password.
    protectedReport->SetAccount(L"otherclass");
    WriteFile("SmithJohn12.stu", protectedReport->Image());
    chooser.path = Folder() + "/SmithJohn12.stu";
    const struct {
        const char* name;
        uint32_t event;
        const wchar_t* current;
    } cases[] = {
        {"cancelled", AppEngine::kEventPasswordCancelled, nullptr},
        {"typed", AppEngine::kEventPasswordConfirmed, L"John Smith"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another student is current while the file is chosen.
        Registry::MakeCurrent(Student(L"Jane", L"Miller", 4711).release());
        ::SetOrvellesAccount(L"myclass");
        // The setup above has itself told the hub an account. Those calls are cleared so that the
        // checks below see just what the choice and the answer cause.
        bridge.ClearCalls();
        registry->passwordsAsked.clear();
        chooser.ShowStudentReportPanel();
        EXPECT_EQ(registry->passwordsAsked, std::vector<std::wstring>{L"John Smith"});
        ASSERT_NE(bridge.GetStudentReport(), nullptr);
        EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Jane Miller") << "nobody else until the password";
        registry->passwordsClosed = 0;
        AppEngine::FireEvent(c.event);
        EXPECT_EQ(registry->passwordsClosed, 1);
        if (c.current) {
            ASSERT_NE(bridge.GetStudentReport(), nullptr);
            EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), c.current);
        } else {
            EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "as the student files browser does";
            ASSERT_FALSE(bridge.CallsTo("SetOrvellesAccount").empty());
            // The last call counts, not the first: after a cancel the account must end up empty
            // and not stay that of a student who is no longer current.
            EXPECT_EQ(bridge.CallsTo("SetOrvellesAccount").back().args.at(0), "");
        }
        EXPECT_EQ(registry->chosenReport(), nullptr);
        // The listeners went with the answer.
        AppEngine::FireEvent(AppEngine::kEventPasswordCancelled);
        // After the typed password this late cancel must not take John Smith away again. After the
        // cancelled one the hub simply stays empty.
        EXPECT_EQ(bridge.GetStudentReport() != nullptr, c.current != nullptr);
    }
    // The installed registry and the local chooser are both taken out before either can end, so no
    // shared pointer to them outlives this test.
    Registry::Install(nullptr);
    bridge.setFileHandler(&handler);
}

TEST_F(RegistryTest, LabModeOpensTheChooserWithTheHubsAccountAndTheNameRequestClosesIt)
{
    ::SetOrvellesAccount(L"myclass");
    registry->startLabMode();
    EXPECT_TRUE(registry->labMode());
    EXPECT_TRUE(registry->panelShowing());
    // The chooser gets the account last told to the hub, so it can start at the student's own
    // class.
    EXPECT_EQ(registry->choosersOpened, std::vector<std::wstring>{L"myclass"});
    registry->askForStudentName();
    // One panel gives way to the other: the chooser is closed by the request for the name, and the
    // name panel is opened once.
    EXPECT_EQ(registry->choosersClosed, 1);
    EXPECT_EQ(registry->opened, 1);
    ::SetOrvellesAccount(L"");
}

TEST_F(RegistryTest, TheChosenClassFileIsReconciledWithItsLocalCopyAndMadeCurrent)
{
    Activity activity;
    activity.identity.activityId = kId;
    // The local copy is better in one activity.
    std::unique_ptr<StudentReport> local = Student(L"Jane", L"Miller", 4711);
    activity.results.points = 50;
    local->CreateActivityRecord(activity);
    const std::wstring name = local->GetFileName();
    // Both reports have the same names and number and so the same file name, which is how the
    // local copy is found for the online one.
    ASSERT_TRUE(handler.WriteStudentFile(name, local->Image()));
    std::unique_ptr<StudentReport> online = Student(L"Jane", L"Miller", 4711);
    activity.results.points = 10;
    online->CreateActivityRecord(activity);
    // The plain pointer is kept because the report is moved away in the next line. It shows later
    // that the online report itself became current, with the local results merged into it, and not
    // the other way round.
    StudentReport* chosen = online.get();
    registry->coordinateMatchingLocalStudentFile(name, std::move(online));
    ASSERT_EQ(bridge.GetStudentReport(), chosen);
    ASSERT_NE(chosen->FindActivityRecord(kId), nullptr);
    // The online report came with 10 points and the local file holds 50, so 50 proves that the
    // better value was taken over.
    EXPECT_EQ(StudentRecordBytes::Get32(chosen->FindActivityRecord(kId)->bytes + 20), 50u);

    // Another student's local file of that name is not merged; without a
    // local file the report is taken as it is; no report, nothing changes.
    std::unique_ptr<StudentReport> other = Student(L"Al", L"Smith", 12);
    StudentReport* taken = other.get();
    // The file under this name belongs to Jane Miller, number 4711, and the report to Al Smith,
    // number 12. A matching file name is not enough to merge; otherwise he would receive her
    // activity.
    registry->coordinateMatchingLocalStudentFile(name, std::move(other));
    EXPECT_EQ(bridge.GetStudentReport(), taken);
    EXPECT_EQ(taken->FindActivityRecord(kId), nullptr);
    // A null report must not clear the hub: the student taken before stays current.
    registry->coordinateMatchingLocalStudentFile(L"NoneSuch1.stu", nullptr);
    EXPECT_EQ(bridge.GetStudentReport(), taken);
}
