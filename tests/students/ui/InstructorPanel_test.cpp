// The instructor's class report panel offscreen, against scripted replies:
// the account's password checked by the server in a POST body, the list
// shown once it is accepted, a chosen report read as rows without trash
// buttons, and the panel's refusals.

#include "students/ui/InstructorOrvellesPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "students/ClassAccount.h"
#include "students/StudentReport.h"
#include "students/net/AccountCheck.h"
#include "students/net/Downloader.h"
#include "students/ui/ActivityScoreView.h"
#include "students/ui/StudentListScrollView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"
#include "tests/support/ui/LiteralText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using TestSupport::ScopedSetting;

namespace {

// Drives an InstructorOrvellesView with no server and no waiting: the view's posts and fetches are
// recorded in transports, and the test answers or fails them itself. The order of a full run is
// fixed: Connect posts the password, the answer OK starts the listing, its answer fills the rows,
// and a chosen row's report is the third reply. Account and event listeners are shared by the
// whole program, so the fixture sets and clears them around each test.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The view is held by pointer so that the constructor can set the account before building it. It
// is declared after transports and released first, so no request of the view outlives what answers
// it.
struct InstructorPanel : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    TestSupport::ScriptedTransports transports;
    ScopedSetting server{Downloader::kServerSetting, "https://class.example.org"};
    // With no script set, the check goes to the standard qzcheck.cgi under the server's address.
    ScopedSetting checkScript{AccountCheck::kCheckScriptSetting, std::nullopt};
    std::unique_ptr<InstructorOrvellesView> view;

    InstructorPanel()
    {
        ::SetOrvellesAccount(L"myclass");
        // The account must be set by now, because the view fills its account field from it while
        // being built.
        view = std::make_unique<InstructorOrvellesView>(nullptr);
    }
    ~InstructorPanel() override
    {
        // The view goes before the listeners are cleared, so that it can still take its own away.
        // The event table is reached through static calls and outlives the test; a listener left
        // in it would be called during a later one.
        view.reset();
        ::SetOrvellesAccount(L"");
        for (uint32_t event : {57u, 58u})
            AppEngine::EventListenerTable::ClearListeners(event);
    }
    // Typed keys are added to what the field already holds, so a test that connects more than once
    // empties the field in between.
    void Connect(const char* password = "pw")
    {
        QTest::keyClicks(view->passwordField(), password);
        QTest::mouseClick(view->showListButton(), Qt::LeftButton);
    }
    static std::string Student(uint16_t version, const std::wstring& first = L"Jane")
    {
        StudentReport report;
        report.SetNames(first, L"Miller");
        report.CreateHeaderRecord();
        std::vector<uint8_t> image = report.Image();
        // Byte 9 of the image is the file's version. Overwriting it turns a current file into one
        // of any version up to 255 with the rest unchanged: 7 is accepted, 6 is refused as old.
        image[9] = static_cast<uint8_t>(version);
        return Text(image);
    }
};

} // namespace

TEST_F(InstructorPanel, AnEmptyAccountIsRefusedBeforeAnythingIsSent)
{
    // The field starts out holding "myclass", so it is emptied here. Connect still types a
    // password, which leaves the account as the sole reason for the refusal.
    view->accountField()->clear();
    Connect();
    EXPECT_EQ(view->status().toStdWString(), InstructorOrvellesView::kNoAccount);
    EXPECT_TRUE(view->statusIsRed());
    EXPECT_TRUE(transports.forms.empty());
    EXPECT_TRUE(transports.requests.empty());
}

TEST_F(InstructorPanel, TheServerChecksThePasswordThenTheListIsShown)
{
    EXPECT_EQ(view->accountField()->text(), "myclass");
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(view->concealSwitch()->isChecked());
    view->accountField()->setText("MyClass");
    // The characters & and = separate fields in a form body. The recorded fields must hold the
    // password as typed, which shows that it is passed on whole and that no encoding is done too
    // early.
    Connect("s3cret&=");
    ASSERT_EQ(transports.forms.size(), 1u);
    const Platform::HttpFormPost& form = transports.forms[0];
    EXPECT_EQ(form.url, "https://class.example.org/cgi-bin/qzcheck.cgi");
    // The account was typed as "MyClass" and is sent in lower case.
    EXPECT_EQ(form.fields, (std::vector<std::pair<std::string, std::string>>{{"ACCOUNT", "myclass"},
                                                                             {"PASSWORD", "s3cret&="}}));
    EXPECT_TRUE(transports.requests.empty()) << "nothing is fetched before the answer";
    ASSERT_TRUE(transports.Answer(200, "OK"));
    EXPECT_EQ(view->status(), "Connected");
    ASSERT_EQ(transports.requests.size(), 1u);
    EXPECT_NE(transports.requests[0].url.find("PATH=vornel3/orvelles/myclass"), std::string::npos);
    // The password is judged by the server's answer to the post, so the account's password file is
    // not fetched for comparison here.
    EXPECT_EQ(transports.requests[0].url.find(".pwd"), std::string::npos);
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\tSmithAl12.stu\t"));
    ASSERT_EQ(view->studentList()->content()->rows().size(), 2u);
    EXPECT_FALSE(view->viewReportButton()->isEnabled());
    view->studentList()->content()->rows()[0]->choseStudent();
    EXPECT_TRUE(view->viewReportButton()->isEnabled());

    QTest::mouseClick(view->viewReportButton(), Qt::LeftButton);
    ASSERT_EQ(transports.requests.size(), 2u);
    EXPECT_NE(transports.requests[1].url.find("PATH=vornel3/orvelles/myclass/MillerJane4711.stu"),
              std::string::npos);
    ASSERT_TRUE(transports.Answer(200, Student(7)));
    ASSERT_NE(view->reportView(), nullptr);
    // Without at least one row the loop below would pass while checking nothing.
    ASSERT_FALSE(view->reportView()->rows().empty());
    for (ActivityScoreView* row : view->reportView()->rows())
        EXPECT_EQ(row->deleteButton(), nullptr);
    EXPECT_FALSE(view->statusIsRed());
}

TEST_F(InstructorPanel, RefusalsAndFailuresAreShownInRed)
{
    // The reply is used only when fails is false. The second case shows that an answer needn't
    // begin with ERROR to be a refusal: anything but the accepted answer counts as one.
    struct Case {
        const char* name;
        bool fails;
        const char* reply;
        const wchar_t* status;
    };
    const Case cases[] = {
        {"wrong password", false, "ERROR 12", InstructorOrvellesView::kRefused},
        {"not OK", false, "NO", InstructorOrvellesView::kRefused},
        {"no connection", true, "", InstructorOrvellesView::kNoConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        ASSERT_TRUE(c.fails ? transports.Fail() : transports.Answer(200, c.reply));
        EXPECT_EQ(view->status().toStdWString(), c.status);
        EXPECT_TRUE(view->statusIsRed());
        // No listing may follow a refusal. All three rounds use the same view and transports, so
        // this also covers the rounds before.
        EXPECT_TRUE(transports.requests.empty());
        view->passwordField()->clear();
    }
    // An old file is not shown.
    Connect();
    ASSERT_TRUE(transports.Answer(200, "OK"));
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
    view->studentList()->content()->rows()[0]->choseStudent();
    // From here the replies come in a fixed order: the check, the listing, then this report, whose
    // version 6 is one below the accepted 7.
    view->viewChosenReport();
    ASSERT_TRUE(transports.Answer(200, Student(6)));
    EXPECT_EQ(view->status().toStdWString(), InstructorOrvellesView::kOldFile);
    EXPECT_TRUE(view->statusIsRed());
    EXPECT_EQ(view->reportView(), nullptr);
}

TEST_F(InstructorPanel, AStudentsNameIsShownAsItsCharacters)
{
    Connect();
    ASSERT_TRUE(transports.Answer(200, "OK"));
    ASSERT_TRUE(transports.Answer(200, "MillerJane4711.stu\t"));
    view->studentList()->content()->rows()[0]->choseStudent();
    // A name of 31 characters at most, as the file's header keeps it.
    for (const QString& name : {QStringLiteral("<img src=\"x.png\">"), QStringLiteral("<font size=7 color=red>B")}) {
        SCOPED_TRACE(name.toStdString());
        // The row chosen above stays chosen, so each round just asks for the same file again and
        // gets a different student's name in the reply.
        view->viewChosenReport();
        // The two first names are 17 and 24 characters long, so both fit into the header uncut,
        // and the status must show the full name with " Miller" after it.
        ASSERT_TRUE(transports.Answer(200, Student(7, name.toStdWString())));
        EXPECT_FALSE(view->statusIsRed());
        EXPECT_TRUE(TestSupport::ShowsLiterally(view->statusLabel(), name + " Miller"));
    }
    // The class-service message's lines alike (a message short enough for one line).
    for (const QString& text : TestSupport::MarkupNames()) {
        OrvellesMessagePanel panel(text, "3/4/2026", TestSupport::MarkupNames().front());
        // The label has plain text before the name, so this also covers markup that doesn't stand
        // at the start of the text.
        EXPECT_TRUE(TestSupport::ShowsLiterally(panel.fromLabel(), "From: " + text));
        EXPECT_TRUE(TestSupport::ShowsLiterally(panel.messageLabel(), TestSupport::MarkupNames().front()));
    }
}

TEST_F(InstructorPanel, TheMessagePanelShowsItsThreeLines)
{
    // The arguments are sender, date and message. The first two get a label in front; the message
    // is shown as given.
    OrvellesMessagePanel panel("Ms Lee", "3/4/2026", "Practise the scales.");
    EXPECT_EQ(panel.fromText(), "From: Ms Lee");
    EXPECT_EQ(panel.dateText(), "Date: 3/4/2026");
    EXPECT_EQ(panel.messageText(), "Practise the scales.");
    EXPECT_EQ(panel.size(), QSize(200, 300));
}
