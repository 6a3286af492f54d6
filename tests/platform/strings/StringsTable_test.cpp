/*
 * These tests feed small strings-file texts to a StringsTable and look the entries up again. Parse
 * fills the table and returns whether the whole text was well formed; Lookup then answers with the
 * text, or with the key itself when there is no entry. Parse and LoadFile both replace what the
 * table held before. The last test compares the shared main table with a fresh load of the built
 * resource file.
 */
#include "platform/strings/StringsTable.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using Platform::StringsTable;

TEST(StringsTable, ParsesEntriesEscapesAndComments)
{
    StringsTable t;
    // The text opens with a UTF-8 byte order mark, which must not spoil the first comment or
    // entry.
    EXPECT_TRUE(t.Parse("\xEF\xBB\xBF/* header\n comment */\n"
                        "\"plain\" = \"Plain text\";\n"
                        "// a line comment\n"
                        "\"quote\"=\"say \\\"hi\\\"\";   \"second\" = \"on one line\";\n"
                        "\"multi\"\n  =\n  \"a\\nb\\\\c\\td\"  ;\n"
                        "\"Temp\xC3\xA8rament\" = \"\xC3\xA9t\xC3\xA9\"; // trailing\n"
                        "\"empty\" = \"\";\n"
                        "\"dup\" = \"first\";\n\"dup\" = \"second\";\n"));
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"plain", "Plain text"},
        {"quote", "say \"hi\""},
        {"second", "on one line"},
        {"multi", "a\nb\\c\td"},
        {"Temp\xC3\xA8rament", "\xC3\xA9t\xC3\xA9"},
        {"empty", ""},
        {"dup", "second"},
        {"missing", "missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.Lookup(c.key), c.text) << c.key;
    // Eight entries are parsed but "dup" counts once, with its later text; "missing" is answered
    // by Lookup without being added.
    EXPECT_EQ(t.Size(), 7u);
    EXPECT_FALSE(t.Contains("missing"));
}

TEST(StringsTable, MalformedLinesAreSkippedAndTheRestKept)
{
    StringsTable t;
    // The result is false although good entries are kept, so false does not mean an empty table.
    EXPECT_FALSE(t.Parse("\"a\" = \"A\";\n"
                         "\"broken = \"B\";\n"
                         "\"c\" \"C\";\n"
                         "\"d\" = \"D\"\n"
                         "\"e\" = \"E\";\n"
                         "garbage\n"
                         "\"f\" = \"unterminated\n"
                         "\"g\" = \"G\";\n"
                         "/* never closed"));
    EXPECT_EQ(t.Lookup("a"), "A");
    EXPECT_EQ(t.Lookup("e"), "E");
    EXPECT_EQ(t.Lookup("g"), "G");
    EXPECT_FALSE(t.Contains("c"));
    EXPECT_FALSE(t.Contains("f"));
    EXPECT_TRUE(t.Parse(""));
    EXPECT_EQ(t.Size(), 0u);
}

TEST(StringsTable, MissingFileIsAnEmptyTable)
{
    StringsTable t;
    // Filled first, so that the failed load has an entry to clear.
    t.Parse("\"a\" = \"A\";");
    EXPECT_FALSE(t.LoadFile("/nonexistent/Localizable.strings"));
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.Lookup("a"), "a");
}

TEST(StringsTable, MainTableIsTheBuiltFile)
{
    const StringsTable& main = StringsTable::Main();
    EXPECT_EQ(&main, &StringsTable::Main());
    EXPECT_EQ(main.Lookup("SolfegeDo"), "Do");
    EXPECT_EQ(main.Lookup("C major"), "C major");
    // Every line of the built file is well formed.
    StringsTable built;
    EXPECT_TRUE(built.LoadFile(TestSupport::BuiltResourceDir() + StringsTable::kFileName));
    EXPECT_EQ(built.Size(), main.Size());
}
