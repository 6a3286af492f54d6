/*
 * Checks the localized lists from three sides: which indices have a row, which key a row has, and
 * which text the strings file gives for that key. Catalogue holds the expected rows apart from
 * ListKeys, and the first test measures both KeyFor and GetLocalizedListString against it. The
 * tests that compare texts need the main strings table, whereas the key test works without one.
 * The last test covers the calls beneath the lists, with their fallback to the key and their
 * fixed-size fields.
 */
#include "framework/strings/LocalizedLists.h"

#include "framework/strings/ListKeys.h"
#include "framework/text/LocalizedText.h"
#include "platform/strings/StringsTable.h"
#include "platform/strings/Utf8.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Both ends are included. The set is taken by value and returned, so calls can be nested to leave
// a gap: Span(9, 31, Span(0, 7)) holds 0 to 7 and 9 to 31 but not 8.
std::set<int32_t> Span(int32_t first, int32_t last, std::set<int32_t> into = {})
{
    for (int32_t i = first; i <= last; ++i)
        into.insert(i);
    return into;
}

// Seven runs of five slots within an octave of 54, from 1 to 5 up to 47 to 51. The numbers between
// the runs, such as 6 to 8, and those from 52 on have no row.
std::set<int32_t> PitchSlots()
{
    std::set<int32_t> s;
    for (int32_t first : {1, 9, 16, 24, 32, 39, 47})
        s = Span(first, first + 4, s);
    return s;
}

// Thirteen runs with gaps between them, one for each interval from the unison to the 13th. Code 25
// lies in the third run and is a major 3rd, 72 lies in the eighth and is the octave, and 8 falls
// in a gap.
std::set<int32_t> IntervalCodes()
{
    std::set<int32_t> s;
    for (auto [first, last] : std::vector<std::pair<int32_t, int32_t>>{
             {3, 7}, {12, 17}, {22, 27}, {32, 36}, {41, 45}, {50, 55}, {60, 65}, {70, 74},
             {79, 84}, {89, 94}, {99, 103}, {108, 112}, {117, 122}})
        s = Span(first, last, s);
    return s;
}

// The indices with a row, as the catalogue gives them.
const std::vector<std::pair<int32_t, std::set<int32_t>>>& Catalogue()
{
    // Built once and returned by reference. Lists that form a key out of the number itself, such
    // as 9000 with "CPError12", are absent because they give a key without having a row.
    static const std::vector<std::pair<int32_t, std::set<int32_t>>> rows = {
        {113, Span(1, 135)},   {256, PitchSlots()},   {257, Span(0, 7)},
        {381, PitchSlots()},   {667, Span(0, 6)},     {675, Span(1, 72)},
        {800, Span(1, 72)},    {3100, IntervalCodes()}, {3280, Span(9, 31, Span(0, 7))},
        {3600, Span(1, 15)},   {3700, IntervalCodes()}, {3950, Span(1, 24)},
        {3960, Span(2, 23)},   {3970, Span(2, 22)},   {3980, Span(1, 23)},
    };
    return rows;
}

std::wstring W(const std::string& utf8)
{
    return Platform::WideFromUtf8(utf8);
}

} // namespace

TEST(LocalizedLists, RowsAreExactlyTheCataloguesOnes)
{
    for (const auto& [list, rows] : Catalogue()) {
        // With the 60 added on each side, the pitch lists are tried from -60 to 113, which crosses
        // the octave ends at 54 and 108; the other lists run to 259, beyond their last rows.
        int32_t span = (list == 256 || list == 381) ? 54 : 200;
        for (int32_t index = -60; index < span + 60; ++index) {
            bool expected = rows.count(index) != 0;
            // Only positive indices are folded: 72 % 54 is 18, which has a row, while 54 folds to
            // 0 and has none. Zero and negative indices keep the plain lookup, which finds
            // nothing.
            if ((list == 256 || list == 381) && index > 0)
                expected = rows.count(index % 54) != 0; // every octave repeats
            std::string key;
            EXPECT_EQ(ListKeys::KeyFor(list, index, key), expected) << list << "/" << index;
            std::wstring text = GetLocalizedListString(list, index);
            // List 800 answers "(undefined)" for an index without a row, so a text that is not
            // empty proves nothing there.
            if (list != 800) {
                EXPECT_EQ(!text.empty(), expected) << list << "/" << index;
            }
        }
    }
}

TEST(LocalizedLists, TextKeysAreTheirOwnTextInTheStringsFile)
{
    const Platform::StringsTable& table = Platform::StringsTable::Main();
    // A key that is not in the table comes back as its own text, so without the strings file the
    // comparison for FixedText lists would pass having checked nothing.
    ASSERT_GT(table.Size(), 0u) << "the strings file was not found in the resource folder";
    for (int32_t list : ListKeys::ListNumbers()) {
        ListKeys::ListKind kind = ListKeys::KindOfList(list);
        for (const auto& [index, key] : ListKeys::FixedRows(list)) {
            if (kind == ListKeys::ListKind::FixedText) {
                EXPECT_EQ(GetLocalizedListString(list, index), W(key)) << list << "/" << index;
            } else {
                // Identifier keys need an authored text (some, like "Violin",
                // happen to read as their key).
                EXPECT_TRUE(table.Contains(key)) << key;
                // On its own this would pass for a missing key too, since the key itself would
                // come back; the Contains check before it rules that out.
                EXPECT_FALSE(GetLocalizedListString(list, index).empty()) << key;
            }
        }
    }
}

TEST(LocalizedLists, TextsThroughTheStringsFile)
{
    // Lists 256 and 381 fold their index by 54: 180 is 3 x 54 + 18 and reads "C" like 18, and 172
    // leaves 10, which is "Bb". For other lists the cases sit largely at the first and last rows
    // and just past them, where a list shifted by one would show.
    struct Case {
        int32_t list, index;
        std::wstring text;
    } cases[] = {
        {256, 18, L"C"},     {256, 180, L"C"},    {256, 172, L"Bb"},   {256, 72, L"C"},
        {256, 0, L""},       {256, 54, L""},     {256, 6, L""},       {256, -36, L""},
        {256, 1, L"Abb"},    {256, 51, L"Gx"},    {256, 52, L""},
        {381, 18, L"Do"},    {381, 72, L"Do"},    {381, 1, L"Labb"},   {381, 51, L"Solx"},
        {257, 4, L"Temp\u00E8rament ordinaire"},  {257, 2, L"Valloti 1/6 comma"}, {257, 8, L""},
        {667, 0, L"root position"}, {667, 6, L"sixth inversion"}, {667, 7, L""},
        {675, 4, L"+"},      {675, 7, L"-7"},     {675, 26, L"G 6+"},  {675, 58, L"?"},
        {675, 34, L"7#9"},   {675, 54, L"7+9"},   {675, 0, L""},       {675, 73, L""},
        {800, 1, L"major"},  {800, 34, L"7th aug 9"}, {800, 54, L"7th aug 9"},
        {800, 58, L"unknown"}, {800, 0, L"(undefined)"}, {800, 73, L"(undefined)"},
        {800, -1, L"(undefined)"},
        {3280, 0, L"C major"}, {3280, 8, L""},    {3280, 15, L"Cb major"},
        {3280, 16, L"a minor"}, {3280, 24, L"a minor"}, {3280, 31, L"ab minor"}, {3280, 32, L""},
        {3600, 1, L"major scale"}, {3600, 15, L"chromatic scale"}, {3600, 0, L""},
        {3950, 1, L"doubly-lowered tonic"}, {3950, 24, L"leading tone"},
        {3960, 1, L""},      {3960, 23, L"(unclassifiable degree)"}, {3960, 24, L""},
        {3970, 3, L"Do"},    {3970, 1, L""},      {3970, 23, L""},     {3970, 15, L"So"},
        {3980, 1, L"bb1"},   {3980, 8, L"b3"},    {3980, 13, L"#4"},   {3980, 23, L"?"},
        {3980, 24, L""},
        {3100, 25, L"major 3rd"}, {3100, 43, L"perfect 5th"}, {3100, 72, L"perfect octave"},
        {3100, 3, L"doubly diminished unison"}, {3100, 122, L"doubly augmented 13th"},
        {3100, 8, L""},      {3100, 123, L""},    {3100, 2, L""},
        {3700, 25, L"M3"},   {3700, 43, L"P5"},   {3700, 24, L"m3"},   {3700, 33, L"d4"},
        {113, 1, L"Acoustic Grand Piano"}, {113, 4, L"Honky-tonk Piano"},
        {113, 128, L"Gunshot"}, {113, 129, L"Standard Kit"}, {113, 135, L"Orchestra Kit"},
        {113, 0, L""},       {113, 136, L""},
        {3300, 1, L"Play the example"}, {3300, 78, L"Erase the staff"},
        {3300, 4, L"ButtonFunction4"}, {3300, 0, L"ButtonFunction0"}, {3300, 79, L""},
        {3300, -1, L"ButtonFunction-1"},
        {9000, 0, L"CPError0"}, {9000, 12, L"CPError12"},
        {14000, 7, L"PlayPattern7"},
        {114, 1, L""},       {0, 0, L""},         {-256, 18, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLocalizedListString(c.list, c.index), c.text) << c.list << "/" << c.index;
}

TEST(LocalizedLists, KeysWithoutTheStringsTable)
{
    // With no table every key is its own text: these are the keys themselves.
    struct Case {
        int32_t list, index;
        const char* key;
    } cases[] = {
        {113, 1, "AcousticGrandPiano"}, {113, 4, "Honky-tonkPiano"}, {113, 129, "StandardKit"},
        {381, 18, "FixedDoC"},          {381, 1, "FixedDoAbb"},      {381, 51, "FixedDoGx"},
        {3100, 25, "Maj3rd"},           {3700, 25, "Maj3"},          {3100, 43, "P5th"},
        {3700, 43, "P5"},               {3700, 3, "DDimU"},          {3100, 72, "P8va"},
        {3970, 2, "SolfegeDe"},         {3980, 23, "DegreeUndefined"}, {3980, 4, "Degree#1"},
        {3300, 5, "ButtonFunction5"},   {9000, 12, "CPError12"},     {14000, 0, "PlayPattern0"},
    };
    Platform::StringsTable empty;
    for (const Case& c : cases) {
        std::string key;
        // The true asks for the "(undefined)" key where list 800 has no row; it makes no
        // difference to the cases above, which all have a key.
        ASSERT_TRUE(GetLocalizedListKey(c.list, c.index, true, key)) << c.key;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(empty.Lookup(key), c.key);
    }
    std::string key;
    // The same index gives no key with false and "(undefined)" with true, so a caller chooses
    // whether a missing row shows as text.
    EXPECT_FALSE(GetLocalizedListKey(800, 0, false, key));
    EXPECT_TRUE(GetLocalizedListKey(800, 0, true, key));
    EXPECT_EQ(key, "(undefined)");
}

TEST(LocalizedText, KeysAndFields)
{
    EXPECT_EQ(LocalizedWString("AcousticGrandPiano"), L"Acoustic Grand Piano");
    // An unknown key comes back as its own text, decoded from UTF-8, so the accented letter must
    // arrive as one character.
    EXPECT_EQ(LocalizedWString("No such key \u00E9"), L"No such key \u00E9");
    EXPECT_EQ(LocalizedWString(nullptr), L"");

    // Room for 256 units and the closing zero.
    UniChar16 field[257];
    uint32_t length = 0;
    CopyLocalizedText("Violin", field, &length);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(UniStrToWString(field, 300), L"Violin");
    // Longer than the field: of the 300 letters 256 are kept, the reported length is the cut one,
    // and the zero lands in the last element, field[256].
    std::string longKey(300, 'k');
    CopyLocalizedText(longKey.c_str(), field, &length);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(field[256], 0);

    // The list form has a smaller field, 128 units and the closing zero.
    UniChar16 list[129];
    CopyLocalizedListString(3280, 1, list);
    EXPECT_EQ(UniStrToWString(list, 128), L"G major");
}
