// Performance directions: construction by code, tempo values and texts, the
// tempo index table, the ending-number walk, resizing by the handle, the
// three record forms against an independent encoder, and drawing.

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/resources/PDFResource.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;
using Direction = StaffItemPerformanceDirection;

namespace {

// Each test gets a song with one staff at y 100 and no left margin, so a direction without a
// spaced item before it draws at x 0 and y 100. The hub is declared before its installer, which
// needs its address, and both exist before SetUp creates anything that may call the bridge.
class DirectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The positions below were worked out without system margins.
        song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = 0;
        // Glyphs have to be served before the first direction is built, because the constructor
        // looks its glyph up and takes its frame size from it.
        ServeBuiltGlyphs(bridge);
        // Code that asks the bridge for the view's context receives the same recorder that the
        // tests pass to Draw.
        bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
        // The period is in milliseconds per quarter note: 60000 / 500 = 120.
        song.playback.tempoPeriod = 500; // 120 quarter notes per minute
    }

    // The staff takes the item over, and the returned pointer is good until the staff's items are
    // cleared. Tests that loop over cases call ClearItems first and must not use an earlier
    // pointer afterwards.
    Direction* Add(int code)
    {
        auto* direction = new Direction(code, staff);
        staff->AppendItem(direction);
        return direction;
    }

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::RecordingContext context;
    Song song;
    Staff* staff = nullptr;
};

// Runs the reader over raw bytes and returns how many items it made, so 0 means that the record
// was dropped or the walk ended. The reader gets a staff but no song; a test that needs tempo
// texts sets the song on the staff itself.
int ReadInto(Staff& staff, const std::vector<uint8_t>& bytes)
{
    BoundedReader reader(bytes.data(), bytes.size());
    ItemReadContext readContext;
    readContext.staff = &staff;
    return ReadItemRecords(reader, readContext);
}

} // namespace

// ---- construction -------------------------------------------------------------------

TEST_F(DirectionTest, ConstructionByCode)
{
    // Three groups show here: codes drawn with a scaled glyph, endings and hairpins with a fixed
    // 100 x 15 frame, and codes with neither. The glyph file does not always follow the code, as
    // 207 uses FON36. Both 156 and 157 start with ending number 1 although their texts are "2."
    // and "1.".
    struct Case {
        int code;
        const char* glyphFile; // null: none
        float scale;
        double w, h;           // frame rectangle size without glyph
        const wchar_t* text;
        int ending;
    } cases[] = {
        {138, "FON138.pdf", 1.714f, 0, 0, L"", 0}, {139, "FON139.pdf", 1.714f, 0, 0, L"", 0},
        {154, "FON154.pdf", 1.714f, 0, 0, L"", 0}, {155, "FON155.pdf", 1.714f, 0, 0, L"", 0},
        {156, nullptr, 0, 100, 15, L"2.", 1},      {157, nullptr, 0, 100, 15, L"1.", 1},
        {158, nullptr, 0, 100, 15, L"", 0},        {159, nullptr, 0, 100, 15, L"", 0},
        {207, "FON36.pdf", 1.7f, 0, 0, L"", 0},    {415, nullptr, 0, 0, 0, L"", 0},
        {300, nullptr, 0, 0, 0, L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Direction d(c.code, staff);
        EXPECT_EQ(d.kind, kStaffItemPerformanceDirection);
        EXPECT_EQ(d.itemCode, c.code);
        EXPECT_EQ(d.tempoValue, 100);
        EXPECT_EQ(d.tempoUnit, 2);
        EXPECT_EQ(d.textSize, 12);
        EXPECT_EQ(d.directionText, c.text);
        EXPECT_EQ(d.endingNumber, c.ending);
        EXPECT_FALSE(d.HasWidth());
        if (c.glyphFile) {
            AppEngine::PDFResource* glyph = BuiltGlyphManager()->GetPDFResource(c.glyphFile);
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(d.glyph, glyph);
            const Platform::CGSize size = glyph->GetDrawCGSize();
            // The whole-number frame size is rounded to nearest here, unlike the one set when a
            // record is written, which is cut down.
            EXPECT_EQ(d.frameWidth, std::lround(size.width * c.scale));
            EXPECT_EQ(d.frameHeight, std::lround(size.height * c.scale));
            EXPECT_EQ(d.Marks().frameRect.size.width, d.frameWidth);
        } else {
            EXPECT_EQ(d.glyph, nullptr);
            EXPECT_EQ(d.Marks().frameRect.size.width, c.w);
            EXPECT_EQ(d.Marks().frameRect.size.height, c.h);
            // For the codes with neither glyph nor shape, just the rectangle is checked, not the
            // whole-number width.
            if (c.w > 0) {
                EXPECT_EQ(d.frameWidth, 100);
            }
        }
    }
}

// The shown tempo is the song's tempo times the percentage, cut to a whole number: 33 percent of
// 120 is 39.6 and shows 39, and 1 percent is 1.2 and shows 1. Values of 0 or less are replaced by
// 100. SetTempoValue writes a space after the equals sign, which the constructor does not.
TEST_F(DirectionTest, TempoTextsFollowTheSongsTempo)
{
    Direction* tempo = Add(Direction::kTempoChange);
    EXPECT_EQ(tempo->tempoText, L"=120") << "no space at construction";
    EXPECT_EQ(tempo->flags & (Direction::kTempoObeyed | Direction::kPrinted),
              Direction::kTempoObeyed | Direction::kPrinted);
    struct Case {
        int percent;
        bool asPercent;
        int value;
        const wchar_t* text;
    } cases[] = {
        {75, false, 75, L"= 90"}, {75, true, 75, L"= 75%"}, {0, false, 100, L"= 120"}, {-5, true, 100, L"= 100%"},
        {150, false, 150, L"= 180"}, {33, false, 33, L"= 39"}, {1, false, 1, L"= 1"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the check at the end proves that this very call marked the
        // song as changed.
        song.changed = 0;
        // The flag has to be in place before SetTempoValue, because that call builds the text in
        // one form or the other.
        tempo->flags = c.asPercent ? (tempo->flags | Direction::kTempoAsPercent)
                                   : (tempo->flags & ~static_cast<uint32_t>(Direction::kTempoAsPercent));
        tempo->SetTempoValue(c.percent);
        EXPECT_EQ(tempo->GetTempoValue(), c.value) << c.percent;
        EXPECT_EQ(tempo->tempoText, c.text) << c.percent;
        EXPECT_EQ(song.changed, 1);
    }
    // A shorter period is a faster tempo: 60000 / 400 = 150, and half of that is 75.
    song.playback.tempoPeriod = 400; // 150 per minute
    tempo->flags &= ~static_cast<uint32_t>(Direction::kTempoAsPercent);
    tempo->SetTempoValue(50);
    EXPECT_EQ(tempo->tempoText, L"= 75");
}

// The search starts at entry 1, so 50 and anything lower give 1 although entry 0 holds 50 too.
// Between entries the next higher one wins: 51 gives 2 (55) and 101 gives 12 (110). Values above
// 200 stay at the last index, 21.
TEST(DirectionTempoTable, IndexIsTheFirstEntryReachingTheValue)
{
    struct Case {
        int value, index;
    } cases[] = {{40, 1},  {50, 1},  {51, 2},   {56, 3},   {60, 3},   {100, 11}, {101, 12},
                 {105, 12}, {110, 12}, {111, 13}, {200, 21}, {201, 21}, {250, 21}, {-3, 1}};
    // The table written out independently: 50, 50, then steps of 5 to 100, of 10 to 200.
    std::vector<int> table = {50, 50};
    for (int v = 55; v <= 100; v += 5)
        table.push_back(v);
    for (int v = 110; v <= 200; v += 10)
        table.push_back(v);
    ASSERT_EQ(table.size(), 22u);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(Direction::TempoTableEntry(i), table[static_cast<size_t>(i)]) << i;
    // An index outside 0 to 21 reads as 100 percent, so a bad index cannot run off the table.
    EXPECT_EQ(Direction::TempoTableEntry(22), 100);
    EXPECT_EQ(Direction::TempoTableEntry(-1), 100);
    for (const Case& c : cases)
        EXPECT_EQ(Direction::TempoIndexForValue(c.value), c.index) << c.value;
}

// ---- endings -----------------------------------------------------------------------------

TEST_F(DirectionTest, EndingNumberWalksToTheNextEndRepeat)
{
    // What follows the ending, in order: bar line (code, count) or another ending (0, 0).
    struct Step {
        int code;
        int count;
    };
    // A repeat bar with count 0 does not stop the walk, so 166 with 0 followed by 170 with 4 gives
    // 4. Another ending does stop it: the 2 behind it is not reached and the result is 0. Reaching
    // the end of the staff also gives 0, as does asking a code that is not an ending, such as 158
    // or 207.
    struct Case {
        int endingCode;
        std::vector<Step> after;
        int expected;
    } cases[] = {
        {156, {{166, 2}}, 2},
        {157, {{162, 0}, {166, 3}}, 3},
        {156, {{0, 0}, {166, 2}}, 0},
        {156, {{166, 0}, {170, 4}}, 4},
        {156, {{165, 0}, {164, 0}}, 0},
        {157, {}, 0},
        {158, {{166, 2}}, 0},
        {207, {{170, 2}}, 0},
    };
    for (const Case& c : cases) {
        staff->ClearItems();
        Direction* ending = Add(c.endingCode);
        // A value that no case expects, so a result of 0 must have been computed and not left
        // over.
        ending->SetEndingNumber(9);
        for (const Step& s : c.after) {
            // A step with code 0 stands for another ending placed between this one and the bar
            // line.
            if (s.code == 0) {
                Add(156);
                continue;
            }
            auto* bar = new StaffItemBar(static_cast<uint16_t>(s.code));
            bar->SetEndingNumber(s.count);
            staff->AppendItem(bar);
        }
        EXPECT_EQ(ending->GetEndingNumber(), c.expected) << c.endingCode;
        // GetEndingNumber is not a plain getter: it also stores what it found, replacing the 9 set
        // above.
        EXPECT_EQ(ending->endingNumber, c.expected);
    }
}

// ---- handle and drags ------------------------------------------------------------------

TEST_F(DirectionTest, HandleResizesEndingsInWidthAndHairpinsInBoth)
{
    struct Case {
        int code;
        bool selected;
        double w, h;     // after the drag
        double x, y;     // frame origin after the drag
    } cases[] = {
        {158, true, 140, 25, 0, 100},  {159, true, 140, 25, 0, 100}, {156, true, 140, 15, 0, 100},
        {157, true, 140, 15, 0, 100},  {158, false, 100, 15, 40, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        staff->ClearItems();
        Direction* d = Add(c.code);
        // No spaced item: the first system's left margin (0) holds.
        d->Draw(&context, 0, staff);
        // Selection is what makes the handle live. The unselected case presses the same spot and
        // must get a move.
        if (c.selected)
            d->flags |= kItemSelected;
        EXPECT_EQ(d->handle.size.width, 16);
        // The handle is 16 wide, so adding 8 aims at its middle.
        const double hx = d->handle.origin.x + 8, hy = d->handle.origin.y + 8;
        ASSERT_TRUE(d->MouseDown(hx, hy));
        EXPECT_EQ(d->IsHandleGrabbed(), c.selected);
        d->MouseDragged(40, 10);
        EXPECT_EQ(d->Marks().frameRect.size.width, c.w);
        EXPECT_EQ(d->Marks().frameRect.size.height, c.h);
        EXPECT_EQ(d->Marks().frameRect.origin.x, c.x);
        EXPECT_EQ(d->Marks().frameRect.origin.y, c.y);
        d->MouseUp();
        EXPECT_FALSE(d->IsHandleGrabbed());
    }
    // At least one call for each of the four selected cases. The swipe recognizer would otherwise
    // compete with the drag.
    EXPECT_GE(bridge.CountOf("DisableSwipeLeftRecognizer"), 4u);
}

// Each axis is tested alone and takes its new size just when that is above 1; a refused axis keeps
// the size it had. The drags add up: 100 - 98.5 = 1.5 is taken, while 15 - 20 is refused in the
// same call. Later 1.5 - 0.5 is exactly 1 and is refused, but 15 - 13.9 = 1.1 is taken.
TEST_F(DirectionTest, ResizingNeverShrinksBelowOne)
{
    Direction* d = Add(158);
    d->flags |= kItemSelected;
    d->Draw(&context, 0, staff);
    ASSERT_TRUE(d->MouseDown(d->handle.origin.x + 1, d->handle.origin.y + 1));
    d->MouseDragged(-98.5, -20);
    EXPECT_EQ(d->Marks().frameRect.size.width, 1.5);
    EXPECT_EQ(d->Marks().frameRect.size.height, 15) << "15 - 20 is not above 1";
    d->MouseDragged(-0.5, -13.9);
    EXPECT_EQ(d->Marks().frameRect.size.width, 1.5) << "1.5 - 0.5 is not above 1";
    // Compared with a tolerance because 13.9 has no exact binary form.
    EXPECT_NEAR(d->Marks().frameRect.size.height, 1.1, 1e-9);
    d->MouseDragged(-99, 0);
    EXPECT_EQ(d->Marks().frameRect.size.width, 1.5);
}

// The vertical offset is measured from the staff's top: 130 - 100 = 30. The horizontal offset
// depends on the neighbour the item is linked behind, and that is settled when a drag is dropped,
// which does not happen here.
TEST_F(DirectionTest, PlacingSetsOnlyTheVerticalOffset)
{
    Direction* d = Add(158);
    d->horizontalOffset = 7;
    d->PlaceAtPoint(210, 130);
    EXPECT_EQ(d->Marks().frameRect.origin.x, 210);
    EXPECT_EQ(d->Marks().frameRect.origin.y, 130);
    EXPECT_EQ(d->Marks().verticalOffset, 30);
    EXPECT_EQ(d->horizontalOffset, 7) << "no drop follows";
}

// The two plain items have a width, so they can anchor a direction, which has none itself. The
// direction starts behind b at 200 + 30 = 230. Dropping it at 80, left of b, has to move it
// between a and b in the list and restate its offset from a.
TEST_F(DirectionTest, DropRelinksLikeASymbol)
{
    auto* a = new StaffItem;
    a->width = 10;
    staff->AppendItem(a);
    auto* b = new StaffItem;
    b->width = 10;
    b->layoutX = 200;
    b->SetFrame(200, 100, 10, 24);
    staff->AppendItem(b);
    Direction* d = Add(155);
    d->horizontalOffset = 30;
    d->Draw(&context, 0, staff);
    ASSERT_EQ(d->Marks().frameRect.origin.x, 230);
    ASSERT_TRUE(d->MouseDown(231, d->Marks().frameRect.origin.y + 1));
    // The point is a distance, not a target: 230 - 150 = 80.
    d->MouseDraggedTo(Point2D{-150, 0});
    d->MouseUp();
    EXPECT_EQ(a->next, d);
    EXPECT_EQ(d->next, b);
    EXPECT_EQ(b->previous, d);
    // The offset now counts from a at 0, not from b at 200. Keeping the old base would make the
    // direction jump at the next draw.
    EXPECT_EQ(d->horizontalOffset, 80);
}

// ---- records ------------------------------------------------------------------------------

TEST_F(DirectionTest, RecordFormsMatchTheLayout)
{
    Direction ending(157, staff);
    ending.layoutX = 400;
    // Records hold half the vertical offset, and odd values lose their remainder toward zero: -41
    // is stored as -20.
    ending.SetMark(&StaffItemMarks::verticalOffset, -41);
    ending.EditMarks().frameRect.size = Platform::CGSize{133.7, 15.9};
    ending.directionText = L"1., 2. and 3.";
    ending.endingNumber = 3;
    // Writing also updates the item: the whole-number frame size is taken from the rectangle with
    // its fraction cut off, so 133.7 x 15.9 becomes 133 x 15. The sizes have to be checked after
    // this call.
    const auto endingBytes = Written(ending);
    EXPECT_EQ(ending.frameWidth, 133);
    EXPECT_EQ(ending.frameHeight, 15);
    // The text starts at byte 43 of a 51-byte record. Its first seven characters fill bytes 43 to
    // 49 and leave byte 50 for the terminating zero, so the longer text is cut after "2. ".
    EXPECT_EQ(endingBytes, Encode(51, Plus(Head("FSEd", 51, 257, ending, -20),
                                           {{42, 1, 3}, {43, 1, '1'}, {44, 1, '.'}, {45, 1, ','}, {46, 1, ' '},
                                            {47, 1, '2'}, {48, 1, '.'}, {49, 1, ' '}})));

    Direction hairpin(159, staff);
    hairpin.EditMarks().frameRect.size = Platform::CGSize{80.2, 22.6};
    const auto hairpinBytes = Written(hairpin);
    EXPECT_EQ(hairpinBytes, Encode(42, Head("Perf", 42, 257, hairpin, 0)));
    EXPECT_EQ(hairpin.frameHeight, 22);

    Direction tempo(207, staff);
    // The value is stored twice: 105 as it stands and as table index 12, the first entry reaching
    // it (110). Version 256 records are read by that index, so both must agree.
    tempo.SetTempoValue(105);
    tempo.tempoUnit = 4;
    EXPECT_EQ(Written(tempo), Encode(50, Plus(Head("TemC", 50, 257, tempo, 0),
                                              {{42, 2, 105}, {44, 2, 12}, {46, 2, 4}})));

    Direction fermata(138, staff);
    // 250 lies beyond the table, so the index stays at the last entry, 21, while the value field
    // keeps the real number.
    fermata.SetTempoValue(250);
    EXPECT_EQ(Written(fermata), Encode(50, Plus(Head("TemC", 50, 257, fermata, 0),
                                                {{42, 2, 250}, {44, 2, 21}, {46, 2, 2}})));

    // The remaining codes get the plain symbol form, which has no room for a direction's own
    // fields.
    for (int code : {154, 155, 415, 300}) {
        Direction other(code, staff);
        EXPECT_EQ(Written(other), Encode(42, Head("Symb", 42, 257, other, 0))) << code;
    }
}

// Comparing the bytes of a second write catches any stored field that the reader drops or changes.
// The items are therefore given values that survive storage, and fields a record form lacks are
// not compared directly.
TEST_F(DirectionTest, WriteReadWriteIsIdentity)
{
    std::vector<std::unique_ptr<Direction>> made;
    for (int code : {138, 139, 156, 157, 158, 159, 207}) {
        auto d = std::make_unique<Direction>(code, staff);
        d->layoutX = 37 * code;
        // Multiplying by 2 last keeps the offset even, so storing half of it loses nothing: for
        // 138 it is -92, stored as -46.
        d->SetMark(&StaffItemMarks::verticalOffset, -code / 3 * 2);
        d->horizontalOffset = static_cast<float>(code % 17);
        d->beatNumber = static_cast<int16_t>(code / 7);
        d->SetTempoValue(40 + code % 90);
        if (code == 156)
            d->directionText = L"3.";
        if (code == 138 || code == 139 || code == 207)
            d->flags |= Direction::kTempoObeyed; // as every tempo record reads back
        if (code == 207) {
            d->frameWidth = 42; // the size a read tempo change takes
            d->frameHeight = 19;
        }
        made.push_back(std::move(d));
    }
    for (auto& d : made) {
        SCOPED_TRACE(d->itemCode);
        const auto first = Written(*d);
        Staff read;
        ASSERT_EQ(ReadInto(read, first), 1);
        auto* back = static_cast<Direction*>(read.firstItem);
        EXPECT_EQ(back->kind, kStaffItemPerformanceDirection);
        // Just the tempo form stores the value. Endings and hairpins come back without the one set
        // above.
        if (back->itemCode == 138 || back->itemCode == 139 || back->itemCode == 207) {
            EXPECT_EQ(back->tempoValue, d->tempoValue);
        }
        EXPECT_EQ(back->directionText, d->directionText);
        EXPECT_EQ(Written(*back), first);
    }
}

// A segno is written in the symbol form, which does not say that a direction wrote it, so the
// reader creates a symbol. Code that casts items after loading must not expect a direction for
// 154.
TEST_F(DirectionTest, SegnoComesBackAsASymbol)
{
    Direction segno(154, staff);
    segno.layoutX = 90;
    Staff read;
    ASSERT_EQ(ReadInto(read, Written(segno)), 1);
    EXPECT_EQ(read.firstItem->kind, kStaffItemSymbol);
    EXPECT_EQ(read.firstItem->itemCode, 154);
    EXPECT_NE(dynamic_cast<StaffItemSymbol*>(read.firstItem), nullptr);
    EXPECT_EQ(dynamic_cast<Direction*>(read.firstItem), nullptr);

    Direction interval(415, staff);
    Staff none;
    EXPECT_EQ(ReadInto(none, Written(interval)), 0) << "no glyph: the reader drops it";
}

TEST_F(DirectionTest, ReadingTheOlderAndShorterForms)
{
    Direction model(158, staff);
    model.flags = kItemHidden | kItemSelected;
    model.beatNumber = 0;
    // 'Perf' (42 bytes): ending number 1 and no text; hidden is cleared.
    {
        Staff read;
        // The reader doubles the stored offset, -5 to -10, and raises a beat number of 0 to 1.
        ASSERT_EQ(ReadInto(read, Encode(42, Head("Perf", 42, 257, model, -5))), 1);
        auto* d = static_cast<Direction*>(read.firstItem);
        EXPECT_EQ(d->endingNumber, 1);
        EXPECT_TRUE(d->directionText.empty());
        EXPECT_EQ(d->flags, static_cast<uint32_t>(kItemSelected));
        EXPECT_EQ(d->beatNumber, 1);
        EXPECT_EQ(d->Marks().verticalOffset, -10);
    }
    // 'FSEd' of version 256: the ending number, but no text.
    {
        Direction ending(156, staff);
        Staff read;
        // The byte 'x' stands where version 257 keeps the text. It must be ignored, because text
        // is read from version 257 on.
        ASSERT_EQ(ReadInto(read, Encode(51, Plus(Head("FSEd", 51, 256, ending, 0), {{42, 1, 2}, {43, 1, 'x'}}))), 1);
        auto* d = static_cast<Direction*>(read.firstItem);
        EXPECT_EQ(d->endingNumber, 2);
        EXPECT_TRUE(d->directionText.empty());
    }
    // 'FSEd' cut after the ending number; and one whose text runs to its end
    // without a terminating zero.
    {
        Direction ending(157, staff);
        Staff read;
        ASSERT_EQ(ReadInto(read, Encode(43, Plus(Head("FSEd", 43, 257, ending, 0), {{42, 1, 4}}))), 1);
        EXPECT_EQ(static_cast<Direction*>(read.firstItem)->endingNumber, 4);
        Staff read2;
        // The text has to stop at the record's end when no zero is found, or it would run into
        // what follows. Each byte gives one character, so 0xE9 becomes the accented letter and is
        // not taken as UTF-8.
        ASSERT_EQ(ReadInto(read2, Encode(46, Plus(Head("FSEd", 46, 257, ending, 0),
                                                   {{42, 1, 1}, {43, 1, 'a'}, {44, 1, 'b'}, {45, 1, 0xE9}}))),
                  1);
        EXPECT_EQ(static_cast<Direction*>(read2.firstItem)->directionText, L"ab\u00e9");
    }
}

// Version 256 trusts the index and ignores the value: index 13 gives 120, and 30 or -1 fall back
// to 100. Version 257 trusts the value and ignores the index: 77 stays, and 0 becomes 100. In
// both, units such as 6, 9 or -1 fall back to 2, while 3 and 5 are kept.
TEST_F(DirectionTest, TempoRecordsOfVersion256UseTheIndex)
{
    struct Case {
        uint16_t version;
        int16_t value, index, unit;
        int expectedValue, expectedUnit;
    } cases[] = {
        {256, 0, 13, 3, 120, 3}, {256, 77, 30, 5, 100, 5}, {256, 0, -1, 6, 100, 2},
        {257, 77, 30, 9, 77, 2}, {257, 0, 13, -1, 100, 2},
    };
    for (const Case& c : cases) {
        Direction model(207, staff);
        Staff read;
        // The tempo text is computed from the song, so the staff needs one before reading. The
        // link is one-sided, since the song does not list this staff, and it is undone before the
        // staff is destroyed.
        read.song = &song;
        ASSERT_EQ(ReadInto(read, Encode(50, Plus(Head("TemC", 50, c.version, model, 3),
                                                 {{42, 2, uint16_t(c.value)}, {44, 2, uint16_t(c.index)},
                                                  {46, 2, uint16_t(c.unit)}}))),
                  1);
        auto* d = static_cast<Direction*>(read.firstItem);
        EXPECT_EQ(d->tempoValue, c.expectedValue) << c.version << " " << c.index;
        EXPECT_EQ(d->tempoUnit, c.expectedUnit);
        // A tempo change that was read gets a fixed 42 x 19 frame, not the scaled glyph size the
        // constructor uses.
        EXPECT_EQ(d->Marks().frameRect.size.width, 42);
        EXPECT_EQ(d->Marks().frameRect.size.height, 19);
        EXPECT_EQ(d->Marks().verticalOffset, 6);
        EXPECT_NE(d->flags & Direction::kTempoObeyed, 0u);
        EXPECT_EQ(d->glyph, BuiltGlyphManager()->GetPDFResource("FON36.pdf"));
        EXPECT_EQ(d->tempoText.substr(0, 2), L"= ");
        read.song = nullptr;
    }
}

// Two kinds of damage are tried. First the bytes end early while the record still claims its full
// length. Then the length is made to match the cut, leaving a consistent record that is shorter
// than the 42 bytes every form needs. Neither may produce an item.
TEST_F(DirectionTest, TruncatedRecordsAreSkippedOrEndTheWalk)
{
    for (int code : {138, 156, 158}) {
        Direction d(code, staff);
        const auto whole = Written(d);
        for (size_t cut = 8; cut < whole.size(); ++cut) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
            Staff a;
            EXPECT_EQ(ReadInto(a, part), 0) << code << " cut at " << cut;
            // From 42 bytes on a shortened record can be valid, as an ending cut to 43 bytes is,
            // so the second check stops here.
            if (cut < 42) {
                // Byte 7 is the low byte of the record length. One byte is enough because the cut
                // is below 42.
                part[7] = static_cast<uint8_t>(cut);
                Staff b;
                EXPECT_EQ(ReadInto(b, part), 0) << code << " claims " << cut;
                EXPECT_EQ(b.firstItem, nullptr);
            }
        }
    }
}

// ---- drawing -------------------------------------------------------------------------------

TEST_F(DirectionTest, ShapesWithoutGlyph)
{
    struct Case {
        int code;
        // The ending runs up its left side and along the top, leaving the right side open. The
        // hairpins meet at half the height, 15 / 2 = 7.5: 158 has its point at the left and 159 at
        // the right.
        std::vector<double> path; // MoveTo x, y then LineTo x, y ...
    } cases[] = {
        {156, {0, 15, 0, 0, 100, 0}},
        {158, {100, 0, 0, 7.5, 100, 15}},
        {159, {0, 0, 100, 7.5, 0, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        staff->ClearItems();
        Direction* d = Add(c.code);
        d->SetMark(&StaffItemMarks::verticalOffset, -100); // top at 0: the path reads in frame units
        Platform::RecordingContext local;
        d->Draw(&local, 0, staff);
        std::vector<double> points;
        for (const auto& call : local.Calls())
            if (call.name == "MoveTo" || call.name == "LineTo")
                points.insert(points.end(), call.args.begin(), call.args.end());
        EXPECT_EQ(points, c.path);
        EXPECT_EQ(local.CallsNamed("StrokePath").size(), 1u);
        EXPECT_EQ(local.CallsNamed("FillRect").size(), 0u);
        // The 16 x 16 handle sits in the lower right corner of the frame: 100 - 16 = 84 and 15 -
        // 16 = -1. It is set even though the item is not selected.
        EXPECT_EQ(RecordingHub::Format(d->handle), "(84,-1,16,16)");
    }
}

// Selection adds two things to the shape: the outlined handle, and a fill over the whole frame in
// difference mode, which inverts what lies beneath. The blend mode has to be undone afterwards, or
// later items would be drawn inverted too.
TEST_F(DirectionTest, SelectedShapesShowHandleAndInvert)
{
    Direction* d = Add(158);
    d->flags |= kItemSelected;
    Platform::RecordingContext local;
    d->Draw(&local, 0, staff);
    const auto handles = local.CallsNamed("StrokeRect");
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].state.stroke, (std::array<double, 4>{0, 0, 0.5, 0.5}));
    const auto fills = local.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
    EXPECT_EQ(fills[0].args, (std::vector<double>{0, 100, 100, 15}));
    EXPECT_EQ(local.Calls().back().state.saveDepth, 0) << "the graphics state is restored";
}

// The route of the text depends on selection: an unselected ending sends it through the bridge, a
// selected one draws it into the context. Both recorders are therefore cleared between the parts,
// or earlier calls would be counted again.
TEST_F(DirectionTest, TextsAndTempoMarksGoThroughTheNotationView)
{
    Direction* open = Add(156);
    open->Draw(&context, 0, staff);
    auto texts = bridge.CallsTo("DrawNotationText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[0], "2.");
    // The text starts 4 to the right of the frame, which is at x 0.
    EXPECT_EQ(texts[0].args[3], "4");

    bridge.ClearCalls();
    context.Clear();
    Direction* closed = Add(157);
    closed->flags |= kItemSelected;
    closed->Draw(&context, 0, staff);
    auto drawn = context.CallsNamed("DrawText");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "1.");
    EXPECT_EQ(context.CallsNamed("FillRect").size(), 1u);

    context.Clear();
    Direction* tempo = Add(207);
    tempo->flags |= kItemSelected;
    tempo->Draw(&context, 0, staff);
    EXPECT_EQ(context.CallsNamed("DrawImage").size(), 1u);
    drawn = context.CallsNamed("DrawText");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "=120");
    EXPECT_EQ(drawn[0].args[0], tempo->Marks().frameRect.origin.x + 10);
    const auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    // The inverted area is 6 larger each way than the 42 x 19 frame: 48 x 25.
    EXPECT_EQ(fills[0].args[2], 48);
    EXPECT_EQ(fills[0].args[3], 25);
    EXPECT_EQ(tempo->Marks().frameRect.size.width, 42);

    bridge.ClearCalls();
    Direction* interval = Add(Direction::kIntervalLabel);
    interval->horizontalOffset = 0;
    // The label setters are redirected for this code: text and font size go into the direction's
    // own fields, and no label object is created.
    interval->SetLabelText(L"6");
    interval->SetLabelFontSize(22);
    interval->SetVerticalOffset(-36);
    EXPECT_EQ(interval->Marks().label, nullptr) << "the text is the direction's own";
    EXPECT_EQ(interval->textSize, 22);
    interval->Draw(&context, 0, staff);
    texts = bridge.CallsTo("DrawNotationText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[0], "6");
    // The staff's 100 plus the offset of -36.
    EXPECT_EQ(texts[0].args[4], "64");
}

// The printed bit matters just while printing: on screen the mark appears even with the bit
// cleared. The label is drawn in all three cases, so hiding the mark must not end Draw before the
// label's turn.
TEST_F(DirectionTest, PrintingHidesUnprintedTempoChangesButNotTheirLabels)
{
    Direction* tempo = Add(207);
    tempo->SetMark(&StaffItemMarks::label, new StaffItemLabel(tempo));
    tempo->Marks().label->SetText(L"rit.");
    tempo->Marks().label->SetFont(ItemServices::SystemFont(12));
    struct Case {
        bool printing, printedBit;
        size_t images;
    } cases[] = {{false, false, 1}, {true, true, 1}, {true, false, 0}};
    for (const Case& c : cases) {
        song.layout.printing = c.printing ? 1 : 0;
        tempo->flags = c.printedBit ? (tempo->flags | Direction::kPrinted)
                                    : (tempo->flags & ~static_cast<uint32_t>(Direction::kPrinted));
        context.Clear();
        bridge.ClearCalls();
        tempo->Draw(&context, 0, staff);
        EXPECT_EQ(context.CallsNamed("DrawImage").size(), c.images) << c.printing << c.printedBit;
        EXPECT_EQ(bridge.CountOf("DrawNotationText"), 1u) << "the label is drawn";
    }
}

// The source gets values that differ from the constructor's, so a field left out of the copy would
// show up as a default. Comparing the written bytes as well covers the inherited fields that
// records hold.
TEST_F(DirectionTest, DuplicateCopiesEveryField)
{
    Direction* d = Add(157);
    d->directionText = L"1.-3.";
    d->tempoValue = 80;
    d->tempoText = L"= 96";
    d->endingNumber = 2;
    d->textSize = 18;
    d->handle = Platform::MakeCGRect(1, 2, 16, 16);
    d->SetItemType(157);
    d->SetMark(&StaffItemMarks::label, new StaffItemLabel(d));
    d->Marks().label->SetText(L"x");
    std::unique_ptr<StaffItem> copy(d->Duplicate());
    auto* c = dynamic_cast<Direction*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->directionText, d->directionText);
    EXPECT_EQ(c->tempoValue, 80);
    EXPECT_EQ(c->tempoText, d->tempoText);
    EXPECT_EQ(c->endingNumber, 2);
    EXPECT_EQ(c->textSize, 18);
    EXPECT_EQ(RecordingHub::Format(c->handle), RecordingHub::Format(d->handle));
    ASSERT_NE(c->Marks().label, nullptr);
    // The copy needs a label of its own. With a shared one, editing or deleting either direction
    // would affect the other.
    EXPECT_NE(c->Marks().label, d->Marks().label);
    EXPECT_EQ(Written(*c), Written(*d));
    std::wstring text;
    c->GetDirectionText(&text);
    EXPECT_EQ(text, L"1.-3.");
    EXPECT_FALSE(c->IsMeasureFiller());
    // The filler flag and kPrinted share one bit, so the direction has to answer for itself;
    // otherwise a printed direction would be taken for a measure filler.
    c->flags |= kItemMeasureFiller;
    EXPECT_FALSE(c->IsMeasureFiller()) << "bit 22 means printed here";
}
