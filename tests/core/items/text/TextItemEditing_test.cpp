// Editing text items: spacing rules, merging continuation items back into
// their head, the editor view's life cycle and the press and drag that start
// a move, as call scripts on the recording bridge.

#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/strings/Utf8.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// One staff at y 100 in a fresh song, with the recording bridge installed around it. Members are
// destroyed in reverse order, so the song goes first and the bridge last; keep the bridge declared
// above the song, so that bridge calls made while the song is torn down still find it.
class TextEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
    }

    // Appends at the tail of the staff's text chain. On an empty staff the walk ends with a null
    // `last`, and inserting after null makes the item the first one.
    TextItem* AddText(const std::string& s)
    {
        auto* item = new TextItem(staff);
        item->SetTextFromNSString(s);
        TextItem* last = staff->firstTextItem;
        while (last && last->GetNext())
            last = static_cast<TextItem*>(last->GetNext());
        staff->InsertTextItemAfter(last, item);
        return item;
    }

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
    int editorObject = 0;
    // The handle is just the address of an int. The tests compare it and see it passed on, so it
    // has to be unique and non-null but needs no real editor behind it.
    TextEditorHandle editor = reinterpret_cast<TextEditorHandle>(&editorObject);
};

} // namespace

// Runs of blanks shrink to one and blanks after a hyphen vanish, so "Hap- py" becomes "Hap-py" and
// "-  -  x" becomes "--x". The second pass matters because text that was normalised once is
// normalised again on later layouts and must not drift.
TEST_F(TextEditingTest, NormalizingSpacingIsIdempotent)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Hap-py  birth-day", "Hap-py birth-day"},
        {"Hap- py    birth-   day", "Hap-py birth-day"},
        {"a     b", "a b"},
        {"-  -  x", "--x"},
        {"", ""},
        {"no change", "no change"},
    };
    for (const Case& c : cases) {
        TextItem item(staff);
        item.SetTextFromNSString(c.in);
        item.NormalizeSpacing();
        EXPECT_EQ(item.displayString, c.out) << c.in;
        item.NormalizeSpacing();
        EXPECT_EQ(item.displayString, c.out) << "twice: " << c.in;
    }
}

// A blank is put between two parts unless the first already ends in a hyphen or a blank: "a" and
// "b" give "a b", "a " and "b" give the same, and "Hap-" and "py" join directly.
TEST_F(TextEditingTest, MergingContinuationsJoinsTheLineBack)
{
    struct Case {
        std::vector<std::string> parts;
        std::string merged;
    } cases[] = {
        {{"Hap-", "py"}, "Hap-py"},
        {{"a", "b"}, "a b"},
        {{"a ", "b"}, "a b"},
        {{"one two", "three", "four-", "teen"}, "one two three four-teen"},
    };
    for (const Case& c : cases) {
        staff->DeleteTextItems();
        TextItem* head = AddText(c.parts[0]);
        head->line = 1;
        TextItem* previous = head;
        for (size_t i = 1; i < c.parts.size(); ++i) {
            TextItem* part = AddText(c.parts[i]);
            part->line = 1;
            // Continuations are tied by equal ids, not by their place in the chain alone: a part's
            // `continuesId` repeats the `continuedById` of the one before. Four parts use 101, 102
            // and 103, and the last part keeps a `continuedById` that names nothing.
            previous->continuedById = 100 + static_cast<uint32_t>(i);
            part->continuesId = previous->continuedById;
            previous = part;
        }
        // Stands right behind the last continuation and continues nothing, so a merge that went by
        // position would swallow it too.
        TextItem* other = AddText("free");
        head->MergeContinuations();
        EXPECT_EQ(head->displayString, c.merged);
        EXPECT_EQ(head->text, Platform::WideFromUtf8(c.merged));
        EXPECT_EQ(head->continuedById, 0u);
        EXPECT_EQ(head->next, other) << "the continuations are gone from the chain";
        EXPECT_EQ(other->previous, head);
        // The count covers what is left in the chain, the head and the free item, so no merged
        // part is still linked.
        EXPECT_EQ(staff->RelinkTextItems(), 2);
    }
}

// The ids 7 and 8 do not match, so the next item is neither joined nor removed. The head still
// loses its id, since nothing continues it; a stale 7 could otherwise claim an item that gets that
// id later.
TEST_F(TextEditingTest, AContinuationOfAnotherLineIsLeftAlone)
{
    TextItem* head = AddText("la");
    head->continuedById = 7;
    TextItem* stranger = AddText("li");
    stranger->continuesId = 8;
    head->MergeContinuations();
    EXPECT_EQ(head->displayString, "la");
    EXPECT_EQ(head->next, stranger);
    EXPECT_EQ(head->continuedById, 0u);
}

TEST_F(TextEditingTest, AttachingAnEditorTakesItsValues)
{
    bridge.Script("TextEditorGetText", std::wstring(L"Presto"));
    bridge.Script("TextEditorGetFontName", std::wstring(L"DejaVu Serif"));
    bridge.Script("TextEditorGetFontSize", int32_t{18});
    TextItem item(staff);
    // Cleared first, so the 1 expected below can come from attaching the editor alone.
    item.commitPending = 0;
    item.SetEditField(editor);
    EXPECT_TRUE(item.IsEditedBy(editor));
    EXPECT_EQ(item.text, L"Presto");
    EXPECT_EQ(item.displayString, "Presto");
    EXPECT_EQ(item.fontName, L"DejaVu Serif");
    EXPECT_EQ(item.fontSize, 18);
    EXPECT_EQ(item.commitPending, 1);
    EXPECT_NE(item.flags & TextItem::kTextNeedsLayout, 0u);
    EXPECT_EQ(bridge.CallsTo("TextEditorSetParentTextItem").size(), 1u);

    // A different editor: the first one is let go.
    int otherObject = 0;
    bridge.ClearCalls();
    item.SetEditField(reinterpret_cast<TextEditorHandle>(&otherObject));
    const auto names = bridge.CallNames();
    // Stops the test here if there are too few calls, since the lines below index into the list.
    // Later calls for the new editor may follow; the two that let the old one go must come first.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "TextEditorReleaseTextField");
    EXPECT_EQ(names[1], "TextEditorRemoveFromNotationView");
    EXPECT_EQ(bridge.CallsTo("TextEditorReleaseTextField")[0].args[0],
              RecordingHub::Format(static_cast<const void*>(editor)));
    item.SetEditField(nullptr);
    EXPECT_EQ(item.editor, nullptr);
}

TEST_F(TextEditingTest, CommitTakesTheEditorsValuesAndClosesIt)
{
    bridge.Script("TextEditorGetText", std::wstring(L"typed"));
    bridge.Script("TextEditorGetFontName", std::wstring(L"Helvetica"));
    bridge.Script("TextEditorGetFontSize", int32_t{20});
    bridge.Script("TextEditorGetFrame", Platform::MakeCGRect(10, 20, 300, 24));
    bridge.Script("TextEditorGetYOffsetFromBaseline", int32_t{40});
    bridge.Script("TextEditorGetXOffsetFromBeat", int32_t{-3});
    bridge.Script("TextEditorGetLinkedBeat", int32_t{6});
    TextItem item(staff);
    // Set directly instead of through `SetEditField`, which would already copy the editor's text
    // and so hide what the commit itself takes over.
    item.editor = editor;
    item.CommitEditor();
    EXPECT_EQ(item.text, L"typed") << "an empty item takes the editor's text";
    EXPECT_EQ(item.fontSize, 20);
    EXPECT_EQ(item.fontName, L"Helvetica");
    EXPECT_EQ(item.Marks().frameRect.size.width, 300);
    EXPECT_EQ(item.yOffsetFromBaseline, 40);
    EXPECT_EQ(item.xOffsetFromBeat, -3);
    EXPECT_EQ(item.beatNumber, 6);
    EXPECT_EQ(item.editor, nullptr);
    EXPECT_EQ(bridge.CountOf("TextEditorRemoveFromNotationView"), 1u);

    TextItem kept(staff);
    kept.SetText(L"kept");
    // The same scripted editor still answers "typed", so the text that stays shows that a commit
    // fills in text for an empty item and does not overwrite existing text.
    kept.editor = editor;
    kept.CommitEditor();
    EXPECT_EQ(kept.text, L"kept") << "an item with text keeps it";
}

TEST_F(TextEditingTest, OpeningAnEditorHandsItTheItem)
{
    TextItem item(staff);
    item.SetText(L"Rit.");
    item.yOffsetFromBaseline = 12;
    item.xOffsetFromBeat = 5;
    item.beatNumber = 3;
    // `TextEditorCreate` is not scripted yet, so the bridge hands back no editor. The item must
    // come out as it went in, without the frame an editor would have given it.
    item.OpenEditor();
    EXPECT_EQ(item.editor, nullptr) << "no notation view: no editor";
    EXPECT_EQ(item.Marks().frameRect.size.width, 0) << "and the item keeps its frame";

    bridge.Script("TextEditorCreate", editor);
    bridge.ClearCalls();
    item.OpenEditor();
    EXPECT_EQ(item.editor, editor);
    // The whole order is fixed here: the text is measured before the editor exists, the editor
    // gets its parent, offsets, staff, font, text and beat next, and it joins the view after that,
    // so it never shows half set up. The redraw request comes last.
    EXPECT_EQ(bridge.CallNames(),
              (std::vector<std::string>{"GetWTextSize", "TextEditorCreate", "TextEditorSetParentTextItem",
                                        "TextEditorSetYOffsetFromBaseline", "TextEditorSetXOffsetFromBeat",
                                        "TextEditorSetParentStaff", "TextEditorSetFont", "TextEditorSetText",
                                        "TextEditorSetLinkedBeat", "TextEditorAddToNotationView",
                                        "TextEditorRequestRedraw"}));
    EXPECT_EQ(bridge.CallsTo("TextEditorSetText")[0].args[1], "Rit.");
    EXPECT_EQ(bridge.CallsTo("TextEditorSetLinkedBeat")[0].args[1], "3");
    EXPECT_EQ(item.Marks().frameRect.size.width, 400) << "the editor's width";
    bridge.ClearCalls();
}

// The frame runs from y 50 to 70, and four points more on either side accept 46 to 74 with both
// ends included. Sideways there is no slack: x must lie from 100 to 140, so 99.5 misses.
TEST_F(TextEditingTest, PressHitsTheFrameWithFourAboveAndBelow)
{
    TextItem item(staff);
    item.SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(100, 50, 40, 20));
    item.dragOffsetX = 9;
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {{100, 46, true}, {140, 74, true}, {120, 45.5, false}, {120, 74.5, false},
                 {99.5, 60, false}, {140.5, 60, false}};
    for (const Case& c : cases)
        EXPECT_EQ(item.MouseDown(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A press starts a new drag, so the 9 left from before must not count towards the next one.
    EXPECT_EQ(item.dragOffsetX, 0);
    bridge.Script("GetControlSelected", true);
    EXPECT_FALSE(item.MouseDown(120, 60)) << "not while control-selecting";
}

TEST_F(TextEditingTest, DragsOpenAnEditorThenMoveIt)
{
    bridge.Script("TextEditorCreate", editor);
    TextItem* item = AddText("Fine");
    item->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(100, 50, 40, 20));
    item->layoutX = 90;
    item->xOffsetFromBeat = 4;
    item->yOffsetFromBaseline = 30;
    item->MouseDraggedTo(Point2D{2, 3});
    EXPECT_EQ(item->editor, editor);
    EXPECT_NE(item->flags & kItemHidden, 0u) << "the editor stands in for the item";
    EXPECT_EQ(song.layout.textPlacementMode, 1);
    EXPECT_EQ(item->layoutX, 90) << "the first step only opens the editor";
    item->MouseDragged(10.7, -5.2);
    EXPECT_EQ(bridge.CountOf("TextEditorMove"), 1u);
    EXPECT_EQ(item->Marks().frameRect.origin.x, 110.7);
    EXPECT_EQ(item->xOffsetFromBeat, 14);
    EXPECT_EQ(item->yOffsetFromBaseline, 35);
    EXPECT_EQ(item->layoutX, 100);
    // The 2 of the opening step is counted with the 10.7, although that step moved nothing. The
    // offset is the length of the whole drag, not the distance the item has moved.
    EXPECT_EQ(item->dragOffsetX, 12.7);
}

TEST_F(TextEditingTest, WithoutAnEditorViewADragLeavesTheItemVisibleAndAsSaved)
{
    // No notation view: the bridge makes no editor.
    TextItem* item = AddText("Fine");
    item->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(100, 50, 40, 20));
    // Compares the record byte for byte, so a field the single checks do not name, such as an
    // offset or the beat, would also be caught if a failed drag changed it.
    const std::vector<uint8_t> before = item->RecordBytes();
    item->MouseDraggedTo(Point2D{2, 3});
    item->MouseDragged(10.7, -5.2);
    EXPECT_EQ(bridge.CountOf("TextEditorCreate"), 2u) << "each step tries to open one";
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_EQ(item->flags & kItemHidden, 0u);
    EXPECT_EQ(song.layout.textPlacementMode, 0);
    EXPECT_EQ(item->Marks().frameRect.size.width, 40);
    EXPECT_EQ(item->RecordBytes(), before) << "the saved record is the same";
    // The release has no editor to commit and must not leave the item hidden either.
    item->MouseUp();
    EXPECT_EQ(item->flags & kItemHidden, 0u);
}

// Two fingers on the screen keep the editor shut, yet the distance is still added up to 5. The
// lock is stricter: the step returns before it counts anything, so the offset stays at 5 instead
// of growing to 10.
TEST_F(TextEditingTest, LockedOrMultiTouchDragsDoNothing)
{
    bridge.Script("TextEditorCreate", editor);
    TextItem* item = AddText("Fine");
    bridge.Script("GetTouchCount", int32_t{2});
    item->MouseDragged(5, 5);
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_EQ(item->dragOffsetX, 5);
    staff->textDragLock = 1;
    item->MouseDragged(5, 5);
    EXPECT_EQ(item->dragOffsetX, 5) << "under the lock nothing changes";
}

TEST_F(TextEditingTest, TheTextPanelSeesNormalizedLyrics)
{
    TextItem* lyric = AddText("la  la- la");
    lyric->line = 1;
    lyric->ShowInfoPanel();
    EXPECT_EQ(lyric->text, L"la la-la");
    TextItem* free = AddText("a  b");
    free->ShowInfoPanel();
    EXPECT_EQ(free->text, L"a  b") << "free text keeps its spaces";
    EXPECT_EQ(bridge.CountOf("ShowInfoForTextItem"), 2u);
}

// One flag, `kItemHidden`, serves both the text's own invisibility and the time an editor stands
// in for it. The drop therefore has to bring back the value from before the drag; simply clearing
// the flag would make invisible text appear. The first step opens the editor, the second moves it
// far enough to be a real drag.
TEST_F(TextEditingTest, ADropKeepsTheTextsOwnVisibility)
{
    bridge.Script("TextEditorCreate", editor);
    for (bool invisible : {true, false}) {
        TextItem* item = AddText("Fine");
        item->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(100, 50, 40, 20));
        if (invisible)
            item->flags |= kItemHidden;
        item->MouseDragged(1, 1);
        ASSERT_EQ(item->editor, editor);
        EXPECT_NE(item->flags & kItemHidden, 0u) << "hidden while the editor stands in";
        item->MouseDragged(10, 10);
        item->MouseUp();
        EXPECT_EQ(item->editor, nullptr);
        EXPECT_EQ((item->flags & kItemHidden) != 0, invisible);
    }
}

TEST_F(TextEditingTest, AnItemThatGoesClosesThePanelsShowingIt)
{
    TextItem* item = AddText("Gone");
    item->Select();
    // Forgets the calls made by selecting, so the one counted below belongs to the deletion. The
    // panel is told which item goes by its address.
    bridge.ClearCalls();
    staff->DeleteSelectedTextItems();
    ASSERT_EQ(bridge.CountOf("CloseItemPanelsOf"), 1u);
    EXPECT_EQ(bridge.CallsTo("CloseItemPanelsOf")[0].args[0], RecordingHub::Format(static_cast<const void*>(item)));
}
