// Symbols: glyphs and scales by type, placement by a click, drags and drops
// as gesture scripts (the chain keeps the order of the spaced items), the
// 'Symb' record against an independent encoder, and drawing through the
// recording context.

#include "core/items/ItemRecords.h"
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

#include <memory>

#include <cmath>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;

namespace {

// A song of one staff at y 100 in panorama view, with glyphs served from the
// built resource folder.
class SymbolTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so the recording hub is already installed when
    // the glyphs are served and the staff is made.
    void SetUp() override
    {
        // The positions below were worked out with the first system at the
        // top of the view (a system's top includes its own advance).
        song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = 0;
        // One system of height 0 adds nothing to y, so a frame's y in these cases is the staff's
        // 100 plus the vertical offset. With a height of 200 the same sum would gain 200.
        song.layout.systemHeights = {0};
        ServeBuiltGlyphs(bridge);
        // The staff belongs to the song but stays out of its list: the
        // relayout that ends a drop leaves the hand-placed items where
        // these cases put them.
        ownStaff = std::make_unique<Staff>(&song);
        staff = ownStaff.get();
        staff->yPosition = 100;
    }

    // A plain item that takes `w` of room at layout x (and frame x) `x`.
    StaffItem* AddSpaced(int32_t x, int32_t w = 20)
    {
        // A width other than 0 is what makes this a spaced item, one that symbols measure their
        // horizontal offset from. The cases hand it to the chain and never delete it themselves.
        auto* item = new StaffItem;
        item->width = w;
        item->layoutX = x;
        // The frame is set by hand because the cases don't draw these items, yet a symbol's drawn
        // x is worked out from the frame of the spaced item before it.
        item->SetFrame(x, 100, w, 24);
        staff->AppendItem(item);
        return item;
    }

    // Returns the pointer with its own type, so a case can build, append and go on using a
    // symbol's own members in one statement.
    template <class T>
    T* AddItem(T* item)
    {
        staff->AppendItem(item);
        return item;
    }

    // The layout x of every item of the chain, spaced or not, in chain order.
    std::vector<int32_t> ChainX() const
    {
        std::vector<int32_t> xs;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            xs.push_back(item->layoutX);
        return xs;
    }

    // Checks that every link of the chain is mirrored and the spaced items
    // stand in the order of their x.
    void ExpectChainConsistent() const
    {
        StaffItem* previous = nullptr;
        // Starting from the lowest value lets the first spaced item stand at any x, even a
        // negative one. Equal positions pass too, and items without width are left out of the
        // order check.
        int32_t lastSpacedX = INT32_MIN;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            EXPECT_EQ(item->previous, previous);
            EXPECT_EQ(item->staff, staff);
            if (item->HasWidth()) {
                EXPECT_GE(item->layoutX, lastSpacedX);
                lastSpacedX = item->layoutX;
            }
            previous = item;
        }
    }

    // Members are destroyed from the bottom up: the staff, then the song, then the hub's
    // installation, then the hub. Anything the staff or song asks of the hub while going away
    // still finds it, so keep this order.
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    std::unique_ptr<Staff> ownStaff;  // goes before the song
    Staff* staff = nullptr;
};

// The value for bytes 18 and 19 is passed in by the case instead of being taken from the item: the
// writer halves the vertical offset, and computing it here would only repeat the rule under test.
std::vector<uint8_t> SymbRecord(const StaffItem& item, int16_t v18)
{
    return Encode(42, Head("Symb", 42, 257, item, v18));
}

// Returns the number of items that were kept, not of records walked: a dropped symbol adds
// nothing, and a label record counts as part of the symbol before it.
int ReadInto(Staff& staff, const std::vector<uint8_t>& bytes)
{
    BoundedReader reader(bytes.data(), bytes.size());
    ItemReadContext context;
    context.staff = &staff;
    return ReadItemRecords(reader, context);
}

} // namespace

// ---- types, glyphs and scales -------------------------------------------------------

TEST_F(SymbolTest, TypesPickTheirGlyphAndScale)
{
    // A type without a glyph still has a scale, the common 1.714, so the two columns are
    // independent. The run from 240 to 255 is complete, and 130 and 0 stand for codes outside the
    // table.
    struct Case {
        uint16_t code;
        bool glyph;
        float scale;
    } cases[] = {
        {128, true, 1.714f}, {129, true, 1.714f}, {132, true, 1.714f}, {133, true, 1.714f}, {138, true, 1.714f},
        {139, true, 1.714f}, {143, true, 1.714f}, {154, true, 1.714f}, {155, true, 1.714f}, {240, true, 1.65f},
        {241, false, 1.714f}, {242, true, 1.75f}, {243, true, 1.9f}, {244, false, 1.714f}, {245, false, 1.714f},
        {246, false, 1.714f}, {247, true, 1.714f}, {248, true, 1.724f}, {249, true, 1.7f}, {250, true, 1.6f},
        {251, true, 1.714f}, {252, true, 1.6f}, {253, false, 1.714f}, {254, true, 1.65f}, {255, true, 1.65f},
        {130, false, 1.714f}, {0, false, 1.714f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StaffItemSymbol symbol(c.code, staff);
        EXPECT_EQ(symbol.kind, kStaffItemSymbol);
        EXPECT_EQ(symbol.itemCode, c.code);
        EXPECT_EQ(symbol.glyph != nullptr, c.glyph);
        EXPECT_FLOAT_EQ(StaffItemSymbol::ScaleForCode(c.code), c.scale);
        EXPECT_EQ(symbol.width, 0) << "a symbol takes no room";
        EXPECT_FALSE(symbol.HasWidth());
        EXPECT_EQ(symbol.CalculateWidth(), 0);
        if (c.glyph) {
            const Platform::CGSize size = symbol.glyph->GetDrawCGSize();
            EXPECT_GT(size.width, 0);
            EXPECT_EQ(symbol.Marks().frameRect.size.width, size.width);
            EXPECT_EQ(symbol.Marks().frameRect.size.height, size.height);
            // The model's width uses a fixed 1.7 whatever the type's drawing scale, and is cut to
            // a whole number: a glyph 11 wide gives 18.7 and so 18, even for a type drawn at 1.9.
            EXPECT_EQ(symbol.frameWidth, static_cast<int32_t>(size.width * 1.7));
        }
    }
}

TEST_F(SymbolTest, SetItemTypeOutsideTheTableKeepsTheGlyph)
{
    StaffItemSymbol symbol(248, staff);
    AppEngine::PDFResource* piano = symbol.glyph;
    ASSERT_NE(piano, nullptr);
    symbol.SetItemType(241);
    EXPECT_EQ(symbol.itemCode, 241);
    // A symbol built as 241 has a null glyph, but one changed to 241 keeps the glyph it had. The
    // code alone therefore doesn't tell which glyph a symbol holds.
    EXPECT_EQ(symbol.glyph, piano);
    symbol.SetItemType(251);
    EXPECT_NE(symbol.glyph, piano);
    // Comparing pointers is enough because the manager gives the same object for the same name.
    EXPECT_EQ(symbol.glyph, BuiltGlyphManager()->GetPDFResource("FON251.pdf"));
}

TEST_F(SymbolTest, StaffMakesSymbolsAndDirectionsByKind)
{
    // The new item already knows its staff, while the case holds and frees it through the
    // unique_ptr.
    std::unique_ptr<StaffItem> symbol(staff->CreateItem(kStaffItemSymbol, 133, 0));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->kind, kStaffItemSymbol);
    EXPECT_EQ(symbol->itemCode, 133);
    EXPECT_EQ(symbol->staff, staff);
    // 0x4000 | 158 is 16542; with bit 14 cleared the item is left with 158.
    std::unique_ptr<StaffItem> direction(staff->CreateItem(kStaffItemPerformanceDirection, 0x4000 | 158, 0));
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->kind, kStaffItemPerformanceDirection);
    EXPECT_EQ(direction->itemCode, 158) << "bit 14 of the code is cleared";
}

TEST(SymbolTools, PaletteToolsMapToCodes)
{
    // The mapping is no fixed shift: 720 gives 155 but 721 gives 138. Tools without a code give 0,
    // including 733 and 740, which lie between mapped ones.
    struct Case {
        int32_t tool, code;
    } cases[] = {{640, 242}, {641, 243}, {719, 154}, {720, 155}, {721, 138}, {723, 128}, {727, 132},
                 {728, 156}, {731, 159}, {732, 207}, {734, 247}, {739, 252}, {741, 254}, {742, 240},
                 {743, 255}, {733, 0}, {740, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Song::GetItemTypeForTool(c.tool), c.code) << c.tool;
}

// ---- the 'Symb' record --------------------------------------------------------------

TEST_F(SymbolTest, RecordMatchesTheLayout)
{
    StaffItemSymbol symbol(250, staff);
    symbol.layoutX = -340;
    // An odd negative offset tells division from a shift: -7 / 2 is -3, where an arithmetic shift
    // right would give -4.
    symbol.SetMark(&StaffItemMarks::verticalOffset, -7);
    symbol.horizontalOffset = 12.8f;
    symbol.flags = kItemSelected | 0x10000;
    symbol.SetMark(&StaffItemMarks::markBits, 0x0800);
    symbol.alternateBits = 0x1234;
    symbol.perMille = 900;
    symbol.beatNumber = 17;
    symbol.systemIndex = 3;
    symbol.frameHeight = 21;
    // -7 / 2 rounds towards 0; the horizontal offset is cut; only the low
    // byte of the alternate bits is kept.
    EXPECT_EQ(Written(symbol), SymbRecord(symbol, -3));
    EXPECT_EQ(Written(symbol)[36], 0x34);
    // The offset 12.8 is stored as 12, not rounded to 13.
    EXPECT_EQ(Written(symbol)[29], 12);
}

TEST_F(SymbolTest, WriteReadWriteIsIdentity)
{
    // These types have glyphs, as they must here: the reader drops a symbol whose type has none,
    // and there would be nothing to write again.
    const uint16_t codes[] = {128, 129, 132, 133, 143, 154, 155, 240, 242, 243, 247, 248, 249, 250, 251, 252, 254, 255};
    int32_t x = 10;
    for (uint16_t code : codes) {
        SCOPED_TRACE(code);
        StaffItemSymbol symbol(code, staff);
        // x is advanced before it is assigned, so the first symbol stands at 47 and each later one
        // 37 further on.
        symbol.layoutX = x += 37;
        // An even offset survives the halving in the record. Code 128 gives -256, stored as -128
        // and read back as -256; an odd one would not come back the same.
        symbol.SetMark(&StaffItemMarks::verticalOffset, -2 * code);
        // The remainder is a whole number, so cutting the offset to an integer loses nothing: 128
        // gives 11.
        symbol.horizontalOffset = static_cast<float>(code % 13);
        symbol.flags = kItemSelected;
        symbol.beatNumber = static_cast<int16_t>(code / 10);
        symbol.frameHeight = 30;
        const std::vector<uint8_t> first = Written(symbol);

        Staff read;
        ASSERT_EQ(ReadInto(read, first), 1);
        ASSERT_NE(read.firstItem, nullptr);
        EXPECT_EQ(read.firstItem->kind, kStaffItemSymbol);
        EXPECT_EQ(read.firstItem->Marks().verticalOffset, symbol.Marks().verticalOffset);
        EXPECT_EQ(read.firstItem->glyph, symbol.glyph);
        // Comparing the whole second record also covers the fields that aren't checked one by one
        // above.
        EXPECT_EQ(Written(*read.firstItem), first);
    }
}

TEST_F(SymbolTest, OddVerticalOffsetsLoseTheirHalf)
{
    // Reading doubles the stored half, so the result is even: -7 is stored as -3 and returns as
    // -6, and both 1 and -1 return as 0. Saving again changes nothing further.
    struct Case {
        int32_t offset;
        int16_t written;
        int32_t readBack;
    } cases[] = {{-7, -3, -6}, {7, 3, 6}, {-8, -4, -8}, {1, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        StaffItemSymbol symbol(128, staff);
        symbol.SetMark(&StaffItemMarks::verticalOffset, c.offset);
        const auto bytes = Written(symbol);
        // The bytes are joined high byte first as an int, and the cast brings the sign back: FF FD
        // becomes -3.
        EXPECT_EQ(int16_t(bytes[18] << 8 | bytes[19]), c.written);
        Staff read;
        ASSERT_EQ(ReadInto(read, bytes), 1);
        EXPECT_EQ(read.firstItem->Marks().verticalOffset, c.readBack);
    }
}

TEST_F(SymbolTest, ReaderDropsTypesWithoutGlyphAndIgnoresTheStoredKind)
{
    StaffItemSymbol unknown(241, staff);
    StaffItemSymbol trill(143, staff);
    trill.kind = kStaffItemPerformanceDirection; // offset 10 says 14
    std::vector<uint8_t> stream = Written(unknown);
    const auto second = Written(trill);
    stream.insert(stream.end(), second.begin(), second.end());
    // The second record starts at 42, the length of a symbol without a label. Its kind is a 16-bit
    // value at offset 10, high byte first, so the small number sits one byte further on.
    EXPECT_EQ(stream[10 + 42 + 1], 14);

    Staff read;
    // Two records go in and one item comes out: the dropped one isn't counted and doesn't stop the
    // walk from reaching the next.
    EXPECT_EQ(ReadInto(read, stream), 1);
    ASSERT_NE(read.firstItem, nullptr);
    EXPECT_EQ(read.firstItem->itemCode, 143);
    EXPECT_EQ(read.firstItem->kind, kStaffItemSymbol);
    EXPECT_EQ(read.firstItem->next, nullptr);
}

TEST_F(SymbolTest, TruncatedRecordsAreSkippedOrEndTheWalk)
{
    StaffItemSymbol symbol(155, staff);
    const auto whole = Written(symbol);
    // The first 8 bytes hold the tag and the length. Starting at 8 keeps the writes to bytes 4 to
    // 7 inside the shortened vector.
    for (size_t cut = 8; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A record claiming its short length: too short for the head, skipped.
        std::vector<uint8_t> shortRecord(whole.begin(), whole.begin() + static_cast<long>(cut));
        // The length is stored high byte first. The longest cut is 41, so it fits in the last byte
        // and the other three are 0.
        shortRecord[4] = 0, shortRecord[5] = 0, shortRecord[6] = 0, shortRecord[7] = static_cast<uint8_t>(cut);
        Staff a;
        EXPECT_EQ(ReadInto(a, shortRecord), 0);
        EXPECT_EQ(a.firstItem, nullptr);
        // The whole length but fewer bytes: the walk ends.
        std::vector<uint8_t> cutData(whole.begin(), whole.begin() + static_cast<long>(cut));
        Staff b;
        // The length still says 42, more than the bytes that are left, so no partly read item may
        // be counted.
        EXPECT_EQ(ReadInto(b, cutData), 0);
    }
}

TEST_F(SymbolTest, LabelRecordFollowsAndComesBack)
{
    StaffItemSymbol symbol(251, staff);
    symbol.SetLabelText(L"sempre");
    ASSERT_NE(symbol.Marks().label, nullptr);
    const auto bytes = Written(symbol);
    ASSERT_GT(bytes.size(), 42u);
    // The label is a record of its own directly behind the symbol's 42 bytes, which is why the
    // reader has to join it to the item it has just made.
    EXPECT_EQ(BoundedReader(bytes.data(), bytes.size()).U32At(42), Tag("Labl"));
    Staff read;
    ASSERT_EQ(ReadInto(read, bytes), 1);
    ASSERT_NE(read.firstItem->Marks().label, nullptr);
    EXPECT_EQ(read.firstItem->Marks().label->text, L"sempre");

    std::unique_ptr<StaffItem> copy(symbol.Duplicate());
    ASSERT_NE(copy->Marks().label, nullptr);
    // The copy needs its own label object, because a label points back to one owner. Sharing it
    // would leave that pointer naming the wrong symbol for one of the two.
    EXPECT_NE(copy->Marks().label, symbol.Marks().label);
    EXPECT_EQ(copy->Marks().label->owner, copy.get());
    EXPECT_EQ(Written(*copy), bytes);
}

// ---- placing, pressing, dragging and dropping -----------------------------------------

TEST_F(SymbolTest, SharpAndFlatSignsAreNudgedOntoTheClickedLine)
{
    // With a spaced item at 0 the horizontal offset equals the frame's x, which lets one column of
    // the table serve for both.
    AddSpaced(0);
    struct Case {
        uint16_t code;
        double x, y;
        // Type 242 moves by +3 and -25 from the click and 243 by -3 and -27, while 128 stays. For
        // 242 a click at y 200 gives a frame at 175 and so a vertical offset of 75.
        double originX, originY;
    } cases[] = {{242, 100, 200, 103, 175}, {243, 100, 200, 97, 173}, {128, 100, 200, 100, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The symbols of earlier rounds remain in the chain, but they take no room, so the next
        // one still measures from the item at 0.
        auto* symbol = AddItem(new StaffItemSymbol(c.code, staff));
        symbol->PlaceAtPoint(c.x, c.y);
        EXPECT_EQ(symbol->Marks().frameRect.origin.x, c.originX);
        EXPECT_EQ(symbol->Marks().frameRect.origin.y, c.originY);
        // The drop that follows measures from the moved origin, not the click.
        EXPECT_EQ(symbol->Marks().verticalOffset, static_cast<int32_t>(c.originY) - staff->yPosition);
        EXPECT_EQ(symbol->layoutX, static_cast<int32_t>(c.originX));
        EXPECT_EQ(symbol->horizontalOffset, c.originX);
    }
    ExpectChainConsistent();
}

TEST_F(SymbolTest, PressHitsTheFrameWithAMarginOfFour)
{
    auto* symbol = AddItem(new StaffItemSymbol(128, staff));
    // The frame spans 200 to 210 and 150 to 160. With the margin a press counts from 196 to 214
    // and from 146 to 164, both ends included.
    symbol->SetFrame(200, 150, 10, 10);
    symbol->horizontalOffset = 9;
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {{197, 155, true}, {196, 155, true}, {195.9, 155, false}, {214, 160, true},
                 {214.1, 160, false}, {205, 146, true}, {205, 145.5, false}, {205, 164, true}, {205, 165, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(symbol->MouseDown(c.x, c.y), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            // A press copies the horizontal offset as the start of the drag; it is not the
            // distance from the pointer to the frame.
            EXPECT_EQ(symbol->dragOffsetX, 9);
        }
    }
    StaffItemPerformanceDirection segno(154, staff);
    segno.SetFrame(200, 150, 10, 10);
    // The same point is 3 outside the left edge, which the symbol's margin would have accepted.
    EXPECT_FALSE(segno.MouseDown(197, 155)) << "a direction has no margin";
    EXPECT_TRUE(segno.MouseDown(200, 155));
}

TEST_F(SymbolTest, DragMovesOffsetsAndFrameAndAsksForRedraw)
{
    song.layout.onScreen = 1;
    auto* symbol = AddItem(new StaffItemSymbol(129, staff));
    symbol->SetFrame(50, 60, 10, 10);
    symbol->SetMark(&StaffItemMarks::verticalOffset, 10);
    symbol->horizontalOffset = 5;
    ASSERT_TRUE(symbol->MouseDown(55, 65));
    // Calls made while setting up and pressing are dropped, so the count below belongs to the drag
    // alone.
    bridge.ClearCalls();
    // The argument is a movement, not a position: the frame goes from 50 to 53.5 and from 60 to
    // 57.5. The vertical offset is whole, so 10 - 2.5 = 7.5 becomes 7 while the frame keeps its
    // fraction.
    symbol->MouseDraggedTo(Point2D{3.5f, -2.5f});
    EXPECT_EQ(symbol->dragging, 1);
    EXPECT_EQ(symbol->horizontalOffset, 8.5f);
    EXPECT_EQ(symbol->Marks().verticalOffset, 7) << "cut towards 0";
    EXPECT_EQ(symbol->Marks().frameRect.origin.x, 53.5);
    EXPECT_EQ(symbol->Marks().frameRect.origin.y, 57.5);
    EXPECT_EQ(symbol->Marks().frame.origin.x, 53.5f);
    // The x part goes on from the offset 5 taken at the press, giving 8.5, whereas the y part
    // starts at 0 and so holds just the movement.
    EXPECT_EQ(symbol->dragOffsetX, 8.5);
    EXPECT_EQ(symbol->dragOffsetY, -2.5);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
}

TEST_F(SymbolTest, PressOnTheLabelDragsOnlyTheLabel)
{
    auto* symbol = AddItem(new StaffItemSymbol(129, staff));
    symbol->SetFrame(50, 60, 10, 10);
    symbol->SetLabelText(L"arco");
    symbol->Marks().label->flags |= StaffItemLabel::kLabelFixedSize;
    // A box of known size lets the press point be worked out without measuring the text.
    symbol->Marks().label->box.size = Platform::CGSize{40, 20};
    // The label's offset counts from the symbol's frame origin. The point is 20 across and 19 down
    // in a box of 40 by 20, just inside its lower edge.
    const double labelX = 50 + symbol->Marks().label->offset.x + 20;
    const double labelY = 60 + symbol->Marks().label->offset.y + 19;
    ASSERT_TRUE(symbol->MouseDown(labelX, labelY));
    EXPECT_EQ(symbol->Marks().labelDrag, 1);
    const LabelOffset before = symbol->Marks().label->offset;
    symbol->MouseDragged(10, 4);
    EXPECT_EQ(symbol->Marks().label->offset.x, before.x + 10);
    EXPECT_EQ(symbol->Marks().label->offset.y, before.y + 4);
    EXPECT_EQ(symbol->Marks().frameRect.origin.x, 50) << "the symbol stays";
    EXPECT_EQ(symbol->dragging, 0);
    // A later press on the glyph drags the symbol again.
    ASSERT_TRUE(symbol->MouseDown(52, 62));
    // Each press chooses again between label and symbol. If the mark stayed set, the next drag
    // would move the label instead of the glyph.
    EXPECT_EQ(symbol->Marks().labelDrag, 0);
}

TEST_F(SymbolTest, DropsKeepTheChainInTheOrderOfX)
{
    // Spaced items at 0, 100, 200 and 300; the symbol starts after the one at 100.
    struct Case {
        // Positions before the start are held at 0 and fractions are cut, so -30 and 0.5 both land
        // at 0. A drop exactly on a spaced item goes behind it: at 100 the previous item is the
        // one at 100, with an offset of 0.
        double dropX;         // frame x after the drag
        int32_t layoutX;      // where it lands
        int32_t previousX;    // layout x of its previous spaced item (-1: none)
        float offset;         // horizontal offset from it
    } cases[] = {
        {150, 150, 100, 50}, {50, 50, 0, 50},     {250, 250, 200, 50}, {350, 350, 300, 50},
        {100, 100, 100, 0},  {-30, 0, 0, 0},      {0.5, 0, 0, 0},      {299, 299, 200, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropX);
        // Each case needs a fresh chain, since the drop before it has moved the symbol to another
        // place.
        staff->ClearItems();
        for (int32_t x : {0, 100, 200, 300})
            AddSpaced(x);
        auto* symbol = new StaffItemSymbol(251, staff);
        staff->LinkItemAfter(staff->firstItem->next, symbol);
        symbol->horizontalOffset = 20;
        // Drawing doesn't change the layout x, so it is set by hand to match the 100 + 20 that
        // drawing works out for the frame.
        symbol->layoutX = 120;
        // Without a context nothing is painted, but the frame is still placed, and the press below
        // needs a frame to hit.
        symbol->Draw(nullptr, 0, staff);
        ASSERT_EQ(symbol->Marks().frameRect.origin.x, 120);
        ASSERT_EQ(symbol->layoutX, 120);

        ASSERT_TRUE(symbol->MouseDown(symbol->Marks().frameRect.origin.x + 1, symbol->Marks().frameRect.origin.y + 1));
        // The frame stands at 120, so the difference carries it to the wanted x: a drop at 150 is
        // a movement of 30.
        symbol->MouseDraggedTo(Point2D{static_cast<float>(c.dropX - 120), 5});
        symbol->MouseUp();

        EXPECT_EQ(symbol->dragging, 0);
        EXPECT_EQ(symbol->dragOffsetX, 0);
        EXPECT_EQ(symbol->layoutX, c.layoutX);
        StaffItem* previous = symbol->PreviousSpacedItem();
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(previous->layoutX, c.previousX);
        // The offset is measured again from the new previous item: at 299 that is the one at 200,
        // so 99. Left at its old value, it would make the next drawing put the glyph elsewhere.
        EXPECT_EQ(symbol->horizontalOffset, c.offset);
        ExpectChainConsistent();
        StaffItem* next = symbol->NextSpacedItem();
        if (next) {
            EXPECT_GE(next->layoutX, symbol->layoutX);
        }
        // Drawing again puts the glyph where it was dropped.
        symbol->Draw(nullptr, 0, staff);
        EXPECT_EQ(symbol->Marks().frameRect.origin.x, c.layoutX);
    }
}

TEST_F(SymbolTest, DropOnAnotherStaffMovesTheSymbolIntoItsChain)
{
    auto* other = new Staff;
    other->yPosition = 300;
    song.AppendStaff(other);
    // Unlike the fixture's staff, this one is in the song's list, and it is made the active staff
    // before the drop.
    song.activeStaff = other;
    AddSpaced(0);
    auto* symbol = AddItem(new StaffItemSymbol(251, staff));
    AddSpaced(100);
    auto* first = new StaffItem;
    first->width = 10;
    other->AppendItem(first);

    symbol->SetFrame(40, 320, 10, 10);
    // No press comes first: the drop works from the frame as it stands. A y of 320 over a staff at
    // 300 gives the vertical offset 20.
    symbol->MouseUp();
    EXPECT_EQ(symbol->staff, other);
    EXPECT_EQ(first->next, symbol);
    EXPECT_EQ(symbol->previous, first);
    EXPECT_EQ(symbol->Marks().verticalOffset, 20);
    // The old chain is whole without it.
    EXPECT_EQ(ChainX(), (std::vector<int32_t>{0, 100}));
    // Both neighbours have to be joined when the symbol leaves; the walk forward above wouldn't
    // notice a back link that still pointed to it.
    EXPECT_EQ(staff->firstItem->next->previous, staff->firstItem);
}

TEST_F(SymbolTest, DropWithoutStaffOrSongOnlyClearsTheDragOffset)
{
    StaffItemSymbol loose(128, nullptr);
    loose.SetFrame(10, 10, 5, 5);
    loose.dragOffsetX = 4;
    loose.dragging = 1;
    loose.layoutX = 77;
    loose.MouseUp();
    EXPECT_EQ(loose.dragOffsetX, 0);
    EXPECT_EQ(loose.dragging, 0);
    // The frame stands at 10, so an unchanged 77 shows that no new position was worked out from
    // it.
    EXPECT_EQ(loose.layoutX, 77);
}

TEST_F(SymbolTest, PageViewMeasuresFromTheSystemAtTheDrop)
{
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400, 800};
    // Advances of 250 for systems 0 and 1 add up to the top of 500. A y of 630 is then 30 below
    // the staff, which stands at 100 + 500.
    song.layout.systemHeights = {250, 250, 250};
    song.layout.pageFirstSystems = {0};
    AddSpaced(0);
    auto* symbol = AddItem(new StaffItemSymbol(128, staff));
    // System 1's top is 500: the sum of the advances through it.
    symbol->PlaceAtPoint(60, 630);
    EXPECT_EQ(symbol->systemIndex, 1);
    EXPECT_EQ(symbol->Marks().verticalOffset, 630 - (100 + 500));
    // The frame's x counts from the left of its system, but the layout x runs on through the
    // systems, so the system's start of 400 is added.
    EXPECT_EQ(symbol->layoutX, 60 + 400);
}

TEST_F(SymbolTest, APanoramaDropDrawsWhereItWasDropped)
{
    // Under a first system of height 200 the staff's lines and notes stand
    // 200 lower than its y; a dropped symbol measures from there and is
    // drawn back at the point of the drop.
    song.layout.systemHeights = {200};
    AddSpaced(0);
    auto* symbol = AddItem(new StaffItemSymbol(128, staff));
    symbol->PlaceAtPoint(60, 330);
    EXPECT_EQ(symbol->Marks().verticalOffset, 330 - (100 + 200));
    symbol->Draw(nullptr, 0, staff);
    // The drop takes the height of 200 off and drawing adds it back: 330 - 300 = 30, then 100 +
    // 200 + 30 = 330. The two must use the same system top or the glyph would jump.
    EXPECT_EQ(symbol->Marks().frameRect.origin.y, 330);
}

TEST_F(SymbolTest, ShowInfoPanelAsksForTheSymbolOptions)
{
    StaffItemSymbol symbol(128, staff);
    symbol.ShowInfoPanel();
    ASSERT_EQ(bridge.CountOf("ShowOptionsForSymbol"), 1u);
    // The hub records arguments as text, so the symbol's address is put through the same
    // formatting before comparing.
    EXPECT_EQ(bridge.CallsTo("ShowOptionsForSymbol")[0].args[0], RecordingHub::Format(static_cast<const void*>(&symbol)));
    EXPECT_EQ(symbol.GetSymbolReservedWord(), 0);
}

// ---- drawing ------------------------------------------------------------------------------

TEST_F(SymbolTest, DrawingPlacesTheFrameAndKeepsTheModel)
{
    auto* note = AddSpaced(90);
    // The frame is set apart from the layout x of 90 to show which one counts: from the frame the
    // symbol lands at 107, from the layout x it would be 102.
    note->SetFrame(95.7, 100, 20, 24);
    auto* symbol = AddItem(new StaffItemSymbol(243, staff));
    symbol->horizontalOffset = 12.5f;
    symbol->SetMark(&StaffItemMarks::verticalOffset, -30);
    symbol->layoutX = 5;
    symbol->flags |= kItemSelected;
    symbol->SetMark(&StaffItemMarks::markBits, 0x0800);
    Platform::RecordingContext context;
    symbol->Draw(&context, 0, staff);

    EXPECT_EQ(symbol->layoutX, 5) << "drawing never moves the symbol in the model";
    EXPECT_EQ(symbol->Marks().frameRect.origin.x, 107); // cut(cut(95.7) + 12.5)
    EXPECT_EQ(symbol->Marks().frameRect.origin.y, 70);
    const Platform::CGSize size = symbol->glyph->GetDrawCGSize();
    // The frame's corner uses the glyph's plain size, although the image and the selection are
    // drawn 1.9 times as large.
    EXPECT_EQ(symbol->Marks().frame.corner.x, static_cast<float>(107 + size.width));

    const auto images = context.CallsNamed("DrawImage");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].args[0], 107);
    // The shift of 5 belongs to the image alone; the frame stays at 70.
    EXPECT_EQ(images[0].args[1], 70 + 5) << "a flat sign is drawn 5 under its frame, on its line";
    EXPECT_NEAR(images[0].args[2], size.width * 1.9, 1.0) << "drawn at scale 1.9";

    const auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
    EXPECT_NEAR(fills[0].args[2], size.width * 1.9, 1e-4);
    EXPECT_NEAR(fills[0].args[3], size.height * 1.9, 1e-4);
    const auto rings = context.CallsNamed("StrokeEllipse");
    ASSERT_EQ(rings.size(), 1u);
    // The ring reaches 4 beyond the scaled glyph on each side, so it starts at 107 - 4 = 103 and
    // is 8 wider.
    EXPECT_EQ(rings[0].args[0], 103);
    EXPECT_NEAR(rings[0].args[2], size.width * 1.9 + 8, 1e-4);
}

TEST_F(SymbolTest, WithoutPreviousSpacedItemTheSystemMarginHolds)
{
    // SetUp clears this margin, so it has to be set here to be seen in the result.
    song.layout.firstSystemLeftMargin = 250; // 144 * 250 / 1000 = 36
    auto* symbol = AddItem(new StaffItemSymbol(128, staff));
    symbol->SetMark(&StaffItemMarks::verticalOffset, 4);
    symbol->Draw(nullptr, 0, staff);
    EXPECT_EQ(symbol->Marks().frameRect.origin.x, 36);
    EXPECT_EQ(symbol->Marks().frameRect.origin.y, 104);
}

TEST_F(SymbolTest, HiddenOrGlyphlessSymbolsDrawLittle)
{
    // Hiding suppresses both the glyph and its label, while a missing glyph leaves the label to be
    // drawn.
    struct Case {
        uint16_t code;
        bool hidden;
        size_t images, labelTexts;
    } cases[] = {{128, false, 1, 1}, {128, true, 0, 0}, {241, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StaffItemSymbol symbol(c.code, staff);
        symbol.SetLabelText(L"dolce");
        symbol.Marks().label->SetFont(ItemServices::SystemFont(12));
        if (c.hidden)
            symbol.flags |= kItemHidden;
        Platform::RecordingContext context;
        // Code that asks the hub for a context gets the same recording one that is passed to Draw,
        // so text painted by that way is recorded here too.
        bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
        bridge.ClearCalls();
        symbol.Draw(&context, 0, staff);
        EXPECT_EQ(context.CallsNamed("DrawImage").size(), c.images);
        // The label's text may go out through the hub or straight to the context, so the two
        // counts are added.
        EXPECT_EQ(bridge.CountOf("DrawNotationText") + context.CallsNamed("DrawText").size(), c.labelTexts);
    }
}

TEST_F(SymbolTest, WhileDraggingDrawingKeepsTheDraggedFrame)
{
    AddSpaced(0);
    auto* symbol = AddItem(new StaffItemSymbol(128, staff));
    // The first drawing gives the symbol a frame; the press is then aimed 1 inside its corner.
    symbol->Draw(nullptr, 0, staff);
    ASSERT_TRUE(symbol->MouseDown(symbol->Marks().frameRect.origin.x + 1, symbol->Marks().frameRect.origin.y + 1));
    symbol->MouseDraggedTo(Point2D{40, 30});
    // The origin is copied by value. A reference would follow the frame, and the comparison could
    // not show that the second drawing had moved it.
    const Platform::CGPoint dragged = symbol->Marks().frameRect.origin;
    symbol->Draw(nullptr, 0, staff);
    EXPECT_EQ(symbol->Marks().frameRect.origin.x, dragged.x);
    EXPECT_EQ(symbol->Marks().frameRect.origin.y, dragged.y);
}
