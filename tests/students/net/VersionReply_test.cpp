// What the update check makes of the version file's reply.

#include "students/net/VersionReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UpdateCheck::Answer;

namespace {

// EvaluateReply takes raw bytes, so line endings and tabs in the text reach it unchanged.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

TEST(VersionReply, OnlyAPlainNumberWithStatus200Tells)
{
    // An accepted body has 5 to 64 bytes: optional leading blanks, one to ten digits, then
    // optional spaces and at most one line ending. The numbers fit a packed version: 4 * 65536 +
    // 0x57 = 262231, so the last part of 4.0.57 is read as hex. The limits are tested from both
    // sides: 58 blanks and 6 digits make 64 bytes and pass, one more blank fails.
    const struct {
        int status;
        std::string body;
        Answer answer;
    } cases[] = {
        {200, "262230", Answer::kLatest},          // just below the next version
        {200, "262231", Answer::kUpdate},          // 4.0.57
        {200, "262231\n", Answer::kUpdate},
        {200, "262231\r\n", Answer::kUpdate},
        {200, "262231 \r\n", Answer::kUpdate},
        {200, "  999999", Answer::kUpdate},
        {200, "\t00262231", Answer::kUpdate},
        {200, "4294967296", Answer::kUpdate},      // 2^32: cut to 32 bits it would read as 0
        {200, "9999999999", Answer::kUpdate},      // ten digits
        {200, "00000", Answer::kLatest},
        {200, "12345678901", Answer::kNothing},    // eleven digits
        {200, "ERROR 5004", Answer::kNothing},
        {200, "ERROR", Answer::kNothing},
        {200, "1234", Answer::kNothing},           // under 5 bytes
        {200, "", Answer::kNothing},
        {200, "   -1", Answer::kNothing},          // a negative number would read as 2^32 - 1
        {200, "-0000001", Answer::kNothing},
        {200, "+262231", Answer::kNothing},
        {200, "<html><body>Not here</body></html>", Answer::kNothing}, // an error page
        {200, "     ", Answer::kNothing},          // no digits
        {200, "262231abc", Answer::kNothing},
        {200, "262231\r", Answer::kNothing},
        {200, "262231\n\n", Answer::kNothing},
        {200, "262231\n262231", Answer::kNothing},
        {200, std::string(59, ' ') + "262231", Answer::kNothing}, // 65 bytes
        {200, std::string(58, ' ') + "262231", Answer::kUpdate},  // 64 bytes
        {404, "262231", Answer::kNothing},
        {500, "262231", Answer::kNothing},
        {301, "262231", Answer::kNothing},
        {0, "262231", Answer::kNothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheck::EvaluateReply(c.status, Bytes(c.body)), c.answer)
            << c.status << " \"" << c.body << "\"";
}

TEST(VersionReply, TheMessagesSayLatestOrWhereTheUpdateIs)
{
    EXPECT_EQ(UpdateCheck::MessageFor(Answer::kLatest), L"This is the latest version.");
    const std::wstring update = UpdateCheck::MessageFor(Answer::kUpdate);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(update.rfind(L"An update is available at Quillon.", 0), 0u);
    EXPECT_NE(update.find(L"installers page"), std::wstring::npos);
    // The closing sentence is 40 characters long. For a text shorter than that the subtraction
    // wraps around and substr throws, which also fails the test.
    EXPECT_EQ(update.substr(update.size() - 40), L"Your personal data will not be affected.");
    // An unusable reply has an empty message, so there is no text to show for it.
    EXPECT_EQ(UpdateCheck::MessageFor(Answer::kNothing), L"");
}
