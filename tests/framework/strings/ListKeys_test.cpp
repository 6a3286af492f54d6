// Every key of the fixed-key lists against a golden file written out from the
// list tables once and checked by eye (ListKeys_golden.txt beside this file):
// a mistyped key, a missing row or a row too many shows here.

#include "framework/strings/ListKeys.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

using Golden = std::map<std::pair<int32_t, int32_t>, std::string>;

Golden ReadGolden()
{
    Golden rows;
    std::ifstream in(TestSupport::SourceDir() + "/tests/framework/strings/ListKeys_golden.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string list, index, key;
        std::getline(fields, list, '\t');
        std::getline(fields, index, '\t');
        std::getline(fields, key);
        rows[{std::stoi(list), std::stoi(index)}] = key;
    }
    return rows;
}

// Lists 256 and 381 choose their row by the code's slot; a code below 1 has none.
int32_t GoldenIndex(int32_t list, int32_t index)
{
    if (list == 256 || list == 381)
        return index >= 1 ? index % 54 : -1;
    return index;
}

} // namespace

TEST(ListKeys, EveryFixedKeyAsTheGoldenFileHasIt)
{
    const Golden golden = ReadGolden();
    ASSERT_EQ(golden.size(), 644u) << "golden file not found or cut short";

    std::set<int32_t> fixedLists;
    for (const auto& row : golden)
        fixedLists.insert(row.first.first);
    for (int32_t list : ListKeys::ListNumbers()) {
        const ListKeys::ListKind kind = ListKeys::KindOfList(list);
        EXPECT_EQ(kind == ListKeys::ListKind::FixedText || kind == ListKeys::ListKind::FixedIdentifier,
                  fixedLists.count(list) == 1)
            << list;
    }

    for (int32_t list : fixedLists) {
        for (int32_t index = -60; index <= 500; ++index) {
            auto expected = golden.find({list, GoldenIndex(list, index)});
            std::string key;
            const bool has = ListKeys::KeyFor(list, index, key);
            if (expected == golden.end()) {
                EXPECT_FALSE(has) << list << " " << index << " gave " << key;
            } else {
                EXPECT_TRUE(has) << list << " " << index;
                EXPECT_EQ(key, expected->second) << list << " " << index;
            }
        }
    }
}
