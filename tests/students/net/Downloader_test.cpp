// The update check's downloader with scripted transfers: the request it
// makes, the servers it refuses, one transfer at a time, and what a reply
// and a failure leave behind.

#include "students/net/Downloader.h"

#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using TestSupport::ScopedSetting;

namespace {

struct DownloaderTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    TestSupport::ScriptedTransports transports;
    ScopedSetting server{Downloader::kServerSetting, "https://updates.example.org/"};
    ScopedSetting pin{Downloader::kPinSetting, std::nullopt};
    int fired = 0;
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
    EXPECT_EQ(Downloader::VersionFilePath(60), "updates/tirelo7/versiontc7.txt");
    EXPECT_EQ(Downloader::VersionFilePath(235), "updates/melvane4/versionmv4.txt");
    EXPECT_EQ(Downloader::VersionFilePath(567), "updates/kestrano3/versionks3.txt");
    EXPECT_EQ(Downloader::VersionFilePath(0), "");
    EXPECT_EQ(Downloader::VersionFileAddress("https://h", "1", 7), "https://h/cgi-bin/qzdown.cgi?PIN=1&PATH=");
    // The whole address is escaped for UTF-8.
    EXPECT_EQ(Downloader::VersionFileAddress("https://h", "1 \xC3\xA9", 235),
              "https://h/cgi-bin/qzdown.cgi?PIN=1%20%C3%A9&PATH=updates/melvane4/versionmv4.txt");
}

TEST_F(DownloaderTest, AServerThatIsNotHttpsOrNoServerStartsNothing)
{
    for (const std::optional<std::string>& setting :
         {std::optional<std::string>{"http://updates.example.org"}, std::optional<std::string>{"ftp://example.org"},
          std::optional<std::string>{"https://"}, std::optional<std::string>{"updates.example.org"},
          std::optional<std::string>{""}, std::optional<std::string>{"   "}, std::optional<std::string>{}}) {
        server.Set(setting);
        Downloader downloader;
        EXPECT_EQ(Downloader::ConfiguredServer(), "") << setting.value_or("(none)");
        EXPECT_FALSE(downloader.checkForUpdate()) << setting.value_or("(none)");
        EXPECT_FALSE(downloader.transferring());
    }
    EXPECT_TRUE(transports.requests.empty());
    server.Set(" https://127.0.0.1:8443 \n");
    EXPECT_EQ(Downloader::ConfiguredServer(), "https://127.0.0.1:8443");
}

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
    downloader.setFailureHandler([&failures] { ++failures; });
    ASSERT_TRUE(downloader.checkForUpdate());
    ASSERT_TRUE(transports.Answer(404, "<html>gone</html>"));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(downloader.getCurrentStatus(), 404);
    const std::string body(downloader.getCurrentData().begin(), downloader.getCurrentData().end());
    EXPECT_EQ(body, "<html>gone</html>");
    EXPECT_EQ(failures, 0);

    ASSERT_TRUE(downloader.checkForUpdate());
    ASSERT_TRUE(transports.Fail());
    EXPECT_EQ(fired, 1) << "a failed transfer fires nothing";
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(downloader.getCurrentData().empty());
    EXPECT_EQ(downloader.getCurrentStatus(), 0);
}

TEST_F(DownloaderTest, ATransferDiesWithItsDownloader)
{
    auto downloader = std::make_unique<Downloader>();
    ASSERT_TRUE(downloader->checkForUpdate());
    downloader.reset();
    EXPECT_FALSE(transports.Answer(200, "262231"));
    EXPECT_EQ(fired, 0);
}
