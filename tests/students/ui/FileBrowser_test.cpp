// The server file browser offscreen against a plain-HTTP server on
// 127.0.0.1 that the test scripts: the rows of a listing, stepping into
// folders and back, Open handing a file to the activity, the red connection
// line and when it goes, and the class-service mode's student files.

#include "students/ui/FileBrowser.h"

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "platform/files/FileAccess.h"
#include "platform/strings/Utf8.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "students/ui/StudentPasswordPanel.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ui/LiteralText.h"
#include "tests/support/ui/LoopbackHttpServer.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using TestSupport::LoopbackHttpServer;
using TestSupport::RecordingHub;
using TestSupport::ScopedSetting;

namespace {

// Runs a real FileBrowser window against a local server whose replies the test writes beforehand,
// keyed by request target. A test fills in replies, opens the browser, and calls Settle after a
// step that starts a request, so that rows, title and error line are read once the transfer has
// ended. The server's list of targets shows which requests went out and in what order. The bridge,
// file handler, activity and documents folder are put in place by the fixture's constructor and
// withdrawn by its destructor, after the windows have closed.
constexpr const char* kRoot = "/cgi-bin/qzlist.cgi?PIN=284615&PATH=www/MusicLibrary/For%20current%20programs";

// A server of listings and files by the request's target; anything else is a 404 page.
struct Library {
    // Declared before the server because the server's callback reads it: members are destroyed in
    // reverse order, so the map outlives the server. A test may add or replace replies while the
    // server runs, since the lookup happens at each request.
    std::map<std::string, LoopbackHttpServer::Reply> replies;
    // The target is compared whole, query and percent signs included, so a key must be spelled as
    // it is sent: "For%20current%20programs", not with spaces. The callback holds this, so a
    // Library must stay where it was built.
    LoopbackHttpServer server{[this](const QByteArray& target) {
        const auto found = replies.find(target.toStdString());
        if (found != replies.end())
            return found->second;
        return LoopbackHttpServer::Reply{404, "<html><body>Not Found</body></html>", "text/html"};
    }};
};

// Members are built in the order written, and two depend on it: headless takes the bridge, and the
// server setting takes its address from the library's running server. Moving either above what it
// uses would hand over an object not yet built.
struct FileBrowserTest : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Library library;
    ScopedSetting server{Downloader::kServerSetting, library.server.address()};
    // With no PIN set, requests still carry PIN=284615, which is why the scripted targets spell
    // that number out.
    ScopedSetting pin{Downloader::kPinSetting, std::nullopt};
    FileHandler handler;
    CantavoCore::Activity activity;
    // Student files saved during a test land under this folder, which the destructor removes with
    // its contents.
    std::string documents = TestSupport::MakeTemporaryFolder("file-browser");

    FileBrowserTest()
    {
        bridge.SetCurrentActivity(&activity);
        bridge.setFileHandler(&handler);
        Platform::SetDocumentsFolder(documents);
        // The listing most tests start from. A tab ends each name and # on both sides marks a
        // folder, so this gives the three rows Blues, Folk and Readme.abc. A test that wants
        // another root listing replaces this entry before it calls Open.
        library.replies[kRoot] = {200, "#Blues#\t#Folk#\tReadme.abc\t"};
    }
    // The order matters: windows are closed and their deferred deletion is run while the bridge
    // still has its activity and file handler, and after that these pointers are withdrawn. The
    // other way round, a closing panel could reach for objects already taken away.
    ~FileBrowserTest() override
    {
        // topLevelWidgets returns a list of its own, so closing windows inside the loop doesn't
        // disturb it. Password panels are sought as well as browsers, because a test may end with
        // one still open.
        for (QWidget* panel : QApplication::topLevelWidgets())
            if (dynamic_cast<FileBrowser*>(panel) || dynamic_cast<StudentPasswordPanel*>(panel))
                panel->close();
        Pump();
        bridge.setStudentReport(nullptr);
        bridge.SetCurrentActivity(nullptr);
        bridge.setFileHandler(nullptr);
        activity.Stop();
        Platform::SetDocumentsFolder(std::string());
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
    // One round is not enough, as work from the main queue can post events and those can queue
    // more work; three rounds let such chains run out. Deferred deletes are sent explicitly
    // because processEvents called outside a running event loop doesn't deliver them.
    void Pump()
    {
        for (int i = 0; i < 3; ++i) {
            headless.mainQueue().Pump();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Waits, at most 20 seconds, until the browser's request has ended and what it brought is shown.
    void Settle(FileBrowserView* view)
    {
        // The condition pumps before it looks, since the end of a transfer may itself be waiting
        // in the queue. It reads the view on each try, so the view must outlive the wait; where a
        // step closes the browser, tests call Pump instead. A failed assertion leaves just this
        // function, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                Pump();
                return !view->downloader().transferring();
            },
            20000));
        // The transfer can end in the last pumped round, so one more Pump lets the rows or the
        // error line that follow from it appear.
        Pump();
    }
    // Returns after the first listing has been answered, or has failed. The window is made with
    // new and not deleted here: closing it and pumping destroys it, which the fixture's destructor
    // does for windows a test leaves open.
    FileBrowserView* Open(int type = FileBrowserView::kMusicLibrary, const std::wstring& account = {})
    {
        auto* browser = new FileBrowser("Music Library", type, account);
        browser->show();
        Settle(browser->view());
        return browser->view();
    }
    // The title is the name without its # marks, so the folder listed as #Blues# is found as
    // "Blues". The result is null when no row has that title.
    static FileListEntry* Row(FileBrowserView* view, const std::string& title)
    {
        for (FileListEntry* row : view->listView()->rows())
            if (row->getTitle() == title)
                return row;
        return nullptr;
    }
    static std::vector<std::string> Titles(FileBrowserView* view)
    {
        std::vector<std::string> titles;
        for (FileListEntry* row : view->listView()->rows())
            titles.push_back(row->getTitle());
        return titles;
    }
    // Gives an empty string when there is no label and also when the label is hidden, so a test
    // needn't tell the two apart. isVisible is true only while the window is shown too.
    static std::string ErrorLine(FileBrowserView* view)
    {
        return view->errorLabel() && view->errorLabel()->isVisible() ? view->errorLabel()->text().toStdString() : "";
    }
};

} // namespace

// ---- the rows of a listing ------------------------------------------------------------------------

TEST_F(FileBrowserTest, AListingGivesFolderAndFileRows)
{
    // A tab ends a name, so "Blues.mv4" without one yields nothing, and the empty names in
    // "\t\tx\t" are skipped. The third listing has seven names and keeps one: .hidden, .., #..#
    // and #.# begin with a dot, a/b and #a/b# contain a slash, and ab remains.
    struct Case {
        const char* listing;
        std::vector<std::string> shown;
    } cases[] = {
        {"#Songs#\tBlues.mv4\t", {"#Songs#", "Blues.mv4"}},
        {"Blues.mv4", {}}, // one name without a tab
        {".hidden\t#..#\tab\ta/b\t..\t#a/b#\t#.#\t", {"ab"}},
        {"\t\tx\t", {"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileListView::ShownNames(c.listing), c.shown) << c.listing;

    // The list is built without a window or a request, so its geometry follows from the given
    // width of 380 alone.
    FileListView list(QRect(0, 0, 380, 395), nullptr, nullptr);
    list.initContents("#Songs#\tBlues.mv4\t");
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_TRUE(list.rows()[0]->isDirectory());
    EXPECT_EQ(list.rows()[0]->getTitle(), "Songs");
    EXPECT_EQ(list.rows()[0]->nameLabel()->text(), "Songs");
    EXPECT_FALSE(list.rows()[1]->isDirectory());
    EXPECT_EQ(list.rows()[1]->getTitle(), "Blues.mv4");
    EXPECT_EQ(list.rows()[1]->button()->buttonTitle(OSXButton::kStateOff), "Open");
    // Rows are 25 apart and 24 high, so the second starts at y 25. The width is 380 less a margin
    // of 10 on both sides, which gives 360.
    EXPECT_EQ(list.rows()[1]->geometry(), QRect(10, 25, 360, 24));
    // Two rows of 25 and 50 more below them make 100.
    EXPECT_EQ(list.height(), 100);
}

TEST_F(FileBrowserTest, MarkupInAListedNameIsShownAsItsCharacters)
{
    // A folder and a file of each name; a folder's name is the title once stepped into.
    std::string listing;
    // Each markup name goes in twice, once between # marks as a folder and once with .abc as a
    // file, so the list must show twice as many rows as there are names.
    for (const QString& name : TestSupport::MarkupNames())
        listing += "#" + name.toStdString() + "#\t" + name.toStdString() + ".abc\t";
    library.replies[kRoot] = {200, QByteArray::fromStdString(listing)};
    FileBrowserView* view = Open();
    ASSERT_EQ(view->listView()->rows().size(), 2 * TestSupport::MarkupNames().size());
    for (FileListEntry* row : view->listView()->rows())
        EXPECT_TRUE(TestSupport::ShowsLiterally(row->nameLabel(), QString::fromStdString(row->getTitle())))
            << row->getTitle();
    // This folder has no scripted reply, so stepping into it is answered with the 404 page. The
    // title is expected to change even so, because it names the folder entered and doesn't wait
    // for a good listing.
    const QString folder = TestSupport::MarkupNames().front();
    Row(view, folder.toStdString())->choseIndicator();
    Settle(view);
    EXPECT_TRUE(TestSupport::ShowsLiterally(view->titleLabel(), folder));
}

TEST_F(FileBrowserTest, TheRowsTakeTheScrollViewsWidth)
{
    FileBrowserView* view = Open();
    const int width = view->scrollView()->viewport()->width();
    // Guards the checks below: a viewport that had not been laid out could be so narrow that
    // comparing widths proved nothing.
    EXPECT_GT(width, 300);
    EXPECT_EQ(view->listView()->width(), width);
    ASSERT_EQ(view->listView()->rows().size(), 3u);
    for (FileListEntry* row : view->listView()->rows()) {
        // The row's own y is put into the expected rectangle, so x, width and height are what is
        // judged here. For a viewport of 380 the row is 360 wide, a folder's name gets 330 and a
        // file's 300.
        EXPECT_EQ(row->geometry(), QRect(10, row->y(), width - 20, 24)) << row->getTitle();
        // A name has the row but for its button.
        EXPECT_EQ(row->nameLabel()->width(), width - 20 - (row->isDirectory() ? 30 : 60)) << row->getTitle();
    }
}

TEST_F(FileBrowserTest, AListingAtTheDownloadersBoundShowsItsFirstRowsAndSaysItWasCut)
{
    // Names of five letters and a tab, as many as the downloader takes.
    std::string listing;
    std::vector<std::string> names;
    // An entry is six bytes, five letters and a tab. Testing for room before adding one fills the
    // listing as far as whole entries go without passing the limit, so the downloader has no
    // reason to refuse it.
    while (listing.size() + 6 <= Downloader::kListingLimit) {
        const size_t i = names.size();
        // The index is written in base 26 with the fastest digit first, which keeps names distinct
        // for the first 456976 entries. Index 27 gives B, b, a, a and the fixed x: "Bbaax". No
        // name starts with a dot or holds a slash, so none is dropped from the list.
        std::string name = {static_cast<char>('A' + i % 26), static_cast<char>('a' + i / 26 % 26),
                            static_cast<char>('a' + i / 676 % 26), static_cast<char>('a' + i / 17576 % 26), 'x'};
        listing += name + "\t";
        names.push_back(std::move(name));
    }
    library.replies[kRoot] = {200, QByteArray::fromStdString(listing)};
    // A hang guard, not a speed goal: bench/StudentFile_bench.cpp measures it.
    const auto began = std::chrono::steady_clock::now();
    FileBrowserView* view = Open();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 60);
    const std::vector<std::string> first(names.begin(), names.begin() + 1000);
    EXPECT_EQ(Titles(view), first);
    QLabel* cut = view->listView()->cutNotice();
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->isVisible());
    // The total counts the names received, not the rows shown, so the user learns how much was
    // left out.
    EXPECT_EQ(cut->text().toStdString(), "Only the first 1000 of " + std::to_string(names.size()) + " names are shown.");
    EXPECT_EQ(cut->y(), 1000 * 25) << "under the last row";
    EXPECT_EQ(cut->height(), 50) << "two lines";
    // The 1000 rows take 25000, the notice 50, and the usual space below adds 50, so the list is
    // 25100 high.
    EXPECT_EQ(view->listView()->height(), 1000 * 25 + 50 + 50);

    // The next listing shows every row and no such line.
    view->setReceivedDirectoryData({'A', '\t', 'B', '\t'});
    // The bytes were given to the view directly and no request was made, so there is no transfer
    // to wait for and Pump is enough.
    Pump();
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(view->listView()->cutNotice(), nullptr);
}

// ---- stepping through folders ----------------------------------------------------------------------

TEST_F(FileBrowserTest, FoldersAreSteppedIntoAndBack)
{
    // A folder's target is its parent's with a slash and the name added, so these three keys
    // describe a tree two levels deep under the root.
    library.replies[std::string(kRoot) + "/Blues"] = {200, "#Delta#\t#Chicago#\tSlow.abc\t"};
    library.replies[std::string(kRoot) + "/Blues/Delta"] = {200, "One.abc\t"};
    library.replies[std::string(kRoot) + "/Blues/Chicago"] = {200, "Two.abc\t"};
    FileBrowserView* view = Open();
    EXPECT_EQ(library.server.targets, std::vector<std::string>{kRoot});
    // Before the first step the title is the one passed to the constructor. After stepping in and
    // back to the root it is the folder's own name, "For current programs".
    EXPECT_EQ(view->titleLabel()->text(), "Music Library");
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"Blues", "Folk", "Readme.abc"}));

    // Clicking a file's name does nothing.
    FileListEntry* readme = Row(view, "Readme.abc");
    // The click lands near the row's left edge, away from its button, so it tests the row itself.
    // The same click on a folder's row steps into it.
    QTest::mouseClick(readme, Qt::LeftButton, {}, QPoint(5, 5));
    Pump();
    EXPECT_EQ(library.server.targets.size(), 1u);

    // A first-level folder: the back arrow with the root's name.
    QTest::mouseClick(Row(view, "Blues"), Qt::LeftButton, {}, QPoint(5, 5));
    Settle(view);
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->backLabel()->text(), "For current programs");
    EXPECT_EQ(view->titleLabel()->text(), "Blues");
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"Delta", "Chicago", "Slow.abc"}));

    // Two levels, back once, another folder replaces the second level.
    Row(view, "Delta")->choseIndicator();
    Settle(view);
    EXPECT_EQ(view->backLabel()->text(), "Blues");
    EXPECT_EQ(Titles(view), std::vector<std::string>{"One.abc"});
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    Settle(view);
    // The index counts from zero at the root, so being back in Blues gives 1.
    EXPECT_EQ(view->pathIndex(), 1);
    EXPECT_EQ(view->titleLabel()->text(), "Blues");
    Row(view, "Chicago")->choseIndicator();
    Settle(view);
    // The list has one path per level. Going back left index 1 current, so stepping into Chicago
    // takes the place Delta had: three entries, not four. Paths are kept with plain spaces and are
    // percent-encoded just for the request.
    EXPECT_EQ(view->paths(), (std::vector<std::string>{"www/MusicLibrary/For current programs",
                                                       "www/MusicLibrary/For current programs/Blues",
                                                       "www/MusicLibrary/For current programs/Blues/Chicago"}));
    EXPECT_EQ(Titles(view), std::vector<std::string>{"Two.abc"});

    // Back to the root: no back controls, the root's name as the title.
    view->goBack();
    Settle(view);
    view->goBack();
    Settle(view);
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_FALSE(view->backLabel()->isVisible());
    EXPECT_EQ(view->titleLabel()->text(), "For current programs");
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"Blues", "Folk", "Readme.abc"}));
}

// ---- opening a file -----------------------------------------------------------------------------------

TEST_F(FileBrowserTest, OpenHandsTheFileToTheActivityAndTheBrowserStaysOpen)
{
    const std::string tune = "X:1\nT:Readme\nK:C\nCDEF|\n";
    library.replies["/cgi-bin/qzdown.cgi?PIN=284615&PATH=www/MusicLibrary/For%20current%20programs/Readme.abc"] = {
        200, QByteArray::fromStdString(tune)};
    FileBrowserView* view = Open();
    QTest::mouseClick(Row(view, "Readme.abc")->button(), Qt::LeftButton);
    Settle(view);
    // The finished download reaches the activity in three parts: a loading tab, a pending task on
    // the bridge, and the bytes with their name stored in activity.timers. All three are checked,
    // because the tab alone would show nothing of the tune.
    ASSERT_EQ(bridge.CallsTo("AddLoadingTab").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("AddLoadingTab")[0].args.at(0), "Reading...");
    ASSERT_EQ(bridge.CallsTo("SetNotationPendingTask").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("SetNotationPendingTask")[0].args.at(1), "94");
    EXPECT_EQ(std::string(activity.timers.receivedFileData.begin(), activity.timers.receivedFileData.end()), tune);
    EXPECT_EQ(activity.timers.receivedFileName, L"Readme.abc");
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"Blues", "Folk", "Readme.abc"})) << "the list stays";
    // Another panel's password events are not the library's business.
    QPointer<FileBrowserView> browser = view;
    // In class-service mode a confirmed password closes the browser and a cancelled one lists the
    // folder again. Fired here by hand, the events must do neither: the pointer would turn null
    // after a close, and a new listing would add a third target to the root listing and the
    // download.
    AppEngine::FireEvent(AppEngine::kEventPasswordConfirmed);
    AppEngine::FireEvent(AppEngine::kEventPasswordCancelled);
    Pump();
    ASSERT_FALSE(browser.isNull());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(library.server.targets.size(), 2u) << "nothing listed again";
}

TEST_F(FileBrowserTest, AnErrorPageOpensNothingAndShowsTheRedLineUntilTheNextRequest)
{
    FileBrowserView* view = Open();
    // Not served: the server's 404 page.
    Row(view, "Readme.abc")->choseOpen();
    Settle(view);
    EXPECT_EQ(bridge.CountOf("AddLoadingTab"), 0u);
    EXPECT_TRUE(activity.timers.receivedFileData.empty());
    EXPECT_EQ(ErrorLine(view), "Can't connect! Please check your connection");
    // A failed request also clears the rows, so the red line is not shown beside a list that may
    // no longer hold.
    EXPECT_TRUE(view->listView()->rows().empty());

    // A good listing next: the red line goes.
    view->goBack();
    Settle(view);
    EXPECT_EQ(ErrorLine(view), "");
    EXPECT_EQ(Titles(view).size(), 3u);
}

TEST_F(FileBrowserTest, WithoutAServerItCannotConnect)
{
    // Must come before Open, which sends the first request. The local server goes on running, so
    // its empty list of targets shows that nothing was sent at all, not that a request failed on
    // its way.
    server.Set(std::nullopt);
    FileBrowserView* view = Open();
    EXPECT_EQ(ErrorLine(view), "Can't connect! Please check your connection");
    EXPECT_TRUE(library.server.targets.empty());
}

TEST_F(FileBrowserTest, ABrowserClosedDuringARequestIsToldNothing)
{
    // Open isn't used because it waits for the listing. Here the window must close while its first
    // request is still under way.
    auto* browser = new FileBrowser("Music Library", FileBrowserView::kMusicLibrary);
    browser->show();
    QPointer<FileBrowser> kept = browser;
    browser->close();
    Pump();
    EXPECT_TRUE(kept.isNull());
    // The request went with the browser: nothing arrives later.
    QTest::qWait(100);
    Pump();
    EXPECT_EQ(bridge.CountOf("AddLoadingTab"), 0u);
}

// ---- class-service mode ----------------------------------------------------------------------------

namespace {

// Gives the bytes a class account would serve for Jane Miller, number 4711, whose file is listed
// as MillerJane4711.stu. An empty password leaves the file unprotected; the pointer itself must
// not be null, as its first character is read.
std::vector<uint8_t> StudentImage(const wchar_t* password)
{
    StudentReport report;
    report.SetNames(L"Jane", L"Miller");
    report.SetNumber(4711);
    report.CreateHeaderRecord();
    if (*password)
        report.SetPassword(password);
    return report.Image();
}

// The size is passed because the image may contain zero bytes, at which a plain C string would
// end. QByteArray copies the data, so the vector may be a temporary.
QByteArray AsBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

TEST_F(FileBrowserTest, AProtectedStudentFileAsksItsPasswordThenBecomesCurrent)
{
    const char* account = "/cgi-bin/qzlist.cgi?PIN=284615&PATH=vornel3/orvelles/myclass";
    library.replies[account] = {200, "MillerJane4711.stu\tOther.txt\t"};
    library.replies["/cgi-bin/qzdown.cgi?PIN=284615&PATH=vornel3/orvelles/myclass/MillerJane4711.stu"] = {
        200, AsBytes(StudentImage(L"tulip"))};
    FileBrowserView* view = Open(FileBrowserView::kClassService, L"myclass");
    EXPECT_EQ(view->backLabel()->text(), "myclass");
    ASSERT_EQ(Titles(view), (std::vector<std::string>{"MillerJane4711.stu", "Other.txt"}));

    // Cancel lists the account's folder again.
    Row(view, "MillerJane4711.stu")->choseOpen();
    Settle(view);
    ASSERT_NE(view->passwordPanel(), nullptr);
    QTest::keyClick(view->passwordPanel()->view()->passwordField(), Qt::Key_Escape);
    // Pump comes first so that the cancel is handled and the new listing begins; Settle can then
    // wait for that listing. Settle alone might find no transfer yet.
    Pump();
    Settle(view);
    EXPECT_EQ(view->passwordPanel(), nullptr);
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(library.server.targets.back(), account);
    ASSERT_EQ(Titles(view).size(), 2u);

    // The password: merged with the local copy, saved, made current.
    Row(view, "MillerJane4711.stu")->choseOpen();
    Settle(view);
    ASSERT_NE(view->passwordPanel(), nullptr);
    // The right password closes the browser and deletes the view, so it is watched through a
    // QPointer. For the same reason Pump follows the Return key and not Settle, which would go on
    // reading the view.
    QPointer<FileBrowserView> browser = view;
    QTest::keyClicks(view->passwordPanel()->view()->passwordField(), "tulip");
    QTest::keyClick(view->passwordPanel()->view()->passwordField(), Qt::Key_Return);
    Pump();
    StudentReport* current = bridge.GetStudentReport();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetFullName(), L"Jane Miller");
    EXPECT_EQ(current->GetAccount(), L"myclass");
    // The report is both made current and written to this computer's student folder, under the
    // name it had in the listing.
    EXPECT_TRUE(std::filesystem::exists(handler.GetStudentFilesFolder() + "/MillerJane4711.stu"));
    EXPECT_TRUE(browser.isNull()) << "the browser closed";
}

TEST_F(FileBrowserTest, OnlyAStudentFileUnderAStudentFileNameIsTaken)
{
    const char* account = "/cgi-bin/qzlist.cgi?PIN=284615&PATH=vornel3/orvelles/myclass";
    library.replies[account] = {200, "Notes.stu\t"};
    // The reply has status 200 and a .stu name, so nothing but its contents can tell that it is no
    // student file. No report and no password panel may come of it.
    library.replies["/cgi-bin/qzdown.cgi?PIN=284615&PATH=vornel3/orvelles/myclass/Notes.stu"] = {200,
                                                                                                 "StH not a student"};
    FileBrowserView* view = Open(FileBrowserView::kClassService, L"myclass");
    Row(view, "Notes.stu")->choseOpen();
    Settle(view);
    EXPECT_EQ(ErrorLine(view), "Can't connect! Please check Orvelles account name or connection");
    EXPECT_EQ(bridge.GetStudentReport(), nullptr);
    EXPECT_EQ(view->passwordPanel(), nullptr);

    // A taken name becomes a file name in the student folder, so one with a slash or backslash is
    // refused, as is one with a leading dot. The ending is what counts: "x.stu.txt" contains .stu
    // but ends in .txt.
    struct Case {
        const char* name;
        bool taken;
    } names[] = {{"MillerJane4711.stu", true}, {"../x.stu", false}, {"a/b.stu", false}, {".stu", false},
                 {"x.stu.txt", false},        {"..\\x.stu", false}, {".x.stu", false}};
    for (const Case& c : names)
        EXPECT_EQ(FileBrowserView::IsStudentFileName(c.name), c.taken) << c.name;
}
