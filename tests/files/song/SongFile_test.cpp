// The song file: golden chunk bytes from an encoder written here from the
// chunk layouts, write-read-write identity over built and random songs, the
// reader's version gates and repairs, and damaged files.

#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/items/Tuplet.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/text/TextItem.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "files/SongFormatSet.h"
#include "files/song/SongChunks.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "files/song/SongSystemsAfterReading.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/BoundedReader.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "platform/strings/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <string>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;

namespace {

// The members are built in the order they are declared and destroyed in reverse, so the recording
// hub exists before it is installed by address and outlives that installation. The two scoped
// members last for one test each, which lets every test build, write and read songs without
// setting up anything itself.
struct SongFileTest : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ScopedSongFileFormats formats{&ProgramSongFormats()};
};

using Bytes = std::vector<uint8_t>;

// Reads a big-endian 32-bit word: the bytes 00 00 00 B2 give 178. Nothing checks the range, so the
// caller must make sure that at + 4 does not pass the end of the bytes.
uint32_t U32(const Bytes& b, size_t at)
{
    // A byte would be promoted to a signed int before the shift, so the first one is widened to
    // uint32_t to keep a value of 0x80 or more out of the sign bit.
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The chunks of a file as (offset, tag), walking the lengths.
std::vector<std::pair<size_t, std::string>> Chunks(const Bytes& file)
{
    std::vector<std::pair<size_t, std::string>> chunks;
    // Ten bytes are the smallest chunk: a four-byte tag, a four-byte length and a two-byte
    // version. With fewer left, the tag and length could not be read whole, so the walk ends
    // there.
    for (size_t at = 0; at + 10 <= file.size();) {
        chunks.emplace_back(at, std::string(file.begin() + long(at), file.begin() + long(at) + 4));
        const uint32_t length = U32(file, at + 4);
        // The length counts the chunk's own ten leading bytes. A smaller one cannot be right, and
        // a length of 0 would keep the walk on the same spot for ever. The chunk is already in the
        // list by then, so it is still reported.
        if (length < 10)
            break;
        at += length;
    }
    return chunks;
}

// Where two files part: the first differing byte and the chunk it lies in
// (empty when they are equal).
std::string FirstDifference(const Bytes& a, const Bytes& b)
{
    // Bytes 10 to 13 of the file, counted from its start and not from each chunk's, hold the total
    // file size. They are passed over because any change of length would otherwise be reported
    // there, in the header, and not in the chunk that grew or shrank.
    for (const auto& [at, tag] : Chunks(a)) {
        // The end is clamped to the file, so a last chunk whose length runs past the end is
        // compared only as far as there are bytes.
        const size_t end = std::min(a.size(), at + U32(a, at + 4));
        for (size_t i = at; i < end; ++i)
            if ((i < 10 || i >= 14) && (i >= b.size() || a[i] != b[i]))
                return tag + "@" + std::to_string(at) + " offset " + std::to_string(i - at) + ": " +
                       std::to_string(a[i]) + " vs " + (i < b.size() ? std::to_string(b[i]) : "end");
    }
    // Reached when every compared byte of the first file matches, so what is left to find is a
    // second file that goes on longer.
    return a.size() == b.size() ? "" : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

// Cuts out one whole chunk, tag and length included, going by the length the chunk itself states.
// The offset must be the start of a chunk that lies wholly inside the file.
Bytes Slice(const Bytes& file, size_t at)
{
    const uint32_t length = U32(file, at + 4);
    return Bytes(file.begin() + long(at), file.begin() + long(at + length));
}

// Makes one two-byte field for each wide character, so the fourth character of a name at 20 lands
// at 26. A character above U+FFFF is not split into a surrogate pair here, so expected texts must
// stay below that.
std::vector<Field> Utf16(size_t offset, const std::wstring& text)
{
    std::vector<Field> fields;
    for (size_t i = 0; i < text.size(); ++i)
        fields.push_back({offset + 2 * i, 2, uint32_t(text[i])});
    return fields;
}

// The name starts at 20 and has room for 64 units of two bytes, which ends exactly at the chunk's
// length of 148. The word at 16 is derived from the size by whole division, by 4 for kind 4 and by
// 8 for the others: sizes 20 and 16 both give 2.
Bytes FontBytes(uint16_t kind, int16_t size, int16_t style, const std::wstring& name)
{
    auto fields = Plus({{0, 4, Tag("Font")}, {4, 4, 148}, {8, 2, 0x0100}, {10, 2, kind}, {12, 2, uint16_t(size)},
                        {16, 2, uint16_t(int16_t(kind == 4 ? size / 4 : size / 8))}, {18, 2, uint16_t(style)}},
                       Utf16(20, name));
    return Encode(148, fields);
}

// A built song as the reader leaves one: systems fitted to its staves, a
// chord row the fitting keeps, the caret at the last chord symbol.
void SettleAsRead(Song& song)
{
    song.chords.chordLineY = 20;
    song.layout.noteSpacingMode = 258;
    for (Staff* staff : song.staves)
        staff->insertionIndex = 0;
    song.RecalculateTiming(0, INT32_MAX);
    song.Relayout(0, Song::kWholeRange);
    ComputeSystemPositions(song);
    FitFirstSystemToContent(song);
    // Adding chords leaves the caret wherever the last one was put, which need not be the last
    // symbol in the song. Without any chord the caret stays untouched.
    if (song.chords.lastChord)
        song.chords.currentBeat = song.chords.lastChord->GetBeat();
}

// The caller owns the song returned, and gets one whatever the reading came to. A test that cares
// about success has to pass an outcome and check it.
Song* ReadBack(const Bytes& file, SongReadOutcome* outcome = nullptr)
{
    auto* song = new Song;
    const SongReadOutcome result = song->ReadFromData(file, nullptr);
    if (outcome)
        *outcome = result;
    return song;
}

// A song with a little of everything the file holds.
void BuildRichSong(Song& song)
{
    Staff* top = AppendScoredStaff(song, "clef 4/4 q@180+188+196 h@188 -q | e e q h | w |", 130);
    AppendScoredStaff(song, "clef 3/4 h. | q -q q@170 |", 280);
    top->label = L"Violin";
    song.fonts.textFontName = L"Times";
    song.fonts.textFontSize = 14;
    song.chords.chordFontName = L"Palatino";
    song.layout.systemHeights = {90, 250, 250};
    // The half point is there on purpose: the page width comes back as the whole number 595, which
    // the round trip test expects.
    song.layout.pageWidth = 595.5;
    song.layout.pageHeight = 842;
    song.playback.tempoPeriod = 500;
    song.document.headerValueList = {'A', 'b'};
    // A label on a chord member and on a head; text above U+FFFF.
    StaffItem* head = top->firstItem;
    // Skips the clef and meter to reach the first note. The script for this staff starts with a
    // chord of three pitches, and the lines below depend on that: the head and its next member are
    // used without a null check.
    while (head && head->kind != kStaffItemNote)
        head = head->GetNext();
    auto* member = head->GetNextInChord();
    auto* memberLabel = new StaffItemLabel(member);
    memberLabel->SetText(L"m");
    member->SetLabel(memberLabel);
    auto* headLabel = new StaffItemLabel(head);
    headLabel->SetText(L"h");
    head->SetLabel(headLabel);
    head->SetTieForward();
    auto* text = new TextItem(top);
    // The cast keeps the character whole only where wchar_t is 32 bits wide, as the comparison
    // after reading also assumes.
    text->SetText(std::wstring(L"Lyr") + wchar_t(0x1D11E));
    top->firstTextItem = text;
    auto* chord = new ChordObject(1);
    chord->SetSong(&song);
    chord->SetRoot(180);
    song.chords.currentBeat = 1;
    song.AddChord(chord);
    CounterpointStyle style;
    style.ruleWords[0] = 0x12345678;
    style.activityId = 77;
    // These 24 units are more than the 16 that the style chunk stores, so a song read back cannot
    // carry the full name. The tests therefore compare the activity id and not the name.
    const std::wstring name = L"A style with a long name";
    for (size_t i = 0; i < name.size(); ++i)
        style.name[i] = uint16_t(name[i]);
    song.SetCounterpointStyle(style);
    // Settling comes last because it lays out the staves and moves the caret to the last chord
    // symbol, so both have to be in the song already.
    SettleAsRead(song);
}

} // namespace

// ---- golden bytes -------------------------------------------------------------

TEST_F(SongFileTest, EmptySongIsHeaderPageFontsAndEnd)
{
    Song song;
    // With no system heights the writer leaves out the StOf chunk, which is why it is absent from
    // the tags expected below.
    song.layout.systemHeights.clear();
    const Bytes file = WriteSongFile(song);
    std::vector<std::string> tags;
    for (const auto& [at, tag] : Chunks(file))
        tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"Musc", "PSet", "Font", "Font", "Font", "EndM"}));
    // The header's word at 10 holds the size of the whole file, not of the header chunk.
    EXPECT_EQ(U32(file, 10), file.size());
    EXPECT_EQ(Slice(file, file.size() - 10), Encode(10, {{0, 4, Tag("EndM")}, {4, 4, 10}, {8, 2, 0x0100}}));
}

TEST_F(SongFileTest, HeaderBytesFollowTheLayout)
{
    Song song;
    song.layout.systemHeights = {80, 260};
    song.layout.savedFirstSystemHeight = 1;
    song.layout.systemLeftMargin = 600;
    song.layout.firstSystemLeftMargin = 700;
    song.layout.rightMargin = 450;
    song.layout.zoom = 0.8f;
    song.layout.viewMode = 2;
    song.playback.tempoPeriod = 1000;
    song.playback.observeRepeats = 0;
    song.chords.chordLineY = 15;
    // The high bit 0x4000 and the number 5 are stored in a single byte, where the bit becomes
    // 0x80. That gives the 0x85 expected at both 37 and 85.
    song.chords.chordInstrument = 0x4000 | 5;
    song.document.saveTime = 0xA1B2C3D4;
    song.document.headerValueList = {'x', 'y', 'z'};
    const Bytes file = WriteSongFile(song);
    const uint32_t length = uint32_t(file.size());
    // Several values are converted on the way out. The zoom of 0.8 is kept in thousandths as 800,
    // the period of 1000 ms makes 60 sixtieths of a second, and 80 * 72 / 1000 is whole division
    // and gives 5. Turning off repeats shows up as a flag that is set, kSongIgnoreRepeats. The
    // three header values follow their count at 88.
    std::vector<Field> fields = {
        {0, 4, Tag("Musc")}, {4, 4, 178}, {8, 2, 9750}, {10, 4, length}, {14, 4, 0xA1B2C3D4}, {20, 4, 0},
        {30, 2, kSongIgnoreRepeats}, {32, 2, 80}, {35, 1, 2}, {36, 1, 1}, {37, 1, 0x85}, {40, 2, 7},
        {42, 2, 1}, {44, 2, 80}, {46, 2, 75}, {48, 2, 170}, {56, 2, 296}, {58, 2, 1}, {60, 2, 291},
        {62, 2, 170}, {64, 2, 301}, {66, 2, 180}, {68, 2, 600}, {70, 2, 50}, {72, 2, 100}, {74, 1, 14},
        {75, 1, 1}, {76, 2, 80 * 72 / 1000}, {78, 2, 600}, {80, 2, 36}, {82, 2, 450}, {85, 1, 0x85},
        {86, 2, 60}, {88, 2, 3}, {90, 2, 'x'}, {92, 2, 'y'}, {94, 2, 'z'}, {117, 1, 1}, {118, 1, 2},
        {119, 1, 1}, {120, 2, 50}, {122, 2, 1}, {124, 2, 30000}, {126, 1, 1}, {127, 2, 612}, {129, 2, 792},
        {131, 2, 720}, {133, 2, 612}, {139, 2, 792}, {141, 2, 612}, {143, 2, 36}, {145, 2, 600},
        {147, 2, 192}, {149, 2, 12}, {153, 2, 515}, {157, 2, 2}, {159, 4, 800}, {173, 1, 1}, {174, 1, 1},
        {176, 2, 700}};
    EXPECT_EQ(Slice(file, 0), Encode(178, fields));
    // The offsets used from here on add up the chunk lengths: 178 for the header, then 16 for StOf
    // (12 bytes and two for each of the two heights), 14 for PSet and 148 for each font, which
    // puts the third font at 504. A change in any length moves all the checks after it.
    EXPECT_EQ(Slice(file, 178), Encode(16, {{0, 4, Tag("StOf")}, {4, 4, 16}, {8, 2, 0x0100}, {10, 2, 2},
                                            {12, 2, 80}, {14, 2, 260}}));
    EXPECT_EQ(Slice(file, 194), Encode(14, {{0, 4, Tag("PSet")}, {4, 4, 14}, {8, 2, 0x0101}, {10, 2, 612},
                                            {12, 2, 792}}));
    EXPECT_EQ(Slice(file, 208), FontBytes(1, 20, 0, L"Helvetica"));
    EXPECT_EQ(Slice(file, 356), FontBytes(0, 16, 0, L"Helvetica"));
    EXPECT_EQ(U32(file, 504), Tag("Font"));
    // The kind word sits 10 bytes into the font chunk, at 504 + 10, high byte first, so these two
    // bytes say kind 4. Only the tag and kind of this third font are checked.
    EXPECT_EQ(file[514], 0);
    EXPECT_EQ(file[515], 4);
}

// After reading, each system is as high as its staves reach: from 141
// above the top staff to 7 below the lowest, with a page's leftover taken
// into the system that would cross the page's end.
TEST_F(SongFileTest, SystemHeightsAfterReadingSpanTheStaves)
{
    Song song;
    AppendScoredStaff(song, "clef 4/4 w |", 130);
    AppendScoredStaff(song, "clef 4/4 w |", 280);
    // The saved height of the first system is kept as it is and becomes the first entry of the
    // list, while the others come from the staves.
    song.layout.savedFirstSystemHeight = 90;
    song.layout.pageHeight = 792;
    song.layout.scaling = 100;
    ComputeSystemPositions(song);
    // 287 - (-11) = 298; the page limit is 2 x 792 = 1584: systems end at
    // 388, 686, 984, 1282 and 1580, and the next would end past 1584.
    EXPECT_EQ(song.layout.defaultSystemHeight, 298);
    ASSERT_EQ(song.layout.systemHeights.size(), 101u);
    // The system that would end at 1580 leaves 4 of the page over, too little for another, so it
    // grows from 298 to 302 and the first six add up to exactly 1584. The next page then starts
    // again at 298.
    EXPECT_EQ(std::vector<int32_t>(song.layout.systemHeights.begin(), song.layout.systemHeights.begin() + 7),
              (std::vector<int32_t>{90, 298, 298, 298, 298, 302, 298}));
}

TEST_F(SongFileTest, FontNamesAreCutAtSixtyFourUnitsWithoutSplittingAPair)
{
    Song song;
    // The last character takes two UTF-16 units, which makes 65 in all. A plain cut at 64 would
    // leave half of the pair behind, so the whole character goes and 63 letters remain.
    song.fonts.textFontName = std::wstring(63, L'a') + wchar_t(0x1F600);
    const Bytes file = WriteSongFile(song);
    // Kind 1 first, then the text font.
    const Bytes font = Slice(file, Chunks(file)[3].first);
    // The index 3 holds only while the song writes no StOf chunk: header, page setup, the font of
    // kind 1, then the text font of kind 0.
    EXPECT_EQ(font, FontBytes(0, 16, 0, std::wstring(63, L'a')));
}

TEST_F(SongFileTest, StaffChunkBytesFollowTheLayout)
{
    Song song;
    auto* staff = new Staff(&song);
    song.AppendStaff(staff);
    staff->SetYPosition(301);
    staff->lyricBaseline = 10.5f;
    staff->instrument = 41;
    staff->midiChannel = 3;
    staff->volume = 90;
    staff->label = L"A label of twenty ch";
    staff->flags = 0x00430001;
    staff->meter = MeterDefinition{3, 4, 3, 16};
    staff->key = KeyDefinition{1, 2, 0, 0};
    const Bytes file = WriteSongFile(song);
    // Zero can stand for "not found" because the file's header always lies at offset 0, so no
    // staff chunk can start there.
    size_t at = 0;
    for (const auto& [offset, tag] : Chunks(file))
        if (tag == "Staf")
            at = offset;
    ASSERT_NE(at, 0u);
    const Bytes chunk = Slice(file, at);
    ASSERT_EQ(chunk.size(), 151u);
    const uint16_t rise = 290; // 301 - 10.5, truncated
    // Vertical positions are stored both in full and halved with the fraction dropped: the staff
    // at 301 gives 150 and the rise of 290 gives 145. The 32-bit flags are split into their low
    // word at 96 and high word at 101. The label of 20 characters is cut to 15 units, which fill
    // 114 to 143.
    auto fields = Plus({{0, 4, Tag("Staf")}, {4, 4, 151}, {8, 2, 0x010A}, {14, 2, staff->itemCount},
                        {16, 4, uint32_t(staff->GetInsertionX())}, {20, 2, 150}, {24, 2, rise},
                        {28, 1, staff->keptSettingA}, {34, 1, uint8_t(staff->clef.offset)},
                        {35, 1, staff->clef.number}, {36, 1, 1}, {37, 1, 2}, {38, 2, 41}, {40, 1, 3}, {41, 1, 4},
                        {42, 1, 3}, {43, 1, 16}, {47, 1, uint8_t(staff->options)}, {49, 1, 3}, {50, 2, 16},
                        {54, 2, 145}, {56, 2, 170}, {58, 2, 150}, {60, 2, 180}, {62, 2, uint16_t(rise - 5)},
                        {64, 2, 170}, {66, 2, rise}, {68, 2, 180}, {72, 1, uint8_t(staff->connections)}, {73, 1, 1},
                        {77, 1, 1}, {78, 2, 145}, {80, 2, 154}, {82, 2, 150}, {84, 2, 164},
                        {88, 2, uint16_t(staff->lyricLineCount)}, {96, 2, 0x0001}, {101, 2, 0x0043},
                        {103, 2, 90}, {105, 1, staff->centerLyrics}, {106, 2, 16}, {108, 1, staff->startsInSegment},
                        {146, 2, 24}, {148, 2, 349}},
                       Utf16(114, L"A label of twen"));
    EXPECT_EQ(chunk, Encode(151, fields));
    // The text font again after the staff.
    EXPECT_EQ(Slice(file, at + 151), FontBytes(0, 16, 0, L"Helvetica"));
}

TEST_F(SongFileTest, StyleChunkKeepsSixteenNameUnits)
{
    Song song;
    CounterpointStyle style;
    // Each word gets a value of its own, 0x01010101 for the first and 0x0A0A0A0A for the last, so
    // words stored in the wrong order would show.
    for (int i = 0; i < 10; ++i)
        style.ruleWords[i] = 0x01010101u * uint32_t(i + 1);
    style.activityId = 0xCAFE;
    const std::wstring name = L"Seventeen letters";
    for (size_t i = 0; i < name.size(); ++i)
        style.name[i] = uint16_t(name[i]);
    song.SetCounterpointStyle(style);
    const Bytes file = WriteSongFile(song);
    const auto chunks = Chunks(file);
    // The style is the last chunk before the end mark. The assertion stops the test here if it is
    // missing, since the slice below would then compare some other chunk.
    ASSERT_EQ(chunks[chunks.size() - 2].second, "CpSt");
    std::vector<Field> fields = {{0, 4, Tag("CpSt")}, {4, 4, 90}, {8, 2, 0x1001}, {54, 4, 0xCAFE}};
    for (size_t i = 0; i < 10; ++i)
        fields.push_back({10 + 4 * i, 4, 0x01010101u * uint32_t(i + 1)});
    // Sixteen units of two bytes from 58 end exactly at the chunk's length of 90, so the
    // seventeenth letter of the name is lost.
    fields = Plus(fields, Utf16(58, name.substr(0, 16)));
    EXPECT_EQ(Slice(file, chunks[chunks.size() - 2].first), Encode(90, fields));
}

TEST_F(SongFileTest, EveryStaffIsFollowedByTheTextFont)
{
    Song song;
    BuildRichSong(song);
    const Bytes file = WriteSongFile(song);
    const auto chunks = Chunks(file);
    Bytes textFont;
    int staves = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        // The text font is the second of the opening fonts, so it is the first Font chunk that
        // directly follows another one. The check for empty keeps the third font from replacing
        // it.
        if (chunks[i].second == "Font" && textFont.empty() && i >= 1 && chunks[i - 1].second == "Font")
            textFont = Slice(file, chunks[i].first);
        if (chunks[i].second == "Staf") {
            ++staves;
            ASSERT_LT(i + 1, chunks.size());
            EXPECT_EQ(Slice(file, chunks[i + 1].first), textFont);
        }
    }
    EXPECT_EQ(staves, 2);
    EXPECT_EQ(chunks.back().second, "EndM");
    EXPECT_EQ(chunks.back().first + 10, file.size());
}

TEST_F(SongFileTest, EmbeddedSongKeepsOnlyLeadingItems)
{
    Song song;
    BuildRichSong(song);
    const Bytes file = WriteEmbeddedSongFile(song);
    std::vector<std::string> tags;
    for (const auto& [at, tag] : Chunks(file))
        tags.push_back(tag);
    // Each staff keeps just the clef and meter that stand before its first note. The rich song
    // also has notes, lyrics, a chord symbol and a style, and none of these may show up as a
    // chunk.
    EXPECT_EQ(tags, (std::vector<std::string>{"Musc", "StOf", "PSet", "Font", "Font", "Font", "Staf", "Font", "Clef",
                                              "Metr", "Staf", "Font", "Clef", "Metr", "EndM"}));
}

// ---- round trips -----------------------------------------------------------------

TEST_F(SongFileTest, BuiltSongReadsBackAndWritesTheSameBytes)
{
    Song song;
    BuildRichSong(song);
    const Bytes first = WriteSongFile(song);
    SongReadOutcome outcome;
    std::unique_ptr<Song> back(ReadBack(first, &outcome));
    EXPECT_EQ(outcome.result, SongReadResult::kRead) << Platform::Utf8FromWide(outcome.message);
    ASSERT_EQ(back->staves.size(), 2u);
    EXPECT_EQ(Describe(*back->staves[0]), Describe(*song.staves[0]));
    EXPECT_EQ(Describe(*back->staves[1]), Describe(*song.staves[1]));
    EXPECT_EQ(back->staves[0]->label, L"Violin");
    EXPECT_EQ(back->fonts.textFontName, L"Times");
    EXPECT_EQ(back->fonts.textFontSize, 14);
    EXPECT_EQ(back->chords.chordFontName, L"Palatino");
    EXPECT_EQ(back->layout.pageWidth, 595);
    EXPECT_EQ(back->playback.tempoPeriod, 500);
    ASSERT_TRUE(back->counterpointStyle);
    EXPECT_EQ(back->counterpointStyle->activityId, 77u);
    ASSERT_TRUE(back->chords.firstChord);
    ASSERT_TRUE(back->staves[0]->firstTextItem);
    EXPECT_EQ(back->staves[0]->firstTextItem->text, std::wstring(L"Lyr") + wchar_t(0x1D11E));
    StaffItem* head = back->staves[0]->firstItem;
    while (head && head->kind != kStaffItemNote)
        head = head->GetNext();
    // A failed assertion leaves the test at once, so the lines below can follow the head and its
    // member without the risk of a null pointer.
    ASSERT_TRUE(head && head->GetNextInChord());
    ASSERT_TRUE(head->Marks().label && head->GetNextInChord()->Marks().label);
    EXPECT_EQ(head->Marks().label->text, L"h");
    EXPECT_EQ(head->GetNextInChord()->Marks().label->text, L"m");
    EXPECT_TRUE(head->IsTiedForward());
    // The bytes compared are those of the second and third writing, not of the first, because some
    // values settle at the first reading. From the second file on, nothing may change any more.
    const Bytes second = WriteSongFile(*back);
    std::unique_ptr<Song> again(ReadBack(second));
    EXPECT_EQ(FirstDifference(WriteSongFile(*again), second), "");
}

// ---- what the panels set --------------------------------------------------------

namespace {

// A song setting that a song-level panel (score, chord, tempo) changes: how
// to give it a value other than a new song's, and how to read it.
struct PanelSetting {
    const char* name;
    std::function<void(Song&)> set;
    // Every getter widens to int64_t, so flags, counts and enumerations can all be compared in the
    // same way.
    std::function<int64_t(const Song&)> get;
};

std::vector<PanelSetting> PanelSettings()
{
    return {
        {"note spacing", [](Song& s) { s.layout.baseNoteSpacing = 73; }, [](const Song& s) { return s.layout.baseNoteSpacing; }},
        {"print scaling", [](Song& s) { s.SetScaling(85); }, [](const Song& s) { return s.layout.scaling; }},
        {"measure numbers", [](Song& s) { s.SetMeasureNumbering(1); }, [](const Song& s) { return s.layout.measureNumbering; }},
        {"beat markers", [](Song& s) { s.SetShowBeatMarkers(true); }, [](const Song& s) { return s.AreBeatMarkersShown(); }},
        {"intervals with bass", [](Song& s) { s.SetShowIntervalsWithBass(true); },
         [](const Song& s) { return s.layout.showIntervalsWithBass; }},
        {"voices", [](Song& s) { s.layout.showVoices = 1; }, [](const Song& s) { return s.layout.showVoices; }},
        {"repeats ignored", [](Song& s) { s.SetObserveRepeats(false); }, [](const Song& s) { return s.ObservesRepeats(); }},
        {"loop playback", [](Song& s) { s.playback.loopPlayback = 1; }, [](const Song& s) { return s.playback.loopPlayback; }},
        {"page numbers", [](Song& s) { s.layout.showPageNumbers = 1; }, [](const Song& s) { return s.layout.showPageNumbers; }},
        {"chord row control", [](Song& s) { s.chords.chordLineShown = 0; }, [](const Song& s) { return s.chords.chordLineShown; }},
        {"pitch standard", [](Song& s) { s.playback.soundingPitchOffset = -1; },
         [](const Song& s) { return s.playback.soundingPitchOffset; }},
        {"chords sound", [](Song& s) { s.playback.playChordsFlag = 0; }, [](const Song& s) { return s.playback.playChordsFlag; }},
        {"chord volume", [](Song& s) { s.SetChordVolume(55); }, [](const Song& s) { return s.chords.chordVolume; }},
        {"chord symbols hidden", [](Song& s) { s.chords.chordSymbolsHidden = 1; },
         [](const Song& s) { return s.chords.chordSymbolsHidden; }},
        {"chord names in boxes", [](Song& s) { s.chords.boxedChords = 1; }, [](const Song& s) { return s.chords.boxedChords; }},
        {"chord font size", [](Song& s) { s.chords.chordFontSize = 26; }, [](const Song& s) { return s.chords.chordFontSize; }},
        {"chord instrument", [](Song& s) { s.chords.chordInstrument = 25; }, [](const Song& s) { return s.chords.chordInstrument; }},
        {"tempo", [](Song& s) { s.SetTempoBPM(72); }, [](const Song& s) { return s.GetTempoBPM(); }},
        {"metronome", [](Song& s) { s.playback.metronomeOn = 1; }, [](const Song& s) { return int64_t(s.playback.metronomeOn.load()); }},
    };
}

} // namespace

TEST_F(SongFileTest, EverySettingOfTheSongPanelsReadsBack)
{
    const std::vector<PanelSetting> settings = PanelSettings();
    Song fresh;
    // One at a time, so that no setting rides on another's byte.
    for (const PanelSetting& setting : settings) {
        SCOPED_TRACE(setting.name);
        Song song;
        AppendScoredStaff(song, "clef 4/4 q@180 |", 130);
        setting.set(song);
        // Guards against an empty test: if the value set were also a new song's, the setting would
        // seem to read back even if the file never stored it.
        ASSERT_NE(setting.get(song), setting.get(fresh)) << "the value set is the default";
        std::unique_ptr<Song> back(ReadBack(WriteSongFile(song)));
        EXPECT_EQ(setting.get(*back), setting.get(song));
        for (const PanelSetting& other : settings) {
            // This compares pointers, not text. It works because both settings come from the same
            // vector, where each entry keeps the pointer of its own name.
            if (other.name != setting.name) {
                EXPECT_EQ(other.get(*back), other.get(fresh)) << other.name;
            }
        }
    }
    // All together.
    Song song;
    AppendScoredStaff(song, "clef 4/4 q@180 |", 130);
    for (const PanelSetting& setting : settings)
        setting.set(song);
    Bytes file = WriteSongFile(song);
    std::unique_ptr<Song> back(ReadBack(file));
    for (const PanelSetting& setting : settings)
        EXPECT_EQ(setting.get(*back), setting.get(song)) << setting.name;

    // A file from before these settings were kept has nothing in the
    // header's word at 151: they read as a new song's.
    file[kSongSettingBitsOffset] = 0;
    file[kSongSettingBitsOffset + 1] = 0;
    std::unique_ptr<Song> old(ReadBack(file));
    for (const char* name : {"intervals with bass", "voices", "loop playback", "page numbers", "chord names in boxes"}) {
        // The names are compared as text, since the literals in this list need not share addresses
        // with those in the settings. The result is used without a check, so each name listed must
        // match one in PanelSettings exactly.
        const auto setting = std::find_if(settings.begin(), settings.end(), [&](const PanelSetting& s) { return s.name == std::string(name); });
        EXPECT_EQ(setting->get(*old), setting->get(fresh)) << name;
    }
    // These two are stored outside the cleared word, so they keep the values set above and do not
    // fall back to a new song's.
    EXPECT_EQ(old->chords.chordSymbolsHidden, 1);
    EXPECT_EQ(old->GetTempoBPM(), 72);
}

// The tempo is stored in sixtieths of a second: the first save and open
// moves the quarter's period to the nearest value the file can hold (at
// most 8 ms), and every later save and open keeps it.
TEST_F(SongFileTest, TheTempoStaysAtEverySaveAndOpen)
{
    for (int bpm = 20; bpm <= 400; ++bpm) {
        SCOPED_TRACE(bpm);
        Song song;
        ASSERT_TRUE(song.SetTempoBPM(bpm));
        const int period = song.playback.tempoPeriod;
        std::unique_ptr<Song> once(ReadBack(WriteSongFile(song)));
        // A sixtieth of a second is about 16.7 ms, so the nearest one is at most 8.3 ms away, or 8
        // in whole milliseconds. For 110 beats the period of 545 ms is 32.7 sixtieths, stored as
        // 33 and read as 550.
        EXPECT_LE(std::abs(once->playback.tempoPeriod - period), 8);
        // One cycle may round, so the later ones are measured against the first reading and not
        // against the tempo set. Rounding down both on writing and on reading would make the
        // period shrink a little at each save.
        std::unique_ptr<Song> twice(ReadBack(WriteSongFile(*once)));
        std::unique_ptr<Song> thrice(ReadBack(WriteSongFile(*twice)));
        EXPECT_EQ(twice->playback.tempoPeriod, once->playback.tempoPeriod);
        EXPECT_EQ(thrice->playback.tempoPeriod, once->playback.tempoPeriod);
    }
    // The values that sped up before: 180 stays 180, 72 stays 72, 110 becomes
    // 109 (a period of 550 ms, the nearest the file holds) and stays.
    for (auto [bpm, kept] : {std::pair{180, 180}, std::pair{72, 72}, std::pair{110, 109}, std::pair{120, 120}}) {
        Song song;
        song.SetTempoBPM(bpm);
        std::unique_ptr<Song> back(ReadBack(WriteSongFile(song)));
        // The argument is read from the old song before reset deletes it, so writing from the song
        // being replaced is in order.
        for (int cycle = 0; cycle < 3; ++cycle)
            back.reset(ReadBack(WriteSongFile(*back)));
        EXPECT_EQ(back->GetTempoBPM(), kept) << bpm;
    }
}

namespace {

// The tuplets of a staff: for each note and rest, its ratio when it has one.
std::string Tuplets(const Staff& staff)
{
    std::string out;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote && item->kind != kStaffItemRest)
            continue;
        // A note or rest without a tuplet still leaves a dot, so a ratio that moved to a
        // neighbouring note changes the text. One triplet between two plain notes reads ". 3:2 3:2
        // 3:2 . ".
        if (!item->GetTupletObject()) {
            out += ". ";
            continue;
        }
        RhythmWord ratio;
        item->GetTupletRatio(&ratio);
        out += std::to_string(ratio.numerator) + ":" + std::to_string(ratio.denominator) + " ";
    }
    return out;
}

// The texts of a staff (lyrics): words, line and beat, in list order.
std::vector<std::tuple<std::wstring, int, int>> Texts(const Staff& staff)
{
    std::vector<std::tuple<std::wstring, int, int>> texts;
    for (const StaffItem* item = staff.firstTextItem; item; item = item->next) {
        // The cast is unchecked and relies on the staff's text list holding nothing but text
        // items.
        const auto* text = static_cast<const TextItem*>(item);
        texts.emplace_back(text->text, text->line, text->beatNumber);
    }
    return texts;
}

} // namespace

// Random songs of several staves: notes, rests, chords, ties, a second
// voice, triplets, bar lines, labels, lyrics, chord symbols and the song
// settings the panels change. Read back, every one is the song written.
TEST_F(SongFileTest, RandomSongsReadBackAndWriteTheSameBytes)
{
    // The fixed seed gives the same songs at every run, so a failing round can be repeated.
    // Adding, removing or moving a call to rng() changes all the songs after it.
    std::mt19937 rng(53);
    const char* values[] = {"w", "h", "q", "e", "h.", "q."};
    const std::vector<PanelSetting> settings = PanelSettings();
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        Song song;
        const int staves = 1 + int(rng() % 4);
        for (int s = 0; s < staves; ++s) {
            std::vector<std::string> tokens = {"clef", "4/4"};
            std::vector<size_t> triplets; // the token index of each triplet's first note
            // Zero is possible and leaves a staff with only its clef and meter.
            const int items = int(rng() % 24);
            for (int i = 0; i < items; ++i) {
                // A bar line is never put first or straight after another, so the script has no
                // empty measures.
                if (rng() % 6 == 0 && i > 0 && tokens.back() != "|") {
                    tokens.push_back("|");
                    continue;
                }
                const auto pitch = [&rng] { return std::to_string(150 + rng() % 60); };
                if (rng() % 8 == 0) {
                    // The index counts all tokens, with clef, meter and bar lines. It is used
                    // below to look up the written items, which works as long as WriteScore
                    // returns one item for each token, in order.
                    triplets.push_back(tokens.size());
                    for (int t = 0; t < 3; ++t)
                        tokens.push_back("e@" + pitch());
                    continue;
                }
                const bool rest = rng() % 5 == 0;
                std::string token = rest ? "-" : "";
                token += values[rng() % 6];
                if (!rest) {
                    token += "@" + pitch();
                    // Chord members, now and then one of the second voice
                    // with a value of its own.
                    for (int m = int(rng() % 3); m > 0; --m)
                        token += rng() % 4 == 0 ? "+v2:" + std::string(values[rng() % 6]) + "@" + pitch() : "+" + pitch();
                }
                tokens.push_back(token);
            }
            auto* staff = new Staff(&song);
            song.AppendStaff(staff);
            staff->yPosition = 130 + 150 * s;
            std::string script;
            for (const std::string& token : tokens)
                script += token + " ";
            const std::vector<StaffItem*> written = WriteScore(*staff, script);
            for (size_t first : triplets) {
                // Clears the selection left by the triplet before, as the change below applies to
                // all that is selected.
                staff->DeselectAll();
                for (size_t t = first; t < first + 3; ++t)
                    written[t]->SelectChord();
                // The notes are selected one by one above, so the staff's own mark that it has a
                // selection is set by hand. The argument packs the ratio as 3 in the high byte and
                // 2 in the low, which Tuplets later shows as 3:2.
                staff->hasSelection = 1;
                staff->ModifySelectedItems(Staff::kSetTuplet, 3 * 256 + 2);
            }
            staff->DeselectAll();
            staff->Reformat();
            // Labels run to 19 characters, some of them taking two units, so they can exceed the
            // 15 units of the staff chunk. A label may thus come back shorter, and only the byte
            // comparison at the end covers it.
            std::wstring label;
            for (int c = int(rng() % 20); c > 0; --c)
                label += wchar_t(rng() % 3 == 0 ? 0x10000 + rng() % 0x1000 : 'a' + rng() % 26);
            staff->label = label;
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                if (item->kind == kStaffItemNote && rng() % 4 == 0)
                    item->SetTieForward();
            // Lyrics on up to three lines.
            staff->lyricLineCount = 3;
            for (int w = int(rng() % 6); w > 0; --w) {
                auto* text = new TextItem(staff);
                text->line = 1 + int(rng() % 3);
                text->beatNumber = static_cast<int16_t>(1 + rng() % 16);
                std::wstring word;
                for (int c = 1 + int(rng() % 8); c > 0; --c)
                    word += wchar_t(rng() % 5 == 0 ? 0x10000 + rng() % 0x1000 : 'a' + rng() % 26);
                text->SetText(word);
                // Appending needs a list to append to, so the first text of a staff is set as its
                // head instead.
                if (staff->firstTextItem)
                    TextItem::AppendToList(staff->firstTextItem, text);
                else
                    staff->SetFirstTextItem(text);
            }
        }
        for (int c = int(rng() % 4); c > 0; --c) {
            auto* chord = new ChordObject(1 + int(rng() % 20));
            chord->SetSong(&song);
            chord->SetRoot(150 + int(rng() % 50));
            // The caret is placed before each chord is added, in no particular order. SettleAsRead
            // later brings it to the last symbol, where the reader leaves it.
            song.chords.currentBeat = 1 + int(rng() % 12);
            song.AddChord(chord);
        }
        for (const PanelSetting& setting : settings)
            if (rng() % 2)
                setting.set(song);
        // Has to come after the settings and before the first writing, so that the song compared
        // below is in the state in which the reader would leave it.
        SettleAsRead(song);
        const Bytes first = WriteSongFile(song);
        std::unique_ptr<Song> back(ReadBack(first));
        // The loop below uses the same index for both songs, so a missing staff must end the test
        // here.
        ASSERT_EQ(back->staves.size(), song.staves.size());
        for (size_t s = 0; s < song.staves.size(); ++s) {
            EXPECT_EQ(DescribeVoices(*back->staves[s]), DescribeVoices(*song.staves[s]));
            EXPECT_EQ(Tuplets(*back->staves[s]), Tuplets(*song.staves[s]));
            EXPECT_EQ(Texts(*back->staves[s]), Texts(*song.staves[s]));
        }
        for (const PanelSetting& setting : settings) {
            // A song with chord symbols shows their row whatever was set.
            if (std::string(setting.name) == "chord row control" && song.chords.firstChord)
                continue;
            EXPECT_EQ(setting.get(*back), setting.get(song)) << setting.name;
        }
        // Layout positions the file keeps at half resolution settle on the
        // first reading; from then on the bytes stay as they are.
        const Bytes second = WriteSongFile(*back);
        std::unique_ptr<Song> again(ReadBack(second));
        EXPECT_EQ(FirstDifference(WriteSongFile(*again), second), "");
    }
}
