// The MusicXML import over the public MusicXML test suite: every file gives
// a song with a staff per part or its message, and a table of files gives
// exactly the notes written down here from reading each file.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLImport.h"
#include "tests/files/import/MusicXMLProbe.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using namespace MusicXMLProbe;

namespace {

const char kSuite[] = "musicxml-suite/xmlFiles";

std::vector<uint8_t> SuiteFile(const std::string& name)
{
    const std::string path = TestSupport::TestDataFolder(kSuite) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parts a file has: the ids of its score-part and part elements.
size_t PartCount(const std::vector<uint8_t>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    static const std::regex kId(R"(<(score-part|part)\s[^>]*\bid\s*=\s*["']([^"']*)["'])");
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kId); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[2]);
    return ids.size();
}

} // namespace

TEST(MusicXMLSuite, EveryFileGivesAStaffPerPartOrItsMessage)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::TestDataFolder(kSuite))) {
        const std::string name = entry.path().filename().string();
        const std::vector<uint8_t> bytes = SuiteFile(name);
        Song song;
        const SongReadOutcome outcome = ImportMusicXMLFile(song, bytes);
        ++files;
        if (name.rfind("32ad", 0) == 0) {
            EXPECT_EQ(outcome.result, SongReadResult::kFailed) << name;
            EXPECT_NE(outcome.message.find(L"not valid XML"), std::wstring::npos) << name;
            continue;
        }
        if (name.rfind("90a", 0) == 0) {
            EXPECT_EQ(outcome.result, SongReadResult::kFailed) << name;
            EXPECT_NE(outcome.message.find(L"compressed"), std::wstring::npos) << name;
            continue;
        }
        ASSERT_TRUE(outcome.HasSong()) << name;
        EXPECT_EQ(song.staves.size(), PartCount(bytes)) << name;
    }
    EXPECT_GT(files, 0);
}

TEST(MusicXMLSuite, TooManyPartsGivesEachUnlistedPartItsOwnStaff)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    Song song;
    ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile("41h-TooManyParts.xml")).HasSong());
    ASSERT_EQ(song.staves.size(), 3u);
    for (Staff* staff : song.staves)
        EXPECT_FALSE(NotesOf(*staff).empty()) << Narrow(staff->partName);
}

// 01a opens with its clef, key and time once each: the part's clef is not
// repeated after the time signature.
TEST(MusicXMLSuite, PitchesFileOpensWithOneClefKeyAndTime)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    Song song;
    ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile("01a-Pitches-Pitches.xml")).HasSong());
    ASSERT_EQ(song.staves.size(), 1u);
    std::vector<int> signs;
    for (StaffItem* item = song.staves[0]->firstItem; item && !IsNoteOrRestKind(item->kind); item = item->GetNext())
        signs.push_back(item->kind);
    EXPECT_EQ(signs, (std::vector<int>{kStaffItemClef, kStaffItemKeySignature, kStaffItemTimeSignature}));
    // The clefs that open later systems are the layout's own.
    for (StaffItem* clef : ItemsOfKind(*song.staves[0], kStaffItemClef)) {
        if (clef != song.staves[0]->firstItem) {
            EXPECT_TRUE(clef->flags & kItemSystemHeader);
        }
    }
}

// Each file's notes and rests as read from the file by hand (see
// MusicXMLProbe.h for the words): pitch code, duration type, dots, chord
// members and forward ties.
TEST(MusicXMLSuite, NoteListsOfATableOfFiles)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    struct Case {
        const char* file;
        size_t staff;
        const char* notes;
    } cases[] = {
        {"01a-Pitches-Pitches.xml", 0,
         "103/3 111/3 119/3 126/3 134/3 142/3 149/3 157/3 165/3 173/3 180/3 188/3 196/3 203/3 211/3 219/3 227/3 234/3 "
         "242/3 250/3 257/3 265/3 273/3 281/3 288/3 296/3 304/3 311/3 319/3 327/3 335/3 342/3 104/3 112/3 120/3 127/3 "
         "135/3 143/3 150/3 158/3 166/3 174/3 181/3 189/3 197/3 204/3 212/3 220/3 228/3 235/3 243/3 251/3 258/3 266/3 "
         "274/3 282/3 289/3 297/3 305/3 312/3 320/3 328/3 336/3 343/3 102/3 110/3 118/3 125/3 133/3 141/3 148/3 156/3 "
         "164/3 172/3 179/3 187/3 195/3 202/3 210/3 218/3 226/3 233/3 241/3 249/3 256/3 264/3 272/3 280/3 287/3 295/3 "
         "303/3 310/3 318/3 326/3 334/3 341/3 196/3 203/3 211/3 219/3 227/3 234/3 242/3 250/3 236/3 232/3 235/3 235/3 "
         "235/3 235/3"},
        // 128th to 1024th rests are held as sixty-fourths, dotted or not by their length.
        {"02a-Rests-Durations.xml", 0,
         "R/x2 R/1 R/1 R/2 R/3 R/4 R/5 R/6 R/7 R/7 R/7 R/7 R/7 R/7 R/2. R/3 R/3 R/3. R/4. R/5. R/6. R/7. R/7 R/7 R/7 "
         "R/7 R/7"},
        {"02e-Rests-NoType.xml", 0, "234/3 219/1 +142/1"},
        {"03aa-Rhythm-Durations.xml", 0,
         "234/0 234/1 234/2 234/3 234/4 234/5 234/6 234/7 234/7 234/0. 234/1. 234/2. 234/3. 234/4. 234/5. 234/6. "
         "234/7. 234/7. 234/1.. 234/2.. 234/3.. 234/4.. 234/5 234/6 234/6"},
        {"03d-Rhythm-DottedDurations-Factors.xml", 0,
         "234/4 R/x1 234/3 R/x1 234/2. R/x1 234/1 R/x1 234/3 234/5 R/x1 234/2.. R/x1 234/1 234/4 R/x1 234/0 R/x1 "
         "234/1"},
        {"11a-TimeSignatures.xml", 0, "234/1 234/1 234/1 234/1. 234/2 234/2. 234/1 234/1~ 234/3 234/3. 234/2. 234/1."},
        {"12aa-Clefs_Pitch_Traditional.xml", 0, "180/1 180/1 180/1 180/1"},
        {"13a-KeySignatures.xml", 0,
         "180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 "
         "180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2 180/2"},
        {"21a-Chord-Basic.xml", 0, "219/3 +203/3 R/3"},
        {"21b-Chords-TwoNotes.xml", 0,
         "219/3 +203/3 219/3 +203/3 219/3 +203/3 219/3 +203/3 219/3 +203/3 219/3 +203/3 219/3 +203/3 219/3 +203/3"},
        {"21c-Chords-ThreeNotesDuration.xml", 0,
         "203/3. +219/3. +234/3. 219/4 +265/4 219/3 +203/3 +234/3 219/3 +203/3 +234/3 219/3 +203/3 +250/3 219/3 "
         "+203/3 +257/3 219/2 +203/2 +242/2"},
        {"23a-Tuplets.xml", 0,
         "180/3 188/3 196/3 203/3 211/3 219/3 227/3 234/3 242/3 250/3 257/3 265/3 273/3 281/3 288/3 288/3 281/3 "
         "273/3 265/3 257/3 250/3 242/3 234/3 227/3 219/3 211/3 203/3 196/3 188/3 180/3 180/2"},
        {"24a-GraceNotes.xml", 0,
         "242/5 234/3 250/5 242/5 234/3 242/5~ 234/3 242/4 234/3 242/5 234/3 250/5 242/5 234/2 242/5 234/4 242/5 "
         "234/4 250/5 250/5 203/3 +234/3 243/3 234/3 241/3 218/3 234/3 234/3"},
        {"33b-Spanners-Tie.xml", 0, "203/1~ 203/1"},
        {"41a-MultiParts-Partorder.xml", 0, "180/3 R/3 R/2"},
        {"41a-MultiParts-Partorder.xml", 1, "196/3 R/3 R/2"},
        {"41a-MultiParts-Partorder.xml", 2, "211/3 R/3 R/2"},
        {"41a-MultiParts-Partorder.xml", 3, "227/3 R/3 R/2"},
        {"45b-RepeatWithAlternatives.xml", 0, "234/1 234/1 234/1 234/1"},
        {"46a-Barlines.xml", 0, "R/M R/M R/M R/M R/M R/M R/M R/M R/M R/M R/M R/M R/M"},
        {"61a-Lyrics.xml", 0, "219/3 219/3 219/3 219/3 219/3 219/3 219/3 219/3 219/3 219/3 219/2"},
        {"61b-MultipleLyrics.xml", 0, "211/3 211/3 211/3 211/3 211/3 211/3 211/3 211/3"},
    };
    for (const Case& c : cases) {
        Song song;
        ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile(c.file)).HasSong()) << c.file;
        ASSERT_LT(c.staff, song.staves.size()) << c.file;
        EXPECT_EQ(Join(NotesOf(*song.staves[c.staff])), c.notes) << c.file << " staff " << c.staff;
    }
}

TEST(MusicXMLSuite, SignsOfTheirFiles)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    auto codes = [](const char* file, int kind) {
        Song song;
        EXPECT_TRUE(ImportMusicXMLFile(song, SuiteFile(file)).HasSong()) << file;
        std::vector<int> found;
        for (StaffItem* item : ItemsOfKind(*song.staves.at(0), kind))
            found.push_back(item->itemCode);
        return found;
    };
    EXPECT_EQ(codes("45b-RepeatWithAlternatives.xml", kStaffItemPerformanceDirection), (std::vector<int>{156, 157}));
    EXPECT_EQ(codes("45b-RepeatWithAlternatives.xml", kStaffItemBar), (std::vector<int>{162, 166, 162, 164}));
    // dotted, dashed, heavy, heavy-heavy, tick, short and none have no bar line of their own.
    EXPECT_EQ(codes("46a-Barlines.xml", kStaffItemBar),
              (std::vector<int>{162, 162, 162, 162, 162, 169, 164, 163, 162, 162, 162, 162, 162}));
    // Senza misura has no meter: no time signature.
    EXPECT_TRUE(codes("11h-TimeSignatures-SenzaMisura.xml", kStaffItemTimeSignature).empty());

    Song keys;
    ASSERT_TRUE(ImportMusicXMLFile(keys, SuiteFile("13aa-KeySignatures-Extreme.xml")).HasSong());
    std::vector<int> measures;
    for (StaffItem* item : ItemsOfKind(*keys.staves.at(0), kStaffItemKeySignature)) {
        KeyDefinition key;
        item->GetKey(&key);
        EXPECT_TRUE(key.keySignature == 15 || key.keySignature == 7) << int(key.keySignature);
        measures.push_back(item->measureNumber);
    }
    EXPECT_EQ(measures.size(), 2u);

    Song clefs;
    ASSERT_TRUE(ImportMusicXMLFile(clefs, SuiteFile("12aa-Clefs_Pitch_Traditional.xml")).HasSong());
    std::vector<int> numbers;
    for (StaffItem* item : ItemsOfKind(*clefs.staves.at(0), kStaffItemClef)) {
        ClefDefinition clef;
        item->GetClef(&clef);
        if (numbers.empty() || numbers.back() != clef.number)
            numbers.push_back(clef.number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 2}));
}

TEST(MusicXMLSuite, LyricsOfTheirFiles)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    auto lyrics = [](const char* file) {
        Song song;
        EXPECT_TRUE(ImportMusicXMLFile(song, SuiteFile(file)).HasSong()) << file;
        std::vector<std::string> found;
        for (StaffItem* item = song.staves.at(0)->firstTextItem; item; item = item->GetNext()) {
            auto* text = static_cast<TextItem*>(item);
            if (text->flags & 1)
                found.push_back(std::to_string(text->line) + ":" + Narrow(text->text));
        }
        return Join(found);
    };
    // A syllable that its word goes on from (syllabic begin or middle) keeps its hyphen.
    EXPECT_EQ(lyrics("61a-Lyrics.xml"), "1:Tra- 1:la- 1:li 1:Ja! 1:Tra- 1:ra! 1:Bah!");
    EXPECT_EQ(lyrics("61b-MultipleLyrics.xml"),
              "1:1.Tra- 2:2.tra- 3:3.TRA- 1:la- 2:la- 3:LA- 1:la, 2:la, 3:LA, 1:ja! 2:ja! 3:JA! 1:Tra- 2:Tra- 3:TRA- 1:ra... "
              "2:ra. 3:RA...");
}

TEST(MusicXMLSuite, APianoStaffSaysHowManyNotesOfItsSecondStaffWereLeftOut)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    Song song;
    const SongReadOutcome outcome = ImportMusicXMLFile(song, SuiteFile("43a-PianoStaff.xml"));
    EXPECT_EQ(outcome.result, SongReadResult::kDamaged);
    EXPECT_NE(outcome.message.find(L"1 note of a part's second staff"), std::wstring::npos) << Narrow(outcome.message);
    EXPECT_EQ(Join(NotesOf(*song.staves.at(0))), "203/1");
}

TEST(MusicXMLSuite, DirectionWordsReadAlikeInUtf8AndUtf16)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    const std::vector<uint8_t> utf8 = SuiteFile("31a-Directions.xml");
    // The same text as UTF-16LE with a byte order mark (the file has nothing beyond U+FFFF).
    std::vector<uint8_t> utf16 = {0xFF, 0xFE};
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = utf8[i];
        int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        for (++i; more > 0; --more, ++i)
            c = (c << 6) | (utf8[i] & 0x3F);
        utf16.push_back(static_cast<uint8_t>(c & 0xFF));
        utf16.push_back(static_cast<uint8_t>(c >> 8));
    }
    auto texts = [](const std::vector<uint8_t>& bytes) {
        Song song;
        EXPECT_TRUE(ImportMusicXMLFile(song, bytes).HasSong());
        std::vector<std::wstring> found;
        for (StaffItem* item = song.staves.at(0)->firstTextItem; item; item = item->GetNext())
            found.push_back(static_cast<TextItem*>(item)->text);
        return found;
    };
    const std::vector<std::wstring> fromUtf8 = texts(utf8);
    EXPECT_EQ(texts(utf16), fromUtf8);
    // The non-breaking space of one words element is a character, not garbage.
    EXPECT_NE(std::find(fromUtf8.begin(), fromUtf8.end(), std::wstring(L"\u00A0")), fromUtf8.end());
}
