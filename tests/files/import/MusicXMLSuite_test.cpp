// The MusicXML import over the public MusicXML test suite: every file gives
// a song with a staff per part or its message, and a table of files gives
// exactly the notes written down here from reading each file.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLImport.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/files/import/ChordSymbolList.h"
#include "tests/files/import/MusicXMLProbe.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// The staves a file has: one for each id of its score-part and part
// elements, and for a part of several staves (its "staves" element or the
// highest staff its notes name) as many as it has.
size_t StaffCount(const std::vector<uint8_t>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    static const std::regex kId(R"(<(score-part|part)\s[^>]*\bid\s*=\s*["']([^"']*)["'])");
    std::map<std::string, size_t> staves;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kId); it != std::sregex_iterator(); ++it)
        staves[(*it)[2]] = 1;
    // Each part's body, up to its closing tag (std::regex would recurse through a long one).
    static const std::regex kPartId(R"(^<part\s[^>]*\bid\s*=\s*["']([^"']*)["'])");
    static const std::regex kStaves(R"(<(staves|staff)>\s*(\d+)\s*<)");
    for (size_t at = text.find("<part "); at != std::string::npos; at = text.find("<part ", at + 1)) {
        const size_t end = std::min(text.find("</part>", at), text.size());
        std::smatch id;
        const std::string tag = text.substr(at, text.find('>', at) - at + 1);
        if (!std::regex_search(tag, id, kPartId))
            continue;
        for (size_t line = at; line < end;) {
            const size_t next = std::min(text.find('\n', line), end);
            const std::string piece = text.substr(line, next - line);
            std::smatch number;
            if (std::regex_search(piece, number, kStaves))
                staves[id[1]] = std::max<size_t>(staves[id[1]], std::stoul(number[2]));
            line = next + 1;
        }
    }
    size_t count = 0;
    for (const auto& [id, number] : staves)
        count += number;
    return count;
}

} // namespace

TEST(MusicXMLSuite, EveryFileGivesItsStavesOrItsMessage)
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
        EXPECT_EQ(song.staves.size(), StaffCount(bytes)) << name;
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
         "R/1 R/1 R/1 R/2 R/3 R/4 R/5 R/6 R/7 R/7 R/7 R/7 R/7 R/7 R/2. R/3 R/3 R/3. R/4. R/5. R/6. R/7. R/7 R/7 R/7 "
         "R/7 R/7"},
        {"02e-Rests-NoType.xml", 0, "234/3 219/1 +142/1"},
        // A sixteenth and shorter take one dot: with two they sound whole as a
        // value tied to a dotted one of half its length.
        {"03aa-Rhythm-Durations.xml", 0,
         "234/0 234/1 234/2 234/3 234/4 234/5 234/6 234/7 234/7 234/0. 234/1. 234/2. 234/3. 234/4. 234/5. 234/6. "
         "234/7. 234/7. 234/1.. 234/2.. 234/3.. 234/4.. 234/5~ 234/6. 234/6~ 234/7. 234/6~ 234/7."},
        {"03d-Rhythm-DottedDurations-Factors.xml", 0,
         // The breve of four dots: a breve, a double-dotted whole and an eighth, tied.
         "234/4 R/M 234/3 R/M 234/2. R/M 234/1 R/M 234/3 234/5 R/M 234/2.. R/M 234/1 234/4 R/M 234/0~ 234/1..~ "
         "234/4 R/M 234/1"},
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

// The suite's files with a second staff, a second voice, a measure rest,
// an ending, a pickup or a transposing part: each staff's notes (and, where
// the file is about them, rests) by onset, sounding pitch and length, as
// read by hand from the file (NoteList.h). Left out: 02a, whose rests
// shorter than a sixty-fourth are finer than the song's values, and 72c,
// whose part changes its transposition (a staff keeps its first).
TEST(MusicXMLSuite, NoteListsByOnsetPitchAndLength)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    // n measure rests of the given length (quarters) from the start.
    auto rests = [](int count, int quarters) {
        std::string list;
        for (int m = 0; m < count; ++m)
            list += "r@" + std::to_string(m * quarters) + ":" + std::to_string(quarters) + " ";
        return list;
    };
    auto tripletMeasures = [](int count) {
        std::string list;
        for (int m = 0; m < count; ++m) {
            const std::string at = std::to_string(12 * m);
            list += "C5@" + at + "/3:1/3 C5@" + std::to_string(12 * m + 1) + "/3:1/3 C5@" + std::to_string(12 * m + 2)
                    + "/3:1/3 ";
            for (int q = 1; q <= 3; ++q)
                list += "C5@" + std::to_string(4 * m + q) + ":1 ";
        }
        return list;
    };
    struct Case {
        const char* file;
        size_t staff;
        bool withRests;
        std::string notes;
    } cases[] = {
        {"02c-Rests-MultiMeasureRests.xml", 0, true, rests(31, 4)},
        {"02d-Rests-Multimeasure-TimeSignatures.xml", 0, true,
         "r@0:4 r@4:4 r@8:3 r@11:3 r@14:3 r@17:2 r@19:2 r@21:4 r@25:4 C5@29:4"},
        {"02e-Rests-NoType.xml", 0, false, "C5@0:1 A4@1:4 E3@1:4"},
        {"02e-Rests-NoType.xml", 1, true, "r@0:1"},
        {"03b-Rhythm-Backup.xml", 0, false, "C4@0:1 C4@1:1 A3@1:1 A3@2:1"},
        {"03d-Rhythm-DottedDurations-Factors.xml", 0, true,
         "C5@0:1/2 r@1/2:1/2 C5@1:1 r@2:1 C5@3:3 r@6:3 C5@9:4 r@13:4 C5@17:1 C5@18:1/4 r@73/4:5/4 C5@39/2:7/2 "
         "r@23:7/2 C5@53/2:4 C5@61/2:1/2 r@31:9/2 C5@71/2:31/2 r@51:31/2 C5@133/2:4"},
        {"11b-TimeSignatures-NoTime.xml", 0, false, "F4@0:4"},
        {"11b-TimeSignatures-NoTime.xml", 1, false, "B2@0:4"},
        // A cut time sign on 3/8, then 3+2 eighths, then an eighth and two quarters.
        {"11f-TimeSignatures-SymbolMeaning.xml", 0, false, "B4@0:3/2 B4@3/2:1/2 B4@2:2 B4@4:1/2 B4@9/2:2"},
        {"21e-Chords-PickupMeasures.xml", 0, false, "C5@0:1 C5@1:1 A4@1:1 F4@1:1 C5@2:1 A4@2:1"},
        // Each measure: a triplet of eighths, then three dotted quarters of triplets.
        {"23c-Tuplet-Display-NonStandard.xml", 0, false, tripletMeasures(5)},
        {"23f-Tuplets-DurationButNoBracket.xml", 0, false, "F4@0:1 G4@1:1 A4@2:2/3 B4@8/3:2/3 C5@10/3:2/3"},
        {"23f-Tuplets-DurationButNoBracket.xml", 1, false,
         "A2@0:1/2 B2@1/2:1/2 C3@1:1/3 D3@4/3:1/3 E3@5/3:1/3 A2@2:1/4 B2@9/4:1/4 C3@5/2:1/4 D3@11/4:1/4 E3@3:1/6 "
         "F3@19/6:1/6 G3@10/3:1/6 A3@7/2:1/6 B3@11/3:1/6 C4@23/6:1/6"},
        {"33f-Trill-EndingOnGraceNote.xml", 0, false, "E5@0:1 F#5@1:1/4 G5@5/4:1/4 A5@3/2:3/2"},
        {"33f-Trill-EndingOnGraceNote.xml", 1, false, ""},
        {"42a-MultiVoice-TwoVoicesOnStaff-Lyrics.xml", 0, false,
         "E5@0:2 D5@2:1 B4@3:1 C5@0:2 B4@2:1 G4@3:1 D5@5:1 B3@6:3/2 C5@15/2:1/2 B4@5:1 G3@6:3/2 A4@15/2:1/2"},
        {"42b-MultiVoice-MidMeasureClefChange.xml", 0, false,
         "F4@0:1/2 D4@1/2:1/2 B3@1:1/2 G3@3/2:1/2 F3@2:1 E5@3:1/2 C5@7/2:1/2 G4@4:1/2 G4@9/2:1/2 F4@5:1"},
        {"42b-MultiVoice-MidMeasureClefChange.xml", 1, false,
         "G2@1/2:1/2 G2@1:1/2 G2@3/2:1/2 A2@2:1/4 G2@9/4:1/4 F#2@5/2:1/4 G2@11/4:1/4 C3@3:1 E3@3:1 G3@3:1 C4@3:1 "
         "G3@11/2:1/2"},
        {"43a-PianoStaff.xml", 0, false, "F4@0:4"},
        {"43a-PianoStaff.xml", 1, false, "B2@0:4"},
        {"43b-MultiStaff-DifferentKeys.xml", 0, false, "F4@0:4"},
        {"43b-MultiStaff-DifferentKeys.xml", 1, false, "B2@0:4"},
        {"43c-MultiStaff-DifferentKeysAfterBackup.xml", 0, false, "F4@0:4"},
        {"43c-MultiStaff-DifferentKeysAfterBackup.xml", 1, false, "B2@0:4"},
        {"43d-MultiStaff-StaffChange.xml", 0, false,
         "E4@1/2:1/2 E4@3/2:1/2 C5@2:1/2 E4@5/2:1/2 C4@9/2:1/2 E4@9/2:1/2 G4@9/2:1/2 C4@5:1/2 C4@11/2:1/2 "
         "E4@11/2:1/2 G4@11/2:1/2"},
        {"43d-MultiStaff-StaffChange.xml", 1, false,
         "A3@0:1/2 A3@1:1/2 A3@3:1/2 B4@7/2:1/2 C3@4:1/2 E3@4:1/2 G3@4:1/2 C4@4:1/2 C3@5:1/2 E3@5:1/2 G3@5:1/2 "
         "G3@11/2:1/2"},
        {"43e-Multistaff-ClefDynamics.xml", 0, false,
         "C5@0:1 B4@1:1 A4@2:1 G4@3:1 A4@4:1 B4@5:1 C#5@6:1 D5@7:1 D5@8:1 C#5@9:1 B4@10:1 A4@11:1"},
        {"43e-Multistaff-ClefDynamics.xml", 1, false,
         "A2@0:1 B2@1:1 C3@2:1 D3@3:1 F#4@4:1 G4@5:1 A4@6:1 B4@7:1 A4@8:1 B4@9:1 C#5@10:1 D5@11:1"},
        {"45b-RepeatWithAlternatives.xml", 0, false, "C5@0:4 C5@4:4 C5@8:4 C5@12:4"},
        {"45d-Repeats-Nested-Alternatives.xml", 0, true, rests(12, 4)},
        {"45e-Repeats-Nested-Alternatives.xml", 0, true, rests(10, 4)},
        {"45f-Repeats-InvalidEndings.xml", 0, true, rests(5, 4)},
        {"46c-Midmeasure-Clef.xml", 0, true, "r@0:4 C5@4:1 C5@5:1 C5@6:1 C5@7:1 C5@8:1 C5@9:1 C5@10:1 C5@11:1"},
        {"46d-PickupMeasure-ImplicitMeasures.xml", 0, false,
         "E4@0:1 E4@1:1/2 F4@3/2:1 G4@5/2:1 A4@7/2:1 B4@9/2:1 C5@11/2:1 D5@13/2:1"},
        {"46e-PickupMeasure-SecondVoiceStartsLater.xml", 0, false, "C5@0:1 C5@1:1 A4@2:1 F4@3:1 C5@4:1 C4@2:1"},
        {"46g-PickupMeasure-Chordnames-FiguredBass.xml", 0, false, "C5@0:1/2 C5@1/2:1/2 C4@1:1 C4@2:1 C4@3:1 C4@4:1"},
        {"61c-Lyrics-Pianostaff.xml", 0, false, "A4@0:1 A4@1:1 A4@2:1 A4@3:1"},
        {"61c-Lyrics-Pianostaff.xml", 1, false, "F3@0:1 F3@1:1 F3@2:1 F3@3:1"},
        {"71d-ChordsFrets-Multistaff.xml", 0, false, "D5@0:1 F4@0:1 D5@1:1 F4@1:1 D5@2:1 F4@2:1 D5@3:1 F4@3:1"},
        {"71d-ChordsFrets-Multistaff.xml", 1, false, "D3@0:1 B2@0:1 D3@1:1 B2@1:1 D3@2:1 B2@2:1 D3@3:1 B2@3:1"},
        // A trumpet in B flat and a horn in E flat sound the piano's scale.
        {"72a-TransposingInstruments.xml", 0, false, "C4@0:1 D4@1:1 E4@2:1 F4@3:1 G4@4:1 A4@5:1 B4@6:1 C5@7:1"},
        {"72a-TransposingInstruments.xml", 1, false, "C4@0:1 D4@1:1 E4@2:1 F4@3:1 G4@4:1 A4@5:1 B4@6:1 C5@7:1"},
        {"72a-TransposingInstruments.xml", 2, false, "C4@0:1 D4@1:1 E4@2:1 F4@3:1 G4@4:1 A4@5:1 B4@6:1 C5@7:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " staff " + std::to_string(c.staff));
        Song song;
        ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile(c.file)).HasSong());
        ASSERT_LT(c.staff, song.staves.size());
        EXPECT_EQ(NoteList::NoteListOf(song, *song.staves[c.staff], c.withRests), NoteList::Canonical(c.notes));
    }
    // Every part of these plays one c'' whatever it is written as.
    for (const char* file : {"72b-TransposingInstruments-Full.xml", "72d-TransposingInstruments-scorePitch.xml"}) {
        SCOPED_TRACE(file);
        Song song;
        ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile(file)).HasSong());
        ASSERT_EQ(song.staves.size(), 11u);
        for (Staff* staff : song.staves)
            EXPECT_EQ(NoteList::NoteListOf(song, *staff), NoteList::Canonical("C5@0:4")) << Narrow(staff->partName);
    }
    // An orchestra of 28 parts, two of them of two staves: each staff's one
    // quarter note at its sounding pitch (piccolo an octave up, horns in F,
    // clarinets in E flat and B flat, contrabassoon and double bass an
    // octave down); the percussion part has no pitch.
    const char* orchestra[] = {"B5", "F4", "A4", "E5", "F4", "D5", "E4", "B4", "A3", "D3", "E3", "B1", "A4", "C4", "F4",
                               "A4", "B2", "E3", "E3", "F3", "",   "D5", "A2", "G4", "E3", "E5", "F4", "C4", "C3", "C2"};
    Song song;
    ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile("41c-StaffGroups.xml")).HasSong());
    ASSERT_EQ(song.staves.size(), std::size(orchestra));
    for (size_t i = 0; i < std::size(orchestra); ++i)
        EXPECT_EQ(NoteList::NoteListOf(song, *song.staves[i]),
                  NoteList::Canonical(*orchestra[i] ? std::string(orchestra[i]) + "@0:1" : ""))
            << "staff " << i;
}

// The repeats and endings of the suite, played: "C |1 C :|2 C | C" plays
// its first measure twice.
TEST(MusicXMLSuite, RepeatsAndEndingsPlayAsWritten)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile("45b-RepeatWithAlternatives.xml")).HasSong());
    EXPECT_EQ(NoteList::PlayedOf(song, bridge), NoteList::Canonical("C5@0 C5@4 C5@8 C5@12 C5@16"));
    bridge.SetCurrentActivity(nullptr);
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
    // The first ending stops (drawn closed), the second is discontinued (drawn open).
    EXPECT_EQ(codes("45b-RepeatWithAlternatives.xml", kStaffItemPerformanceDirection), (std::vector<int>{157, 156}));
    EXPECT_EQ(codes("45b-RepeatWithAlternatives.xml", kStaffItemBar), (std::vector<int>{162, 166, 162, 164}));
    // dotted, dashed, heavy, heavy-heavy, tick, short and none have no bar line of their own.
    EXPECT_EQ(codes("46a-Barlines.xml", kStaffItemBar),
              (std::vector<int>{162, 162, 162, 162, 162, 169, 164, 163, 162, 162, 162, 162, 162}));
    // Only "none", the bar line that ends measure 12, is not drawn.
    Song barlines;
    ASSERT_TRUE(ImportMusicXMLFile(barlines, SuiteFile("46a-Barlines.xml")).HasSong());
    std::vector<int> hidden;
    int ending = 0;
    for (StaffItem* item : ItemsOfKind(*barlines.staves.at(0), kStaffItemBar)) {
        ++ending;
        if (item->flags & kItemHidden)
            hidden.push_back(ending);
    }
    EXPECT_EQ(hidden, std::vector<int>{12});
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

    // Every dynamic of the file in its order, each as the song's sign or the
    // nearest it has (p 248, pp 247, ppp 246, mp 249, mf 250, f 251, ff 252,
    // fff 253, fp 240, sf and sfz 254, fz 255); its own words make none.
    std::vector<int> dynamics;
    for (int code : codes("31a-Directions.xml", kStaffItemPerformanceDirection))
        if (code >= 240 && code <= 255)
            dynamics.push_back(code);
    EXPECT_EQ(dynamics, (std::vector<int>{248, 247, 246, 246, 246, 246, 251, 252, 253, 253, 253, 253, 249, 250,
                                          254, 240, 240, 240, 255, 255, 254, 254, 255, 248, 246, 253}));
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
    // Elided syllables, and a blank inside a text, stay on their one note
    // (the no-break space and the undertie show as "?").
    EXPECT_EQ(lyrics("61j-Lyrics-Elisions.xml"), "1:a 1:b?c 1:d?e 1:f?g?h");
    // Each syllable stands under the note the file gives it, inside a slur
    // too (the last measure's slur spans all three): its onset in quarters.
    Song song;
    ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile("61h-Lyrics-BeamsMelismata.xml")).HasSong());
    std::vector<std::string> placed;
    for (StaffItem* item = song.staves.at(0)->firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if ((text->flags & 1) && text->anchorNote)
            placed.push_back(Narrow(text->text) + "@" + NoteList::Quarters(NoteList::OnsetOf(song, text->anchorNote)));
    }
    EXPECT_EQ(Join(placed), "Me-@0 lis-@3/2 ma@2 Me-@4 lis-@11/2 ma@6 Me-@8 lis-@19/2 ma@10 Me-@12 lis-@27/2 ma@14");
}

// A piano part opens as two staves joined by a brace, the lyrics on the
// staff whose notes carry them.
TEST(MusicXMLSuite, PianoPartsOpenAsTwoStaves)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    struct Case {
        const char* file;
        const char* upper;
        const char* lower;
        const char* upperLyrics;
        const char* lowerLyrics;
    } cases[] = {
        {"43a-PianoStaff.xml", "203/1", "119/1", "", ""},
        {"61c-Lyrics-Pianostaff.xml", "219/3 219/3 219/3 219/3", "149/3 149/3 149/3 149/3", "1:tra- 1:la- 1:li 1:ja!",
         "1:TRA- 1:LA- 1:LI 1:JA!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Song song;
        const SongReadOutcome outcome = ImportMusicXMLFile(song, SuiteFile(c.file));
        EXPECT_EQ(outcome.result, SongReadResult::kRead) << Narrow(outcome.message);
        ASSERT_EQ(song.staves.size(), 2u);
        EXPECT_EQ(Join(NotesOf(*song.staves[0])), c.upper);
        EXPECT_EQ(Join(NotesOf(*song.staves[1])), c.lower);
        EXPECT_TRUE(song.staves[0]->connections & (1u << 3)) << "a brace starts";
        EXPECT_TRUE(song.staves[1]->connections & (1u << 4)) << "and ends";
        auto lyrics = [](Staff& staff) {
            std::vector<std::string> found;
            for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
                auto* text = static_cast<TextItem*>(item);
                if (text->flags & 1)
                    found.push_back(std::to_string(text->line) + ":" + Narrow(text->text));
            }
            return Join(found);
        };
        EXPECT_EQ(lyrics(*song.staves[0]), c.upperLyrics);
        EXPECT_EQ(lyrics(*song.staves[1]), c.lowerLyrics);
    }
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

// The chord symbols of the suite's chord files, each at its beat with the
// tones its kind, degrees, inversion and bass spell (read from the file by
// hand); a chord whose tones the song has no type for ("beat:root") keeps
// its root. The song holds one symbol a beat: 71f's G sharp on the half
// beat after F double flat is not among them.
TEST(MusicXMLSuite, ChordSymbolsOfTheirFiles)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    auto check = [](const char* file, const std::vector<std::string>& expected) {
        SCOPED_TRACE(file);
        Song song;
        ASSERT_TRUE(ImportMusicXMLFile(song, SuiteFile(file)).HasSong());
        std::vector<std::string> found;
        size_t k = 0;
        for (const ChordObject* chord = song.chords.firstChord; chord; chord = chord->next, ++k) {
            const std::string beat = std::to_string(chord->GetBeat()) + ":";
            const bool toneByTone = k < expected.size() && expected[k].find(' ') != std::string::npos;
            found.push_back(beat + (toneByTone ? ChordSymbolList::ToneNames(*chord)
                                               : ChordSymbolList::PitchName(chord->GetRoot())));
        }
        EXPECT_EQ(Join(found), Join(expected));
    };
    check("71a-Chordnames.xml", {"1:C E G", "2:C", "3:B", "4:Eb", "5:G Bb D", "6:D# F## A# C##",
                                 "7:A C Eb Gb", "8:A C# E#"});
    check("71f-AllChordTypes.xml",
          {"1:C E G",        "2:C Eb G",          "3:C E G#",         "4:C Eb Gb",        "5:C E G Bb",
           "6:C E G B",      "7:C Eb G Bb",       "8:C Eb Gb Bbb",    "9:C E G# Bb",      "10:C Eb Gb Bb",
           "11:C Eb G B",    "12:C E G A",        "13:C Eb G A",      "14:C E G Bb D",    "15:C E G B D",
           "16:C Eb G Bb D", "17:C E G Bb D F",   "18:C E G B D F",   "19:C Eb G Bb D F", "20:C",
           "21:C",           "22:C",              "23:C D G",         "24:C F G C",       "25:C E G",
           "26:C E A#",      "27:C E F# A#",      "28:C E G A#",      "29:C",             "30:C",
           "31:C F# A# D#",  "32:C",              "33:C# A# F#",      "35:Fbb Abb Cbb",   "36:C E G",
           "37:C",           "38:C"});
}

// The suite's fermatas, each over the note it is written on (under it where
// inverted, code 139), whatever shape the file names; two voices' fermatas
// at one place are one.
TEST(MusicXMLSuite, FermatasOfTheirFiles)
{
    SKIP_WITHOUT_TESTDATA(kSuite);
    auto fermatas = [](const char* file) {
        Song song;
        EXPECT_TRUE(ImportMusicXMLFile(song, SuiteFile(file)).HasSong()) << file;
        std::vector<std::string> found;
        for (Staff* staff : song.staves)
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                if (item->kind == kStaffItemPerformanceDirection && (item->itemCode == 138 || item->itemCode == 139)) {
                    StaffItem* note = item->PreviousSpacedItem();
                    const bool pitched = note && note->kind == kStaffItemNote;
                    found.push_back(std::to_string(item->itemCode) + "@"
                                    + (pitched ? NoteList::Name(PitchToMidiNote(static_cast<uint16_t>(note->GetPitch())))
                                               : "?"));
                }
        return Join(found);
    };
    EXPECT_EQ(fermatas("32a-Notations.xml"), "138@C5 138@C5 138@C5 138@C5 139@C5");
    EXPECT_EQ(fermatas("32e-Fermatas.musicxml"), "138@G4 138@G4 138@G4 138@G4 138@G4 138@G4 138@G4");
    EXPECT_EQ(fermatas("21d-Chords-SchubertStabatMater.xml"), "138@F4");
    EXPECT_EQ(fermatas("42a-MultiVoice-TwoVoicesOnStaff-Lyrics.xml"), "138@E5");
}
