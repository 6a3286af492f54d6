// Class account names and folder listings: what becomes a server path and
// which listed names are student files.

#include "students/ClassAccount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the string's full length, zero bytes included.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

TEST(ClassAccount, AccountNamesAreRequestedInLowerCaseAsOnePathComponent)
{
    struct Case {
        const wchar_t* typed;
        const char* folder;
    };
    // An empty folder means the name is refused. The length limits show at both ends: 2 and 31
    // characters pass (26 letters and 5 digits), 1 and 32 do not.
    const Case cases[] = {
        {L"MyClass", "vornel3/orvelles/myclass"},
        {L"ab", "vornel3/orvelles/ab"},
        {L"a", ""},
        {L"abcdefghijklmnopqrstuvwxyz01234", "vornel3/orvelles/abcdefghijklmnopqrstuvwxyz01234"},
        {L"abcdefghijklmnopqrstuvwxyz012345", ""},
        {L"", ""},
        {L"../x", ""},
        {L"my/class", ""},
        {L".hidden", ""},
        {L"a\"b", ""},
        {L"a\\b", ""},
        {L"a\nb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder);
        EXPECT_EQ(ClassAccount::FolderPath(c.typed), c.folder);
    }
    EXPECT_EQ(ClassAccount::Normalized(L"MyClass"), L"myclass");
    EXPECT_EQ(ClassAccount::StudentFilePath(L"MyClass", "MillerJane4711.stu"),
              "vornel3/orvelles/myclass/MillerJane4711.stu");
    EXPECT_EQ(ClassAccount::StudentFilePath(L"myclass", ".pwd"), "");
    EXPECT_EQ(ClassAccount::StudentFilePath(L"myclass", "../a.stu"), "");
    EXPECT_EQ(ClassAccount::StudentFilePath(L"myclass", "notes.txt"), "");
    // The file name is fine here; the one-letter account alone empties the path.
    EXPECT_EQ(ClassAccount::StudentFilePath(L"x", "a.stu"), "");
}

TEST(ClassAccount, RefusalsBeginWithError)
{
    EXPECT_TRUE(ClassAccount::IsRefusal(Bytes("ERROR 5004")));
    EXPECT_TRUE(ClassAccount::IsRefusal(Bytes("ERROR")));
    // One byte short of the five-letter prefix, so it is no refusal.
    EXPECT_FALSE(ClassAccount::IsRefusal(Bytes("ERRO")));
    EXPECT_FALSE(ClassAccount::IsRefusal(Bytes(" ERROR")));
    EXPECT_FALSE(ClassAccount::IsRefusal({}));
}

TEST(ClassAccount, ListingsKeepEachFilesPosition)
{
    // Split at tabs, the fields are 0 "#f#", 1 empty, 2 ".x.stu", 3 "A.stu", 4 "B.stu#" and 5
    // "C.stu". Skipped fields still count, hence 3 and 5.
    const auto files = ClassAccount::ListedStudentFiles(Bytes("#f#\t\t.x.stu\tA.stu\tB.stu#\tC.stu"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].index, 3);
    EXPECT_EQ(files[0].name, "A.stu");
    EXPECT_EQ(files[1].index, 5);
    EXPECT_EQ(files[1].name, "C.stu");
    EXPECT_TRUE(ClassAccount::ListedStudentFiles(Bytes("A.stu")).empty());
    // The length 13 is 5 + 1 + 1 + 5 + 1. Without it the string would end at the zero byte,
    // leaving the "A.stu" of the line above, which lists nothing.
    EXPECT_TRUE(ClassAccount::ListedStudentFiles(Bytes(std::string("A.stu\0\tB.stu\t", 13))).size() == 1);
}
