// The downloader with scripted transfers: the requests it makes, the
// servers it refuses, where a reply and a failure go, one request at a
// time, and what a reply and a failure leave behind.

#include "students/net/Downloader.h"

#include "framework/bridge/BridgeHub.h"
#include "students/net/AccountCheck.h"
#include "students/net/Uploader.h"
#include "framework/events/EventTable.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using TestSupport::ScopedSetting;

namespace {

// Counts how often the version event fires. The PIN setting is left unset, so the built-in one
// shows up in the addresses the tests expect.
struct DownloaderTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    TestSupport::ScriptedTransports transports;
    ScopedSetting server{Downloader::kServerSetting, "https://updates.example.org/"};
    ScopedSetting pin{Downloader::kPinSetting, std::nullopt};
    int fired = 0;
    // The listener refers to this fixture, and the event table is given its bare pointer. It
    // therefore has to be taken out of the table before the member is destroyed, which the
    // destructor body does.
    std::unique_ptr<AppEngine::ListenerBase> listener{AppEngine::MakeListener([this] { ++fired; })};

    DownloaderTest() { AppEngine::EventListenerTable::AddListener(AppEngine::kEventVersionDataReceived, listener.get()); }
    ~DownloaderTest() override
    {
        AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventVersionDataReceived, listener.get());
    }
};

} // namespace

TEST_F(DownloaderTest, TheRequestAsksTheScriptForThisEditionsVersionFile)
{
    Downloader downloader;
    ASSERT_TRUE(downloader.checkForUpdate());
    ASSERT_EQ(transports.requests.size(), 1u);
    const Platform::HttpRequest& request = transports.requests[0];
    EXPECT_EQ(request.url,
              "https://updates.example.org/cgi-bin/qzdown.cgi?PIN=284615&PATH=updates/melvane4/versionmv4.txt");
    EXPECT_EQ(request.timeoutMs, 60000);
    // A version file is a short number, so anything beyond 64 bytes is not accepted as one.
    EXPECT_EQ(request.maxBytes, 64u);

    // The PIN is a setting; the script expects it in the query.
    ScopedSetting otherPin(Downloader::kPinSetting, "123456");
    ASSERT_TRUE(transports.Answer(200, "262230"));
    ASSERT_TRUE(downloader.checkForUpdate());
    EXPECT_NE(transports.requests.back().url.find("?PIN=123456&PATH=updates/melvane4/versionmv4.txt"),
              std::string::npos);
}

TEST_F(DownloaderTest, EachEditionHasItsVersionFile)
{
    // The edition number selects the path. An edition that is not known has no version file and
    // gives an empty path.
    EXPECT_EQ(Downloader::VersionFilePath(60), "updates/tirelo7/versiontc7.txt");
    EXPECT_EQ(Downloader::VersionFilePath(235), "updates/melvane4/versionmv4.txt");
    EXPECT_EQ(Downloader::VersionFilePath(567), "updates/kestrano3/versionks3.txt");
    EXPECT_EQ(Downloader::VersionFilePath(0), "");
    // An unknown edition still yields an address, with nothing after PATH=, so a caller that wants
    // to avoid such a request has to check the path itself.
    EXPECT_EQ(Downloader::VersionFileAddress("https://h", "1", 7), "https://h/cgi-bin/qzdown.cgi?PIN=1&PATH=");
    // The whole address is escaped for UTF-8.
    EXPECT_EQ(Downloader::VersionFileAddress("https://h", "1 \xC3\xA9", 235),
              "https://h/cgi-bin/qzdown.cgi?PIN=1%20%C3%A9&PATH=updates/melvane4/versionmv4.txt");
}

TEST_F(DownloaderTest, AServerThatIsNeitherHttpsNorLoopbackHttpStartsNothing)
{
    // Besides the wrong schemes, the list holds plain http to an address in a local network, a
    // scheme without a host, a host without a scheme, blank settings and no setting. All of them
    // must look alike to callers: an empty server name and requests that return false.
    for (const std::optional<std::string>& setting :
         {std::optional<std::string>{"http://updates.example.org"}, std::optional<std::string>{"ftp://example.org"},
          std::optional<std::string>{"http://10.0.0.1:8080"}, std::optional<std::string>{"https://"},
          std::optional<std::string>{"updates.example.org"}, std::optional<std::string>{""},
          std::optional<std::string>{"   "}, std::optional<std::string>{}}) {
        server.Set(setting);
        Downloader downloader;
        EXPECT_EQ(Downloader::ConfiguredServer(), "") << setting.value_or("(none)");
        EXPECT_FALSE(downloader.checkForUpdate()) << setting.value_or("(none)");
        EXPECT_FALSE(downloader.getOnlineFileData("a")) << setting.value_or("(none)");
        EXPECT_FALSE(downloader.getHTTPDirectoryList("a")) << setting.value_or("(none)");
        EXPECT_FALSE(downloader.transferring());
    }
    EXPECT_TRUE(transports.requests.empty());
    // Spaces and line ends around the setting are trimmed, as a hand-edited value may carry them.
    // Https is accepted for any host, this machine included.
    server.Set(" https://127.0.0.1:8443 \n");
    EXPECT_EQ(Downloader::ConfiguredServer(), "https://127.0.0.1:8443");
    // Plain http to this machine alone: a server the user runs beside the program.
    for (const char* loopback : {"http://127.0.0.1:8080", "http://localhost:8080", "http://[::1]:8080"}) {
        server.Set(loopback);
        EXPECT_EQ(Downloader::ConfiguredServer(), loopback);
    }
}

TEST_F(DownloaderTest, EachQueryValueIsEscapedAlone)
{
    // Slashes stay, because they separate the parts of the path. Characters with a meaning in a
    // query are escaped: unescaped, the & in "Rock & Roll" would start a new parameter and # would
    // cut the address off. The split literal keeps the b of "bung" from being read as part of the
    // hex escape before it.
    struct Case {
        const char* path;
        const char* query;
    } cases[] = {
        {"www/MusicLibrary/For current programs", "PATH=www/MusicLibrary/For%20current%20programs"},
        {"Rock & Roll/Song.mv4", "PATH=Rock%20%26%20Roll/Song.mv4"},
        {"#Songs#/a=b", "PATH=%23Songs%23/a%3Db"},
        {"\xC3\x9C" "bung 1+2?.abc", "PATH=%C3%9Cbung%201%2B2%3F.abc"},
        {"", "PATH="},
    };
    Downloader downloader;
    for (const Case& c : cases) {
        // No reply is given in this loop; each new file or listing request simply takes the place
        // of the one before it.
        ASSERT_TRUE(downloader.getOnlineFileData(c.path)) << c.path;
        EXPECT_EQ(transports.requests.back().url,
                  std::string("https://updates.example.org/cgi-bin/qzdown.cgi?PIN=284615&") + c.query)
            << c.path;
        // Listings use the same escaping and PIN but go to another script, qzlist.cgi instead of
        // qzdown.cgi.
        ASSERT_TRUE(downloader.getHTTPDirectoryList(c.path)) << c.path;
        EXPECT_EQ(transports.requests.back().url,
                  std::string("https://updates.example.org/cgi-bin/qzlist.cgi?PIN=284615&") + c.query)
            << c.path;
    }
}

// An update check gives way to a transfer already running, whereas file and listing requests
// replace it. The reply frees the downloader for the next check.
TEST_F(DownloaderTest, ACheckWhileOneIsUnderWayStartsNothing)
{
    Downloader downloader;
    EXPECT_TRUE(downloader.checkForUpdate());
    EXPECT_TRUE(downloader.transferring());
    EXPECT_FALSE(downloader.checkForUpdate());
    EXPECT_EQ(transports.requests.size(), 1u);
    ASSERT_TRUE(transports.Answer(200, "262231"));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(downloader.transferring());
    EXPECT_TRUE(downloader.checkForUpdate());
    EXPECT_EQ(transports.requests.size(), 2u);
}

TEST_F(DownloaderTest, AReplyIsKeptAndFiresTheEventAFailureTellsOnlyItsHandler)
{
    Downloader downloader;
    int failures = 0;
    // With neither a caller nor an error event set, the failure handler is the one place where
    // failures arrive.
    downloader.setFailureHandler([&failures] { ++failures; });
    ASSERT_TRUE(downloader.checkForUpdate());
    ASSERT_TRUE(transports.Answer(200, "262231"));
    EXPECT_EQ(fired, 1);
    // Status and data stay readable after the event, which itself carries neither; listeners fetch
    // them from the downloader.
    EXPECT_EQ(downloader.getCurrentStatus(), 200);
    const std::string body(downloader.getCurrentData().begin(), downloader.getCurrentData().end());
    EXPECT_EQ(body, "262231");
    EXPECT_EQ(failures, 0);

    // An error page is a failure: no event, the data gone.
    for (const int status : {404, 500, 301, 100}) {
        // Each round must be answered before the next check can start. Four bad statuses and the
        // broken transfer below add up to the five failures expected.
        ASSERT_TRUE(downloader.checkForUpdate());
        ASSERT_TRUE(transports.Answer(status, "<html>gone</html>"));
    }
    ASSERT_TRUE(downloader.checkForUpdate());
    ASSERT_TRUE(transports.Fail());
    EXPECT_EQ(fired, 1) << "a failed transfer fires nothing";
    EXPECT_EQ(failures, 5) << "one report per request";
    // A failure also clears what the earlier reply left, so nobody can take the old version number
    // for a new answer.
    EXPECT_TRUE(downloader.getCurrentData().empty());
    EXPECT_EQ(downloader.getCurrentStatus(), 0);
}

// Destroying the downloader withdraws its request. The scripted answer then finds nobody waiting,
// and no callback reaches the destroyed object.
TEST_F(DownloaderTest, ATransferDiesWithItsDownloader)
{
    auto downloader = std::make_unique<Downloader>();
    ASSERT_TRUE(downloader->checkForUpdate());
    downloader.reset();
    EXPECT_FALSE(transports.Answer(200, "262231"));
    EXPECT_EQ(fired, 0);
}

namespace {

// A caller that keeps what it is told, in order.
struct RecordedCaller : DownloaderCaller {
    // Each entry starts with a word for the method that was called, so one comparison checks which
    // method ran, what it was given and in what order.
    std::vector<std::string> told;
    void setReceivedFileData(const std::vector<uint8_t>& data) override
    {
        told.push_back("file " + std::string(data.begin(), data.end()));
    }
    void setReceivedDirectoryData(const std::vector<uint8_t>& data) override
    {
        told.push_back("listing " + std::string(data.begin(), data.end()));
    }
    void tellConnectionError() override { told.push_back("connection error"); }
    void tellDownloadError(const std::string& error) override { told.push_back("download error " + error); }
};

// Every event a downloader raises, in order.
struct EventLog {
    // Holds event numbers in the order they fired. The listeners point back to this object, so it
    // must stay where it was built.
    std::vector<uint32_t> fired;
    std::vector<std::unique_ptr<AppEngine::ListenerBase>> listeners;
    // The order ties this array to the listeners: the one at index i was registered for the event
    // at index i, and the destructor relies on that to remove it.
    static constexpr uint32_t kEvents[] = {AppEngine::kEventDirectoryListReceived, AppEngine::kEventFileDataReceived,
                                           AppEngine::kEventVersionDataReceived,
                                           AppEngine::kEventStudentDirectoryReceived,
                                           AppEngine::kEventConnectionFailed, AppEngine::kEventStudentRemoved};
    EventLog()
    {
        for (const uint32_t event : kEvents) {
            // The event number is captured by value, since the loop variable is gone by the time
            // the listener runs.
            listeners.emplace_back(AppEngine::MakeListener([this, event] { fired.push_back(event); }));
            AppEngine::EventListenerTable::AddListener(event, listeners.back().get());
        }
    }
    ~EventLog()
    {
        // The table holds bare pointers, so the listeners are removed before the vector that owns
        // them is destroyed.
        for (size_t i = 0; i < listeners.size(); ++i)
            AppEngine::EventListenerTable::RemoveListener(kEvents[i], listeners[i].get());
    }
};

} // namespace

TEST_F(DownloaderTest, RepliesAndFailuresGoWhereTheRequestsEventsAndCallerSay)
{
    enum class Caller { kNone, kBrowser, kRegistry };
    enum class Kind { kListing, kFile };
    // An event number of 0 means that none was set. Without one, a listing raises 57 and a file
    // 58, and the caller is given the data. A set event replaces both: it fires alone and the
    // caller hears nothing. A listing event has no effect on a file request.
    struct Case {
        const char* name;
        Kind kind;
        Caller caller;
        uint32_t listingEvent, fileEvent, errorEvent;
        bool fails;
        std::vector<uint32_t> events;
        std::vector<std::string> told;
        // The handler is the last resort. A failure goes to the error event if one is set,
        // otherwise to the browser or registry caller, each through its own method, and to the
        // handler when there is neither.
        int handled; // failure handler calls
    } cases[] = {
        {"listing with event 89", Kind::kListing, Caller::kRegistry, 89, 0, 0, false, {89}, {}, 0},
        {"file, registry", Kind::kFile, Caller::kRegistry, 0, 0, 0, false, {58}, {"file data"}, 0},
        {"listing, browser", Kind::kListing, Caller::kBrowser, 0, 0, 0, false, {57}, {"listing data"}, 0},
        {"file with event 115", Kind::kFile, Caller::kBrowser, 0, 115, 0, false, {115}, {}, 0},
        {"listing event, file request", Kind::kFile, Caller::kBrowser, 89, 0, 0, false, {58}, {"file data"}, 0},
        {"no caller", Kind::kFile, Caller::kNone, 0, 0, 0, false, {58}, {}, 0},
        {"failure, error event", Kind::kFile, Caller::kBrowser, 0, 0, 106, true, {106}, {}, 0},
        {"failure, browser", Kind::kListing, Caller::kBrowser, 0, 0, 0, true, {}, {"connection error"}, 0},
        {"failure, registry", Kind::kFile, Caller::kRegistry, 0, 0, 0, true, {},
         {"download error The server could not be reached."}, 0},
        {"failure, no caller", Kind::kFile, Caller::kNone, 0, 0, 0, true, {}, {}, 1},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so an event from an earlier case cannot be counted in this one.
        EventLog log;
        // The test holds this reference for the whole case, because the downloader does not keep
        // its caller alive.
        auto caller = std::make_shared<RecordedCaller>();
        Downloader downloader;
        int handled = 0;
        downloader.setFailureHandler([&handled] { ++handled; });
        if (c.caller == Caller::kBrowser)
            downloader.setBrowserCaller(caller);
        if (c.caller == Caller::kRegistry)
            downloader.setRegistryCaller(caller);
        downloader.setMessageForDirectoryReceived(c.listingEvent);
        downloader.setMessageForFileDataReceived(c.fileEvent);
        downloader.setMessageForErrorEncountered(c.errorEvent);
        ASSERT_TRUE(c.kind == Kind::kFile ? downloader.getOnlineFileData("a") : downloader.getHTTPDirectoryList("a"))
            << c.name;
        ASSERT_TRUE(c.fails ? transports.Fail() : transports.Answer(200, "data")) << c.name;
        EXPECT_EQ(log.fired, c.events) << c.name;
        EXPECT_EQ(caller->told, c.told) << c.name;
        EXPECT_EQ(handled, c.handled) << c.name;
    }
}

TEST_F(DownloaderTest, SettingOneCallerClearsTheOther)
{
    auto browser = std::make_shared<RecordedCaller>();
    auto registry = std::make_shared<RecordedCaller>();
    Downloader downloader;
    // The browser is set first so that setting the registry has something to clear; the failure
    // must then reach the registry alone.
    downloader.setBrowserCaller(browser);
    downloader.setRegistryCaller(registry);
    ASSERT_TRUE(downloader.getHTTPDirectoryList("a"));
    ASSERT_TRUE(transports.Fail());
    EXPECT_TRUE(browser->told.empty());
    EXPECT_EQ(registry->told.size(), 1u);
    // The same in the other direction: the listing goes to the browser, and the registry's count
    // stays at the one failure from before.
    downloader.setBrowserCaller(browser);
    ASSERT_TRUE(downloader.getHTTPDirectoryList("a"));
    ASSERT_TRUE(transports.Answer(200, "x"));
    EXPECT_EQ(browser->told, std::vector<std::string>{"listing x"});
    EXPECT_EQ(registry->told.size(), 1u);
}

// The caller goes away between request and reply. The transfer still completes, and the downloader
// has to find out that nobody is left before it hands over the data.
TEST_F(DownloaderTest, ACallerThatWentIsToldNothing)
{
    auto browser = std::make_shared<RecordedCaller>();
    Downloader downloader;
    int handled = 0;
    downloader.setFailureHandler([&handled] { ++handled; });
    downloader.setBrowserCaller(browser);
    ASSERT_TRUE(downloader.getHTTPDirectoryList("a"));
    std::weak_ptr<RecordedCaller> gone = browser;
    // This was the last owner. If the downloader held a shared reference, the caller would live on
    // and the check below would fail.
    browser.reset();
    EXPECT_TRUE(gone.expired()) << "the downloader keeps no closed browser alive";
    EXPECT_TRUE(transports.Answer(200, "x"));
}

// File and listing requests replace the running one instead of being turned down. The dropped
// request raises no event and tells the caller nothing, so the single reply can be matched to the
// second request.
TEST_F(DownloaderTest, ANewRequestDropsTheOneUnderWay)
{
    EventLog log;
    auto caller = std::make_shared<RecordedCaller>();
    Downloader downloader;
    downloader.setBrowserCaller(caller);
    ASSERT_TRUE(downloader.getHTTPDirectoryList("first"));
    ASSERT_TRUE(downloader.getOnlineFileData("second"));
    EXPECT_EQ(transports.cancelled, 1);
    ASSERT_EQ(transports.requests.size(), 2u);
    EXPECT_NE(transports.requests[1].url.find("qzdown.cgi?PIN=284615&PATH=second"), std::string::npos);
    ASSERT_TRUE(transports.Answer(200, "song"));
    EXPECT_EQ(log.fired, std::vector<uint32_t>{AppEngine::kEventFileDataReceived});
    EXPECT_EQ(caller->told, std::vector<std::string>{"file song"});
    // A false answer shows that the first transfer was really withdrawn and not merely ignored.
    EXPECT_FALSE(transports.Answer(200, "more")) << "nothing else under way";
}

// The update check sets the downloader's file event to the version event and leaves it there. A
// later file request then raises that event in place of the usual file event, so a downloader used
// for both needs its file event set again.
TEST_F(DownloaderTest, TheUpdateChecksEventStaysForLaterFileRequests)
{
    Downloader downloader;
    ASSERT_TRUE(downloader.checkForUpdate());
    ASSERT_TRUE(transports.Answer(200, "262231"));
    EXPECT_EQ(fired, 1);
    ASSERT_TRUE(downloader.getOnlineFileData("a"));
    ASSERT_TRUE(transports.Answer(200, "bytes"));
    EXPECT_EQ(fired, 2);
}

// Limits on reply size: 1 MiB for a listing and 64 MiB for a file, against the 64 bytes of a
// version file. The 60-second timeout is the same for a file as for a version check.
TEST_F(DownloaderTest, EachKindOfRequestHasItsBound)
{
    Downloader downloader;
    ASSERT_TRUE(downloader.getHTTPDirectoryList("a"));
    EXPECT_EQ(transports.requests.back().maxBytes, size_t{1} << 20);
    ASSERT_TRUE(downloader.getOnlineFileData("a"));
    EXPECT_EQ(transports.requests.back().maxBytes, size_t{64} << 20);
    EXPECT_EQ(transports.requests.back().timeoutMs, 60000);
}

TEST_F(DownloaderTest, EveryRequestHasADeadlineThatTheSettingShortens)
{
    // A listing, the version file, a removal and an account check: 60 s; a
    // file and an upload: 10 minutes. The setting caps them all.
    const struct {
        std::optional<std::string> setting;
        int shortMs;
        int fileMs;
    } cases[] = {
        {std::nullopt, 60000, 600000}, {"3", 3000, 3000}, {"120", 60000, 120000},
        {"0", 60000, 600000},          {"x", 60000, 600000}, {"-5", 60000, 600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("none"));
        ScopedSetting deadline(Downloader::kDeadlineSetting, c.setting);
        Downloader downloader;
        ASSERT_TRUE(downloader.getHTTPDirectoryList("a"));
        EXPECT_EQ(transports.requests.back().deadlineMs, c.shortMs) << "listing";
        // Replaces the listing under way, so the listing needs no answer first.
        ASSERT_TRUE(downloader.getOnlineFileData("a"));
        EXPECT_EQ(transports.requests.back().deadlineMs, c.fileMs) << "file";
        // The file transfer has to end here, because an update check does not start while another
        // transfer is running.
        ASSERT_TRUE(transports.Fail());
        ASSERT_TRUE(downloader.checkForUpdate());
        EXPECT_EQ(transports.requests.back().deadlineMs, c.shortMs) << "version file";
        // A removal, like a file or listing request, takes over from the unanswered version check.
        ASSERT_TRUE(downloader.deleteOrvellesStudent(L"myclass", "MillerJane4711.stu", L"pw"));
        EXPECT_EQ(transports.forms.back().deadlineMs, c.shortMs) << "removal";
        AccountCheck check;
        ASSERT_TRUE(check.check(L"myclass", L"pw", nullptr));
        EXPECT_EQ(transports.forms.back().deadlineMs, c.shortMs) << "account check";
        auto uploader = std::make_shared<Uploader>();
        uploader->setUploadType(Uploader::kStudentFileUpload);
        ASSERT_TRUE(uploader->uploadData({1, 2, 3}, "vornel3/orvelles/myclass/MillerJane4711.stu"));
        EXPECT_EQ(transports.uploads.back().deadlineMs, c.fileMs) << "upload";
        transports.Fail();
    }
}

TEST_F(DownloaderTest, TheRemovalPostsTheAccountPasswordInItsBodyAndRaises115)
{
    ScopedSetting removalScript{Downloader::kRemovalScriptSetting, std::nullopt};
    EventLog log;
    auto caller = std::make_shared<RecordedCaller>();
    Downloader downloader;
    downloader.setRegistryCaller(caller);
    // With an error event set, a failed removal is reported by that event and not through the
    // registry caller.
    downloader.setMessageForErrorEncountered(AppEngine::kEventConnectionFailed);
    ASSERT_TRUE(downloader.getHTTPDirectoryList("vornel3/orvelles/myclass"));
    ASSERT_TRUE(downloader.deleteOrvellesStudent(L"MyClass", "MillerJane4711.stu", L"p\u00E4ss word"));
    EXPECT_EQ(transports.cancelled, 1) << "the listing under way is dropped";
    ASSERT_EQ(transports.forms.size(), 1u);
    const Platform::HttpFormPost& form = transports.forms[0];
    EXPECT_EQ(form.url, "https://updates.example.org/cgi-bin/qzremove.cgi");
    // The account is sent in lower case, the password as UTF-8 and the file name unchanged.
    // Comparing the whole list also rules out extra fields.
    EXPECT_EQ(form.fields, (std::vector<std::pair<std::string, std::string>>{
                               {"ACCOUNT", "myclass"}, {"PASSWORD", "p\xC3\xA4ss word"}, {"FILE", "MillerJane4711.stu"}}));
    EXPECT_EQ(form.maxBytes, 4096u);
    ASSERT_TRUE(transports.Answer(200, "OK"));
    EXPECT_EQ(log.fired, std::vector<uint32_t>{AppEngine::kEventStudentRemoved});
    // The script's words are kept as the current data, which is where a listener has to look for
    // the result.
    EXPECT_EQ(std::string(downloader.getCurrentData().begin(), downloader.getCurrentData().end()), "OK");
    EXPECT_TRUE(caller->told.empty()) << "the event is the whole answer";

    // The script's path is a setting; a refusal is a reply its listener reads;
    // a failure raises the error event once.
    removalScript.Set("/scripts/remove.py");
    ASSERT_TRUE(downloader.deleteOrvellesStudent(L"myclass", "SmithAl12.stu", L"pw"));
    EXPECT_EQ(transports.forms.back().url, "https://updates.example.org/scripts/remove.py");
    // A refusal with status 200 raises the same event as a success. The event says that a reply
    // came, not that the student is gone, so listeners must read the data before they act on it.
    ASSERT_TRUE(transports.Answer(200, "ERROR 7"));
    ASSERT_TRUE(downloader.deleteOrvellesStudent(L"myclass", "SmithAl12.stu", L"pw"));
    ASSERT_TRUE(transports.Fail());
    // Two replies and one failure give exactly three events; the first entry belongs to the
    // refusal.
    EXPECT_EQ(log.fired, (std::vector<uint32_t>{AppEngine::kEventStudentRemoved, AppEngine::kEventStudentRemoved,
                                                AppEngine::kEventConnectionFailed}));
    // Nothing of it ever travels in an address.
    for (const Platform::HttpRequest& request : transports.requests) {
        EXPECT_EQ(request.url.find("pw"), std::string::npos);
        EXPECT_EQ(request.url.find("DEL=Y"), std::string::npos);
    }
}

// Each row breaks one rule: a name starting with a dot, a path in the file name, an ending other
// than .stu, an account that is too short or holds a path, and an empty password.
TEST_F(DownloaderTest, NoRemovalIsSentForBadNamesAnEmptyPasswordOrAnUnsafeServer)
{
    Downloader downloader;
    struct Case {
        const wchar_t* account;
        const char* file;
        const wchar_t* password;
    } cases[] = {
        {L"myclass", ".pwd", L"pw"},       {L"myclass", "../a.stu", L"pw"}, {L"myclass", "a/b.stu", L"pw"},
        {L"myclass", "notes.txt", L"pw"},  {L"a", "Ann1.stu", L"pw"},       {L"../x", "Ann1.stu", L"pw"},
        {L"myclass", "Ann1.stu", L""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(downloader.deleteOrvellesStudent(c.account, c.file, c.password)) << c.file;
    server.Set("http://class.example.org");
    EXPECT_FALSE(downloader.deleteOrvellesStudent(L"myclass", "Ann1.stu", L"pw")) << "never in the clear";
    server.Set(std::nullopt);
    EXPECT_FALSE(downloader.deleteOrvellesStudent(L"myclass", "Ann1.stu", L"pw"));
    // Checked once at the end for all the calls above: returning false is not enough, no form may
    // have been handed to the transport either.
    EXPECT_TRUE(transports.forms.empty());
}
