// Text items: construction defaults, the text setters keeping text and
// display string in step, clones (also of an item under edit), the staff's
// text chain, and the 'TexB' record against an independent encoder, with
// the older versions and truncated records.

#include "core/items/ItemRecords.h"
#include "core/items/ItemServices.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/BoundedReader.h"
#include "platform/graphics/Font.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CantavoCore;
using namespace TestSupport;

namespace {

// The fixed fields of a 'TexB' record at their offsets, and the units of a
// font name and a text.
std::vector<uint8_t> TexB(uint16_t version, std::vector<Field> fields, const std::u16string& fontName,
                          const std::u16string& text)
{
    // Text units start at offset 186 and two more bytes follow them, so an empty text gives 188
    // bytes and "Coda" gives 188 + 8 = 196. The length counts the whole record, tag and length
    // field included.
    const uint32_t length = 188 + 2 * static_cast<uint32_t>(text.size());
    // Each field is offset, width in bytes, value. The count at offset 46 is in UTF-16 units, so a
    // character beyond the basic plane counts twice.
    std::vector<Field> all = {{0, 4, Tag("TexB")}, {4, 4, length}, {8, 2, version}, {46, 2, uint32_t(text.size())}};
    all.insert(all.end(), fields.begin(), fields.end());
    // The name field has room for 60 units, offsets 58 to 177, and the next field starts at 178. A
    // longer name is cut here, and one of exactly 60 units fills the field with no zero after it.
    for (size_t i = 0; i < fontName.size() && i < 60; ++i)
        all.push_back({58 + 2 * i, 2, fontName[i]});
    for (size_t i = 0; i < text.size(); ++i)
        all.push_back({186 + 2 * i, 2, text[i]});
    return Encode(length, all);
}

// Runs the bytes through the record reader with the given staff as target. The tests take the
// result as the number of items read, so 0 means the record left nothing on the staff.
int ReadInto(Staff& staff, const std::vector<uint8_t>& bytes)
{
    BoundedReader reader(bytes.data(), bytes.size());
    ItemReadContext context;
    context.staff = &staff;
    return ReadItemRecords(reader, context);
}

// Collects the chain in link order from firstTextItem. The cast is unchecked and relies on this
// chain holding nothing but text items.
std::vector<TextItem*> TextChain(const Staff& staff)
{
    std::vector<TextItem*> items;
    for (StaffItem* t = staff.firstTextItem; t; t = t->GetNext())
        items.push_back(static_cast<TextItem*>(t));
    return items;
}

class TextItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture keeps a plain pointer for the tests and does not delete the staff once it
        // has been appended to the song.
        staff = new Staff;
        // Frames are measured from this position: a text with an offset of -30 has its frame at y
        // = 100 - 30 = 70. Tests that read into a staff of their own set the same value there.
        staff->yPosition = 100;
        song.AppendStaff(staff);
        // The first system at the top of the view.
        song.layout.systemHeights = {0};
    }

    // The order of these members matters. The hub must exist before its address is installed, and
    // since members go in reverse order, the song is destroyed while the hub is still there to
    // take the calls that dying items make.
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
};

} // namespace

// ---- construction and setters --------------------------------------------------------

TEST(TextItemDefaults, WithoutASongAvenirAtSixteen)
{
    Staff staff;
    TextItem item(&staff);
    EXPECT_EQ(item.kind, kStaffItemText);
    EXPECT_EQ(item.fontName, L"Avenir-Book");
    EXPECT_EQ(item.fontSize, 16);
    EXPECT_EQ(item.frameHeight, 16);
    EXPECT_EQ(item.beatNumber, 0);
    EXPECT_EQ(item.anchorTime, -1);
    EXPECT_EQ(item.commitPending, 1);
    EXPECT_EQ(item.line, 0);
    ASSERT_NE(item.font, nullptr) << "a name without font gives the system font";
    EXPECT_EQ(item.font->PointSize(), 16);
}

TEST_F(TextItemTest, WithASongItsTextFont)
{
    // The song's font is set before the item is built, because the constructor is what takes it
    // over; the frame height follows the font size.
    song.fonts.textFontName = L"DejaVu Sans";
    song.fonts.textFontSize = 11;
    TextItem item(staff);
    EXPECT_EQ(item.fontName, L"DejaVu Sans");
    EXPECT_EQ(item.fontSize, 11);
    EXPECT_EQ(item.frameHeight, 11);
}

// Text items of one font share it; another size or name is another font,
// and the system font stays apart from a font named "System".
TEST(TextItemDefaults, ItemsOfOneFontShareIt)
{
    Staff staff;
    TextItem a(&staff);
    TextItem b(&staff);
    ASSERT_NE(a.font, nullptr);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(ItemServices::SystemFont(12), ItemServices::SystemFont(12));
    EXPECT_NE(ItemServices::SystemFont(12), ItemServices::SystemFont(13));
    EXPECT_EQ(ItemServices::SystemFont(13)->PointSize(), 13);
    const FontRef named = ItemServices::NamedFont("System", 12);
    // Whether a font called "System" can be found depends on the machine, so the two are compared
    // only if the look-up gave one. An unknown family gives null here, while an item built with an
    // unavailable name still gets the system font.
    if (named) {
        EXPECT_NE(named, ItemServices::SystemFont(12));
    }
    EXPECT_EQ(ItemServices::NamedFont("No Such Font Family Anywhere", 12), nullptr);
}

TEST(TextItemSetters, TextAndDisplayStringStayInStep)
{
    Staff staff;
    TextItem item(&staff);
    // Seven characters of one unit each and the clef's surrogate pair make the length of 9. The
    // display string holds the same text as UTF-8, with two bytes for each accented letter and
    // four for the clef.
    item.SetText(L"la \u00e9t\u00e9 \U0001D11E");
    EXPECT_EQ(item.displayString, "la \xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E");
    EXPECT_EQ(item.GetTextLength(), 9) << "the clef beyond the basic plane takes two units";

    // This setter turns each byte into one character, so 0xE9 becomes U+00E9, and the display
    // string is then encoded anew with two bytes for it. The NSString setter further down decodes
    // UTF-8 instead: its bytes C3 A7 give a single character.
    item.SetTextFromStdString(std::string("caf\xE9"));
    EXPECT_EQ(item.text, L"caf\u00e9");
    EXPECT_EQ(item.displayString, "caf\xC3\xA9");

    // No length is passed, so the closing 0 is what ends the text. The units D834 DD1E must come
    // out joined as the one character U+1D11E.
    const uint16_t units[] = {'a', 0xD834, 0xDD1E, 'b', 0};
    item.SetTextFromUTF16(units);
    EXPECT_EQ(item.text, L"a\U0001D11Eb");
    // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
    // would otherwise become part of \x9E.
    EXPECT_EQ(item.displayString, "a\xF0\x9D\x84\x9E" "b");

    item.SetTextFromNSString("Fa\xC3\xA7on");
    EXPECT_EQ(item.text, L"Fa\u00e7on");
    item.SetTextFromCString("plain");
    EXPECT_EQ(item.text, L"plain");
    EXPECT_EQ(item.displayString, "plain");
    // Null is accepted and clears the text, so the "plain" set just before must be gone.
    item.SetTextFromCString(nullptr);
    EXPECT_TRUE(item.text.empty());
}

TEST(TextItemSetters, CopyTextUTF16)
{
    Staff staff;
    TextItem item(&staff);
    // An empty text gives null, not an array of no units, so a caller has to check before reading.
    EXPECT_EQ(item.CopyTextUTF16(), nullptr);
    item.SetText(L"do\U0001D11E");
    // The caller owns the array and frees it with delete[], which this pointer type does.
    std::unique_ptr<uint16_t[]> copy(item.CopyTextUTF16());
    ASSERT_NE(copy, nullptr);
    // The array comes without its size, so GetTextLength is what bounds it: "do" and the clef's
    // pair make 4 units. The test stops here on another length, before the copy is read up to that
    // bound.
    ASSERT_EQ(item.GetTextLength(), 4);
    EXPECT_EQ(std::vector<uint16_t>(copy.get(), copy.get() + 4), (std::vector<uint16_t>{'d', 'o', 0xD834, 0xDD1E}));
}

TEST(TextItemSetters, PositionLocationAndFontChangesMarkForLayout)
{
    Staff staff;
    TextItem item(&staff);
    item.SetPosition(30, 7);
    EXPECT_EQ(item.xOffsetFromBeat, 30);
    EXPECT_EQ(item.beatNumber, 7);
    item.SetLocation(12.5, 40);
    EXPECT_EQ(item.Marks().frameRect.origin.x, 12.5);
    EXPECT_EQ(item.Marks().frameRect.origin.y, 40);
    // The text is still empty at this point, so the new size is stored without asking for layout.
    // Once a text is set, the change of font name below must leave the flag on.
    item.SetFontSize(20);
    EXPECT_EQ(item.fontSize, 20);
    EXPECT_EQ(item.flags & TextItem::kTextNeedsLayout, 0u) << "no text: nothing to lay out";
    item.SetText(L"Andante");
    item.SetFontName(L"Liberation Serif");
    EXPECT_EQ(item.fontName, L"Liberation Serif");
    EXPECT_NE(item.flags & TextItem::kTextNeedsLayout, 0u);
}

// ---- clones and the editor ----------------------------------------------------------------

TEST_F(TextItemTest, CloneCopiesTheFieldsButNeitherEditorNorAnchorNote)
{
    TextItem item(staff);
    item.SetText(L"Allegro");
    // The fields get values unlike those of a new item, so that one left out of Clone would show
    // up in the comparisons below.
    item.flags = kItemSelected | TextItem::kTextCentred;
    item.layoutX = 300;
    item.line = 2;
    item.continuesId = 5;
    item.continuedById = 6;
    item.yOffsetFromBaseline = -14;
    item.xOffsetFromBeat = 9;
    item.beatNumber = 12;
    item.frameViewType = 2;
    item.SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(1, 2, 3, 4));
    item.anchorTime = 7560;
    item.voice = 2;
    item.dragOffsetX = 3;
    // Cleared on the source because a clone does not take this value over: it starts with 1 like
    // any newly built item.
    item.commitPending = 0;
    StaffItem note;
    // The pointer to the note is dropped in the clone while the anchor time is kept, so the copy
    // still knows its place in time without pointing at a note.
    item.anchorNote = &note;
    std::unique_ptr<TextItem> copy(item.Clone());
    EXPECT_EQ(copy->text, L"Allegro");
    EXPECT_EQ(copy->displayString, "Allegro");
    EXPECT_EQ(copy->flags, item.flags);
    EXPECT_EQ(copy->layoutX, 300);
    EXPECT_EQ(copy->line, 2);
    EXPECT_EQ(copy->continuesId, 5u);
    EXPECT_EQ(copy->continuedById, 6u);
    EXPECT_EQ(copy->yOffsetFromBaseline, -14);
    EXPECT_EQ(copy->xOffsetFromBeat, 9);
    EXPECT_EQ(copy->beatNumber, 12);
    EXPECT_EQ(copy->frameViewType, 2);
    EXPECT_EQ(RecordingHub::Format(copy->Marks().frameRect), "(1,2,3,4)");
    EXPECT_EQ(copy->anchorTime, 7560);
    EXPECT_EQ(copy->voice, 2);
    EXPECT_EQ(copy->dragOffsetX, 3);
    EXPECT_EQ(copy->anchorNote, nullptr);
    EXPECT_EQ(copy->editor, nullptr);
    EXPECT_EQ(copy->commitPending, 1);
    EXPECT_EQ(copy->staff, staff);
}

TEST_F(TextItemTest, CloneOfAnItemUnderEditCarriesTheTypedText)
{
    // Only the address of this int is used, as the editor's handle. Calls about the editor go to
    // the recording hub, which answers with the values scripted below.
    int editorObject = 0;
    TextEditorHandle editor = reinterpret_cast<TextEditorHandle>(&editorObject);
    // The answers must be in place before Clone, which asks the editor for its text, both offsets
    // and the frame, stores them in the source item and copies from there.
    bridge.Script("TextEditorGetText", std::wstring(L"typed so far"));
    bridge.Script("TextEditorGetYOffsetFromBaseline", int32_t{-22});
    bridge.Script("TextEditorGetXOffsetFromBeat", int32_t{6});
    bridge.Script("TextEditorGetFrame", Platform::MakeCGRect(50, 60, 70, 20));
    {
        TextItem item(staff);
        item.SetText(L"old");
        item.editor = editor;
        EXPECT_TRUE(item.IsEditedBy(editor));
        EXPECT_FALSE(item.IsEditedBy(nullptr));
        std::unique_ptr<TextItem> copy(item.Clone());
        EXPECT_EQ(copy->text, L"typed so far");
        EXPECT_EQ(item.text, L"typed so far") << "the source is brought up to date first";
        EXPECT_EQ(copy->yOffsetFromBaseline, -22);
        EXPECT_EQ(copy->xOffsetFromBeat, 6);
        EXPECT_EQ(copy->Marks().frameRect.origin.x, 50);
        EXPECT_EQ(copy->editor, nullptr);
        // Clearing the calls as the last step of the block leaves only what the two destructors
        // report. The copy has no editor, so it adds just its panel call; the other four calls
        // come from the source item.
        bridge.ClearCalls();
    }
    // Deleting an item under edit takes its editor off the notation view;
    // each item that goes (the copy first) tells the panels showing it.
    const auto names = bridge.CallNames();
    EXPECT_EQ(names, (std::vector<std::string>{"CloseItemPanelsOf", "CloseItemPanelsOf",
                                               "TextEditorReleaseTextField", "TextEditorRemoveFromNotationView",
                                               "NotationViewRequestRedraw"}));
}

TEST_F(TextItemTest, TextChainInsertAppendAndRelink)
{
    auto* a = new TextItem(staff);
    auto* b = new TextItem(staff);
    auto* c = new TextItem(staff);
    // Inserting after null puts the item at the head, and the result is the length of the chain
    // afterwards. That is why c, inserted last with null, ends up in front of a and b.
    EXPECT_EQ(staff->InsertTextItemAfter(nullptr, a), 1);
    EXPECT_EQ(staff->InsertTextItemAfter(a, b), 2);
    EXPECT_EQ(staff->InsertTextItemAfter(nullptr, c), 3);
    EXPECT_EQ(TextChain(*staff), (std::vector<TextItem*>{c, a, b}));
    EXPECT_EQ(a->previous, c);
    EXPECT_EQ(b->previous, a);
    TextItem stranger(staff);
    auto* d = new TextItem(staff);
    EXPECT_EQ(staff->InsertTextItemAfter(&stranger, d), 3) << "not in the chain: nothing linked";
    // The refused item was never linked, so it still belongs to the test and has to be deleted
    // here.
    delete d;
    auto* e = new TextItem(staff);
    e->flags |= kItemSelected;
    // Appending walks from the given item to the end, so starting at c places e behind b.
    // RelinkTextItems then returns the new length of 4, and after it the back link and the count
    // of selected items are right.
    TextItem::AppendToList(c, e);
    EXPECT_EQ(b->next, e);
    EXPECT_EQ(staff->RelinkTextItems(), 4);
    EXPECT_EQ(e->previous, b);
    EXPECT_EQ(staff->textSelection, 1);
    EXPECT_EQ(bridge.CountOf("EnableSwipeLeftRecognizer"), 1u);
}

// ---- note look-ups for lyrics --------------------------------------------------------------

TEST_F(TextItemTest, AnchorAndLyricNotesAsTables)
{
    // Items of the chain: kind, layout x, time, tied backward.
    struct Spec {
        int16_t kind;
        int32_t x, time;
        uint32_t flags;
    };
    const Spec specs[] = {
        {kStaffItemNote, 100, 0, 0},      {kStaffItemNote, 150, 100, kItemTiedBackward},
        {kStaffItemRest, 200, 200, 0},    {kStaffItemNote, 250, 300, 0},
        {kStaffItemBar, 300, 400, 0},     {kStaffItemNote, 350, 400, kItemVisualOnly},
        {kStaffItemNote, 400, 500, 0},
    };
    std::vector<StaffItem*> items;
    for (const Spec& s : specs) {
        auto* item = new StaffItem;
        item->kind = s.kind;
        item->layoutX = s.x;
        item->time = s.time;
        item->flags = s.flags;
        // The staff keeps the items, while the vector holds the same pointers so that the tables
        // below can name an expected item by its index.
        staff->AppendItem(item);
        items.push_back(item);
    }
    // Base items are never tied: the flag on item 1 stands for a tie only
    // through the note class, so here item 1 counts as eligible. A visual-only
    // note is no answer at its own time, but stands as the note before a later one.
    struct AnchorCase {
        // The answer changes from item 1 to item 3 between x 199 and 210, around the rest at 200,
        // which is itself no answer. At 360 the visual-only note at 350 is passed over in favour
        // of item 3. Places before the first note give the first, and places after the last give
        // the last.
        uint32_t x;
        int expected; // index, -1 null
    } anchors[] = {{50, 0}, {100, 0}, {120, 0}, {199, 1}, {210, 3}, {260, 3}, {360, 3}, {400, 6}, {900, 6}};
    for (const bool pass : {false, true}) {
        // A text pass searches the notes instead of walking: the same answers.
        if (pass)
            staff->lyricLookup = Staff::LyricLookup{true};
        for (const AnchorCase& c : anchors) {
            StaffItem* found = staff->FindAnchorNoteAt(c.x);
            EXPECT_EQ(found, c.expected < 0 ? nullptr : items[static_cast<size_t>(c.expected)]) << c.x << (pass ? " in a pass" : "");
        }
        // By time the same places, each item's time for its x.
        const std::pair<int32_t, int> byTime[] = {{-50, 0}, {0, 0},   {40, 0},   {198, 1}, {210, 3},
                                                  {310, 3}, {410, 3}, {500, 6}, {1000, 6}};
        for (const auto& [time, expected] : byTime)
            EXPECT_EQ(staff->FindAnchorNoteAtTime(time), items[static_cast<size_t>(expected)]) << time << (pass ? " in a pass" : "");
        staff->lyricLookup = Staff::LyricLookup{};
    }
    // Two answers differ from the anchor look-up. Time 400 gives the visual-only item 5, and time
    // 600, past the last note at 500, gives null instead of the last note. A time before the first
    // note still gives item 0.
    struct LyricCase {
        int32_t time;
        int expected;
    } lyrics[] = {{0, 0}, {50, 0}, {100, 1}, {150, 1}, {300, 3}, {400, 5}, {500, 6}, {600, -1}, {-5, 0}};
    for (const LyricCase& c : lyrics) {
        StaffItem* found = staff->FindLyricNoteAt(c.time);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : items[static_cast<size_t>(c.expected)]) << c.time;
    }
    // The same answers while a text pass lets each lookup go on from the
    // last: in the table's order (times going back) and in time order.
    const std::vector<LyricCase> asListed(std::begin(lyrics), std::end(lyrics));
    // Sorted times let each look-up go on from where the last one stopped. The listed order ends
    // with 600 followed by -5, so there the look-up must also find its way back to the start.
    std::vector<LyricCase> inTimeOrder = asListed;
    std::sort(inTimeOrder.begin(), inTimeOrder.end(), [](const LyricCase& a, const LyricCase& b) { return a.time < b.time; });
    for (const std::vector<LyricCase>& cases : {asListed, inTimeOrder}) {
        staff->lyricLookup = Staff::LyricLookup{true};
        for (const LyricCase& c : cases) {
            StaffItem* found = staff->FindLyricNoteAt(c.time);
            EXPECT_EQ(found, c.expected < 0 ? nullptr : items[static_cast<size_t>(c.expected)]) << "in a pass, " << c.time;
        }
        staff->lyricLookup = Staff::LyricLookup{};
    }
    EXPECT_EQ(staff->GetLyricLineY(1), 10);
    EXPECT_EQ(staff->GetLyricLineY(3), -22);
}

// ---- the 'TexB' record ---------------------------------------------------------------------

TEST_F(TextItemTest, RecordMatchesTheLayout)
{
    TextItem item(staff);
    item.SetText(L"Coda");
    item.flags = kItemSelected | TextItem::kTextLeftAligned;
    // Each part is cut toward zero before the edges are added up. The right edge is 40 + 55 = 95,
    // although 40.7 + 55.9 would give 96, and the bottom edge is -12 + 20 = 8. The record holds
    // top, left, bottom and right at offsets 16 to 22.
    item.SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(40.7, -12.2, 55.9, 20.6));
    item.layoutX = 1234;
    item.yOffsetFromBaseline = 33;
    item.xOffsetFromBeat = -4;
    item.beatNumber = 9;
    item.voice = 3;
    item.fontName = L"Helvetica";
    // The font object is given size 15 while fontSize is left as it was. Writing takes the size
    // from the object, puts it at offset 40 and stores it back in the item.
    item.font = ItemServices::SystemFont(15);
    item.anchorTime = -1;
    const auto bytes = Written(item);
    const auto expected = TexB(263,
                               {{10, 2, 2}, {12, 4, item.flags}, {16, 2, uint16_t(-12)}, {18, 2, 40},
                                {20, 2, 8}, {22, 2, 95}, {24, 4, 1234}, {28, 2, 55}, {30, 2, 33},
                                {32, 2, uint16_t(-4)}, {34, 2, 9}, {36, 2, 20}, {40, 2, 15}, {48, 1, 3},
                                {178, 2, 0}, {180, 2, 0}, {182, 4, 0xFFFFFFFF}},
                               u"Helvetica", u"Coda");
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(item.fontSize, 15) << "taken from the font object";
}

TEST_F(TextItemTest, LengthOfAThreeCharacterText)
{
    TextItem item(staff);
    item.SetText(L"abc");
    const auto bytes = Written(item);
    // The size is asserted first because the last two bytes are read by index. Three units fill
    // offsets 186 to 191, which leaves 192 and 193 as the zero bytes after the text.
    ASSERT_EQ(bytes.size(), 194u);
    EXPECT_EQ(BoundedReader(bytes.data(), bytes.size()).U32At(4), 194u);
    EXPECT_EQ(bytes[192], 0);
    EXPECT_EQ(bytes[193], 0);
    TextItem empty(staff);
    EXPECT_TRUE(Written(empty).empty()) << "an empty text writes nothing";
}

TEST_F(TextItemTest, WriteReadWriteIsIdentity)
{
    // Two systems; the last start is the end of the music.
    song.layout.systemStarts = {0, 500, 1000};
    song.layout.systemHeights = {0, 300};
    struct Case {
        const wchar_t* text;
        int32_t line;
        int32_t layoutX;
    } cases[] = {{L"Moderato", 0, 120}, {L"la la \u00e9t\u00e9", 0, 640}, {L"\U0001D11E clef", 0, 10}};
    for (const Case& c : cases) {
        TextItem item(staff);
        item.SetText(c.text);
        item.line = c.line;
        item.layoutX = c.layoutX;
        item.yOffsetFromBaseline = -30;
        // The frame's y has to agree with the offset of -30 set above. Reading works y out again
        // from the staff's position and the offset, so another value here would not survive the
        // round trip.
        item.SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(c.layoutX, 100 - 30, 60, 18));
        item.beatNumber = 4;
        item.voice = 1;
        // Writing also sets the item's system fields from its layout x: 640 lies past the second
        // start at 500 and gives system 1 with height 300, while 120 and 10 stay in system 0.
        const auto first = Written(item);
        EXPECT_EQ(item.systemIndex, c.layoutX >= 500 ? 1 : 0);
        EXPECT_EQ(item.systemHeight, c.layoutX >= 500 ? 300 : 0);
        Staff read;
        read.yPosition = 100;
        ASSERT_EQ(ReadInto(read, first), 1);
        auto chain = TextChain(read);
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain[0]->text, c.text);
        EXPECT_EQ(chain[0]->Marks().frameRect.origin.y, 70);
        // The item read back sits on a staff that was appended to no song, yet it has to write the
        // same bytes as the item that had the song's layout at hand.
        EXPECT_EQ(Written(*chain[0]), first);
    }
}

TEST_F(TextItemTest, OlderVersionsAndOddValues)
{
    // The digits in the first names are the offsets in the record, and the int32_t fields are the
    // values expected after reading. In the rows before version 263 the stored offset is doubled
    // and negated and the size doubled: 12 and 9 become -24 and 18, while 263 takes them as they
    // are. A size of 0 or -1 gives 16, and a line of 150 gives 0. Version 257 yields voice 1
    // whatever is stored, and 257 and 259 yield no anchor time.
    struct Case {
        uint16_t version;
        int16_t y30, size40, line44;
        uint8_t voice48;
        int32_t yOffset, fontSize, line, voice, anchorTime;
    } cases[] = {
        {262, 12, 9, 0, 4, -24, 18, 0, 4, 0x0102},
        {263, 12, 9, 0, 4, 12, 9, 0, 4, 0x0102},
        {263, 12, 0, 150, 2, 12, 16, 0, 2, 0x0102},
        {257, 5, 7, 0, 3, -10, 14, 0, 1, -1},
        {259, 5, -1, 0, 3, -10, 16, 0, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto bytes = TexB(c.version,
                                {{30, 2, uint16_t(c.y30)}, {40, 2, uint16_t(c.size40)}, {44, 2, uint16_t(c.line44)},
                                 {48, 1, c.voice48}, {182, 4, 0x0102}},
                                u"Helvetica", u"Lento");
        Staff read;
        read.yPosition = 100;
        ASSERT_EQ(ReadInto(read, bytes), 1);
        TextItem* t = TextChain(read).at(0);
        EXPECT_EQ(t->yOffsetFromBaseline, c.yOffset);
        EXPECT_EQ(t->fontSize, c.fontSize);
        EXPECT_EQ(t->line, c.line);
        EXPECT_EQ(t->voice, c.voice);
        EXPECT_EQ(t->anchorTime, c.anchorTime);
        EXPECT_EQ(t->text, L"Lento");
        EXPECT_EQ(t->Marks().frameRect.origin.y, 100 + c.yOffset);
    }
}

TEST_F(TextItemTest, OldLyricRecordFindsItsAnchorNoteAndAsksForLayout)
{
    Staff read;
    read.yPosition = 100;
    auto* note = new StaffItem;
    note->kind = kStaffItemNote;
    note->layoutX = 80;
    note->time = 3780;
    // The note must be on the staff before the record is read, because the anchor is looked up
    // during reading. A record of version 259 gives no anchor time of its own, so the item takes
    // the note's 3780.
    read.AppendItem(note);
    const auto bytes = TexB(259, {{24, 4, 90}, {44, 2, 2}, {30, 2, 7}}, u"Helvetica", u"ky-ri-e");
    ASSERT_EQ(ReadInto(read, bytes), 1);
    TextItem* t = TextChain(read).at(0);
    EXPECT_EQ(t->line, 2);
    EXPECT_EQ(t->anchorNote, note);
    EXPECT_EQ(t->anchorTime, 3780);
    EXPECT_NE(t->flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_EQ(t->yOffsetFromBaseline, read.GetLyricLineY(2)) << "a lyric's offset is its line's";
    EXPECT_EQ(t->Marks().frameRect.origin.y, 100 - read.GetLyricLineY(2));
}

TEST_F(TextItemTest, FontNamesFromTheRecord)
{
    // Only the exact name "Chalkboard" is replaced, so "Chalkboard2" passes unchanged. The name of
    // 60 units fills its field with no closing zero and must stop there without running into the
    // next field. Even an empty name leaves the item with a font.
    struct Case {
        std::u16string stored;
        std::wstring expected;
    } cases[] = {
        {u"Chalkboard", L"ChalkboardSE-Regular"},
        {u"Chalkboard2", L"Chalkboard2"},
        {std::u16string(60, u'x'), std::wstring(60, L'x')},
        {u"", L""},
    };
    for (const Case& c : cases) {
        Staff read;
        ASSERT_EQ(ReadInto(read, TexB(263, {}, c.stored, u"t")), 1);
        EXPECT_EQ(TextChain(read).at(0)->fontName, c.expected);
        ASSERT_NE(TextChain(read).at(0)->font, nullptr);
    }
    // Before version 257 the name is 8-bit and no text is read: no item.
    auto old = Encode(200, {{0, 4, Tag("TexB")}, {4, 4, 200}, {8, 2, 256}, {46, 2, 3}, {58, 1, 'H'}, {186, 2, 'a'}});
    Staff read;
    EXPECT_EQ(ReadInto(read, old), 0);
    TextItem item(&read);
    // Called directly, ReadRecord accepts the old record and takes over its name. The record
    // reader above gives no item for the same bytes, as it also does for a newer record with an
    // empty text.
    ASSERT_TRUE(item.ReadRecord(old.data(), static_cast<uint32_t>(old.size())));
    EXPECT_EQ(item.fontName, L"H");
    EXPECT_TRUE(item.text.empty());
}

TEST_F(TextItemTest, LongFontNamesAreCutBeforeACharacter)
{
    TextItem item(staff);
    item.SetText(L"x");
    // The name is 61 units long, and the last slot, index 59 at offset 176, would get only the
    // first half of the pair. That half is left out and the slot stays 0. With 58 letters the pair
    // fits exactly, and its second half DD1E lands in that slot.
    item.fontName = std::wstring(59, L'a') + L"\U0001D11E";
    auto bytes = Written(item);
    EXPECT_EQ(BoundedReader(bytes.data(), bytes.size()).U16At(58 + 2 * 58), 'a');
    EXPECT_EQ(BoundedReader(bytes.data(), bytes.size()).U16At(58 + 2 * 59), 0) << "no half of a pair";
    item.fontName = std::wstring(58, L'a') + L"\U0001D11E";
    bytes = Written(item);
    EXPECT_EQ(BoundedReader(bytes.data(), bytes.size()).U16At(58 + 2 * 59), 0xDD1E);
    Staff read;
    ASSERT_EQ(ReadInto(read, bytes), 1);
    EXPECT_EQ(TextChain(read).at(0)->fontName, item.fontName);
}

TEST_F(TextItemTest, TruncatedAndEmptyRecordsGiveNoItem)
{
    TextItem item(staff);
    item.SetText(L"Fine");
    const auto whole = Written(item);
    // Cuts start at 8 so that the tag and the length field are whole and the two length bytes
    // changed below exist.
    for (size_t cut = 8; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        Staff a;
        EXPECT_EQ(ReadInto(a, part), 0) << cut;
        // The length is stored with its high byte first, so offsets 6 and 7 are its low half.
        // Without this change the record claims more bytes than there are and is refused at every
        // cut.
        part[6] = static_cast<uint8_t>(cut >> 8);
        part[7] = static_cast<uint8_t>(cut);
        Staff b;
        const int read = ReadInto(b, part);
        // A record that claims its cut length keeps what text it still holds.
        if (cut < 188) {
            EXPECT_EQ(read, 0) << cut;
        } else {
            ASSERT_EQ(read, 1) << cut;
            // Only whole units count: cuts of 188 and 189 both leave "F", 190 leaves "Fi", and 194
            // already holds all of "Fine" although the two bytes after the text are missing. Below
            // 188 not even one unit is left, so there is no item.
            EXPECT_EQ(TextChain(b).at(0)->text, std::wstring(L"Fine").substr(0, (cut - 186) / 2));
        }
    }
    // This record is complete at 188 bytes and its length is right. The empty text alone is why no
    // item is counted or linked to the staff.
    auto empty = TexB(263, {}, u"Helvetica", u"");
    Staff c;
    EXPECT_EQ(ReadInto(c, empty), 0);
    EXPECT_EQ(c.firstTextItem, nullptr);
}
