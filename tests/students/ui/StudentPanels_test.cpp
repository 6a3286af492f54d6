// The student name dialogs, the password panel and the local student file
// browser, offscreen: names trimmed, the password entered twice, a student
// created, listed, opened after the password and made current, the password
// cancelled, files removed or refused, and the list refilled.

#include "students/ui/LocalStudentFileBrowser.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "hub/CoreHub.h"
#include "hub/HeadlessSetUp.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/files/FileAccess.h"
#include "platform/strings/Utf8.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "students/ui/AppRegistry.h"
#include "students/ui/StudentNamePanel.h"
#include "students/ui/StudentPasswordPanel.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"
#include "ui/widgets/FloatingPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using TestSupport::RecordingHub;
using TestSupport::ScopedSetting;

namespace {

// Counts the firings of an event while it lives.
struct EventCounter {
    // The member order matters: members are initialised in declaration order, so event and count
    // are ready before the listener that refers to them is built.
    uint32_t event;
    int count = 0;
    std::unique_ptr<AppEngine::ListenerBase> listener;
    // The listener holds this object's address. The unique_ptr member rules out copying and the
    // declared destructor rules out an implicit move, so that address stays good for as long as
    // the listener is registered.
    explicit EventCounter(uint32_t id) : event(id), listener(AppEngine::MakeListener([this] { ++count; }))
    {
        AppEngine::EventListenerTable::AddListener(event, listener.get());
    }
    // The destructor body runs before the unique_ptr frees the listener, so the table lets go of
    // the raw pointer while it still points to a live object.
    ~EventCounter() { AppEngine::EventListenerTable::RemoveListener(event, listener.get()); }
};

// The program's handler as far as the browser goes: it opens and closes it.
struct BrowsingHandler : FileHandler {
    // A QPointer turns null when Qt deletes the widget, so the checks below cannot reach a browser
    // that has already been closed and destroyed.
    QPointer<QWidget> browser;
    void ShowStudentFileBrowser() override
    {
        // An earlier browser is closed before the new one is shown, so a second call replaces the
        // browser and the member keeps track of the latest.
        if (browser)
            browser->close();
        browser = LocalStudentFileBrowser::Show(nullptr);
    }
    void CloseStudentFileBrowser() override
    {
        // The widget is closed here, and then the base class still runs its own closing step.
        // Leaving out either call would drop half of the close.
        if (browser)
            browser->close();
        FileHandler::CloseStudentFileBrowser();
    }
};

// The fixture wires a hub, a file handler, a registry and a main window together around a
// temporary documents folder. Members are built in declaration order and destroyed in reverse, so
// a member that takes a reference or pointer to another must stand below it. The tests drive the
// widgets with simulated input and then look at the hub, the files on disk and the counted events.
struct StudentPanels : ::testing::Test {
    RecordingHub bridge;
    // This takes a reference to the hub, so it has to be declared after it and goes before it.
    HeadlessSetUp headless{bridge};
    QMainWindow window;
    BrowsingHandler handler;
    // Before the registry: its downloaders' transfers go first.
    TestSupport::ScriptedTransports transports;
    // The registry is given the window's address, so the window is declared above it and outlives
    // it.
    AppRegistry registry{&window};
    std::string documents = TestSupport::MakeTemporaryFolder("student-panels");
    // These settings start from nullopt instead of whatever an earlier test or the machine holds.
    // A test that needs a value calls Set on the member, as the one with a requested activity
    // does.
    ScopedSetting userName{Registry::kUserNameKey, std::nullopt};
    ScopedSetting primary{Registry::kPrimaryUserKey, std::nullopt};
    ScopedSetting installation{Registry::kInstallationSetting, std::nullopt};
    ScopedSetting installationUser{Registry::kInstallationUserSetting, std::nullopt};
    ScopedSetting server{Downloader::kServerSetting, std::nullopt};

    // Written by the callback that the constructor installs. Tests read it to see which name was
    // last sent for display.
    std::wstring shownName;

    StudentPanels()
    {
        // The callback captures this fixture and is stored outside it, so the destructor has to
        // take it back before the fixture's memory goes.
        Registry::setStudentNameShower([this](const std::wstring& name) { shownName = name; });
        // Student files written by a test land under the temporary folder, which the destructor
        // deletes as a whole.
        Platform::SetDocumentsFolder(documents);
        bridge.setFileHandler(&handler);
        Registry::Install(&registry);
    }
    ~StudentPanels() override
    {
        // Panels are closed first, while the registry, the handler and the name callback are still
        // installed, because closing may run code that uses them. A test can therefore end with
        // its dialogs still open. The two name dialogs are filed under different kinds, so both
        // are listed.
        for (const char* kind : {LocalStudentFileBrowser::kPanelKind, "StudentNamePanel", "StudioNamePanel",
                                 "StudentPasswordPanel"})
            if (QWidget* panel = FloatingPanels::OpenPanel(kind))
                panel->close();
        // Closing may leave deletions and queued work pending. They are run here, before the
        // objects they might use are detached below.
        Pump();
        // The current student is dropped while the registry and the handler are still in place.
        // The order of the lines below matters in the same way.
        bridge.setStudentReport(nullptr);
        Registry::setStudentNameShower(nullptr);
        Registry::Install(nullptr);
        bridge.setFileHandler(nullptr);
        // The event table is shared by the tests of this process, so listeners left on these
        // events would otherwise still be called in the next test, after their owners are gone.
        for (uint32_t event : {52u, 53u, 56u, 74u, 75u, 89u, 91u, 114u})
            AppEngine::EventListenerTable::ClearListeners(event);
        Platform::SetDocumentsFolder(std::string());
        // The error_code overload reports a failed removal through its argument instead of
        // throwing, and an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
    // Runs the work that a real event loop would do: the main queue, then deleteLater requests,
    // then the remaining Qt events. After it, raw pointers to panels that closed must not be used,
    // since their widgets may be deleted.
    void Pump()
    {
        // One round may queue work for another: an event handled last can post to the main queue,
        // which was already emptied in that round. Three rounds let such short chains finish.
        for (int i = 0; i < 3; ++i) {
            headless.mainQueue().Pump();
            // DeferredDelete has to be named here, because processEvents does not carry out
            // deleteLater requests when no event loop is running.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    std::string Folder() { return handler.GetStudentFilesFolder(); }
    // Writes a student file straight to disk, past the registry and the browser. An open browser
    // therefore does not know of it until its list is formed again. Jane Miller with number 11
    // becomes MillerJane11.stu, the name that tests use to find the file or its row.
    void WriteStudent(const wchar_t* first, const wchar_t* last, uint32_t number, const wchar_t* password = L"")
    {
        auto report = std::make_unique<StudentReport>();
        report->SetNames(first, last);
        report->SetNumber(number);
        report->CreateHeaderRecord();
        // A null password is not allowed, since the first character is read. An empty one leaves
        // the report without a password.
        if (*password)
            report->SetPassword(password);
        const std::vector<uint8_t> image = report->Image();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when the helper returns.
        std::ofstream(Folder() + "/" + Platform::Utf8FromWide(report->GetFileName()), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // Gives null both when no browser is open and when the open panel is of another class, because
    // dynamic_cast passes null through. Tests use a null result as proof that the browser has
    // closed.
    LocalStudentFilesView* Browser()
    {
        auto* browser = dynamic_cast<LocalStudentFileBrowser*>(FloatingPanels::OpenPanel(LocalStudentFileBrowser::kPanelKind));
        return browser ? browser->view() : nullptr;
    }
    // Compares the file name, not the student's name, and gives null if no row has it. The pointer
    // belongs to the current set of rows, so look the row up again after the list is refilled.
    LocalStudentFileListEntry* Row(LocalStudentFilesView* browser, const std::string& name)
    {
        for (LocalStudentFileListEntry* row : browser->rows())
            if (row->fileName() == name)
                return row;
        return nullptr;
    }
    // Sends the press and the release as two events at the same point near the row's corner, so
    // the row sees a full click without a drag.
    void Choose(LocalStudentFileListEntry* row)
    {
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The dialog for a new student is a StudentNamePanel like the owner's, but it is looked up
    // under its own kind, so the two can be open together and are not mixed up.
    StudentNameView* NewStudentDialog()
    {
        auto* panel = dynamic_cast<StudentNamePanel*>(FloatingPanels::OpenPanel("StudioNamePanel"));
        return panel ? panel->view() : nullptr;
    }
    // A hidden panel counts as no panel. A password panel that was dismissed but not yet deleted
    // therefore gives null here.
    StudentPasswordView* PasswordPanel()
    {
        auto* panel = dynamic_cast<StudentPasswordPanel*>(FloatingPanels::OpenPanel("StudentPasswordPanel"));
        return panel && panel->isVisible() ? panel->view() : nullptr;
    }
    std::vector<std::string> Files() { return handler.ListStudentFiles(); }
};

} // namespace

// ---- the name dialogs -----------------------------------------------------------------------------

TEST_F(StudentPanels, NamesAreTrimmedAndEmptyNamesFinishNothing)
{
    struct Case {
        const char* first;
        const char* last;
        bool finishes;
        std::wstring fullName;
    };
    // Spaces, tabs and hyphens go from both ends of a name. The full name is not trimmed again: a
    // first name alone keeps the separating space, giving "Ann ", while a last name alone gives
    // "Miller" with no space before it. A name made of nothing but such characters counts as
    // empty, and two empty names must not finish.
    const Case cases[] = {
        {"  -Ann-  ", "", true, L"Ann "},
        {"", " Miller\t", true, L"Miller"},
        {" - -", "--  ", false, L""},
        {"", "", false, L""},
    };
    for (StudentNameView::Kind kind : {StudentNameView::Kind::kOwner, StudentNameView::Kind::kNewStudent}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind == StudentNameView::Kind::kOwner ? "owner: " : "new student: ") +
                         c.first + "|" + c.last);
            // A new counter for each case starts at 0, so the expected count is 0 or 1 whatever
            // the cases before it did.
            EventCounter entered(AppEngine::kEventStudentNameEntered);
            StudentNamePanel* panel = StudentNamePanel::Show(kind, &window);
            StudentNameView* view = panel->view();
            QTest::keyClicks(view->firstNameField(), c.first);
            QTest::keyClicks(view->lastNameField(), c.last);
            QTest::mouseClick(view->finishedButton(), Qt::LeftButton);
            EXPECT_EQ(entered.count, c.finishes ? 1 : 0);
            if (c.finishes) {
                EXPECT_EQ(view->fullName(), c.fullName);
                // The name is compared with the registry's user name for the owner dialog alone.
                // The dialog for a new student has no such expectation.
                if (kind == StudentNameView::Kind::kOwner) {
                    EXPECT_EQ(Registry::getUserName(), c.fullName);
                }
            } else {
                EXPECT_TRUE(panel->isVisible()) << "the dialog stays open";
            }
            // Both outcomes end here with a close and a pump, so the next case begins without this
            // dialog and its typed text.
            panel->close();
            Pump();
        }
    }
}

TEST_F(StudentPanels, TheOwnerDialogOfThisEditionTakesNeitherAccountNorPassword)
{
    StudentNamePanel* panel = StudentNamePanel::Show(StudentNameView::Kind::kOwner, &window);
    EXPECT_EQ(panel->view()->passwordField(), nullptr);
    EXPECT_EQ(panel->view()->cancelButton()->text(), "Cancel");
    EXPECT_EQ(panel->view()->titleLabel()->text(), "Owner name");
    // Counts the line edits in the whole panel. Two means the name fields and nothing else, so an
    // account or password field would be caught even if the view did not report it.
    EXPECT_EQ(panel->findChildren<QLineEdit*>().size(), 2);

    // The owner dialog is still open at this point. Neither is closed by the test, as the
    // fixture's destructor closes both kinds.
    StudentNamePanel* other = StudentNamePanel::Show(StudentNameView::Kind::kNewStudent, &window);
    ASSERT_NE(other->view()->passwordField(), nullptr);
    EXPECT_EQ(other->view()->passwordField()->echoMode(), QLineEdit::Password) << "masked from the start";
    EXPECT_TRUE(other->view()->concealSwitch()->isChecked());
    QTest::mouseClick(other->view()->concealSwitch(), Qt::LeftButton);
    EXPECT_EQ(other->view()->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(other->view()->titleLabel()->text(), "Student name");
}

TEST_F(StudentPanels, ThePasswordIsEnteredTwice)
{
    // The flow has two stages: the first Finished stores the typed password and empties the field,
    // and the second entry is compared with it. Both flags describe the total count of events, so
    // a row with both set still expects exactly one event.
    struct Case {
        const char* what;
        const char* first;
        const char* second;  // typed after the first Finished; "" empties the field
        bool finishesAtOnce; // the re-entry alone finishes
        bool finishesAfter;  // a second Finished finishes
        bool protectedFile;
    };
    const Case cases[] = {
        {"the same re-entry finishes at once", "secret", "secret", true, true, true},
        {"a different re-entry finishes nothing", "secret", "secreT", false, false, false},
        {"an emptied field finishes without a password", "secret", "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the files of the previous case, because the file count below must be 0 or 1 for
        // this case alone.
        std::filesystem::remove_all(Folder());
        EventCounter entered(AppEngine::kEventStudentNameEntered);
        StudentNamePanel* panel = StudentNamePanel::Show(StudentNameView::Kind::kNewStudent, &window);
        StudentNameView* view = panel->view();
        QTest::keyClicks(view->firstNameField(), "Jane");
        QTest::keyClicks(view->lastNameField(), "Miller");
        QTest::keyClicks(view->passwordField(), c.first);
        QTest::mouseClick(view->finishedButton(), Qt::LeftButton);
        EXPECT_EQ(entered.count, 0);
        EXPECT_EQ(view->passwordField()->text(), "") << "the field empties for the re-entry";
        EXPECT_EQ(view->passwordField()->placeholderText(), "Please reenter password to confirm");
        if (*c.second) {
            // The typing itself is the test here. When the last character makes the entries equal,
            // the dialog finishes with no further click.
            QTest::keyClicks(view->passwordField(), c.second);
        } else {
            // The field is already empty at this stage, so clearing it would change nothing.
            // Typing a character and deleting it gives the view a real edit that ends in an empty
            // field.
            QTest::keyClicks(view->passwordField(), "x");
            QTest::keyClick(view->passwordField(), Qt::Key_Backspace);
        }
        EXPECT_EQ(entered.count, c.finishesAtOnce ? 1 : 0);
        // A dialog that finished by itself gets no second click. Otherwise the click shows the
        // difference between the other two rows: "secreT" is refused, while the emptied field is
        // accepted as no password.
        if (!c.finishesAtOnce)
            QTest::mouseClick(view->finishedButton(), Qt::LeftButton);
        EXPECT_EQ(entered.count, c.finishesAfter ? 1 : 0);
        const std::vector<std::string> files = Files();
        ASSERT_EQ(files.size(), c.finishesAfter ? 1u : 0u);
        if (c.finishesAfter) {
            std::vector<uint8_t> data;
            // The report is rebuilt from the bytes on disk, so the name and password checks cover
            // what was saved and not what the dialog held in memory.
            ASSERT_TRUE(handler.ReadFileData(Folder() + "/" + files[0], data));
            std::unique_ptr<StudentReport> made = Registry::ReportFromFileData(data, L"");
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetFullName(), L"Jane Miller");
            EXPECT_EQ(made->HasPassword(), c.protectedFile);
            if (c.protectedFile) {
                EXPECT_TRUE(made->CheckPassword(L"secret"));
            }
            EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "not made current";
        }
        // Only a dialog that did not finish is closed by hand. The pointer is raw and must not be
        // used after the pump.
        if (!c.finishesAfter)
            panel->close();
        Pump();
    }
}

TEST_F(StudentPanels, ATwelfthPasswordCharacterIsTakenAway)
{
    StudentNamePanel* panel = StudentNamePanel::Show(StudentNameView::Kind::kNewStudent, &window);
    // Twelve characters are typed and eleven stay: the final "l" is taken away again and the
    // earlier ones are untouched.
    QTest::keyClicks(panel->view()->passwordField(), "abcdefghijkl");
    EXPECT_EQ(panel->view()->passwordField()->text(), "abcdefghijk");
}

// ---- the password panel ---------------------------------------------------------------------------

namespace {

// An old-format student file: its 'TCSt' header (the length counting the
// body alone) with an 8-bit name and a password turned left by one bit.
std::vector<uint8_t> LegacyImage(const std::string& name, const std::string& password)
{
    // The body built here is 4 + 32 + 12 + 2 = 50 bytes long. The fields have fixed places, so a
    // change of any size moves those after it.
    std::vector<uint8_t> body = {0, 0, 3, 47};
    std::vector<uint8_t> field(32, 0);
    // The name must fit into 32 bytes, since the copy does not check. A shorter name is followed
    // by the zeros already in the field.
    std::copy(name.begin(), name.end(), field.begin());
    body.insert(body.end(), field.begin(), field.end());
    std::vector<uint8_t> turned(12, 0);
    // The password must fit into 12 bytes. The unused rest stays zero.
    for (size_t i = 0; i < password.size(); ++i) {
        const auto byte = static_cast<uint8_t>(password[i]);
        // The top bit comes back in at the bottom, so no bit is lost. For 'S', 0x53 becomes 0xA6,
        // and 'e', 0x65, becomes 0xCA.
        turned[i] = static_cast<uint8_t>((byte << 1) | (byte >> 7));
    }
    body.insert(body.end(), turned.begin(), turned.end());
    // The number is stored high byte first: 2222 is 0x08AE, so 0x08 is followed by 0xAE.
    body.push_back(2222 >> 8);
    body.push_back(2222 & 0xFF);
    // The length takes four bytes, high byte first, and only the last is filled in. This holds for
    // a body of up to 255 bytes; here it is 50.
    std::vector<uint8_t> image = {'T', 'C', 'S', 't', 0, 0, 0, static_cast<uint8_t>(body.size())};
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// A file that cannot be opened gives an empty vector and no error, so the caller's check on the
// content is what fails.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(StudentPanels, ThePasswordPanelChecksWhenTheUserConfirms)
{
    enum class Then { kReturn, kOk, kCancel, kEscape, kNothing };
    // The rows pair a typed text with a way to end the entry. "Secret!" and "secret" show that the
    // whole text must match, with letter case. The Cancel row has the right password in the field
    // and must still count as a cancellation, not a confirmation.
    struct Case {
        const char* name;
        const char* typed;
        Then then;
        int confirmed, cancelled;
        bool wrong; // the field emptied and the message shown
    } cases[] = {
        {"typed alone", "Secret", Then::kNothing, 0, 0, false},
        {"Return", "Secret", Then::kReturn, 1, 0, false},
        {"OK", "Secret", Then::kOk, 1, 0, false},
        {"longer", "Secret!", Then::kReturn, 0, 0, true},
        {"letter case", "secret", Then::kOk, 0, 0, true},
        {"empty", "", Then::kReturn, 0, 0, true},
        {"Cancel", "Secret", Then::kCancel, 0, 1, false},
        {"Esc", "Sec", Then::kEscape, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventCounter confirmed(AppEngine::kEventPasswordConfirmed);
        EventCounter cancelled(AppEngine::kEventPasswordCancelled);
        StudentPasswordPanel* panel = StudentPasswordPanel::Show(
            [](const std::wstring& typed) { return typed == L"Secret"; }, &window, QRectF(200, -500, 400, 350));
        StudentPasswordView* view = panel->view();
        EXPECT_TRUE(view->okButton()->isVisible());
        EXPECT_FALSE(view->messageLabel()->isVisible());
        QTest::keyClicks(view->passwordField(), c.typed);
        // The typed text "Secret!" passes through the correct "Secret" on its way, so a check at
        // each keystroke would already have counted a confirmation here.
        EXPECT_EQ(confirmed.count, 0) << "no check at a keystroke";
        switch (c.then) {
        case Then::kReturn: QTest::keyClick(view->passwordField(), Qt::Key_Return); break;
        case Then::kOk: QTest::mouseClick(view->okButton(), Qt::LeftButton); break;
        case Then::kCancel: QTest::mouseClick(view->cancelButton(), Qt::LeftButton); break;
        case Then::kEscape: QTest::keyClick(view->passwordField(), Qt::Key_Escape); break;
        case Then::kNothing: break;
        }
        EXPECT_EQ(confirmed.count, c.confirmed);
        EXPECT_EQ(cancelled.count, c.cancelled);
        EXPECT_EQ(view->messageLabel()->isVisible(), c.wrong);
        if (c.wrong) {
            EXPECT_EQ(view->messageLabel()->text(), "password is incorrect!");
            EXPECT_TRUE(view->passwordField()->text().isEmpty());
        }
        panel->close();
        Pump();
    }
}

TEST_F(StudentPanels, ThePasswordIsMaskedUntilConcealIsTurnedOff)
{
    // The check refuses everything, as this test never confirms. It looks at the window and the
    // masking alone.
    StudentPasswordPanel* panel = StudentPasswordPanel::Show([](const std::wstring&) { return false; }, &window,
                                                             QRectF(200, -500, 400, 350));
    StudentPasswordView* view = panel->view();
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowType::Window);
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(view->concealSwitch()->isChecked());
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(view->passwordField(), "tulip");
    // Switching changes how the field shows its text, not the text: "tulip" must still be there
    // after the mask has gone off and on again.
    QTest::mouseClick(view->concealSwitch(), Qt::LeftButton);
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(view->concealSwitch(), Qt::LeftButton);
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view->passwordField()->text(), "tulip");
    panel->close();
    Pump();
}

TEST_F(StudentPanels, AReportsPasswordChecksAndNoPasswordNeverMatches)
{
    // A report without a password refuses every entry tried here, the empty one included, so an
    // empty field cannot pass for a match. The old-format rows leave the first member empty
    // because their password comes out of the file image.
    struct Case {
        const wchar_t* password; // the report's; empty for none
        const char* typed;
        int confirmed;
        bool legacy = false; // an old-format file whose password is "Secret"
    } cases[] = {
        {L"tulip", "tulip", 1},
        {L"tulip", "Tulip", 0},
        {L"", "", 0},
        {L"", "anything", 0},
        {L"", "Secret", 1, true},
        {L"", "secret", 0, true},
        {L"", "Secret1", 0, true},
    };
    for (const Case& c : cases) {
        EventCounter confirmed(AppEngine::kEventPasswordConfirmed);
        // The view is given the address of this local report. The panel is therefore closed and
        // pumped at the end of the loop body, before the report goes out of scope.
        StudentReport report;
        if (*c.password)
            report.SetPassword(c.password);
        if (c.legacy) {
            const std::vector<uint8_t> image = LegacyImage("Old Student", "Secret");
            report.ReadFromData(image.data(), static_cast<int32_t>(image.size()));
            // Makes sure the image was really read as the old format. If it were not, the two
            // old-format rows that expect a refusal could pass for the wrong reason.
            ASSERT_EQ(report.GetHeaderVersion(), 5);
        }
        StudentPasswordPanel* panel = StudentPasswordPanel::ShowEmpty(&window, QRectF(200, -500, 400, 350));
        // The panel was opened without a check, so it has to be configured before anything is
        // typed. This mode takes the check from the report; the one further down takes a function
        // instead.
        panel->view()->configureForConfirm(&report);
        EXPECT_EQ(panel->view()->titleLabel()->text(), "Please enter your password");
        QTest::keyClicks(panel->view()->passwordField(), c.typed);
        QTest::keyClick(panel->view()->passwordField(), Qt::Key_Return);
        EXPECT_EQ(confirmed.count, c.confirmed) << c.typed;
        panel->close();
        Pump();
    }
    // The account's password is checked by what the opener gives.
    EventCounter confirmed(AppEngine::kEventPasswordConfirmed);
    StudentPasswordPanel* panel = StudentPasswordPanel::ShowEmpty(&window, QRectF(200, -500, 400, 350));
    panel->view()->configureForOrvellesConfirm([](const std::wstring& typed) { return typed == L"class7"; });
    EXPECT_EQ(panel->view()->titleLabel()->text(), "Please enter the password for this account");
    QTest::keyClicks(panel->view()->passwordField(), "class7");
    QTest::mouseClick(panel->view()->okButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.count, 1);
    panel->close();
    Pump();
}

TEST_F(StudentPanels, EntryModeSetsTheStudentsPasswordTypedTwiceOrRemovesIt)
{
    // The file on disk and the report built below share names and number, so they also share a
    // file name. Saving the report overwrites this file, which is how the test can see the save.
    WriteStudent(L"Jane", L"Miller", 11, L"old");
    auto report = std::make_unique<StudentReport>();
    report->SetNames(L"Jane", L"Miller");
    report->SetNumber(11);
    report->CreateHeaderRecord();
    report->SetPassword(L"old");
    const std::string file = Folder() + "/" + Platform::Utf8FromWide(report->GetFileName());

    // A QPointer shows when the panel is gone: it turns null on deletion. The raw view pointer
    // taken from it must not be used after that.
    QPointer<StudentPasswordPanel> panel = StudentPasswordPanel::ShowEmpty(&window, QRectF(200, -500, 400, 350));
    StudentPasswordView* view = panel->view();
    view->configureForEntry(report.get());
    EXPECT_TRUE(view->passwordField()->text().isEmpty()) << "no password to fill in";
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view->reenterField()->isVisible());
    QTest::keyClicks(view->passwordField(), "rose");
    QTest::mouseClick(view->finishedButton(), Qt::LeftButton);
    EXPECT_TRUE(view->reenterField()->isVisible());
    EXPECT_TRUE(view->confirmLabel()->isVisible());
    // "ros" is only the beginning of "rose". The panel has to stay open and the report has to keep
    // its old password until the re-entry is complete.
    QTest::keyClicks(view->reenterField(), "ros");
    EXPECT_FALSE(panel.isNull());
    EXPECT_TRUE(report->CheckPassword(L"old"));
    // The last character completes the match, which sets the password, saves the file and closes
    // the panel without another click.
    QTest::keyClicks(view->reenterField(), "e");
    Pump();
    EXPECT_TRUE(panel.isNull()) << "closed once the re-entry matched";
    EXPECT_TRUE(report->CheckPassword(L"rose"));
    // Reads the file again into a new report, so this checks the saved bytes and not the object in
    // memory.
    EXPECT_TRUE(StudentReport(FileBytes(file)).CheckPassword(L"rose")) << "saved";

    // An empty field removes the password.
    panel = StudentPasswordPanel::ShowEmpty(&window, QRectF(200, -500, 400, 350));
    panel->view()->configureForEntry(report.get());
    // One click with an empty field is enough here: nothing was entered, so there is nothing to
    // type a second time.
    QTest::mouseClick(panel->view()->finishedButton(), Qt::LeftButton);
    Pump();
    EXPECT_TRUE(panel.isNull());
    EXPECT_FALSE(report->HasPassword());
    EXPECT_FALSE(StudentReport(FileBytes(file)).HasPassword());
}

TEST_F(StudentPanels, SigningOutSavesTheStudentAndLeavesNone)
{
    StudentReport* jane = Registry::addStudentReport(L"Jane", L"Miller", L"", L"");
    bridge.setStudentReport(jane);
    // Set by hand to a name that is not empty, so the empty string expected later must come from
    // signing out and not from the fixture's start.
    shownName = L"Jane Miller";
    // The file name is taken before signing out, because the report is no longer the current one
    // afterwards and its pointer should not be used.
    const std::string file = Folder() + "/" + Platform::Utf8FromWide(jane->GetFileName());
    QPointer<StudentPasswordPanel> panel = StudentPasswordPanel::ShowEmpty(&window, QRectF(200, -500, 400, 350));
    panel->view()->configureForEntry(jane);
    panel->view()->signOut();
    Pump();
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(shownName, L"");
    EXPECT_TRUE(std::filesystem::exists(file));
}

// ---- the browser ------------------------------------------------------------------------------------

TEST_F(StudentPanels, AnEmptyFolderSaysSoAndShowsNoList)
{
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->scrollView()->isVisible());
    EXPECT_TRUE(browser->newStudentButton()->isEnabled());
    EXPECT_FALSE(browser->openButton()->isEnabled());
    // The message stands whole in the list's place: no panel of its own,
    // which the browser covered all but "No stude" of.
    EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 0u);
    const QLabel* said = browser->emptyFolderLabel();
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->isVisibleTo(browser));
    const QString text = "No student file is available so we'll have to create a new one!";
    EXPECT_EQ(said->text(), text);
    const QFontMetrics metrics(said->font());
    // Word wrapping cannot break inside a word, so each single word has to fit the label's width
    // before the wrapped height means anything.
    for (const QString& word : text.split(' '))
        EXPECT_LE(metrics.horizontalAdvance(word), said->width()) << word.toStdString();
    // The box is as wide as the label but far taller than needed, so the result is the height the
    // wrapped text really takes. That height is then compared with the label's own.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, said->width(), 10000), Qt::TextWordWrap, text);
    EXPECT_LE(wrapped.width(), said->width());
    EXPECT_LE(wrapped.height(), said->height()) << "every line of it shows";
    EXPECT_TRUE(browser->rect().contains(said->geometry()));
    // Looks at the direct child widgets that would be visible with the browser, and none of them
    // may overlap the message.
    for (const QObject* child : browser->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling && sibling != said && sibling->isVisibleTo(browser)) {
            EXPECT_FALSE(sibling->geometry().intersects(said->geometry())) << sibling->metaObject()->className();
        }
    }
    // A student file listed, the list takes its place.
    WriteStudent(L"Jane", L"Miller", 11);
    // The file was written behind the browser's back, so the list has to be formed again before
    // the change can show.
    browser->reformFileList();
    EXPECT_FALSE(said->isVisibleTo(browser));
    EXPECT_TRUE(browser->scrollView()->isVisibleTo(browser));
}

TEST_F(StudentPanels, JaneIsCreatedOpenedWithHerPasswordAndMadeCurrent)
{
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    QTest::mouseClick(browser->newStudentButton(), Qt::LeftButton);
    StudentNameView* dialog = NewStudentDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->firstNameField(), "Jane");
    QTest::keyClicks(dialog->lastNameField(), "Miller");
    QTest::keyClicks(dialog->passwordField(), "tulip");
    QTest::mouseClick(dialog->finishedButton(), Qt::LeftButton);
    // The re-entry equals the first entry, so the dialog finishes by itself. That is why no second
    // click follows, and why the dialog pointer is not used after the pump.
    QTest::keyClicks(dialog->passwordField(), "tulip");
    Pump();
    ASSERT_EQ(Files().size(), 1u);
    const std::string janeFile = Files()[0];
    // No refill is asked for here. The open browser has to take up the new file by itself once the
    // student is created.
    ASSERT_EQ(browser->rows().size(), 1u) << "listed";
    EXPECT_GE(browser->rows()[0]->width(), browser->scrollView()->width() - 60) << "a row spans the list";
    EXPECT_EQ(browser->rows()[0]->fileName(), janeFile);
    EXPECT_TRUE(browser->scrollView()->isVisible());
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);

    Choose(Row(browser, janeFile));
    EXPECT_TRUE(browser->openButton()->isEnabled());
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    EXPECT_FALSE(browser->openButton()->isEnabled()) << "disabled after Open";
    StudentPasswordView* password = PasswordPanel();
    ASSERT_NE(password, nullptr) << "the password is asked";
    // One wrong letter must leave the same panel open, so the password pointer can be used again
    // for the second try.
    QTest::keyClicks(password->passwordField(), "tulib");
    QTest::keyClick(password->passwordField(), Qt::Key_Return);
    Pump();
    EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "a wrong password stays";
    ASSERT_NE(PasswordPanel(), nullptr);
    // The refused entry was cleared from the field, so these keys make "tulip" and not
    // "tulibtulip".
    QTest::keyClicks(password->passwordField(), "tulip");
    QTest::keyClick(password->passwordField(), Qt::Key_Return);
    Pump();
    StudentReport* current = bridge.GetStudentReport();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetFullName(), L"Jane Miller");
    EXPECT_EQ(handler.GetLocalStudentFileData(), nullptr) << "the handler keeps no pointer to the hub's report";
    EXPECT_EQ(PasswordPanel(), nullptr);
    EXPECT_EQ(Browser(), nullptr) << "the browser closed";
    EXPECT_EQ(shownName, L"Jane Miller") << "the right panel names her";
}

TEST_F(StudentPanels, TheFirstStudentFileOnAFullDiskIsToldWhyAndMakesNoOriginalUser)
{
    // Fills in the dialog for a student without a password, so a single Finished is enough. A
    // failing ASSERT_NE leaves this lambda alone, not the test around it.
    const auto create = [&](const char* first, const char* last) {
        QTest::mouseClick(Browser()->newStudentButton(), Qt::LeftButton);
        StudentNameView* dialog = NewStudentDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->firstNameField(), first);
        QTest::keyClicks(dialog->lastNameField(), last);
        QTest::mouseClick(dialog->finishedButton(), Qt::LeftButton);
        Pump();
    };
    registry.showStudentFiles();
    ASSERT_NE(Browser(), nullptr);
    // Forgets earlier calls, so that the messages looked at below come from the attempt to create
    // Jane.
    bridge.ClearCalls();
    {
        // A full disk refuses the file's first bytes.
        const TestSupport::ScopedFileSizeLimit full(8);
        // The limit is in force in this block alone. It must be lifted before the second student
        // is created, which has to succeed.
        create("Jane", "Miller");
    }
    // No shortened file may remain, or the browser would list a student who was never completely
    // written.
    EXPECT_TRUE(Files().empty());
    const std::vector<TestSupport::BridgeCall> told = bridge.CallsTo("ShowMessagePanel");
    ASSERT_FALSE(told.empty());
    const std::string& last = told.back().args[0];
    EXPECT_NE(last.find("The student file could not be written to"), std::string::npos) << last;
    EXPECT_NE(last.find("MillerJane"), std::string::npos) << "the file is named: " << last;
    // This is the system's wording for a write past the file size limit, which stands in for the
    // full disk here.
    EXPECT_NE(last.find("File too large"), std::string::npos) << "the system's reason: " << last;
    EXPECT_EQ(Platform::UserDefaultsInteger(Registry::kPrimaryUserKey), std::nullopt)
        << "an unwritten student is no original user";
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);

    // The next student made is the original user, who may remove the others.
    create("Ann", "Other");
    ASSERT_EQ(Files().size(), 1u);
    const std::string annFile = Files()[0];
    WriteStudent(L"Bo", L"Later", 40);
    std::vector<uint8_t> data;
    ASSERT_TRUE(handler.ReadFileData(Folder() + "/" + annFile, data));
    // release() gives up the unique_ptr's ownership, so the hub holds the report from here on.
    // Keeping the unique_ptr would delete it at the end of the statement.
    bridge.setStudentReport(Registry::ReportFromFileData(data, Platform::WideFromUtf8(annFile)).release());
    EXPECT_TRUE(Registry::isPrimaryUser(bridge.GetStudentReport()));
    // The browser was opened when no student was current. It is closed and opened again so that
    // its buttons are set for Ann.
    Browser()->window()->close();
    Pump();
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    Choose(Row(browser, "LaterBo40.stu"));
    EXPECT_TRUE(browser->removeButton()->isEnabled());
}

TEST_F(StudentPanels, ANameEnteredForANewStudentOnAFullDiskMakesNoStudentCurrent)
{
    // The names go straight to the registry, without a dialog, and receivedStudentName then works
    // from them.
    registry.setFirstName(L"Jane");
    registry.setLastName(L"Miller");
    bridge.ClearCalls();
    {
        const TestSupport::ScopedFileSizeLimit full(8);
        registry.receivedStudentName();
    }
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(Platform::UserDefaultsInteger(Registry::kPrimaryUserKey), std::nullopt);
    const std::vector<TestSupport::BridgeCall> told = bridge.CallsTo("ShowMessagePanel");
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().args[0].find("File too large"), std::string::npos) << told.back().args[0];
    // The same call without new names must succeed once there is room, so the failed attempt may
    // not have thrown the names away. Unlike creation from the browser, this way also makes the
    // student current.
    registry.receivedStudentName();
    ASSERT_NE(bridge.GetStudentReport(), nullptr);
    EXPECT_TRUE(Registry::isPrimaryUser(bridge.GetStudentReport()));
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(StudentPanels, ACancelledPasswordLeavesNoStudentAndNoAccount)
{
    WriteStudent(L"Jane", L"Miller", 11, L"tulip");
    // Ann is given to the hub but no file is written for her, so the browser lists one row,
    // Jane's.
    bridge.setStudentReport(Registry::addStudentReport(L"Ann", L"Other", L"", L""));
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->rows().size(), 1u);
    Choose(browser->rows()[0]);
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    ASSERT_NE(PasswordPanel(), nullptr);
    // Between Open and the answer to the password, the handler holds the report that is waiting.
    // Both outcomes must clear it, because the report is then either dropped or passed to the hub.
    EXPECT_NE(handler.GetLocalStudentFileData(), nullptr);
    QTest::mouseClick(PasswordPanel()->cancelButton(), Qt::LeftButton);
    Pump();
    // Cancelling does not go back to Ann, who was current before. It leaves no student at all.
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(handler.GetLocalStudentFileData(), nullptr) << "the dropped report is forgotten";
    EXPECT_EQ(bridge.CountOf("SetOrvellesAccount"), 1u);
    EXPECT_EQ(Browser(), nullptr);
    EXPECT_EQ(bridge.CountOf("QuitProgram"), 0u) << "the program goes on";
}

TEST_F(StudentPanels, LoadStudentReportAsksTheFilesPasswordAsTheBrowserDoes)
{
    // File > Load Student Report... chooses Jane's protected file while Ann is current.
    struct ChoosingHandler : BrowsingHandler {
        std::string path;
        // Answers the file choice at once, inside the call, so the password panel can be looked
        // for directly after ShowStudentReportPanel returns.
        void ChooseFileToOpen(OpenKind, std::function<void(const std::string&)> chosen) override { chosen(path); }
    } chooser;
    bridge.setFileHandler(&chooser);
    WriteStudent(L"Jane", L"Miller", 11, L"tulip");
    chooser.path = Folder() + "/MillerJane11.stu";
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "cancelled");
        // Ann is made current again in each pass, because the cancelled pass ends with no current
        // student.
        bridge.setStudentReport(Registry::addStudentReport(L"Ann", L"Other", L"", L""));
        chooser.ShowStudentReportPanel();
        StudentPasswordView* password = PasswordPanel();
        ASSERT_NE(password, nullptr) << "the password is asked";
        // Choosing the file is not enough to replace the current student; Ann stays until the
        // password is answered.
        EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Ann Other");
        QTest::keyClicks(password->passwordField(), "Tulip");
        QTest::keyClick(password->passwordField(), Qt::Key_Return);
        Pump();
        EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Ann Other") << "a wrong password changes nothing";
        ASSERT_NE(PasswordPanel(), nullptr);
        if (typed) {
            QTest::keyClicks(password->passwordField(), "tulip");
            QTest::keyClick(password->passwordField(), Qt::Key_Return);
        } else {
            QTest::mouseClick(password->cancelButton(), Qt::LeftButton);
        }
        Pump();
        EXPECT_EQ(PasswordPanel(), nullptr);
        if (typed) {
            ASSERT_NE(bridge.GetStudentReport(), nullptr);
            EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Jane Miller");
        } else {
            EXPECT_EQ(bridge.GetStudentReport(), nullptr);
        }
    }
    // The chooser is local to this test, so the hub is turned back to the fixture's handler before
    // it goes out of scope.
    bridge.setFileHandler(&handler);
}

TEST_F(StudentPanels, AFileWithoutPasswordIsOpenedThroughTheRegistrysChoice)
{
    WriteStudent(L"Jane", L"Miller", 11);
    // With two files in the folder, opening Ann's proves that the chosen row decides and not the
    // first file.
    WriteStudent(L"Ann", L"Other", 12);
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    Choose(Row(browser, "OtherAnn12.stu"));
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    Pump();
    ASSERT_NE(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(bridge.GetStudentReport()->GetFullName(), L"Ann Other");
    EXPECT_EQ(handler.GetLocalStudentFileData(), nullptr);
    EXPECT_EQ(Browser(), nullptr);
}

TEST_F(StudentPanels, FinishedWithoutAStudentTellsTheRegistryOnlyThen)
{
    // The pass without a student has to come first, since the second one gives the hub a student
    // and would leave it set.
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "a student is current" : "no student");
        EventCounter closed(AppEngine::kEventStudentFilesClosed);
        if (current)
            bridge.setStudentReport(Registry::addStudentReport(L"Ann", L"Other", L"", L""));
        registry.showStudentFiles();
        ASSERT_NE(Browser(), nullptr);
        QTest::mouseClick(Browser()->cancelButton(), Qt::LeftButton);
        Pump();
        // The event is sent when the browser is finished with nobody chosen. With a student
        // already current the browser just closes, so the count stays 0.
        EXPECT_EQ(closed.count, current ? 0 : 1);
        EXPECT_EQ(Browser(), nullptr);
    }
}

TEST_F(StudentPanels, RemoveRefusesTheCurrentAndThePrimaryUsersFilesAndAsksForOthers)
{
    WriteStudent(L"Pat", L"Primary", 1);
    WriteStudent(L"Jane", L"Miller", 11);
    WriteStudent(L"Ann", L"Other", 12);
    // The length byte says 6, which matches the six letters of the body after the 8-byte header.
    const char legacy[] = {'T', 'C', 'S', 't', 0, 0, 0, 6, 'l', 'e', 'g', 'a', 'c', 'y'};
    std::ofstream(Folder() + "/LegacyOld5.stu", std::ios::binary).write(legacy, sizeof legacy);
    // Number 1 is Pat's, so this makes Pat the original user for all the rows below.
    Platform::SetUserDefaultsInteger(Registry::kPrimaryUserKey, 1);
    struct Case {
        const char* what;
        const char* current; // the current student's file
        const char* row;
        LocalStudentFilesView::Answer answer;
        const char* refusal; // the informative text, or none
        bool deleted;
    };
    // The rows share one folder and run in this order: the row that keeps Ann's file must come
    // before the one that deletes it. In the first row the file is both the original user's and
    // the current student's, and the text about the original user wins.
    const Case cases[] = {
        {"the primary user's own file", "PrimaryPat1.stu", "PrimaryPat1.stu", LocalStudentFilesView::Answer::kDelete,
         "That's your original user file - you can clear its progress report but it shouldn't be deleted.", false},
        {"the current student's file", "MillerJane11.stu", "MillerJane11.stu", LocalStudentFilesView::Answer::kDelete,
         "That's your current user file - you can clear its progress report but it shouldn't be deleted.", false},
        {"another student's, kept", "PrimaryPat1.stu", "OtherAnn12.stu", LocalStudentFilesView::Answer::kKeep,
         nullptr, false},
        {"another student's, deleted", "PrimaryPat1.stu", "OtherAnn12.stu", LocalStudentFilesView::Answer::kDelete,
         nullptr, true},
        {"a 'TCSt' file is not protected", "PrimaryPat1.stu", "LegacyOld5.stu",
         LocalStudentFilesView::Answer::kDelete, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data;
        ASSERT_TRUE(handler.ReadFileData(Folder() + "/" + c.current, data));
        bridge.setStudentReport(Registry::ReportFromFileData(data, Platform::WideFromUtf8(c.current)).release());
        registry.showStudentFiles();
        LocalStudentFilesView* browser = Browser();
        ASSERT_NE(browser, nullptr);
        QString refusal;
        int asked = 0;
        // The two hooks take the place of message boxes that would wait for an answer. They write
        // to locals of this pass by reference, so the browser is closed before the pass ends.
        browser->showRefusal = [&](const QString& message, const QString& informative) {
            EXPECT_EQ(message, "That file can't be deleted");
            refusal = informative;
        };
        browser->askToDelete = [&] {
            ++asked;
            return c.answer;
        };
        // Taken before the removal. The folder starts with four files, so Ann's deletion takes the
        // list from 4 rows to 3 and the last case takes it to 2.
        const size_t before = browser->rows().size();
        LocalStudentFileListEntry* row = Row(browser, c.row);
        ASSERT_NE(row, nullptr);
        Choose(row);
        // The action itself: its button is enabled only for the primary user.
        browser->removeStudent();
        EXPECT_EQ(refusal, c.refusal ? QString(c.refusal) : QString());
        // A refused file must not lead to the question at all, while the others are asked about
        // exactly once, even when the answer is to keep the file.
        EXPECT_EQ(asked, c.refusal ? 0 : 1);
        EXPECT_EQ(std::filesystem::exists(Folder() + "/" + c.row), !c.deleted);
        EXPECT_EQ(browser->rows().size(), c.deleted ? before - 1 : before) << "listed again after a deletion";
        browser->window()->close();
        Pump();
    }
}

TEST_F(StudentPanels, RemoveIsEnabledOnlyForThePrimaryUser)
{
    WriteStudent(L"Pat", L"Primary", 1);
    WriteStudent(L"Ann", L"Other", 12);
    Platform::SetUserDefaultsInteger(Registry::kPrimaryUserKey, 1);
    // Number 1 equals the stored original user and 12 does not. Both passes choose the same row,
    // so the current student alone makes the difference.
    for (uint32_t number : {1u, 12u}) {
        SCOPED_TRACE(number);
        StudentReport* current = Registry::addStudentReport(L"X", L"Y", L"", L"");
        // The number is set before the student is made current and the browser opened, because the
        // button's state depends on it.
        current->SetNumber(number);
        bridge.setStudentReport(current);
        registry.showStudentFiles();
        LocalStudentFilesView* browser = Browser();
        ASSERT_NE(browser, nullptr);
        Choose(Row(browser, "OtherAnn12.stu"));
        EXPECT_EQ(browser->removeButton()->isEnabled(), number == 1);
        browser->window()->close();
        Pump();
    }
}

TEST_F(StudentPanels, AFailedDeletionChangesNothing)
{
    WriteStudent(L"Ann", L"Other", 12);
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    browser->askToDelete = [] { return LocalStudentFilesView::Answer::kDelete; };
    Choose(browser->rows()[0]);
    // The file goes behind the browser's back: the deletion fails.
    std::filesystem::remove(Folder() + "/OtherAnn12.stu");
    browser->removeStudent();
    // The row remains although its file is gone: a failed deletion does not form the list again.
    EXPECT_EQ(browser->rows().size(), 1u) << "the list stays";
    // A name with a folder step in it is refused, so removal cannot reach outside the student
    // folder this way.
    EXPECT_FALSE(handler.RemoveStudentFile("../x")) << "only a name of the listing";
}

TEST_F(StudentPanels, TheListRefilledTwiceThenOnePasswordFetchesAndLaunchesOnce)
{
    WriteStudent(L"Jane", L"Miller", 11, L"tulip");
    installation.Set("school");
    installationUser.Set("lab_user");
    server.Set("https://127.0.0.1:8443");
    EventCounter launched(AppEngine::kEventLaunchActivity);
    bridge.SetRequestedActivityID(0x12345678);
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    // Refilling builds the rows again. If each refill also added another listener, the single
    // password below would be handled several times, and the counts of one fetch and one launch
    // would show it.
    browser->reformFileList();
    browser->reformFileList();
    Choose(browser->rows()[0]);
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    ASSERT_NE(PasswordPanel(), nullptr);
    QTest::keyClicks(PasswordPanel()->passwordField(), "tulip");
    QTest::keyClick(PasswordPanel()->passwordField(), Qt::Key_Return);
    Pump();
    ASSERT_NE(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(transports.requests.size(), 1u) << "one fetch of the online listing";
    EXPECT_EQ(launched.count, 1);
    bridge.SetRequestedActivityID(0);
}

TEST_F(StudentPanels, TheListIsSizedToItsRows)
{
    // The numbers run from 100 to 119. The names are the same throughout, so the number is what
    // keeps the file names apart; without it each file would overwrite the last.
    for (int i = 0; i < 20; ++i)
        WriteStudent(L"S", L"Student", 100 + i);
    registry.showStudentFiles();
    LocalStudentFilesView* browser = Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->rows().size(), 20u);
    // Twenty rows of at least 25 pixels need 500. The widget inside the scroll area is measured,
    // not the visible part, because its height is what makes the lower rows reachable by
    // scrolling.
    EXPECT_GE(browser->scrollView()->widget()->height(), 20 * 25);
}
