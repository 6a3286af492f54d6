// The class-service uploader with scripted transfers: the upload it sends,
// the paths and servers it refuses, how each reply is judged, a second
// upload aborting the first, and a report deleted while its upload runs.

#include "students/net/Uploader.h"

#include "framework/bridge/BridgeHub.h"
#include "platform/dispatch/MainQueue.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TestSupport::ScopedSetting;

namespace {

// The folder before the file name is the account, myclass, and the error texts expected below name
// it.
constexpr const char* kPath = "vornel3/orvelles/myclass/MillerJane4711.stu";

// Members are built top to bottom and destroyed in reverse, so the hub and queue must be declared
// before the scoped objects that hold their addresses. The destructor body runs before any member
// goes, while both the transports and the queue still work.
struct UploaderTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue mainQueue{&queue};
    TestSupport::ScriptedTransports transports;
    // The trailing slash must not be doubled: the first test expects a single one before cgi-bin.
    ScopedSetting server{Downloader::kServerSetting, "http://127.0.0.1:8080/"};
    ScopedSetting pin{Uploader::kPinSetting, std::nullopt};

    // An upload the test left under way ends, which lets its uploader go.
    ~UploaderTest() override
    {
        // The failure has to come before the pump, since ending a transfer may leave work in the
        // queue. The last test looks for the uploader's release only after a pump.
        transports.Fail();
        queue.Pump();
    }

    // The type is set before the upload, because uploadData refuses a type that has no sender. A
    // null report is allowed and suits tests that look only at the transfer. EXPECT is used
    // because ASSERT can't appear in a function that returns a value.
    std::shared_ptr<Uploader> Started(StudentReport* report = nullptr)
    {
        auto uploader = std::make_shared<Uploader>();
        uploader->setUploadType(Uploader::kStudentFileUpload);
        uploader->setStudentReportCaller(report);
        EXPECT_TRUE(uploader->uploadData({1, 2, 3}, kPath));
        return uploader;
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> shown;
        // Each call's first argument is the text shown. at() throws when a call has no arguments,
        // so a malformed call fails the test instead of reading past the end.
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowConnectionError"))
            shown.push_back(call.args.at(0));
        return shown;
    }
};

} // namespace

TEST_F(UploaderTest, TheUploadIsOneFileFieldNamedByItsServerPath)
{
    auto uploader = Started();
    // This stops the test when nothing was sent, since the next line indexes the first upload.
    ASSERT_EQ(transports.uploads.size(), 1u);
    const Platform::HttpFileUpload& upload = transports.uploads[0];
    EXPECT_EQ(upload.url, "http://127.0.0.1:8080/cgi-bin/qzup1.cgi?PIN=284615");
    EXPECT_EQ(upload.fieldName, "UPLOADED");
    EXPECT_EQ(upload.fileName, kPath);
    EXPECT_EQ(upload.data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(uploader->uploadInProgress());

    // The PIN is a query value: nothing in it can end the item.
    ScopedSetting otherPin(Uploader::kPinSetting, "1&PATH=/x#");
    // Each reserved character becomes a percent escape: & is %26, = is %3D, / is %2F and # is %23.
    // Unescaped, the & would start a second query item and the # would cut off the rest as a
    // fragment.
    EXPECT_EQ(Uploader::UploadAddress("https://h", "1&PATH=/x#"), "https://h/cgi-bin/qzup1.cgi?PIN=1%26PATH%3D%2Fx%23");
}

TEST_F(UploaderTest, UnsafePathsAndServersSendNothing)
{
    // An accepted path is the fixed root, one account folder and a named .stu file. The list
    // breaks one rule at a time: quotes, a backslash, a line break, a dot folder, an empty name, a
    // wrong extension, another root and an extra folder level. A quote or line break matters
    // because the path is sent as the field's file name.
    for (const char* path : {"vornel3/orvelles/my\"class/A.stu", "vornel3/orvelles/myclass/A\".stu",
                             "vornel3/orvelles/.x/A.stu", "vornel3/orvelles/myclass/.stu", "vornel3/orvelles/myclass/A.txt",
                             "other/myclass/A.stu", "vornel3/orvelles/my\\class/A.stu", "vornel3/orvelles/myclass/a/A.stu",
                             "vornel3/orvelles/myclass/A\n.stu"}) {
        Uploader uploader;
        uploader.setUploadType(Uploader::kStudentFileUpload);
        EXPECT_FALSE(uploader.uploadData({1}, path)) << path;
    }
    // Plain HTTP to another host, a scheme other than HTTP, an empty setting and an address
    // without a scheme are refused.
    for (const char* address : {"http://example.org", "ftp://127.0.0.1", "", "127.0.0.1"}) {
        ScopedSetting other(Downloader::kServerSetting, address);
        Uploader uploader;
        uploader.setUploadType(Uploader::kStudentFileUpload);
        EXPECT_FALSE(uploader.uploadData({1}, kPath)) << address;
    }
    // HTTPS may go to another host, while plain HTTP is taken for loopback names and addresses,
    // IPv6 included. An empty result from ConfiguredServer would mean refusal.
    for (const char* address : {"https://example.org", "http://localhost:9", "http://[::1]:9"}) {
        ScopedSetting other(Downloader::kServerSetting, address);
        EXPECT_NE(Uploader::ConfiguredServer(), "") << address;
    }
    Uploader otherType;
    otherType.setUploadType(1);
    EXPECT_FALSE(otherType.uploadData({1}, kPath)) << "no sender for that type";
    // One check covers every attempt above: returning false is not enough, no transfer may have
    // been started either.
    EXPECT_TRUE(transports.uploads.empty());
}

TEST_F(UploaderTest, TheWholeReplyIsJudged)
{
    // The test passes no account separately, so the name in this message has to come from the
    // upload path.
    const std::string unknown =
        "myclass is not a valid account name. You don't need an account unless you're in a class using Orvelles.";
    // Status and body count together: OK passes in either letter case, but not with status 500.
    // Code 5004 is recognised even with text after it, and gets its own message; another code gets
    // the general one.
    struct Case {
        bool answered;
        int status;
        const char* body;
        const char* shown; // null: accepted, nothing shown
    } cases[] = {
        {true, 200, "OK", nullptr},
        {true, 200, "ok", nullptr},
        {true, 200, "ERROR 5004", unknown.c_str()},
        {true, 200, "ERROR 12", "Unable to connect"},
        {true, 200, "ERROR 5004 and more", unknown.c_str()},
        {true, 500, "OK", "Unable to connect"},
        {true, 404, "", "Unable to connect"},
        {false, 0, "", "Unable to connect"},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        StudentReport report;
        // Starting unchanged means that a set flag afterwards can only come from the failed
        // upload.
        report.SetChanged(false);
        auto uploader = Started(&report);
        Platform::HttpResponse response;
        response.answered = c.answered;
        response.status = c.status;
        response.body.assign(c.body, c.body + std::string(c.body).size());
        // The last live transfer is the one Started has just opened. The checks below follow
        // without a pump, so the reply has to be judged before End returns.
        ASSERT_TRUE(transports.live.back()->End(response)) << c.body;
        EXPECT_FALSE(uploader->uploadInProgress()) << c.body;
        if (c.shown) {
            EXPECT_EQ(Shown(), std::vector<std::string>{c.shown}) << c.body;
            EXPECT_TRUE(report.IsChanged()) << "the next save sends it again: " << c.body;
            EXPECT_FALSE(uploader->uploadDidSucceed()) << c.body;
        } else {
            EXPECT_TRUE(Shown().empty()) << c.body;
            EXPECT_FALSE(report.IsChanged()) << c.body;
            EXPECT_TRUE(uploader->uploadDidSucceed()) << c.body;
        }
    }
}

TEST_F(UploaderTest, ASecondUploadAbortsTheFirst)
{
    auto uploader = Started();
    ASSERT_TRUE(uploader->uploadData({4, 5}, kPath));
    // The same uploader replaces its own transfer. The aborted one stays in the record of uploads,
    // which is why two are expected next.
    EXPECT_EQ(transports.cancelled, 1);
    ASSERT_EQ(transports.uploads.size(), 2u);
    ASSERT_TRUE(transports.Answer(200, "OK"));
    // Nothing may be left running after one answer, which shows that the first transfer really
    // ended.
    EXPECT_FALSE(transports.Busy());
    EXPECT_TRUE(uploader->uploadDidSucceed());
}

TEST_F(UploaderTest, AReportDeletedMidUploadLetsItFinish)
{
    auto report = std::make_unique<StudentReport>();
    report->SetNames(L"Jane", L"Miller");
    report->SetNumber(4711);
    report->CreateHeaderRecord();
    ASSERT_TRUE(report->Upload(report->Image(), L"myclass"));
    ASSERT_EQ(transports.uploads.size(), 1u);
    // The report builds the path itself: account folder, then last name, first name and number run
    // together, though SetNames takes the first name first.
    EXPECT_EQ(transports.uploads[0].fileName, kPath);
    // A weak pointer lets the test watch the uploader without keeping it alive itself.
    std::weak_ptr<Uploader> uploader = report->GetUploader()->weak_from_this();
    report.reset();
    ASSERT_FALSE(uploader.expired()) << "the upload keeps its uploader";
    // The failure arrives when the report no longer exists. The message must still be shown, and
    // the deleted report must not be touched.
    ASSERT_TRUE(transports.Fail());
    EXPECT_EQ(Shown(), std::vector<std::string>{"Unable to connect"});
    queue.Pump();
    EXPECT_TRUE(uploader.expired()) << "and lets go of it once done";

    // An account that cannot be a path component sends nothing.
    StudentReport other;
    other.SetNames(L"Jane", L"Miller");
    EXPECT_FALSE(other.Upload({1}, L"my\"class"));
    // The count is still one from the first report, so the refused account added no transfer.
    EXPECT_EQ(transports.uploads.size(), 1u);
}
