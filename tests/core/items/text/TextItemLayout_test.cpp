// Laying text items out: lyric words spread under their notes, split where
// the line runs into a later system and merged back, free text by its beat
// and aligned on the page, anchoring by time, drawing, and the drop after a
// drag as a gesture script. Text is measured at a fixed advance of 6 points
// a character and 10 points of height, so every position is exact.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/text/TextItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/dispatch/Clock.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/strings/Utf8.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

constexpr double kAdvance = 6;
constexpr double kLineHeight = 10;

// Characters of a UTF-8 string (every byte that does not continue one).
double Characters(const std::string& s)
{
    double count = 0;
    // Traced for an "é", the bytes C3 A9: C3 masked with C0 is C0 and counts, A9 masked is 80 and
    // does not, so the two bytes make one character.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

// Each override first calls the recording version, so the measurement still appears in the call
// script, then drops its answer and returns the fixed size. The font and size have no influence,
// so positions stay the same after a font change.
class FixedAdvanceBridge : public RecordingHub {
public:
    Platform::CGSize GetTextSize(const std::string& text, const Platform::Font* font) override
    {
        RecordingHub::GetTextSize(text, font);
        return Platform::CGSize{kAdvance * Characters(text), kLineHeight};
    }
    Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t size) override
    {
        RecordingHub::GetWTextSize(text, font, size);
        return Platform::CGSize{kAdvance * static_cast<double>(text.size()), kLineHeight};
    }
};

std::vector<TextItem*> TextChain(const Staff& staff)
{
    std::vector<TextItem*> items;
    for (StaffItem* t = staff.firstTextItem; t; t = t->GetNext())
        items.push_back(static_cast<TextItem*>(t));
    return items;
}

// Where each word of a laid-out lyric line starts, in layout units from the
// line's base: the advance times its character offset in the display string.
std::vector<double> WordStarts(const std::string& laidOut, double base)
{
    // With base 100, "Hap-      py" gives 100 for the H and, ten characters on, 100 + 6 * 10 = 160
    // for the p. The offset counts characters and not bytes, so accented lyrics keep their
    // positions.
    std::vector<double> starts;
    bool inWord = false;
    double offset = 0;
    for (unsigned char c : laidOut) {
        if ((c & 0xC0) == 0x80)
            continue;
        if (c != ' ' && !inWord)
            starts.push_back(base + kAdvance * offset);
        inWord = c != ' ';
        // a hyphen ends its word: the next syllable starts a word of its own
        if (c == '-')
            inWord = false;
        ++offset;
    }
    return starts;
}

// Works on a scratch item without a staff, so the expected text comes from the same rule the
// layout uses. Comparing through it lets a test ignore the filling blanks and check the words
// alone.
std::string Normalized(std::string s)
{
    TextItem scratch(nullptr);
    scratch.SetTextFromNSString(s);
    scratch.NormalizeSpacing();
    return scratch.displayString;
}

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The positions below were worked out without system margins, with
        // the first system at the top of the view.
        song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = 0;
        song.layout.systemHeights = {0};
        staff = new Staff;
        staff->yPosition = 100;
        staff->centerLyrics = 0; // words begin at their notes unless a test says otherwise
        song.AppendStaff(staff);
        // Beats count from 1 and lie 100 apart: beat 1 at x 0, beat 3 at 200, beat 12 at 1100.
        // Free text positions in the tests below are a beat's x plus an offset.
        song.beatTable->EnsureBeats(12);
        for (int beat = 1; beat <= 12; ++beat)
            song.beatTable->records[static_cast<size_t>(beat)].x = (beat - 1) * 100;
    }

    // A quarter note at a layout x, time and system; its frame starts at
    // `frameLeft` (the x on the page).
    StaffItemNote* AddNote(int32_t x, int32_t time, int32_t system = 0, double frameLeft = -1)
    {
        // A quarter lasts 480 time units here, so time 960 gives beat 1 + 960 / 480 = 3. A
        // negative `frameLeft` means that the page x equals the layout x; page view tests pass
        // their own, since there the two differ.
        auto* note = new StaffItemNote(4, 180, 4, staff);
        note->voice = 1;
        note->layoutX = x;
        note->time = time;
        note->systemIndex = system;
        note->beatNumber = static_cast<int16_t>(1 + time / 480);
        note->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(frameLeft < 0 ? x : frameLeft, 80, 12, 12));
        staff->AppendItem(note);
        notes.push_back(note);
        return note;
    }

    // The line number settles what the item is: 0 is free text placed by its beat, 1 and up are
    // lyric lines hung under notes.
    TextItem* AddText(const std::string& s, int32_t line)
    {
        auto* item = new TextItem(staff);
        item->SetTextFromNSString(s);
        item->line = line;
        std::vector<TextItem*> chain = TextChain(*staff);
        staff->InsertTextItemAfter(chain.empty() ? nullptr : chain.back(), item);
        return item;
    }

    // "Hap-py  birth-day" on line 1, laid out under quarters at x 100, 160, 220 and 280.
    TextItem* HappyBirthdayUnderFourNotes()
    {
        for (int k = 0; k < 4; ++k)
            AddNote(100 + 60 * k, 480 * k);
        TextItem* lyric = AddText("Hap-py  birth-day", 1);
        // The anchor time is how the layout finds the first note: it looks for the one at time 0,
        // and the words then follow along the notes after it.
        lyric->anchorTime = 0;
        lyric->UpdateLayout(staff);
        return lyric;
    }

    // Declared above the song and so destroyed after it, like the hub that installs it. The
    // `notes` vector just remembers the pointers for the checks; the staff has the items.
    FixedAdvanceBridge bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
    std::vector<StaffItemNote*> notes;
};

} // namespace

// ---- lyric lines ------------------------------------------------------------------------------

TEST_F(TextLayoutTest, HyphenatedWordsSpreadUnderSuccessiveNotes)
{
    TextItem* lyric = HappyBirthdayUnderFourNotes();

    EXPECT_EQ(lyric->anchorNote, notes[0]);
    // The item sits 5 left of its note's x of 100, while the words are measured from the 100
    // itself.
    EXPECT_EQ(lyric->layoutX, 95);
    EXPECT_EQ(lyric->Marks().frameRect.origin.y, 100 - 10) << "the staff's y less the first line's distance";
    EXPECT_EQ(lyric->frameHeight, 10);
    EXPECT_EQ(lyric->horizontalOffset, 0);
    // Each word starts exactly at its note: Hap-, py, birth-, day.
    const std::vector<double> starts = WordStarts(lyric->displayString, 100);
    // The blanks between the words do the placing. "Hap-" ends at 124 and six blanks reach 160,
    // "py" ends at 172 and eight reach 220, "birth-" ends at 256 and four reach 280. The gaps are
    // multiples of 6 on purpose, so the starts can be compared exactly.
    ASSERT_EQ(starts.size(), 4u) << lyric->displayString;
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(starts[k], notes[k]->layoutX) << "word " << k << " of '" << lyric->displayString << "'";
    EXPECT_EQ(lyric->text, Platform::WideFromUtf8(lyric->displayString));
    EXPECT_EQ(lyric->Marks().frameRect.size.width, kAdvance * Characters(lyric->displayString));
    EXPECT_EQ(Normalized(lyric->displayString), "Hap-py birth-day");
    EXPECT_EQ(lyric->flags & TextItem::kTextNeedsLayout, 0u);

    // Laying out again starts from the normalised text and gives the same line.
    const std::string first = lyric->displayString;
    lyric->UpdateLayout(staff);
    EXPECT_EQ(lyric->displayString, first);
}

TEST_F(TextLayoutTest, WordsPastTheLastNoteFollowWithOneSpace)
{
    // The widths are the character counts times 6, blanks included: "la  li lo" has nine
    // characters and measures 54.
    struct Case {
        std::vector<int32_t> noteXs;
        const char* text;
        const char* laidOut;
        double width;
    } cases[] = {
        // One word and no following note: the word alone, framed at its size.
        {{100}, "solo", "solo", 24},
        // More words than notes: the rest follow the last placed word.
        {{100}, "la li lo", "la  li lo", 54},
        // A note closer than half a space to the previous word's end still
        // gets one extra space: "la " ends at 118, the note is at 113.
        {{100, 113}, "la li", "la  li", 36},
    };
    for (const Case& c : cases) {
        staff->ClearItems();
        staff->DeleteTextItems();
        // The old pointers belong to the previous case, whose notes have just been cleared from
        // the staff.
        notes.clear();
        for (size_t k = 0; k < c.noteXs.size(); ++k)
            AddNote(c.noteXs[k], 480 * static_cast<int32_t>(k));
        TextItem* lyric = AddText(c.text, 1);
        lyric->anchorTime = 0;
        lyric->UpdateLayout(staff);
        EXPECT_EQ(lyric->displayString, c.laidOut) << c.text;
        EXPECT_EQ(lyric->Marks().frameRect.size.width, c.width) << c.text;
        EXPECT_EQ(lyric->Marks().frameRect.size.height, kLineHeight) << c.text;
    }
}

TEST_F(TextLayoutTest, CentredLyricsShiftTheFirstWordAndCentreTheOthers)
{
    staff->centerLyrics = 1;
    AddNote(100, 0);
    AddNote(200, 480);
    TextItem* lyric = AddText("Hello world", 1);
    lyric->anchorTime = 0;
    lyric->UpdateLayout(staff);
    // Half the first word's width less 6 to the left: -(30 / 2) + 6.
    EXPECT_EQ(lyric->horizontalOffset, -9);
    // "world" (30 wide) is centred on the note's middle (x + 6): its start is
    // 206 - (30 - 6) / 2 = 194, measured from the base trunc(-9 + 100) = 91.
    const std::vector<double> starts = WordStarts(lyric->displayString, 91);
    ASSERT_EQ(starts.size(), 2u);
    // Words can move only in whole blanks of 6, so the wanted 194 is rarely met exactly and half a
    // blank is the tolerance. From base 91, 17 characters reach 193, which is accepted; one blank
    // more or less gives 199 or 187 and fails.
    EXPECT_NEAR(starts[1], 194, kAdvance / 2) << lyric->displayString;
}

TEST_F(TextLayoutTest, LyricsFollowTheirVoice)
{
    AddNote(100, 0);
    StaffItemNote* other = AddNote(150, 480);
    other->voice = 2;
    AddNote(220, 960);
    TextItem* lyric = AddText("one two", 1);
    // The lyric is tied to voice 1, so its second word must skip the voice 2 note at 150 and go on
    // to 220, although that note comes next in time.
    lyric->voice = 1;
    lyric->anchorTime = 0;
    lyric->UpdateLayout(staff);
    const std::vector<double> starts = WordStarts(lyric->displayString, 100);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1], 220) << "the note of voice 2 is passed over";
}

namespace {

// A measurer that gives blanks no width (as one that trims them does), and
// one without a view, which measures nothing at all.
class BlankDroppingBridge : public RecordingHub {
public:
    // Leaves blanks out of the sum, so adding one to a line does not make it any wider.
    Platform::CGSize GetTextSize(const std::string& text, const Platform::Font*) override
    {
        double count = 0;
        for (char c : text)
            if (c != ' ')
                ++count;
        return Platform::CGSize{kAdvance * count, kLineHeight};
    }
};

} // namespace

// The layout fills a gap with blanks until the measured line reaches the next note. With these two
// measurers the width does not grow, so a loop that waited for it would never finish. The note at
// 400 lies far enough off that a gap is certain to be left.
TEST_F(TextLayoutTest, SpacesThatMeasureNothingStillEndTheLine)
{
    BlankDroppingBridge blanks;
    RecordingHub nothing;
    BridgeHub* measurers[] = {&blanks, &nothing};
    for (BridgeHub* measurer : measurers) {
        staff->ClearItems();
        staff->DeleteTextItems();
        notes.clear();
        // Installed for one round: it is destroyed at the end of the loop body, before the next
        // measurer takes its turn.
        ScopedBridgeHub swapped(measurer);
        AddNote(100, 0);
        AddNote(400, 480);
        TextItem* lyric = AddText("far away", 1);
        lyric->anchorTime = 0;
        lyric->UpdateLayout(staff);
        // The gap to the far note is never closed: one space, then the word.
        EXPECT_EQ(lyric->displayString, "far  away");
        EXPECT_EQ(lyric->text, L"far  away");
    }
}

TEST_F(TextLayoutTest, FontChangesLayTheItemOutAtOnce)
{
    AddNote(100, 0);
    AddNote(160, 480);
    TextItem* lyric = AddText("la li", 1);
    lyric->anchorTime = 0;
    // No call to `UpdateLayout` follows; the setter has to do that itself, which the anchor, the
    // position and the cleared flag show.
    lyric->SetFontSize(20);
    EXPECT_EQ(lyric->fontSize, 20);
    EXPECT_EQ(lyric->anchorNote, notes[0]);
    EXPECT_EQ(lyric->layoutX, 95);
    EXPECT_EQ(lyric->flags & TextItem::kTextNeedsLayout, 0u);
    // "la" ends at 112 and eight blanks reach 160. The size of 20 changes nothing here, because
    // the bridge measures with the same advance for any font.
    EXPECT_EQ(WordStarts(lyric->displayString, 100), (std::vector<double>{100, 160}));

    // Free text on a score never drawn cannot be measured: it waits, marked.
    TextItem* free = AddText("Andante", 0);
    free->SetFontName(L"DejaVu Serif");
    EXPECT_EQ(free->fontName, L"DejaVu Serif");
    EXPECT_NE(free->flags & TextItem::kTextNeedsLayout, 0u);
    song.layout.drawnOnce = 1;
    // Beat 2 lies at 100, which is where the item must land once the score counts as drawn.
    free->beatNumber = 2;
    free->SetFontName(L"DejaVu Sans");
    EXPECT_EQ(free->flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_EQ(free->layoutX, 100) << "placed by its beat";
    // Seven characters and 5 more: free text gets a frame slightly wider than its measure, unlike
    // a lyric, whose frame fits exactly.
    EXPECT_EQ(free->Marks().frameRect.size.width, kAdvance * 7 + 5);
}

// The staff has no notes, so the search for time 0 finds nothing. The layout then leaves the frame
// and the text as they were instead of placing the item at some default.
TEST_F(TextLayoutTest, ALyricWithoutAnAnchorNoteKeepsItsFrame)
{
    TextItem* lyric = AddText("la la", 1);
    lyric->anchorTime = 0;
    lyric->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(7, 8, 9, 10));
    lyric->UpdateLayout(staff);
    EXPECT_EQ(lyric->Marks().frameRect.origin.x, 7);
    EXPECT_EQ(lyric->Marks().frameRect.size.width, 9);
    EXPECT_EQ(lyric->displayString, "la la");
}

TEST_F(TextLayoutTest, InPageViewALineIsSplitAtTheSystemBreakAndMergedBack)
{
    // Mode 2 is the page view, where a line can run into another system. The first three notes lie
    // in system 0; the last two lie in system 1, whose layout begins at 400, and have page
    // positions of their own, 60.7 and 120.
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400};
    AddNote(100, 0);
    AddNote(160, 480);
    AddNote(220, 960);
    StaffItemNote* fourth = AddNote(410, 1440, 1, 60.7);
    fourth->beatNumber = -1;
    AddNote(470, 1920, 1, 120);
    TextItem* lyric = AddText("one two  three four- teen", 1);
    lyric->anchorTime = 0;
    lyric->yOffsetFromBaseline = 10;
    lyric->voice = 1;
    lyric->fontName = L"DejaVu Sans";
    lyric->UpdateLayout(staff);

    std::vector<TextItem*> chain = TextChain(*staff);
    ASSERT_EQ(chain.size(), 2u);
    TextItem* rest = chain[1];
    // Three notes in the first system take three words, and the fourth word would fall under a
    // note of the next system, so the line is cut before it.
    EXPECT_EQ(Normalized(lyric->displayString), "one two three");
    EXPECT_EQ(rest->displayString, "four- teen") << "the continuation starts at the fourth word, trimmed";
    EXPECT_NE(lyric->continuedById, 0u);
    EXPECT_EQ(rest->continuesId, lyric->continuedById);
    EXPECT_EQ(rest->anchorNote, fourth);
    EXPECT_EQ(rest->anchorTime, 1440);
    // The new item has just been put at its note and not yet laid out: it is still at the note's
    // own 410, without the 5 taken off, and the layout flag asks for the rest.
    EXPECT_EQ(rest->layoutX, 410);
    EXPECT_EQ(rest->systemIndex, 1);
    EXPECT_EQ(rest->Marks().frameRect.origin.x, 60) << "the note's frame left, cut";
    EXPECT_EQ(fourth->beatNumber, 0) << "a negative beat number is set to 0 in the note";
    EXPECT_EQ(rest->beatNumber, 0);
    EXPECT_EQ(rest->line, 1);
    // The continuation takes over line, voice, offset and font from the head; without them the
    // second half of a line would sit or look different from the first.
    EXPECT_EQ(rest->yOffsetFromBaseline, 10);
    EXPECT_EQ(rest->voice, 1);
    EXPECT_EQ(rest->fontName, L"DejaVu Sans");
    EXPECT_EQ(rest->font, lyric->font);
    EXPECT_NE(rest->flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_EQ(rest->previous, lyric);

    // Laying the head out again first merges the continuation back, then
    // splits where the systems break now: still one continuation.
    lyric->UpdateLayout(staff);
    // Fetched again, because the layout has removed the old continuation and made a new one, and
    // the earlier pointers must not be used any more.
    chain = TextChain(*staff);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1]->displayString, "four- teen");
    EXPECT_EQ(chain[1]->continuesId, lyric->continuedById);

    // With the break gone the whole line stays in the head.
    notes[3]->systemIndex = 0;
    notes[4]->systemIndex = 0;
    lyric->UpdateLayout(staff);
    chain = TextChain(*staff);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(lyric->continuedById, 0u);
    EXPECT_EQ(Normalized(lyric->displayString), "one two three four-teen");
}

TEST_F(TextLayoutTest, SplitThenMergeGivesTheNormalisedText)
{
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400};
    // The cases vary the notes' system index, which decides the split, while their x positions
    // simply advance by 60. With systems 0, 1, 2, 2 the words end up in three items: "do", "re"
    // and "mi fa".
    struct Case {
        std::vector<int32_t> systems; // of the successive notes
        const char* text;
    } cases[] = {
        {{0, 1, 1}, "a b c"},                 // the very next note is in the next system
        {{0, 0, 1, 1}, "Hap-py  birth-day"},  // the split falls after a hyphen
        {{0, 1, 2, 2}, "do re mi fa"},        // the continuation splits again
        {{0, 0, 0, 1}, "one two three"},      // no word left for the next system
    };
    for (const Case& c : cases) {
        staff->ClearItems();
        staff->DeleteTextItems();
        notes.clear();
        for (size_t k = 0; k < c.systems.size(); ++k)
            AddNote(100 + 60 * static_cast<int32_t>(k), 480 * static_cast<int32_t>(k), c.systems[k]);
        TextItem* lyric = AddText(c.text, 1);
        lyric->anchorTime = 0;
        // Splits off at most the part behind the first break. The loop after it reads the next
        // link once each item is laid out, so a continuation that splits again has its new part
        // visited as well.
        lyric->UpdateLayout(staff);
        // The staff's text layout walks on along the chain.
        for (StaffItem* t = lyric->GetNext(); t; t = t->GetNext())
            static_cast<TextItem*>(t)->UpdateLayout(staff);
        // Called on the head alone, it has to follow the ids through the whole row of
        // continuations, not just take back the first.
        lyric->MergeContinuations();
        lyric->NormalizeSpacing();
        EXPECT_EQ(lyric->displayString, Normalized(c.text)) << c.text;
        EXPECT_EQ(TextChain(*staff).size(), 1u) << c.text;
        lyric->NormalizeSpacing();
        EXPECT_EQ(lyric->displayString, Normalized(c.text)) << "normalising twice changes nothing";
    }
}

TEST_F(TextLayoutTest, ContinuationIdsAreNeverZeroAndNeverShared)
{
    // A clock whose low 32 bits read 0, and which does not move between splits.
    Platform::ManualClock clock(0x500000000ULL);
    // The clock is installed by address, so it must be taken out again before the local object
    // ends; that is why the null comes before the first check that could leave the test.
    Platform::InstallClock(&clock);
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400};
    AddNote(100, 0);
    AddNote(410, 480, 1);
    TextItem* first = AddText("la li", 1);
    // Both lines hang at time 0 and break before the note at 410, so two ids are asked for at the
    // same frozen moment. An id taken straight from the clock would be 0, which means "none", and
    // would be the same twice.
    first->anchorTime = 0;
    TextItem* second = AddText("do re", 2);
    second->anchorTime = 0;
    first->UpdateLayout(staff);
    second->UpdateLayout(staff);
    Platform::InstallClock(nullptr);

    EXPECT_NE(first->continuedById, 0u);
    EXPECT_NE(second->continuedById, 0u);
    EXPECT_NE(first->continuedById, second->continuedById);
    first->MergeContinuations();
    second->MergeContinuations();
    EXPECT_EQ(Normalized(first->displayString), "la li");
    EXPECT_EQ(Normalized(second->displayString), "do re");
    // Each head took back its own part; with equal ids one of them could have taken the other's
    // word.
    EXPECT_EQ(TextChain(*staff).size(), 2u);
}

// ---- free text -------------------------------------------------------------------------------

TEST_F(TextLayoutTest, FreeTextWaitsForTheFirstDrawingAndKeepsItsSpaces)
{
    TextItem* free = AddText("a  b- c", 0);
    free->beatNumber = 3;
    free->xOffsetFromBeat = 7;
    free->yOffsetFromBaseline = 30;
    free->flags |= TextItem::kTextNeedsLayout;
    free->UpdateLayout(staff);
    EXPECT_EQ(free->layoutX, 0) << "nothing before the score was drawn";
    EXPECT_NE(free->flags & TextItem::kTextNeedsLayout, 0u);

    song.layout.drawnOnce = 1;
    bridge.Script("GetLeftHidden", int32_t{50});
    // A leftover from a former life as a lyric's continuation. Free text continues nothing, so the
    // layout clears it.
    free->continuesId = 4;
    free->UpdateLayout(staff);
    EXPECT_EQ(free->displayString, "a  b- c") << "free text is never respaced";
    EXPECT_EQ(free->text, L"a  b- c");
    EXPECT_EQ(free->continuesId, 0u);
    // Beat 3 lies at 200 and the offset adds 7. On the screen the 50 hidden at the left come off,
    // leaving 157, and the y is the staff's 100 less the 30 above its baseline.
    EXPECT_EQ(free->layoutX, 207);
    EXPECT_EQ(free->Marks().frameRect.origin.x, 157) << "panorama: layout x less the hidden width";
    EXPECT_EQ(free->Marks().frameRect.origin.y, 70);
    EXPECT_EQ(free->Marks().frameRect.size.width, 7 * kAdvance + 5);
    EXPECT_EQ(free->Marks().frameRect.size.height, kLineHeight + 5);
    EXPECT_EQ(free->frameHeight, 10);
}

TEST_F(TextLayoutTest, FreeTextWithoutABeatTakesTheBeatAtItsPosition)
{
    song.layout.drawnOnce = 1;
    bridge.Script("GetLeftHidden", int32_t{20});
    TextItem* free = AddText("rit.", 0);
    free->beatNumber = 0;
    free->layoutX = 250;
    free->EditMarks().frameRect.origin.x = 240;
    free->UpdateLayout(staff);
    // The position in the score picks the beat: 250 lies between beat 3 at 200 and beat 4 at 300.
    // The offset is then taken on the screen, where beat 3 appears at 180, so a frame at 240 is 60
    // away from it.
    EXPECT_EQ(free->beatNumber, 3);
    EXPECT_EQ(free->xOffsetFromBeat, 240 - (200 - 20));
}

TEST_F(TextLayoutTest, ForcedFreeTextIsNeverALyric)
{
    song.layout.drawnOnce = 1;
    AddNote(100, 0);
    TextItem* item = AddText("la  la", 2);
    item->flags |= TextItem::kTextForceFree;
    item->beatNumber = 1;
    item->UpdateLayout(staff);
    EXPECT_EQ(item->line, 0);
    EXPECT_EQ(item->anchorNote, nullptr);
    EXPECT_EQ(item->displayString, "la  la");
}

TEST_F(TextLayoutTest, AlignedPlacements)
{
    song.layout.drawnOnce = 1;
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 500, 1000};
    song.layout.systemHeights = {200, 220, 240};
    song.layout.systemLeftMargin = 250; // 144 x 250 / 1000 = 36 points
    // Beats 1 to 5 go to system 0, 6 to 10 to system 1 and the last two to system 2, in step with
    // the starts at 0, 500 and 1000. The system is the first argument, the beat the second.
    for (int beat = 1; beat <= 12; ++beat)
        song.beatTable->SetBeatSystem(beat < 6 ? 0 : beat < 11 ? 1 : 2, beat);

    TextItem* left = AddText("Verse", 0); // 30 wide
    left->flags |= TextItem::kTextLeftAligned;
    left->systemIndex = 1;
    left->UpdateLayout(staff);
    EXPECT_EQ(left->Marks().frameRect.origin.x, 36);
    EXPECT_EQ(left->systemHeight, 200 + 220) << "system 1's top: the advances through it";
    // One past the system's start at 500, so the item falls inside system 1 and its offset from
    // beat 6 is 1.
    EXPECT_EQ(left->layoutX, 501);
    EXPECT_EQ(left->beatNumber, 6) << "the first beat of system 1 at 500";
    EXPECT_EQ(left->xOffsetFromBeat, 1);
    EXPECT_EQ(left->Marks().frameRect.size.width, 35);

    TextItem* right = AddText("Coda", 0); // 24 wide
    right->flags |= TextItem::kTextRightAligned;
    right->systemIndex = 1;
    right->UpdateLayout(staff);
    EXPECT_EQ(right->Marks().frameRect.origin.x, 36);
    // Measured back from the start of the next system: 1000 - 1 - 27 = 972. That lies 72 past beat
    // 10 at 900, still inside system 1.
    EXPECT_EQ(right->layoutX, 1000 - 1 - (24 + 3));
    EXPECT_EQ(right->beatNumber, 10);
    EXPECT_EQ(right->xOffsetFromBeat, 972 - 900);
    EXPECT_EQ(right->Marks().frameRect.size.width, 27);

    TextItem* centred = AddText("Title", 0); // 30 wide
    centred->flags |= TextItem::kTextCentred;
    // Centred text takes its system from its layout position, not from a given index: 600 lies
    // past 500, so it belongs to system 1.
    centred->layoutX = 600;
    centred->UpdateLayout(staff);
    // The page is 612 points, 1224 in view units at scaling 100.
    EXPECT_EQ(centred->Marks().frameRect.origin.x, (1224 - 30) / 2.0);
    EXPECT_EQ(centred->layoutX, 500 + 597 - 0) << "system 1's start + frame x - the margin of system 0";
    // 500 + 597 = 1097, which is past beat 11 at 1000 and short of beat 12 at 1100.
    EXPECT_EQ(centred->beatNumber, 11);
    EXPECT_EQ(centred->Marks().frameRect.size.width, 35);
}

TEST_F(TextLayoutTest, RightAlignedTextEndsWithTheLastSystemsWidth)
{
    song.layout.drawnOnce = 1;
    song.layout.viewMode = 2;
    song.layout.firstSystemLeftMargin = 250; // 36 points
    song.layout.systemLeftMargin = 250;
    // The last system has no following start to measure from, so its end comes from the page width
    // and reaches x 2160. The table therefore has to go beyond the twelve beats of the fixture,
    // which end at 1100.
    song.beatTable->EnsureBeats(40);
    for (int beat = 1; beat <= 40; ++beat)
        song.beatTable->records[static_cast<size_t>(beat)].x = (beat - 1) * 100;
    struct Case {
        const char* what;
        std::vector<int32_t> starts;
        int32_t system;
        int32_t start;
    } cases[] = {
        {"the last of three systems", {0, 500, 1000}, 2, 1000},
        {"a single system", {0}, 0, 0},
        {"no system list yet", {}, 0, 0},
    };
    for (const Case& c : cases) {
        song.layout.systemStarts = c.starts;
        // In the first case the beats from x 1000 on belong to system 2 and the others to system
        // 0; in the other two cases all of them stay in system 0.
        for (int beat = 1; beat <= 40; ++beat)
            song.beatTable->SetBeatSystem(c.system > 0 && (beat - 1) * 100 >= c.start ? c.system : 0, beat);
        TextItem* right = AddText("Coda", 0); // 24 wide
        right->flags |= TextItem::kTextRightAligned;
        right->systemIndex = c.system;
        right->UpdateLayout(staff);
        // The page is 1224 view units wide; less the margin 1188 are usable.
        EXPECT_EQ(right->layoutX, c.start + 1188 - 1 - (24 + 3)) << c.what;
        EXPECT_EQ(right->beatNumber, 1 + (right->layoutX / 100)) << c.what;
        EXPECT_EQ(right->xOffsetFromBeat, right->layoutX % 100) << c.what;
    }
}

TEST_F(TextLayoutTest, AlignedPlacementsWaitInAScrolledPanorama)
{
    song.layout.drawnOnce = 1;
    // While the panorama is scrolled the page centre is not where the view shows it, so the item
    // keeps its old place. The same call goes through once the offset is back at 0.
    bridge.Script("GetContentXOffset", int32_t{40});
    TextItem* centred = AddText("Title", 0);
    centred->flags |= TextItem::kTextCentred;
    centred->layoutX = 123;
    centred->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(1, 2, 3, 4));
    centred->UpdateLayout(staff);
    EXPECT_EQ(centred->layoutX, 123);
    EXPECT_EQ(centred->Marks().frameRect.origin.x, 1);
    bridge.Script("GetContentXOffset", int32_t{0});
    centred->UpdateLayout(staff);
    EXPECT_EQ(centred->Marks().frameRect.origin.x, (1224 - 30) / 2.0);
}

TEST_F(TextLayoutTest, AnchoringToTheNoteAtATime)
{
    AddNote(100, 0);
    StaffItemNote* second = AddNote(200, 480);
    StaffItemNote* third = AddNote(300, 960);
    third->beatNumber = -2;
    struct Case {
        int32_t line, anchorTime;
        int16_t beat;
        int32_t layoutX;
    } cases[] = {
        {0, 480, 2, 100 + 4},  // exactly at the second note
        {0, 481, 0, 0 + 4},    // the next one at or after: the third, its negative beat set to 0
        {0, 2000, 9, 77},      // none that late: nothing changes
        {0, -1, 9, 77},        // no anchor time
        {1, 480, 9, 77},       // a lyric is anchored otherwise
    };
    for (const Case& c : cases) {
        // The item is not linked into the staff's chain; anchoring needs just the staff given to
        // it, to look through its notes. Beat 9 and x 77 are marks that show whether anything was
        // changed.
        TextItem item(staff);
        item.line = c.line;
        item.anchorTime = c.anchorTime;
        item.beatNumber = 9;
        item.layoutX = 77;
        item.xOffsetFromBeat = 4;
        item.AnchorToNoteAtTime();
        EXPECT_EQ(item.beatNumber, c.beat) << c.anchorTime;
        EXPECT_EQ(item.layoutX, c.layoutX) << c.anchorTime;
    }
    EXPECT_EQ(second->beatNumber, 2);
    // The note itself is corrected along with the item, so both name the same beat.
    EXPECT_EQ(third->beatNumber, 0);
}

// A syllable made without a beat (as an import makes them) takes its note's
// beat when laid out, and keeps following it: the MusicXML writer finds it
// at its note, and in page view a pass over a range of beats reaches it.
TEST_F(TextLayoutTest, ASyllablesBeatFollowsItsNote)
{
    AddNote(100, 0);
    StaffItemNote* second = AddNote(200, 480);
    TextItem* syllable = AddText("la", 1);
    syllable->anchorTime = 480;
    ASSERT_EQ(syllable->beatNumber, 0);
    // The largest 32 bit value as upper end means all beats, which also reaches a syllable whose
    // beat is still 0.
    staff->LayoutTextItems(0, 2147483647);
    EXPECT_EQ(syllable->beatNumber, 2);
    EXPECT_EQ(syllable->anchorNote, second);

    // Moves the note in both beat and position. The syllable keeps its anchor time of 480, finds
    // the same note and takes over the new values.
    second->beatNumber = 6;
    second->layoutX = 500;
    staff->LayoutTextItems(0, 2147483647);
    EXPECT_EQ(syllable->beatNumber, 6);
    EXPECT_EQ(syllable->layoutX, 500 - 5);
    EXPECT_EQ(staff->FindLyricAtBeat(second, 1), syllable);

    // In page view the range selects by the item's beat. Had the syllable kept beat 0 or 2, the
    // pass over 5 to 7 would go by it and leave it at 495.
    song.layout.viewMode = 2;
    second->layoutX = 520;
    staff->LayoutTextItems(5, 7);
    EXPECT_EQ(syllable->layoutX, 520 - 5) << "a pass over beats 5 to 7 reaches the syllable of beat 6";
}

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(TextLayoutTest, FreeTextDrawsAtItsBeatAndHighlightsWhenSelected)
{
    Platform::RecordingContext context;
    bridge.Script("GetCurrentDrawingContext", static_cast<Platform::DrawingContext*>(&context));
    bridge.Script("GetLeftHidden", int32_t{30}); // the width hidden at the left
    TextItem* free = AddText("Fine", 0);
    free->beatNumber = 3;
    free->xOffsetFromBeat = 5;
    free->yOffsetFromBaseline = 20;
    free->Draw();
    // Beat 3 at 200 plus 5; the 30 hidden at the left bring it to 175 on the screen, and the y is
    // 100 less 20. Drawing sets the frame to the bare text width of 24, without the 5 that laying
    // out adds.
    EXPECT_EQ(free->layoutX, 205);
    EXPECT_EQ(free->Marks().frameRect.origin.x, 205 - 30);
    EXPECT_EQ(free->Marks().frameRect.origin.y, 100 - 20);
    EXPECT_EQ(free->Marks().frameRect.size.width, 24);
    EXPECT_EQ(free->frameViewType, 1);
    ASSERT_EQ(bridge.CountOf("DrawTextAtPoint"), 1u);
    EXPECT_EQ(bridge.CallsTo("DrawTextAtPoint")[0].args[0], "Fine");
    EXPECT_EQ(bridge.CallsTo("DrawTextAtPoint")[0].args[1], "(175,80)");
    // The text itself goes out through the bridge, so what reaches the drawing context directly is
    // the highlight alone.
    EXPECT_TRUE(context.Calls().empty()) << "not selected: no highlight";

    // Two changes at once: being selected adds the highlight, being centred switches from drawing
    // at a point to drawing in a rectangle.
    free->flags |= kItemSelected | TextItem::kTextCentred;
    bridge.ClearCalls();
    free->Draw();
    EXPECT_EQ(bridge.CountOf("DrawTextAtPoint"), 0u);
    ASSERT_EQ(bridge.CountOf("DrawTextInRect"), 1u) << "centred text is drawn centred in its frame";
    EXPECT_EQ(bridge.CallsTo("DrawTextInRect")[0].args[2], "(175,80,24,10)");
    const std::vector<Platform::RecordedCall> fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, (std::vector<double>{175, 80, 24, 10}));
    // The fill covers exactly the text's frame. Blending by difference keeps the letters readable
    // under it, where an ordinary opaque fill would cover them.
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);

    free->flags |= kItemHidden;
    bridge.ClearCalls();
    free->Draw();
    EXPECT_EQ(bridge.CountOf("DrawTextInRect") + bridge.CountOf("DrawTextAtPoint"), 0u)
        << "an item whose editor stands in for it is not drawn";
}

TEST_F(TextLayoutTest, AStaleItemIsLaidOutBeforeItIsDrawn)
{
    AddNote(100, 0);
    AddNote(200, 480);
    TextItem* lyric = AddText("la  li", 1);
    lyric->anchorTime = 0;
    // Marks the line as out of date without laying it out, so the drawing has to notice the flag
    // itself. Drawn as it stands, "la  li" would appear unspread and without an anchor.
    lyric->flags |= TextItem::kTextNeedsLayout;
    lyric->Draw();
    EXPECT_EQ(lyric->flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_EQ(lyric->anchorNote, notes[0]);
    ASSERT_EQ(bridge.CountOf("DrawTextAtPoint"), 1u);
    EXPECT_EQ(bridge.CallsTo("DrawTextAtPoint")[0].args[0], lyric->displayString);
}

TEST_F(TextLayoutTest, OpeningALyricsPanelLeavesTheLineSpreadUnderItsNotes)
{
    TextItem* lyric = HappyBirthdayUnderFourNotes();
    const std::string spread = lyric->displayString;
    ASSERT_EQ(WordStarts(spread, 100), (std::vector<double>{100, 160, 220, 280}));
    // Reset after the layout, so that the check at the end concerns the panel and the drawing
    // alone.
    song.unsaved = 0;
    // The panel sees the words as typed ...
    lyric->ShowInfoPanel();
    // The panel's words go into `text`, while the spread line stays in `displayString`, which is
    // what gets drawn. Writing the normalised words to both would pull the syllables together in
    // the score.
    EXPECT_EQ(lyric->text, L"Hap-py birth-day");
    // ... and the score still draws each word at its note.
    bridge.ClearCalls();
    lyric->Draw();
    ASSERT_EQ(bridge.CountOf("DrawTextAtPoint"), 1u);
    EXPECT_EQ(bridge.CallsTo("DrawTextAtPoint")[0].args[0], spread);
    EXPECT_EQ(lyric->displayString, spread);
    EXPECT_EQ(song.unsaved, 0) << "looking at a lyric is no edit";
}

TEST_F(TextLayoutTest, LyricsDrawUnderTheSystemOfTheirNoteOnThePage)
{
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400, 800};
    song.layout.systemHeights = {200, 220, 240};
    StaffItemNote* note = AddNote(830, 0, 2, 64.9);
    TextItem* lyric = AddText("la", 2);
    // The anchor is set by hand, so drawing has no search to do and takes the system, 2, and the
    // page position, 64.9, from this note.
    lyric->anchorNote = note;
    lyric->frameHeight = 10;
    lyric->horizontalOffset = -3;
    lyric->Draw();
    // Page 1's top is its first system's top, 200; the advances of
    // systems 1 and 2 are added.
    const double yBase = 200 + 220 + 240 + 100;
    const double y = yBase - (10 - 16) - 10;
    EXPECT_EQ(lyric->systemIndex, 2);
    // The note's page position is cut to 64 before the horizontal offset of -3 is added, giving
    // 61.
    EXPECT_EQ(lyric->Marks().frameRect.origin.x, 64 - 3);
    EXPECT_EQ(lyric->Marks().frameRect.origin.y, y);
    EXPECT_EQ(lyric->yOffsetFromBaseline, yBase - y);
    EXPECT_EQ(lyric->frameViewType, 2);
    ASSERT_EQ(bridge.CountOf("DrawTextAtPoint"), 1u);
    EXPECT_EQ(bridge.CallsTo("DrawTextAtPoint")[0].args[1], RecordingHub::Format(Platform::CGPoint{61, y}));
}

TEST_F(TextLayoutTest, ALyricWithoutAnchorTakesTheNoteAtItsFrame)
{
    StaffItemNote* note = AddNote(100, 0);
    TextItem* lyric = AddText("la", 1);
    // The frame lies over the note's x of 100 and no anchor time is given, so the position is all
    // there is to find the note by.
    lyric->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(100, 90, 12, 10));
    lyric->layoutX = 95;
    lyric->Draw();
    EXPECT_EQ(lyric->anchorNote, note);
    // Panorama: x from the layout x, no system margin, nothing hidden.
    EXPECT_EQ(lyric->Marks().frameRect.origin.x, 95);
}

// ---- the mouse ---------------------------------------------------------------------------------

class TextGestureTest : public TextLayoutTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it makes the staff and the beats that the item below is added
        // to and placed by.
        TextLayoutTest::SetUp();
        bridge.Script("TextEditorCreate", editor);
        bridge.Script("TextEditorGetText", std::wstring(L"Fine"));
        song.layout.drawnOnce = 1;
        item = AddText("Fine", 0);
        item->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(100, 50, 29, 15));
        item->layoutX = 100;
        item->beatNumber = 2;
        item->xOffsetFromBeat = 0;
        item->yOffsetFromBaseline = 50;
        // The value that drawing in the panorama leaves behind, so the item looks like one already
        // drawn there and its frame fits the current view.
        item->frameViewType = 1;
    }

    // Press, drag by the steps, and release with the editor dropped at `drop`.
    void Gesture(std::vector<Point2D> steps, Platform::CGPoint drop)
    {
        // Presses two points inside the frame's corner. A failed assertion leaves this helper but
        // not the test that called it, so the checks there run all the same.
        ASSERT_TRUE(item->MouseDown(item->Marks().frameRect.origin.x + 2, item->Marks().frameRect.origin.y + 2));
        for (const Point2D& step : steps)
            item->MouseDraggedTo(step);
        // Scripted after the drag and before the release, since the release reads the editor's
        // frame to learn where the text was dropped. The steps alone do not move the scripted
        // editor.
        bridge.Script("TextEditorGetFrame", Platform::CGRect{drop, Platform::CGSize{400, 15}});
        item->MouseUp();
    }

    int editorObject = 0;
    TextEditorHandle editor = reinterpret_cast<TextEditorHandle>(&editorObject);
    TextItem* item = nullptr;
};

TEST_F(TextGestureTest, AClickSelectsTheItem)
{
    ASSERT_TRUE(item->MouseDown(110, 55));
    item->MouseUp();
    EXPECT_NE(item->flags & kItemSelected, 0u);
    EXPECT_EQ(staff->textSelection, 1);
    EXPECT_EQ(song.layout.textPlacementMode, 0);
    EXPECT_EQ(item->layoutX, 100);
    // A plain click must not ask for a new layout, as nothing about the item has changed.
    EXPECT_EQ(item->flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_GE(bridge.CountOf("EnableSwipeLeftRecognizer"), 1u);
}

TEST_F(TextGestureTest, ADragOfThreePointsLeavesTheItemWhereItWas)
{
    // The single step opens an editor, and the drop is where the frame already was. The release
    // must close the editor, show the item again and leave position and layout flag alone, so an
    // unsteady click is not taken for a move.
    Gesture({{3, 3}}, Platform::CGPoint{100, 50});
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_EQ(item->layoutX, 100);
    EXPECT_EQ(item->beatNumber, 2);
    EXPECT_EQ(item->xOffsetFromBeat, 0);
    EXPECT_EQ(item->flags & (TextItem::kTextNeedsLayout | kItemHidden), 0u);
    EXPECT_EQ(item->dragOffsetX, 0);
    EXPECT_EQ(song.layout.textPlacementMode, 0);
}

TEST_F(TextGestureTest, ADragDropsFreeTextAtANewBeat)
{
    // The steps add up to 140 and -30, which takes the frame from (100, 50) to the drop at (240,
    // 20).
    Gesture({{2, 2}, {138, -32}}, Platform::CGPoint{240, 20});
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_EQ(bridge.CountOf("TextEditorRemoveFromNotationView"), 1u) << "the editor is let go";
    EXPECT_EQ(item->Marks().frameRect.origin.x, 240);
    EXPECT_EQ(item->Marks().frameRect.origin.y, 20);
    EXPECT_EQ(item->flags & kItemHidden, 0u);
    EXPECT_EQ(item->line, 0);
    EXPECT_EQ(item->beatNumber, 3) << "beat 3 starts at 200";
    EXPECT_EQ(item->layoutX, 240);
    // 240 is 40 past beat 3. The next layout computes 200 + 40 and arrives at the same place, so
    // the text does not jump once it is laid out.
    EXPECT_EQ(item->xOffsetFromBeat, 40);
    EXPECT_EQ(item->yOffsetFromBaseline, 100 - 20);
    EXPECT_NE(item->flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_EQ(item->dragOffsetX, 0);
    EXPECT_EQ(item->dragOffsetY, 0);
    EXPECT_EQ(song.layout.textPlacementMode, 0);

    // The next layout places it by that beat.
    item->UpdateLayout(staff);
    EXPECT_EQ(item->layoutX, 240);
    EXPECT_EQ(item->Marks().frameRect.origin.x, 240);
}

TEST_F(TextGestureTest, DroppedOnALyricLineFreeTextBecomesALyric)
{
    song.layout.systemHeights = {250};
    StaffItemNote* note = AddNote(300, 960);
    // Panorama: line 1's band lies between 324 and 340 (the staff's y less
    // the baseline, below the first system's height of 250).
    Gesture({{2, 2}, {200, 270}}, Platform::CGPoint{301, 320});
    EXPECT_EQ(item->line, 1);
    // The drop at 301 lies over the note at 300, whose frame is 12 wide, so the text takes its
    // anchor and its time from there.
    EXPECT_EQ(item->anchorNote, note);
    EXPECT_EQ(item->anchorTime, 960);
    EXPECT_EQ(item->layoutX, 301);
    EXPECT_NE(item->flags & TextItem::kTextNeedsLayout, 0u);
}

TEST_F(TextGestureTest, UndoAndRedoOfADropOnALyricLineGiveBackEachState)
{
    // What places the text, free and attached, and whom it follows.
    struct State {
        int32_t line, anchorTime, beat, xFromBeat, yFromBaseline;
        bool attached;
        bool operator==(const State&) const = default;
    };
    // Starts from the staff's chain each time instead of using `item`, so it reads whichever text
    // item the staff holds after an undo or redo. Without one it returns a state of -1 values that
    // matches no real one.
    auto state = [this] {
        const TextItem* text = static_cast<const TextItem*>(staff->firstTextItem);
        if (!text)
            return State{-1, -1, -1, -1, -1, false};
        return State{text->line,       text->anchorTime,          text->beatNumber, text->xOffsetFromBeat,
                     text->yOffsetFromBaseline, text->anchorNote != nullptr};
    };
    song.layout.systemHeights = {250};
    AddNote(300, 960);
    // Each state as laid out; the press stamps the staff, then saves, as
    // the notation's press does.
    song.RelayoutAll();
    const State free = state();
    staff->StampModificationTime();
    song.SaveUndoState();
    Gesture({{2, 2}, {200, 270}}, Platform::CGPoint{301, 320});
    song.RelayoutAll();
    const State attached = state();
    // Makes sure the drop really turned free text into a lyric. If both states were equal, the
    // comparisons after undo and redo would prove nothing.
    ASSERT_EQ(attached.line, 1);
    ASSERT_TRUE(attached.attached);
    ASSERT_EQ(free.line, 0);

    song.Undo();
    EXPECT_EQ(state(), free) << "undo gives back the free text";
    song.Redo();
    EXPECT_EQ(state(), attached) << "redo gives back the lyric";
    // A second undo after the redo shows that stepping forward did not overwrite the saved free
    // state.
    song.Undo();
    EXPECT_EQ(state(), free) << "and undo again the free text";
}

TEST_F(TextGestureTest, ForcedFreeTextDroppedOnALyricLineStaysFree)
{
    song.layout.systemHeights = {250};
    AddNote(300, 960);
    item->flags |= TextItem::kTextForceFree;
    // The same drop as in the lyric case above, so the flag alone makes the difference. The item
    // goes by beat instead: 301 lies just past beat 4 at 300.
    Gesture({{2, 2}, {200, 270}}, Platform::CGPoint{301, 320});
    EXPECT_EQ(item->line, 0);
    EXPECT_EQ(item->anchorNote, nullptr);
    EXPECT_EQ(item->beatNumber, 4);
}

TEST_F(TextGestureTest, UnderTheDragLockNothingMoves)
{
    staff->textDragLock = 1;
    // Both steps are long enough to count as a drag, yet no editor opens. The scripted drop at
    // (240, 20) must therefore have no effect on the frame or the beat.
    Gesture({{20, 20}, {50, 50}}, Platform::CGPoint{240, 20});
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_EQ(bridge.CountOf("TextEditorCreate"), 0u);
    EXPECT_EQ(item->Marks().frameRect.origin.x, 100);
    EXPECT_EQ(item->beatNumber, 2);
    EXPECT_NE(item->flags & kItemSelected, 0u) << "the release still selects it";
}

// ---- new text from the text tool's editor --------------------------------------------------------

TEST_F(TextLayoutTest, AnEditorThatEndsWithTextMakesAnItemAtItsPlace)
{
    int editorObject = 0;
    TextEditorHandle editor = reinterpret_cast<TextEditorHandle>(&editorObject);
    bridge.Script("TextEditorGetFrame", Platform::MakeCGRect(240, 60, 400, 20));
    bridge.Script("TextEditorGetText", std::wstring(L"Verse 1"));
    bridge.Script("TextEditorGetFontName", std::wstring(L"DejaVu Serif"));
    bridge.Script("TextEditorGetFontSize", int32_t{18});
    // Already in the chain, so the new item has to be added behind it, and removing the new one
    // later must leave this one untouched.
    TextItem* before = AddText("Intro", 0);

    TextItem* item = staff->AddTextItemFromEditor(editor);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(TextChain(*staff), (std::vector<TextItem*>{before, item}));
    EXPECT_EQ(item->text, L"Verse 1");
    EXPECT_EQ(item->fontName, L"DejaVu Serif");
    EXPECT_EQ(item->fontSize, 18);
    EXPECT_TRUE(item->IsEditedBy(editor));
    EXPECT_EQ(item->line, 0);
    // The editor's frame at (240, 60) gives the place: 40 past beat 3 at 200, and 100 - 60 = 40
    // above the staff's y. The beat found is passed back to the editor as its linked beat.
    EXPECT_EQ(item->layoutX, 240);
    EXPECT_EQ(item->beatNumber, 3);
    EXPECT_EQ(item->xOffsetFromBeat, 40);
    EXPECT_EQ(item->yOffsetFromBaseline, 100 - 60);
    EXPECT_NE(item->flags & TextItem::kTextNeedsLayout, 0u);
    ASSERT_EQ(bridge.CountOf("TextEditorSetLinkedBeat"), 1u);
    EXPECT_EQ(bridge.CallsTo("TextEditorSetLinkedBeat")[0].args[1], "3");
    EXPECT_EQ(bridge.CountOf("TextEditorSetParentTextItem"), 1u);

    // An edit that ends empty takes the item away again; other editors find nothing.
    int otherObject = 0;
    staff->DeleteTextItemOfEditor(reinterpret_cast<TextEditorHandle>(&otherObject));
    EXPECT_EQ(TextChain(*staff).size(), 2u);
    // The item is found by the editor it belongs to, which is why the link made while adding must
    // last until here. The editor leaves the view together with the item.
    staff->DeleteTextItemOfEditor(editor);
    EXPECT_EQ(TextChain(*staff), (std::vector<TextItem*>{before}));
    EXPECT_EQ(before->next, nullptr);
    EXPECT_EQ(bridge.CountOf("TextEditorRemoveFromNotationView"), 1u);
    // Without an editor there is nothing to read, so no item is made.
    EXPECT_EQ(staff->AddTextItemFromEditor(nullptr), nullptr);
}

TEST_F(TextLayoutTest, UnlinkingATextItemKeepsTheChainWhole)
{
    struct Case {
        size_t taken;
        const char* where;
    } cases[] = {{0, "first"}, {1, "middle"}, {2, "last"}};
    for (const Case& c : cases) {
        staff->DeleteTextItems();
        std::vector<TextItem*> items = {AddText("a", 0), AddText("b", 0), AddText("c", 0)};
        TextItem* taken = items[c.taken];
        staff->UnlinkTextItem(taken);
        // Takes the same item out of the expected list, which then has to match the chain walked
        // forwards; the checks on `previous` below cover the way back.
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(c.taken));
        EXPECT_EQ(TextChain(*staff), items) << c.where;
        EXPECT_EQ(items[0]->previous, nullptr) << c.where;
        EXPECT_EQ(items[1]->previous, items[0]) << c.where;
        EXPECT_EQ(taken->next, nullptr) << c.where;
        EXPECT_EQ(taken->previous, nullptr) << c.where;
        // Unlinking does not destroy the item. It is out of the chain with both links cleared, so
        // the caller has it and must delete it.
        delete taken;
    }
    // A null item is ignored: the two items left by the last case are still there.
    staff->UnlinkTextItem(nullptr);
    EXPECT_EQ(TextChain(*staff).size(), 2u);
}
