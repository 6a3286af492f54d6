// The lab-mode chooser offscreen, against scripted class-service replies:
// the account listed in lower case, the listing's refusals and failures,
// a student's file taken (at once, or after its password on Return),
// reconciled with its local copy and made current, an old file refused,
// the next save sending the file to the class account, and the end keeping
// here a report that did not reach the class account.

#include "students/ui/LabChooseStudentPanel.h"

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "platform/files/FileAccess.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/net/AccountCheck.h"
#include "students/net/Downloader.h"
#include "students/net/Uploader.h"
#include "students/ui/AppRegistry.h"
#include "students/ui/StudentListScrollView.h"
#include "students/ui/UploadWait.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"
#include "tests/support/OutsideTool.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using TestSupport::RecordingHub;
using TestSupport::ScopedSetting;

namespace {

// Plays the class service for the lab-mode chooser: the registry opens it, and the test answers
// its requests one by one in the order they are sent. A choice runs from listing to row to
// download, then through the password if the file has one, and ends with the report as the current
// one on the bridge. From then on saving that report means an upload to the account. The hub's
// account, the installed registry and the event listeners are shared by the whole program, so the
// fixture's destructor puts them back.
constexpr uint32_t kActivityId = 0x3849206C;

// Builds by hand the 270 bytes of one activity's record, which a test can append to a student
// image as if the work had been done on this computer. Numbers are stored with the highest byte
// first.
std::vector<uint8_t> ActivityRecord(uint32_t id, uint32_t points)
{
    std::vector<uint8_t> b(270, 0);
    const char tag[] = "A6Sr";
    // Copies the four letters and leaves out the zero that ends the C string.
    std::copy(tag, tag + 4, b.begin());
    // The record's own length in two bytes: 270 is 1 times 256 plus 14, so byte 6 is 1 and byte 7
    // is 14.
    b[6] = 270 >> 8;
    b[7] = 270 & 0xFF;
    b[9] = 7;
    // The shift falls from 24 to 0 as i rises, which puts the highest byte first. For 30 points
    // bytes 20 to 22 are 0 and byte 23 is 30.
    for (int i = 0; i < 4; ++i) {
        b[10 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
        b[20 + i] = static_cast<uint8_t>(points >> (24 - 8 * i));
    }
    return b;
}

// The string is built from a range and not from a C string, so zero bytes inside a file image are
// kept.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Built from top to bottom and destroyed from bottom to top. The registry takes the window and
// therefore follows it, and the settings, declared last, are the first to go.
struct LabChooser : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    QMainWindow window;
    FileHandler handler;
    // Before the registry: its downloaders' transfers go first.
    TestSupport::ScriptedTransports transports;
    AppRegistry registry{&window};
    std::string documents = TestSupport::MakeTemporaryFolder("lab-chooser");
    ScopedSetting server{Downloader::kServerSetting, "https://class.example.org"};
    // Lab mode needs this setting as well as a server address, so both are given before a test
    // starts the chooser.
    ScopedSetting labMode{ClassAccount::kLabModeSetting, "true"};
    ScopedSetting installation{Registry::kInstallationSetting, std::nullopt};
    ScopedSetting installationUser{Registry::kInstallationUserSetting, std::nullopt};

    LabChooser()
    {
        Platform::SetDocumentsFolder(documents);
        bridge.setFileHandler(&handler);
        // Comes last, once the documents folder and the file handler are in place, because the
        // registry's work reads and writes student files through them.
        Registry::Install(&registry);
    }
    ~LabChooser() override
    {
        // A report left changed is saved here, not sent.
        labMode.Set(std::nullopt);
        // The report is let go while the file handler and the documents folder are still set,
        // since a changed one is written there at this moment. With lab mode already off, that
        // write makes no upload that nobody would answer.
        bridge.setStudentReport(nullptr);
        ::SetOrvellesAccount(L"");
        Registry::Install(nullptr);
        bridge.setFileHandler(nullptr);
        // The listener table lives as long as the program. Whatever is still registered is
        // cleared, so that an event fired in a later test doesn't reach objects of this one.
        for (uint32_t event : {52u, 53u, 57u, 58u, 66u, 74u, 75u, 106u, 115u})
            AppEngine::EventListenerTable::ClearListeners(event);
        Platform::SetDocumentsFolder(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
    // Gives null while no chooser has been opened, so callers can test the result before using it.
    LabChooseStudentView* Chooser() const
    {
        return registry.labChooser() ? registry.labChooser()->view() : nullptr;
    }
    // Opens the chooser with the hub's account and answers its listing.
    LabChooseStudentView* Listed(const std::wstring& account, const std::string& listing)
    {
        ::SetOrvellesAccount(account);
        // The hub's account has to be set before this call: with one known, the chooser asks for
        // the listing at once, and the Answer below has a request to go to. With an empty account
        // nothing is sent.
        registry.startLabMode();
        LabChooseStudentView* view = Chooser();
        // A failed ASSERT returns without a value, which a function returning a pointer can't do,
        // hence EXPECT here and below.
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(transports.Answer(200, listing));
        return view;
    }
    // Gives Jane Miller, number 4711, by default without a password. Each call builds a separate
    // report owned by the caller, so changing one doesn't affect another.
    static std::unique_ptr<StudentReport> Student(const wchar_t* password = L"")
    {
        auto report = std::make_unique<StudentReport>();
        report->SetNames(L"Jane", L"Miller");
        report->SetNumber(4711);
        report->CreateHeaderRecord();
        if (*password)
            report->SetPassword(password);
        return report;
    }
    void WriteLocal(const std::wstring& name, const std::vector<uint8_t>& image)
    {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the chooser reads it. Binary mode keeps the bytes from being changed as
        // line ends.
        std::ofstream(handler.GetStudentFilesFolder() + "/" + Platform::Utf8FromWide(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // Chooses the row of the name and asks for its file.
    void UseRow(LabChooseStudentView* view, const std::string& name)
    {
        for (StudentEntry* row : view->studentList()->content()->rows())
            if (row->getStudentFileName() == name)
                row->selectButton()->click();
        // Also catches a name that isn't in the list: with no row chosen the button stays
        // disabled.
        ASSERT_TRUE(view->useSelectedButton()->isEnabled());
        // The click sends the download request and returns; the test answers it afterwards.
        QTest::mouseClick(view->useSelectedButton(), Qt::LeftButton);
    }
};

} // namespace

TEST_F(LabChooser, AnAccountTypedInCapitalsIsListedInLowerCase)
{
    ::SetOrvellesAccount(L"");
    registry.startLabMode();
    LabChooseStudentView* view = Chooser();
    ASSERT_NE(view, nullptr);
    // Without an account there is nothing to list, so the chooser opens and waits for one to be
    // typed.
    EXPECT_TRUE(transports.requests.empty());
    view->accountField()->setText("MyClass");
    QTest::mouseClick(view->showNameListButton(), Qt::LeftButton);
    ASSERT_EQ(transports.requests.size(), 1u);
    EXPECT_NE(transports.requests[0].url.find("qzlist.cgi?PIN=284615&PATH=vornel3/orvelles/myclass"),
              std::string::npos);
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\tSmithAl12.stu\t"));
    EXPECT_EQ(view->errorMessage(), "Connected");
    EXPECT_EQ(view->studentList()->content()->rows().size(), 2u);
    EXPECT_TRUE(view->nameListShowing());
    // Listing the typed account also makes it the hub's, in the lower-case form that was sent.
    EXPECT_EQ(ClassAccount::HubAccount(), L"myclass");
    // A row chosen enables "Use selected file"; a new listing disables it.
    view->studentList()->content()->rows()[0]->choseStudent();
    EXPECT_TRUE(view->useSelectedButton()->isEnabled());
    // This second listing is left unanswered on purpose: the choice must be dropped when the
    // request goes out, not when its reply arrives.
    QTest::mouseClick(view->showNameListButton(), Qt::LeftButton);
    EXPECT_FALSE(view->useSelectedButton()->isEnabled());
    EXPECT_EQ(view->studentList()->getCurrentEntry(), nullptr);
}

TEST_F(LabChooser, ListingRepliesAndFailuresAreTold)
{
    // A reply beginning with ERROR means an unknown account, while text without a tab, or with
    // nothing but a dot name and a folder, counts as a listing without students. The reply is not
    // used when fails is true.
    struct Case {
        const char* name;
        bool fails;
        const char* reply;
        const wchar_t* message;
        size_t rows;
    };
    const Case cases[] = {
        {"unknown account", false, "ERROR 5004", LabChooseStudentView::kUnknownAccount, 0},
        {"names without a tab", false, "MillerJane4711.stu", LabChooseStudentView::kNoNames, 0},
        {"only hidden names", false, ".pwd\t#old#\t", LabChooseStudentView::kNoNames, 0},
        {"no connection", true, "", LabChooseStudentView::kConnectionFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetOrvellesAccount(L"myclass");
        registry.startLabMode();
        LabChooseStudentView* view = Chooser();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(c.fails ? transports.Fail() : transports.Answer(200, c.reply));
        EXPECT_EQ(view->errorMessage().toStdWString(), c.message);
        EXPECT_EQ(view->studentList()->content()->rows().size(), c.rows);
        // The request's listener went with its end: a late event changes nothing.
        view->setErrorMessage(L"-");
        // The message was set to "-" just before, so a listener still registered would show itself
        // by replacing it.
        AppEngine::FireEvent(AppEngine::kEventDirectoryListReceived);
        EXPECT_EQ(view->errorMessage(), "-");
    }
}

TEST_F(LabChooser, AFileWithoutPasswordIsTakenAtOnceAndMergedWithItsLocalCopy)
{
    std::unique_ptr<StudentReport> online = Student();
    const std::wstring fileName = online->GetFileName();
    const std::vector<uint8_t> onlineImage = online->Image();
    // The local copy is the online image plus one record of 30 points, so this computer knows of
    // work that the class account doesn't.
    std::vector<uint8_t> localImage = onlineImage;
    const std::vector<uint8_t> activity = ActivityRecord(kActivityId, 30);
    localImage.insert(localImage.end(), activity.begin(), activity.end());
    WriteLocal(fileName, localImage);

    LabChooseStudentView* view = Listed(L"myclass", Platform::Utf8FromWide(fileName) + "\t");
    UseRow(view, Platform::Utf8FromWide(fileName));
    ASSERT_EQ(transports.requests.size(), 2u);
    EXPECT_NE(transports.requests[1].url.find("qzdown.cgi?PIN=284615&PATH=vornel3/orvelles/myclass/" +
                                              Platform::Utf8FromWide(fileName)),
              std::string::npos);
    ASSERT_TRUE(transports.Answer(200, Text(onlineImage)));

    StudentReport* current = ::GetStudentReport();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetFullName(), L"Jane Miller");
    // The served image has no such record, so it can only have come from the local copy.
    EXPECT_NE(current->FindActivityRecord(kActivityId), nullptr);
    EXPECT_FALSE(view->passwordField()->isVisible());
    EXPECT_FALSE(registry.labChooser()->isVisible());
    // The report now belongs to the hub; the view must let go of its pointer, or two places would
    // hold the same report.
    EXPECT_EQ(view->downloadedReport(), nullptr);

    // The next save sends the file to the class account, not to this computer.
    current->SetChanged(true);
    // The local copy is removed first, so a file found there after the save could only have been
    // written by that save.
    std::filesystem::remove(handler.GetStudentFilesFolder() + "/" + Platform::Utf8FromWide(fileName));
    EXPECT_TRUE(current->Save(false));
    ASSERT_EQ(transports.uploads.size(), 1u);
    EXPECT_EQ(transports.uploads[0].fileName, "vornel3/orvelles/myclass/" + Platform::Utf8FromWide(fileName));
    EXPECT_FALSE(std::filesystem::exists(handler.GetStudentFilesFolder() + "/" + Platform::Utf8FromWide(fileName)));
    // Ends the upload before the fixture takes the report away.
    ASSERT_TRUE(transports.Answer(200, "OK"));
}

TEST_F(LabChooser, AFileWithAPasswordIsTakenWhenTheRightOneIsConfirmed)
{
    std::unique_ptr<StudentReport> online = Student(L"secret");
    const std::string fileName = Platform::Utf8FromWide(online->GetFileName());
    LabChooseStudentView* view = Listed(L"myclass", fileName + "\t");
    UseRow(view, fileName);
    // The file arrives whole and is held by the view, but it becomes current only after its
    // password has been confirmed.
    ASSERT_TRUE(transports.Answer(200, Text(online->Image())));
    EXPECT_EQ(::GetStudentReport(), nullptr);
    EXPECT_FALSE(view->passwordField()->isHidden());
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);

    // Typing alone judges nothing; Return does.
    QTest::keyClicks(view->passwordField(), "secreT");
    EXPECT_EQ(view->errorMessage(), "");
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    EXPECT_EQ(view->errorMessage().toStdWString(), LabChooseStudentView::kWrongPassword);
    EXPECT_EQ(::GetStudentReport(), nullptr);
    EXPECT_TRUE(bridge.CallsTo("SetOrvellesName").empty());

    // The wrong attempt is still in the field, and further keys would be added to it.
    view->passwordField()->clear();
    QTest::keyClicks(view->passwordField(), "secret");
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    ASSERT_NE(::GetStudentReport(), nullptr);
    EXPECT_EQ(::GetStudentReport()->GetFullName(), L"Jane Miller");
    EXPECT_EQ(view->downloadedReport(), nullptr);
    // The right panel names the class account under the student.
    EXPECT_EQ(bridge.CallsTo("SetOrvellesName"),
              (std::vector<TestSupport::BridgeCall>{{"SetOrvellesName", {"myclass"}}}));
}

TEST_F(LabChooser, RefusedOrOldFilesAreNotTaken)
{
    std::vector<uint8_t> old = Student()->Image();
    // The image is otherwise a valid current file, so its version of 6 is the one reason to refuse
    // it.
    old[9] = 6;
    // The reply is a std::string because the first case is a file image, and a C string would end
    // at its first zero byte.
    struct Case {
        const char* name;
        bool fails;
        std::string reply;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"version 6", false, Text(old), LabChooseStudentView::kOldFile},
        {"refused", false, "ERROR 12", LabChooseStudentView::kDownloadFailed},
        {"not a student file", false, "twelve bytes", LabChooseStudentView::kDownloadFailed},
        {"no connection", true, "", LabChooseStudentView::kConnectionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round lists and chooses afresh, so no case depends on what the one before left
        // behind.
        LabChooseStudentView* view = Listed(L"myclass", "MillerJane4711.stu\t");
        UseRow(view, "MillerJane4711.stu");
        ASSERT_TRUE(c.fails ? transports.Fail() : transports.Answer(200, c.reply));
        EXPECT_EQ(view->errorMessage().toStdWString(), c.message);
        EXPECT_EQ(::GetStudentReport(), nullptr);
        EXPECT_EQ(view->downloadedReport(), nullptr);
        // The chooser stays open after a failure, so that another file can be picked or the same
        // one tried again.
        EXPECT_TRUE(registry.labChooser()->isVisible());
        view->setErrorMessage(L"-");
        // The download's listener must have gone when the request ended. One still registered
        // would handle this event and overwrite the "-".
        AppEngine::FireEvent(AppEngine::kEventFileDataReceived);
        EXPECT_EQ(view->errorMessage(), "-");
    }
}

TEST_F(LabChooser, CreatingAStudentAsksTheNameForTheAccount)
{
    // A single tab is a valid listing with one empty name, so no row is shown and creating a
    // student is still possible.
    LabChooseStudentView* view = Listed(L"myclass", "\t");
    QTest::mouseClick(view->createStudentButton(), Qt::LeftButton);
    EXPECT_FALSE(registry.labChooser()->isVisible());
    EXPECT_NE(registry.studentNamePanel(), nullptr);
    EXPECT_EQ(ClassAccount::HubAccount(), L"myclass");
    EXPECT_EQ(bridge.CallsTo("SetOrvellesName"),
              (std::vector<TestSupport::BridgeCall>{{"SetOrvellesName", {"myclass"}}}));
    // These three calls do what filling in and confirming the name panel leads to. The last one
    // builds the report and must follow the names.
    registry.setFirstName(L"Al");
    registry.setLastName(L"Smith");
    registry.receivedStudentName();
    ASSERT_NE(::GetStudentReport(), nullptr);
    EXPECT_EQ(::GetStudentReport()->GetAccount(), L"myclass");
    // Saved to the class account.
    ASSERT_EQ(transports.uploads.size(), 1u);
    // rfind with position 0 matches at the start alone, so a result of 0 means the name begins
    // this way. The rest of the file name is left open.
    EXPECT_EQ(transports.uploads[0].fileName.rfind("vornel3/orvelles/myclass/SmithAl", 0), 0u);
    ASSERT_TRUE(transports.Answer(200, "OK"));
}

TEST_F(LabChooser, OutsideLabModeNothingOpens)
{
    labMode.Set("false");
    EXPECT_FALSE(ClassAccount::LabModeOn());
    // Lab mode is switched on again so that the missing server is the one thing that turns it off
    // in the next check.
    labMode.Set("true");
    server.Set(std::nullopt);
    EXPECT_FALSE(ClassAccount::LabModeOn());
    server.Set("https://class.example.org");
    EXPECT_TRUE(ClassAccount::LabModeOn());
}

TEST_F(LabChooser, RemovalAsksTheAccountPasswordOnceAndTheServerChecksIt)
{
    // With neither script set, the standard qzcheck.cgi and qzremove.cgi are used, as the two
    // addresses below show.
    ScopedSetting checkScript{AccountCheck::kCheckScriptSetting, std::nullopt};
    ScopedSetting removalScript{Downloader::kRemovalScriptSetting, std::nullopt};
    LabChooseStudentView* view = Listed(L"myclass", "MillerJane4711.stu\tSmithAl12.stu\t");
    std::vector<LabChooseStudentView::Answer> answers;
    int asked = 0;
    // Takes the place of the question dialog. Each call uses up the first entry of answers, so a
    // test has to fill the list before a step that asks; asked counts the questions.
    view->askToRemove = [&] {
        ++asked;
        const LabChooseStudentView::Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    view->studentList()->content()->rows()[1]->choseStudent();
    ASSERT_TRUE(view->removeSelectedButton()->isEnabled());
    // No account password has been confirmed yet, so the first click asks for one and neither
    // questions nor removes.
    QTest::mouseClick(view->removeSelectedButton(), Qt::LeftButton);
    EXPECT_EQ(view->errorMessage(), "Enter account password below:");
    EXPECT_FALSE(view->accountPasswordField()->isHidden());
    EXPECT_EQ(view->accountPasswordField()->echoMode(), QLineEdit::Password);

    // A wrong password: the server refuses it.
    QTest::keyClicks(view->accountPasswordField(), "wrong");
    QTest::keyClick(view->accountPasswordField(), Qt::Key_Return);
    ASSERT_EQ(transports.forms.size(), 1u);
    EXPECT_EQ(transports.forms[0].url, "https://class.example.org/cgi-bin/qzcheck.cgi");
    EXPECT_EQ(transports.forms[0].fields,
              (std::vector<std::pair<std::string, std::string>>{{"ACCOUNT", "myclass"}, {"PASSWORD", "wrong"}}));
    ASSERT_TRUE(transports.Answer(200, "ERROR 7"));
    EXPECT_EQ(view->errorMessage().toStdWString(), LabChooseStudentView::kWrongPassword);
    EXPECT_FALSE(view->accountPasswordConfirmed());
    EXPECT_EQ(asked, 0);

    // The right one, then "No, don't delete it".
    answers = {LabChooseStudentView::Answer::kKeep};
    view->accountPasswordField()->clear();
    QTest::keyClicks(view->accountPasswordField(), "right");
    QTest::keyClick(view->accountPasswordField(), Qt::Key_Return);
    ASSERT_TRUE(transports.Answer(200, "OK"));
    EXPECT_TRUE(view->accountPasswordConfirmed());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view->errorMessage(), "Removal cancelled");
    // Both forms are password checks, the refused one and the accepted one. Choosing to keep the
    // file sends no third.
    EXPECT_EQ(transports.forms.size(), 2u);

    // Again: no password asked; "Go ahead and delete it" sends the removal.
    answers = {LabChooseStudentView::Answer::kDelete};
    const size_t listings = transports.requests.size();
    // The question is asked and answered inside this click, so the removal form has already been
    // posted when it returns.
    QTest::mouseClick(view->removeSelectedButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(view->accountPasswordField()->isHidden());
    ASSERT_EQ(transports.forms.size(), 3u);
    EXPECT_EQ(transports.forms[2].url, "https://class.example.org/cgi-bin/qzremove.cgi");
    // The removal carries the account and password again along with the file, so the server can
    // judge it without remembering the earlier check. "right" was kept from the confirmed attempt.
    EXPECT_EQ(transports.forms[2].fields, (std::vector<std::pair<std::string, std::string>>{
                                              {"ACCOUNT", "myclass"}, {"PASSWORD", "right"}, {"FILE", "SmithAl12.stu"}}));
    ASSERT_TRUE(transports.Answer(200, "OK"));
    EXPECT_EQ(view->errorMessage(), "Student was removed");
    EXPECT_EQ(view->studentList()->getCurrentEntry(), nullptr);
    ASSERT_EQ(transports.requests.size(), listings + 1) << "the account is listed again";
    EXPECT_NE(transports.requests.back().url.find("qzlist.cgi"), std::string::npos);
    // No request ever names the account's password file or a removal by query.
    for (const Platform::HttpRequest& request : transports.requests) {
        EXPECT_EQ(request.url.find(".pwd"), std::string::npos);
        EXPECT_EQ(request.url.find("DEL=Y"), std::string::npos);
    }
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
    EXPECT_EQ(view->errorMessage(), "Student was removed") << "the listing that follows keeps the notice";
    EXPECT_EQ(view->studentList()->content()->rows().size(), 1u);
    // A listing asked for by hand is a new action, so its outcome replaces the removal notice.
    QTest::mouseClick(view->showNameListButton(), Qt::LeftButton);
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
    EXPECT_EQ(view->errorMessage(), "Connected");
}

TEST_F(LabChooser, ARefusedOrFailedRemovalIsToldOnceAndLeavesNoListener)
{
    LabChooseStudentView* view = Listed(L"myclass", "MillerJane4711.stu\t");
    view->askToRemove = [] { return LabChooseStudentView::Answer::kDelete; };
    view->studentList()->content()->rows()[0]->choseStudent();
    QTest::mouseClick(view->removeSelectedButton(), Qt::LeftButton);
    QTest::keyClicks(view->accountPasswordField(), "right");
    QTest::keyClick(view->accountPasswordField(), Qt::Key_Return);
    ASSERT_TRUE(transports.Answer(200, "OK")); // the check
    // The check and, since the question is answered with delete at once, the first removal. It is
    // still unanswered here and gets its reply in the first round of the loop.
    ASSERT_EQ(transports.forms.size(), 2u);
    const size_t listings = transports.requests.size();
    struct Case {
        const char* name;
        bool fails;
        const char* reply;
        const wchar_t* message;
    } cases[] = {
        {"refused", false, "ERROR 5004", LabChooseStudentView::kRemovalRefused},
        {"no connection", true, "", LabChooseStudentView::kConnectionFailed},
    };
    // The loop variable refers into the array, so comparing its address with the array's start
    // tells the first round, whose removal is already under way, from the later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The confirmed password sent the first removal; the next asks it no more.
        if (&c != cases) {
            view->studentList()->content()->rows()[0]->choseStudent();
            QTest::mouseClick(view->removeSelectedButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(c.fails ? transports.Fail() : transports.Answer(200, c.reply));
        EXPECT_EQ(view->errorMessage().toStdWString(), c.message);
        // A new listing follows a successful removal alone; after a failure the rows shown are
        // still right.
        EXPECT_EQ(transports.requests.size(), listings) << "the account is not listed again";
        view->setErrorMessage(L"-");
        AppEngine::FireEvent(AppEngine::kEventStudentRemoved);
        EXPECT_EQ(view->errorMessage(), "-");
    }
    // One check and two removals: the second removal used the password confirmed before the first.
    EXPECT_EQ(transports.forms.size(), 3u);
}

TEST_F(LabChooser, AReportNotSentByTheEndIsKeptHereAndSentAfterTheNextChoice)
{
    const std::vector<uint8_t> online = Student()->Image();
    const std::wstring fileName = Student()->GetFileName();
    const std::string localPath = handler.GetStudentFilesFolder() + "/" + Platform::Utf8FromWide(fileName);
    // Reads the points from bytes 20 to 23, highest byte first, the layout that ActivityRecord
    // writes. A missing report or record gives -1; the 64-bit result keeps that apart from any
    // number four bytes can hold.
    auto points = [](const StudentReport* report) -> int64_t {
        const DataRecord* record = report ? report->FindActivityRecord(kActivityId) : nullptr;
        if (!record)
            return -1;
        const uint8_t* b = record->bytes + 20;
        return (int64_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    // Jane takes her file from the class account, which has none of her points.
    auto take = [&]() -> StudentReport* {
        LabChooseStudentView* view = Listed(L"myclass", Platform::Utf8FromWide(fileName) + "\t");
        UseRow(view, Platform::Utf8FromWide(fileName));
        EXPECT_TRUE(transports.Answer(200, Text(online)));
        return ::GetStudentReport();
    };
    // kNone means that the server stays silent, so the wait has to end at its own limit.
    enum class Answer { kOK, kRefused, kNoConnection, kNone };
    const struct {
        const char* name;
        Answer answer;
    } cases[] = {
        {"arrived", Answer::kOK},
        {"refused", Answer::kRefused},
        {"no connection", Answer::kNoConnection},
        {"not answered in time", Answer::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy kept in the round before would be merged into the next download and bring its
        // points along, so each round starts without one.
        std::filesystem::remove(localPath);
        bridge.setStudentReport(nullptr);
        StudentReport* report = take();
        ASSERT_NE(report, nullptr);
        CantavoCore::Activity activity;
        // The id ties these results to the record that points looks up later. The 30 points exist
        // on this computer alone until an upload arrives.
        activity.identity.activityId = kActivityId;
        activity.results.points = 30;
        report->UpdateActivityRecord(activity);
        ASSERT_TRUE(report->IsChanged());

        // Quit: what was not sent goes now, and is waited for.
        const size_t uploads = transports.uploads.size();
        if (c.answer != Answer::kNone) {
            // The wait below blocks this function but keeps events running, so the answer has to
            // be scheduled beforehand and fires during the wait. c is captured by reference, which
            // holds because the wait ends within the same round.
            QTimer::singleShot(20, [this, &c] {
                if (c.answer == Answer::kNoConnection)
                    transports.Fail();
                else
                    transports.Answer(200, c.answer == Answer::kOK ? "OK" : "ERROR 12");
            });
        }
        std::vector<std::string> told;
        const bool arrived =
            FinishStudentUpload(c.answer == Answer::kNone ? 200 : 60000, nullptr,
                                [&told](const QString& message) { told.push_back(message.toStdString()); });
        ASSERT_EQ(transports.uploads.size(), uploads + 1) << "the final save was sent";
        if (c.answer == Answer::kNone) {
            // The wait gave up, but the upload is still open. It is ended here so that the next
            // choice starts with nothing under way.
            ASSERT_TRUE(transports.Fail());
        }
        EXPECT_EQ(arrived, c.answer == Answer::kOK);
        if (c.answer == Answer::kOK) {
            EXPECT_TRUE(told.empty());
            EXPECT_FALSE(std::filesystem::exists(localPath)) << "this computer keeps no copy";
            // Once the file has arrived nothing is kept locally, so the steps for a later visit
            // don't apply to this case.
            continue;
        }
        // Kept here, and the student told so.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], "Your latest results could not be sent to the class account. This computer keeps them "
                           "(\u201C" + Platform::Utf8FromWide(fileName) + "\u201D) and sends them when you next "
                           "choose your file here.");
        std::vector<uint8_t> kept;
        ASSERT_TRUE(handler.ReadStudentFile(fileName, kept));
        // The kept file is the whole report with the new points, byte for byte, not just the part
        // that was not sent.
        EXPECT_EQ(kept, report->Image());

        // The program ended there. The next time Jane takes her file, it
        // holds her points, and the next save sends them.
        report->SetChanged(false);
        bridge.setStudentReport(nullptr);
        StudentReport* again = take();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(points(again), 30);
        // The merged report holds more than the account's file, so it must count as changed;
        // otherwise a save would have nothing to send.
        EXPECT_TRUE(again->IsChanged());
        ASSERT_TRUE(again->Save(false));
        ASSERT_EQ(transports.uploads.size(), uploads + 2);
        // The uploaded bytes are read back as a report, so the points are checked in what was
        // really sent. The count before it is two above the start: the final save and this one.
        StudentReport sent(transports.uploads.back().data);
        EXPECT_EQ(points(&sent), 30);
        ASSERT_TRUE(transports.Answer(200, "OK"));
    }
}

TEST_F(LabChooser, TheEndWaitsForTheFinalUploadAtMostItsBound)
{
    // The report is released from its owner and given to the bridge. The raw pointer stays in use
    // below for as long as the bridge holds that report.
    StudentReport* report = Student().release();
    bridge.setStudentReport(report);
    ::SetOrvellesAccount(L"myclass");
    EXPECT_TRUE(WaitForStudentUpload(100, nullptr)) << "nothing under way";

    // A slow upload: the wait ends once it has arrived.
    report->SetChanged(true);
    ASSERT_TRUE(report->Save(true));
    ASSERT_TRUE(report->GetUploader()->uploadInProgress());
    // Fires while the next call waits, since that wait lets events run. The 60000 is a limit that
    // a prompt answer never reaches.
    QTimer::singleShot(20, [this] { transports.Answer(200, "OK"); });
    EXPECT_TRUE(WaitForStudentUpload(60000, nullptr));
    EXPECT_FALSE(report->GetUploader()->uploadInProgress());

    // A server that never answers: the wait ends at its bound.
    report->SetChanged(true);
    ASSERT_TRUE(report->Save(true));
    EXPECT_FALSE(WaitForStudentUpload(50, nullptr));
    // Reaching the limit ends the waiting and not the upload, which is still open and could yet
    // arrive.
    EXPECT_TRUE(report->GetUploader()->uploadInProgress());
    // Ends the open upload so that the fixture's destructor doesn't take the report away in the
    // middle of a transfer.
    ASSERT_TRUE(transports.Fail());
}
