// The class account's student list: rows from a folder listing, one chosen
// at a time, the owner told, a new listing leaving no row chosen, and a
// listing of the downloader's bound cut to its first rows with a line that
// says so.

#include "students/ui/StudentListScrollView.h"

#include "students/net/Downloader.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct StudentList : ::testing::Test {
    QWidget owner;
    StudentListScrollView* list = nullptr;
    int told = 0;

    StudentList()
    {
        owner.resize(400, 600);
        list = new StudentListScrollView(QRect(10, 100, 380, 200), &owner);
        list->setParentView(&owner);
        list->setOwnerNotice([this] { ++told; });
    }
    std::vector<StudentEntry*> Rows() const { return list->content()->rows(); }
};

} // namespace

TEST_F(StudentList, ListingsGiveRowsByTheirPieces)
{
    struct Case {
        const char* listing;
        std::vector<std::string> names;
        std::vector<int> indexes;
        int contentHeight;
    };
    const Case cases[] = {
        {"MillerJane4711.stu\tSmithAl12.stu\t", {"MillerJane4711.stu", "SmithAl12.stu"}, {0, 1}, 100},
        // A folder and a hidden file keep their positions.
        {"#old#\tMillerJane4711.stu\t.pwd\tSmithAl12.stu", {"MillerJane4711.stu", "SmithAl12.stu"}, {1, 3}, 100},
        // No tab, no rows.
        {"MillerJane4711.stu", {}, {}, 50},
        {"", {}, {}, 50},
        // Empty pieces are skipped; names that are no student file name are not shown.
        {"\t\tA1.stu\t../b.stu\tnotes.txt\ta\\b.stu\tB2.stu\t", {"A1.stu", "B2.stu"}, {2, 6}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(list->fillFromListing(Bytes(c.listing)), static_cast<int>(c.names.size()));
        ASSERT_EQ(Rows().size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            StudentEntry* row = Rows()[i];
            EXPECT_EQ(row->getStudentFileName(), c.names[i]);
            EXPECT_EQ(row->getIndex(), c.indexes[i]);
            EXPECT_EQ(row->geometry(), QRect(10, 25 * static_cast<int>(i), 380, 24));
            EXPECT_FALSE(row->isOn());
        }
        EXPECT_EQ(list->content()->height(), c.contentHeight);
        EXPECT_EQ(list->content()->width(), 400);
    }
}

TEST_F(StudentList, OneRowIsChosenAtATimeAndTheOwnerIsTold)
{
    ASSERT_EQ(list->fillFromListing(Bytes("A1.stu\tB2.stu\t")), 2);
    StudentEntry* first = Rows()[0];
    StudentEntry* second = Rows()[1];
    EXPECT_EQ(list->getCurrentEntry(), nullptr);

    first->selectButton()->click();
    EXPECT_TRUE(first->isOn());
    EXPECT_EQ(list->getCurrentEntry(), first);
    EXPECT_EQ(told, 1);

    // Chosen again, it stays on.
    first->selectButton()->click();
    EXPECT_TRUE(first->isOn());
    EXPECT_EQ(list->getCurrentEntry(), first);
    EXPECT_EQ(told, 2);

    // A second choice turns the first off.
    second->selectButton()->click();
    EXPECT_TRUE(second->isOn());
    EXPECT_FALSE(first->isOn());
    EXPECT_EQ(list->getCurrentEntry(), second);
}

TEST_F(StudentList, ANewListingOrEmptyingLeavesNoRowChosen)
{
    ASSERT_EQ(list->fillFromListing(Bytes("A1.stu\tB2.stu\t")), 2);
    Rows()[1]->choseStudent();
    ASSERT_NE(list->getCurrentEntry(), nullptr);
    ASSERT_EQ(list->fillFromListing(Bytes("C3.stu\t")), 1);
    EXPECT_EQ(list->getCurrentEntry(), nullptr);
    Rows()[0]->choseStudent();
    list->empty();
    EXPECT_EQ(list->getCurrentEntry(), nullptr);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(StudentList, AListingAtTheDownloadersBoundShowsItsFirstRowsAndSaysItWasCut)
{
    std::string listing;
    std::vector<std::string> names;
    while (listing.size() + 12 <= Downloader::kListingLimit) {
        names.push_back("S" + std::to_string(100000 + names.size()) + ".stu");
        listing += names.back() + "\t";
    }
    // A hang guard, not a speed goal: bench/StudentFile_bench.cpp measures it.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(list->fillFromListing(Bytes(listing)), 1000);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 60);
    ASSERT_EQ(Rows().size(), 1000u);
    EXPECT_EQ(Rows().back()->getStudentFileName(), names[999]);
    QLabel* cut = list->content()->cutNotice();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->text().toStdString(), "Only the first 1000 of " + std::to_string(names.size()) + " names are shown.");
    EXPECT_EQ(cut->geometry(), QRect(10, 1000 * 25, 380, 50));
    EXPECT_EQ(list->content()->height(), 1000 * 25 + 50 + 50);

    list->fillFromListing(Bytes("A1.stu\t"));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(list->content()->cutNotice(), nullptr);
}

TEST_F(StudentList, AFileNameIsShownAsItsCharacters)
{
    list->fillFromListing(Bytes("Rock&Roll1.stu\t<b>B2.stu\t"));
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[0]->getStudentFileName(), "Rock&Roll1.stu");
    EXPECT_EQ(Rows()[1]->getStudentFileName(), "<b>B2.stu");
    // A button takes a lone "&" for a shortcut mark and "&&" for the character.
    EXPECT_EQ(Rows()[0]->selectButton()->text(), "Rock&&Roll1.stu");
    EXPECT_EQ(Rows()[1]->selectButton()->text(), "<b>B2.stu");
}
