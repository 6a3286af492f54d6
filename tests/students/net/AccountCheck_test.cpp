// The account check's post with scripted transfers: what is sent and where,
// what is refused before sending, and how replies are judged.

#include "students/net/AccountCheck.h"

#include "framework/bridge/BridgeHub.h"
#include "platform/net/HttpTransport.h"
#include "students/net/Downloader.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using TestSupport::ScopedSetting;

namespace {

// Each test starts with a loopback server, which plain http may reach, and with no script
// configured, so the built-in path applies. Replies are scripted, and no request leaves the
// process.
struct AccountCheckTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    TestSupport::ScriptedTransports transports;
    ScopedSetting server{Downloader::kServerSetting, "http://127.0.0.1:8123/"};
    ScopedSetting checkScript{AccountCheck::kCheckScriptSetting, std::nullopt};
    std::vector<AccountCheck::Outcome> outcomes;
    // Makes a callback that appends to the fixture's list, so the list shows how often a check
    // reported back as well as what it said.
    AccountCheck::Done Record()
    {
        return [this](AccountCheck::Outcome outcome) { outcomes.push_back(outcome); };
    }
};

Platform::HttpResponse Reply(bool answered, int status, const std::string& body)
{
    Platform::HttpResponse response;
    response.answered = answered;
    response.status = status;
    response.body.assign(body.begin(), body.end());
    return response;
}

} // namespace

TEST_F(AccountCheckTest, RepliesAreJudgedWhole)
{
    using Outcome = AccountCheck::Outcome;
    struct Case {
        bool answered;
        int status;
        const char* body;
        Outcome outcome;
    };
    // The whole body counts, not how it begins: "O" is refused, while a line end after "OK" is
    // tolerated. The status weighs as much, so "OK" with 500 is refused. An unanswered request is
    // kept apart from a refusal.
    const Case cases[] = {
        {true, 200, "OK", Outcome::kAccepted},
        {true, 200, "OK\n", Outcome::kAccepted},
        {true, 200, "ERROR 5004", Outcome::kRefused},
        {true, 200, "O", Outcome::kRefused},
        {true, 200, "", Outcome::kRefused},
        {true, 500, "OK", Outcome::kRefused},
        {false, 0, "", Outcome::kNoConnection},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountCheck::Judge(Reply(c.answered, c.status, c.body)), c.outcome) << c.body << " " << c.status;
}

TEST_F(AccountCheckTest, ThePasswordTravelsInTheBodyToTheScript)
{
    AccountCheck check;
    // The account is sent in lower case. The password keeps its case and its space and is sent as
    // UTF-8, where U+00E4 becomes C3 A4.
    ASSERT_TRUE(check.check(L"MyClass", L"p\u00E4ss word", Record()));
    ASSERT_EQ(transports.forms.size(), 1u);
    // The slash ending the server setting and the one starting the script path must come out as
    // one.
    EXPECT_EQ(transports.forms[0].url, "http://127.0.0.1:8123/cgi-bin/qzcheck.cgi");
    EXPECT_EQ(transports.forms[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                              {"ACCOUNT", "myclass"}, {"PASSWORD", "p\xC3\xA4ss word"}}));
    EXPECT_TRUE(check.busy());
    EXPECT_FALSE(check.check(L"myclass", L"again", Record())) << "one request at a time";
    ASSERT_TRUE(transports.Answer(200, "OK"));
    // Exactly one outcome: the check turned down while busy did not report through its callback.
    EXPECT_EQ(outcomes, std::vector<AccountCheck::Outcome>{AccountCheck::Outcome::kAccepted});

    // The setting is read anew for each check, so a change takes effect without a new object.
    checkScript.Set("/scripts/check.py");
    ASSERT_TRUE(check.check(L"myclass", L"x", Record()));
    EXPECT_EQ(transports.forms.back().url, "http://127.0.0.1:8123/scripts/check.py");
    ASSERT_TRUE(transports.Fail());
    EXPECT_EQ(outcomes.back(), AccountCheck::Outcome::kNoConnection);
}

TEST_F(AccountCheckTest, NothingIsSentForBadNamesAnEmptyPasswordOrAnUnsafeServer)
{
    AccountCheck check;
    EXPECT_FALSE(check.check(L"a", L"pw", Record()));
    EXPECT_FALSE(check.check(L"../x", L"pw", Record()));
    EXPECT_FALSE(check.check(L"myclass", L"", Record()));
    server.Set("http://class.example.org");
    EXPECT_FALSE(check.check(L"myclass", L"pw", Record())) << "a password never travels in the clear";
    server.Set(std::nullopt);
    EXPECT_FALSE(check.check(L"myclass", L"pw", Record()));
    EXPECT_TRUE(transports.forms.empty());
    // A check that is turned down returns false and does not call back. The caller has to act on
    // the return value, or it would wait for an outcome that does not come.
    EXPECT_TRUE(outcomes.empty());
}
