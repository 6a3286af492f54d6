// The downloader against a plain-HTTP server on 127.0.0.1 that the test
// runs: the request lines as the server reads them, and every kind of bad
// reply (an error status, a dropped connection, a reply over the bound)
// reported once, as a failure, with no data kept.

#include "students/net/Downloader.h"

#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ui/LoopbackHttpServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TestSupport::LoopbackHttpServer;
using TestSupport::ScopedSetting;

namespace {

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
    std::shared_ptr<Told> caller = std::make_shared<Told>();

    // Runs one request against the server and waits, at most 20 seconds, for its end.
    void Run(LoopbackHttpServer& server, bool listing, const std::string& path)
    {
        ScopedSetting setting(Downloader::kServerSetting, server.address());
        Downloader downloader;
        downloader.setBrowserCaller(caller);
        ASSERT_TRUE(listing ? downloader.getHTTPDirectoryList(path) : downloader.getOnlineFileData(path));
        ASSERT_TRUE(QTest::qWaitFor([&downloader] { return !downloader.transferring(); }, 20000));
        // Anything late would come now.
        QTest::qWait(50);
    }
};

} // namespace

TEST_F(DownloaderServerTest, TheServerReadsEachPathAsOneField)
{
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
    ASSERT_EQ(server.targets.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(server.targets[i], cases[i].target);
    EXPECT_EQ(caller->told, std::vector<std::string>(3, "listing A\tB\t"));
}

TEST_F(DownloaderServerTest, BadRepliesAreOneConnectionErrorEach)
{
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        bool listing;
    } cases[] = {
        {"404", {404, "<html>Not Found</html>", "text/html"}, false},
        {"500", {500, "A\tB\t", "text/plain"}, true},
        {"dropped", {200, "", "text/plain", true}, true},
        {"listing over 1 MiB", {200, QByteArray((1 << 20) + 10, 'a'), "text/plain"}, true},
    };
    for (const Case& c : cases) {
        caller->told.clear();
        LoopbackHttpServer server([&c](const QByteArray&) { return c.reply; });
        Run(server, c.listing, "x");
        EXPECT_EQ(caller->told, std::vector<std::string>{"connection error"}) << c.name;
    }
}

TEST_F(DownloaderServerTest, AFileAsLargeAsAListingIsBoundIsTaken)
{
    LoopbackHttpServer server(
        [](const QByteArray&) { return LoopbackHttpServer::Reply{200, QByteArray((1 << 20) + 10, 'a')}; });
    Run(server, false, "big.mid");
    EXPECT_EQ(caller->told, std::vector<std::string>{"file " + std::to_string((1 << 20) + 10)});
}
