// The downloader against a plain-HTTP server on 127.0.0.1 that the test
// runs: the request lines as the server reads them, and every kind of bad
// reply (an error status, a dropped connection, a reply over the bound, a
// body that cannot be decoded or is cut off, a server that trickles past
// the deadline) reported once, as a failure, with no data kept.

#include "students/net/Downloader.h"

#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "students/net/AccountCheck.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ui/LoopbackHttpServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using TestSupport::LoopbackHttpServer;
using TestSupport::ScopedSetting;

namespace {

// Keeps every callback in order, so a request reported twice, or data followed by an error, shows
// up as an extra entry. Files are noted by size alone because one test sends over a megabyte;
// listings keep their text.
struct Told : DownloaderCaller {
    std::vector<std::string> told;
    void setReceivedFileData(const std::vector<uint8_t>& data) override
    {
        told.push_back("file " + std::to_string(data.size()));
    }
    void setReceivedDirectoryData(const std::vector<uint8_t>& data) override
    {
        told.push_back("listing " + std::string(data.begin(), data.end()));
    }
    void tellConnectionError() override { told.push_back("connection error"); }
};

struct DownloaderServerTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ScopedSetting pin{Downloader::kPinSetting, std::nullopt};
    // One caller serves every request of a test and its record grows across runs, so tests that
    // compare case by case clear it first.
    std::shared_ptr<Told> caller = std::make_shared<Told>();

    // Runs one request against the server and waits, at most 20 seconds, for its end.
    void Run(LoopbackHttpServer& server, bool listing, const std::string& path)
    {
        // Each server has its own address, so the setting is made here and stays in force until
        // the request has ended.
        ScopedSetting setting(Downloader::kServerSetting, server.address());
        Downloader downloader;
        downloader.setBrowserCaller(caller);
        // A false result means that the request was not started. ASSERT leaves only Run, not the
        // calling test, so the test's own checks on the record still follow.
        ASSERT_TRUE(listing ? downloader.getHTTPDirectoryList(path) : downloader.getOnlineFileData(path));
        // qWaitFor keeps processing events while it waits, so the transfer can move on; a plain
        // sleep would hold it up.
        ASSERT_TRUE(QTest::qWaitFor([&downloader] { return !downloader.transferring(); }, 20000));
        // Anything late would come now.
        QTest::qWait(50);
    }
};

} // namespace

TEST_F(DownloaderServerTest, TheServerReadsEachPathAsOneField)
{
    // Slashes stay as they are, while a space becomes %20, & becomes %26, # becomes %23 and =
    // becomes %3D. Non-ASCII letters are escaped byte by byte as UTF-8, so C3 9C gives %C3%9C.
    // That literal is split in two because the b that follows is a hex digit and would be read as
    // part of the escape.
    struct Case {
        const char* path;
        const char* target;
    } cases[] = {
        {"www/MusicLibrary/For current programs/Rock & Roll",
         "/cgi-bin/qzlist.cgi?PIN=284615&PATH=www/MusicLibrary/For%20current%20programs/Rock%20%26%20Roll"},
        {"a#b=c", "/cgi-bin/qzlist.cgi?PIN=284615&PATH=a%23b%3Dc"},
        {"\xC3\x9C" "bung", "/cgi-bin/qzlist.cgi?PIN=284615&PATH=%C3%9Cbung"},
    };
    LoopbackHttpServer server([](const QByteArray&) { return LoopbackHttpServer::Reply{200, "A\tB\t"}; });
    for (const Case& c : cases)
        Run(server, true, c.path);
    // The sizes must match before the loop indexes the targets.
    ASSERT_EQ(server.targets.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(server.targets[i], cases[i].target);
    EXPECT_EQ(caller->told, std::vector<std::string>(3, "listing A\tB\t"));
}

TEST_F(DownloaderServerTest, BadRepliesAreOneConnectionErrorEach)
{
    // The 500 reply carries a body that would do as a listing, so only its status can fail it. The
    // oversized listing is 1048576 + 10 bytes, just past the bound.
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        bool listing;
    } cases[] = {
        {"404", {404, "<html>Not Found</html>", "text/html"}, false},
        {"500", {500, "A\tB\t", "text/plain"}, true},
        {"dropped", {200, "", "text/plain", true}, true},
        {"listing over 1 MiB", {200, QByteArray((1 << 20) + 10, 'a'), "text/plain"}, true},
        // A song or a student's copy that would arrive cut short.
        {"file that cannot be decompressed",
         {200, QByteArray(4000, 'x'), "application/octet-stream", false, "Content-Encoding: gzip\r\n"},
         false},
        {"file cut off", {200, QByteArray(100, 'a'), "application/octet-stream", false, {}, 5000}, false},
    };
    for (const Case& c : cases) {
        caller->told.clear();
        LoopbackHttpServer server([&c](const QByteArray&) { return c.reply; });
        Run(server, c.listing, "x");
        // Comparing the whole record proves two things at once: the error came exactly once, and
        // no data was handed over.
        EXPECT_EQ(caller->told, std::vector<std::string>{"connection error"}) << c.name;
    }
}

TEST_F(DownloaderServerTest, AServerThatTricklesFailsEachRequestAtItsDeadline)
{
    // A byte every 100 ms, never stalling: a minute for the listing.
    LoopbackHttpServer server([](const QByteArray&) {
        // The full body would take 600 * 100 ms = 60 seconds, longer than the 20 that Run waits.
        // Bytes keep coming, so a timeout on silence would not fire; only a limit on the whole
        // request ends it in time.
        LoopbackHttpServer::Reply reply{200, QByteArray(600, 'a')};
        reply.trickleMs = 100;
        return reply;
    });
    ScopedSetting deadline(Downloader::kDeadlineSetting, "2");
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "listing" : "file");
        caller->told.clear();
        Run(server, listing, "x");
        EXPECT_EQ(caller->told, std::vector<std::string>{"connection error"});
    }
}

// The same size that fails as a listing is delivered in full as a file, so the listing's bound
// must not be applied to files.
TEST_F(DownloaderServerTest, AFileAsLargeAsAListingIsBoundIsTaken)
{
    LoopbackHttpServer server(
        [](const QByteArray&) { return LoopbackHttpServer::Reply{200, QByteArray((1 << 20) + 10, 'a')}; });
    Run(server, false, "big.mid");
    EXPECT_EQ(caller->told, std::vector<std::string>{"file " + std::to_string((1 << 20) + 10)});
}

TEST_F(DownloaderServerTest, TheAccountPasswordTravelsInAFormBodyThatPythonReads)
{
    if (!TestSupport::HasTool("python3"))
        GTEST_SKIP() << "python3 reads the bodies";
    // With both script settings cleared, the requests go to the default scripts, whose paths are
    // expected below.
    ScopedSetting checkScript(AccountCheck::kCheckScriptSetting, std::nullopt);
    ScopedSetting removalScript(Downloader::kRemovalScriptSetting, std::nullopt);
    LoopbackHttpServer server([](const QByteArray&) { return LoopbackHttpServer::Reply{200, "OK"}; });
    ScopedSetting setting(Downloader::kServerSetting, server.address());
    // The characters &, =, space and # have a meaning in form bodies or addresses, and the umlaut
    // is outside ASCII. Any of them left unescaped would split or change the password.
    const std::wstring password = L"p&ss=w\u00F6rd #1";

    // The account check, then the removal with the confirmed password.
    AccountCheck check;
    std::vector<AccountCheck::Outcome> outcomes;
    // The account is given in mixed case but arrives as myclass, so it is lowercased before it is
    // sent.
    ASSERT_TRUE(check.check(L"MyClass", password, [&outcomes](AccountCheck::Outcome o) { outcomes.push_back(o); }));
    // Waiting here before the removal starts fixes the order of the two requests that the server
    // records.
    ASSERT_TRUE(QTest::qWaitFor([&outcomes] { return !outcomes.empty(); }, 20000));
    EXPECT_EQ(outcomes, std::vector<AccountCheck::Outcome>{AccountCheck::Outcome::kAccepted});

    int removed = 0;
    std::unique_ptr<AppEngine::ListenerBase> listener(AppEngine::MakeListener([&removed] { ++removed; }));
    // The table gets a raw pointer while the unique_ptr keeps ownership, so the listener has to be
    // taken out again before it is destroyed.
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventStudentRemoved, listener.get());
    Downloader downloader;
    ASSERT_TRUE(downloader.deleteOrvellesStudent(L"myclass", "Miller Jane4711.stu", password));
    ASSERT_TRUE(QTest::qWaitFor([&downloader] { return !downloader.transferring(); }, 20000));
    // Leaves time for a second removal event, which would make the count 2.
    QTest::qWait(50);
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventStudentRemoved, listener.get());
    EXPECT_EQ(removed, 1);

    ASSERT_EQ(server.targets.size(), 2u);
    EXPECT_EQ(server.targets, (std::vector<std::string>{"/cgi-bin/qzcheck.cgi", "/cgi-bin/qzremove.cgi"}))
        << "nothing in the address";
    EXPECT_EQ(server.methods, (std::vector<std::string>{"POST", "POST"}));
    const std::string folder = TestSupport::MakeTemporaryFolder("removal-body");
    // Binary mode writes the bodies exactly as received, without line-ending translation.
    for (size_t i = 0; i < 2; ++i)
        std::ofstream(folder + std::to_string(i), std::ios::binary) << server.bodies[i];
    // strict_parsing raises an error on a malformed field, and reading as ASCII fails on any raw
    // non-ASCII byte. Sorting makes the result independent of field order, and ascii() independent
    // of the console's encoding.
    const TestSupport::ToolRun run = TestSupport::RunPython(R"PY(
import sys, urllib.parse
for path in sys.argv[1:]:
    fields = urllib.parse.parse_qs(open(path, encoding='ascii').read(), strict_parsing=True)
    print(ascii(sorted(fields.items())))
)PY",
                                                            "'" + folder + "0' '" + folder + "1'");
    EXPECT_EQ(run.status, 0);
    // The umlaut is back as the single character F6, so it was sent as escaped UTF-8, which is how
    // parse_qs decodes by default.
    EXPECT_EQ(run.output, "[('ACCOUNT', ['myclass']), ('PASSWORD', ['p&ss=w\\xf6rd #1'])]\n"
                          "[('ACCOUNT', ['myclass']), ('FILE', ['Miller Jane4711.stu']), "
                          "('PASSWORD', ['p&ss=w\\xf6rd #1'])]\n");
    // With an error code, a failed clean-up neither throws nor fails the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
