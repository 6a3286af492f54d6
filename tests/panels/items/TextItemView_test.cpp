// The text item view that stands in for a text item: its drag step and the
// item's drag through it, the spacing rules of lyric text, its font
// resolution, its own cursor, and handles whose view is gone.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/text/TextItem.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/TextItemView.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

using CantavoCore::TextItem;

namespace {

// The text editor answers the hub as in the program.
struct TextViewFixture : PanelFixture {
    TextViewFixture() { bridge.setReceiver<TextEditorReceiver>(&TextEditors::shared()); }
    ~TextViewFixture() override
    {
        bridge.setReceiver<TextEditorReceiver>(nullptr);
        Flush();
    }

    // Adds the item at the tail of the staff's list, in the given frame. For an empty list last is
    // null and the item becomes the first.
    TextItem* AddText(const std::wstring& text, Platform::CGRect frame)
    {
        auto* item = new TextItem(staff);
        item->SetText(text);
        item->SetMark(&CantavoCore::StaffItemMarks::frameRect, frame);
        TextItem* last = staff->firstTextItem;
        while (last && last->GetNext())
            last = static_cast<TextItem*>(last->GetNext());
        staff->InsertTextItemAfter(last, item);
        return item;
    }
};

} // namespace

// ---- the drag --------------------------------------------------------------------------------------

TEST_F(TextViewFixture, ADragStepMovesTheFrameAndTheOffsets)
{
    // Start offsets, the step, and the offsets expected after it. The x offset is a whole number
    // and the y offset a float, so the two treat fractions differently.
    struct Case {
        double dx, dy;
        int32_t x0;
        int32_t y0;
        int32_t x1;
        float y1;
    };
    // The x offset adds dx and drops the fraction: 10 + 3.6 = 13.6 gives 13, and 10 - 3.6 = 6.4
    // gives 6. The y offset subtracts dy, because it grows upwards while the frame's y grows
    // downwards: 5 - (-2) = 7, and 0 - 0.5 = -0.5 is kept whole.
    const Case cases[] = {
        {3.6, -2.0, 10, 5, 13, 7.0f},
        {-3.6, 2.0, 10, 5, 6, 3.0f},
        {0.4, 0.5, 0, 0, 0, -0.5f},
    };
    for (const Case& c : cases) {
        TextItemView view(QRectF(100, 50, 200, 50));
        view.setXOffsetFromBeat(c.x0);
        view.setYOffsetFromBaseline(c.y0);
        view.move(c.dx, c.dy);
        EXPECT_EQ(view.getXOffsetFromBeat(), c.x1) << c.dx;
        EXPECT_FLOAT_EQ(view.yOffset(), c.y1) << c.dy;
        // The frame keeps the full fraction, 103.6 in the first case, although the x offset beside
        // it has been cut to a whole number.
        EXPECT_DOUBLE_EQ(view.getFrame().x(), 100 + c.dx);
        EXPECT_DOUBLE_EQ(view.getFrame().y(), 50 + c.dy);
    }
}

TEST_F(TextViewFixture, AnItemDraggedFourUnitsKeepsItsAnchoringAndFiveReanchorsIt)
{
    Score("clef key 4/4 q q q q |");
    struct Case {
        double dx, dy;
        bool reanchored;
    };
    // Re-anchoring needs more than 4 units along one axis, in either direction. It is not the
    // distance that counts: (4, 4) is about 5.7 units long and still keeps the anchor, while (5,
    // 0) loses it.
    const Case cases[] = {{4, 4, false}, {-4, -4, false}, {5, 0, true}, {0, 5, true}, {-5, 2, true}};
    for (const Case& c : cases) {
        TextItem* item = AddText(L"Fine", Platform::MakeCGRect(100, 40, 40, 20));
        // Any time other than -1 would do, since -1 is what a re-anchored item is left with and
        // what the check below looks for.
        item->anchorTime = 7;
        item->beatNumber = 3;
        // Free text: a drop re-anchors it by its beat, never to a lyric line.
        item->flags = TextItem::kTextForceFree;
        item->MouseDown(110, 45);
        item->MouseDragged(0.0, 0.0); // the first step opens the view
        ASSERT_NE(item->editor, nullptr);
        ASSERT_NE(TextEditors::viewOf(item->editor), nullptr);
        // The arguments are the step since the last call and not a position, so this one call is
        // the whole drag.
        item->MouseDragged(c.dx, c.dy);
        item->MouseUp();
        EXPECT_EQ(item->editor, nullptr) << "the view goes at the drop";
        EXPECT_EQ(item->anchorTime == -1, c.reanchored) << c.dx << "," << c.dy;
        EXPECT_EQ((item->flags & TextItem::kTextNeedsLayout) != 0, c.reanchored) << c.dx << "," << c.dy;
        // A re-anchored item may be given another beat, so its beat is checked just where the
        // anchoring has to stay.
        if (!c.reanchored) {
            EXPECT_EQ(item->beatNumber, 3);
        }
        EXPECT_DOUBLE_EQ(item->Marks().frameRect.origin.x, 100 + c.dx) << "the drop takes the view's place";
    }
    // Views dropped at the mouse release may still be waiting for their deletion, so they are
    // counted after the flush.
    Flush();
    EXPECT_EQ(TextEditors::liveCount(), 0u) << "no drag view is left behind";
}

TEST_F(TextViewFixture, WithTheDragLockNothingMoves)
{
    Score("clef key 4/4 q q q q |");
    // The lock sits on the staff, so it holds for the items on it. It is set before the first
    // step, since that step would otherwise open a view.
    staff->textDragLock = 1;
    TextItem* item = AddText(L"Fine", Platform::MakeCGRect(100, 40, 40, 20));
    item->MouseDragged(0.0, 0.0);
    // 20 units is far past the distance that re-anchors an item, so a lock that merely damped
    // small moves would be caught.
    item->MouseDragged(20.0, 20.0);
    item->MouseUp();
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_DOUBLE_EQ(item->Marks().frameRect.origin.x, 100);
    EXPECT_DOUBLE_EQ(item->Marks().frameRect.origin.y, 40);
    EXPECT_EQ(TextEditors::liveCount(), 0u);
}

TEST_F(TextViewFixture, ADraggedTextKeepsItsOwnVisibility)
{
    Score("clef key 4/4 q q q q |");
    // Both starting states are needed. The drag hides the item for its own purposes, so simply
    // clearing the bit at the drop would reveal a text the user had hidden.
    for (bool invisible : {true, false}) {
        TextItem* item = AddText(L"Hidden", Platform::MakeCGRect(100, 40, 40, 20));
        if (invisible)
            item->flags |= CantavoCore::kItemHidden;
        item->MouseDragged(0.0, 0.0);
        EXPECT_NE(item->flags & CantavoCore::kItemHidden, 0u) << "the view stands in while it moves";
        item->MouseDragged(12.0, 3.0);
        item->MouseUp();
        EXPECT_EQ((item->flags & CantavoCore::kItemHidden) != 0, invisible);
    }
}

// ---- text ----------------------------------------------------------------------------------------

TEST_F(TextViewFixture, SpacingCharactersAreRemovedAndTheItemFollows)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Runs of spaces shrink to one, and spaces after a hyphen vanish so that syllables join. A
    // space before a hyphen stays, which is why "a -  b" becomes "a -b" and not "a-b".
    const Case cases[] = {
        {L"one    two", L"one two"},
        {L"al- le- lu- ia", L"al-le-lu-ia"},
        {L"a -  b", L"a -b"},
        {L"plain words", L"plain words"},
        {L"", L""},
    };
    Score("clef key 4/4 q q q q |");
    for (const Case& c : cases) {
        EXPECT_EQ(TextItemView::WithoutSpacingChars(c.in), c.out) << QString::fromWCharArray(c.in).toStdString();
        TextItem* item = AddText(L"stale", Platform::MakeCGRect(0, 0, 40, 20));
        TextItemView view(QRectF(0, 0, 200, 50));
        // The text is set before the link, so the view has no item to pass it to at this point,
        // and the item still holds its stale text.
        view.setText(c.in);
        view.setParentTextItem(item);
        view.removeSpacingChars();
        EXPECT_EQ(view.getTextStandardString(), c.out);
        // An empty field leaves the item as it is.
        EXPECT_EQ(item->text, *c.in ? std::wstring(c.out) : std::wstring(L"stale"));
    }
}

// ---- fonts ---------------------------------------------------------------------------------------

TEST_F(TextViewFixture, FontsResolveByTheMappedNameElseTheSystemFont)
{
    // A fresh view already has a usable font, Avenir-Book at 16, before any name or size is set.
    TextItemView view(QRectF(0, 0, 200, 50));
    EXPECT_EQ(view.getFontStandardName(), L"Avenir-Book");
    EXPECT_EQ(view.getFontSize(), 16);

    view.setFontName(L"No Such Font Anywhere");
    EXPECT_EQ(view.getFontStandardName(), L"System") << "the system font's name is stored";
    // The size stays at the default 16 when the name can't be resolved, so the fallback is
    // compared with the system font at that size.
    EXPECT_EQ(view.getFont().Family(), Platform::Font::SystemFont(16).Family());

    view.setFontName(L"Helvetica");
    view.setFontSize(20);
    EXPECT_EQ(view.getFontStandardName(), L"Helvetica");
    EXPECT_EQ(view.getFont().File(), Platform::Font("Helvetica", 20).File());
    EXPECT_DOUBLE_EQ(view.getFont().PointSize(), 20);
    // The Qt text widget is given the family of the resolved font, so it is compared with the
    // family and not with the face name stored by the view.
    EXPECT_EQ(view.textView()->font().family().toStdString(), Platform::Font("Helvetica", 20).Family());
}

TEST_F(TextViewFixture, ANewNameGoesToTheLinkedItem)
{
    Score("clef key 4/4 q q q q |");
    TextItem* item = AddText(L"Words", Platform::MakeCGRect(0, 0, 40, 20));
    TextItemView view(QRectF(0, 0, 200, 50));
    view.setParentTextItem(item);
    view.setFontName(L"Palatino-Roman");
    EXPECT_EQ(item->fontName, L"Palatino-Roman");
    // The item receives the name the view settled on and not the one asked for, so both keep
    // naming the same font.
    view.setFontName(L"Nothing Like It");
    EXPECT_EQ(item->fontName, L"System");
}

// ---- the view's own drag -------------------------------------------------------------------------

TEST_F(TextViewFixture, TheClosedHandIsTheViewsOwnAndGoesWithTheDrag)
{
    QWidget host;
    host.resize(600, 400);
    // The host owns the view, so the view needs no deletion here and goes when host leaves the
    // scope.
    auto* view = new TextItemView(QRectF(50, 50, 200, 50), &host);
    host.show();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(view->isDragging());
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "never the application's cursor";
    // Positions are in the view's own coordinates. The mouse goes from (10, 10) to (30, 25), a
    // step of 20 and 15, which takes the view from (50, 50) to (70, 65).
    QTest::mouseMove(view, QPoint(30, 25));
    EXPECT_DOUBLE_EQ(view->getFrame().x(), 70) << "the view follows the mouse";
    EXPECT_DOUBLE_EQ(view->getFrame().y(), 65);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_FALSE(view->isDragging());
    EXPECT_NE(view->cursor().shape(), Qt::ClosedHandCursor);

    // A drag that ends by hiding or by setDragging drops the cursor too.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    // No mouse release follows, so hiding has to end the drag by itself. Otherwise the view would
    // come back still dragging and with the closed hand.
    view->hide();
    EXPECT_FALSE(view->isDragging());
    EXPECT_NE(view->cursor().shape(), Qt::ClosedHandCursor);
    view->show();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    view->setDragging(false);
    EXPECT_NE(view->cursor().shape(), Qt::ClosedHandCursor);
}

// ---- handles -------------------------------------------------------------------------------------

TEST_F(TextViewFixture, AHandleWhoseViewIsGoneDoesNothing)
{
    TextEditorHandle handle = ::TextEditorCreate(Platform::MakeCGRect(10, 20, 200, 50));
    ASSERT_NE(handle, nullptr);
    ::TextEditorSetText(handle, L"kept");
    EXPECT_EQ(::TextEditorGetText(handle), L"kept");
    EXPECT_EQ(::TextEditorGetFrame(handle).origin.y, 20);
    // The view is deleted behind the handle's back. The handle is a key that viewOf looks up, so
    // it can still be passed around and simply finds nothing.
    delete TextEditors::viewOf(handle);
    EXPECT_EQ(TextEditors::viewOf(handle), nullptr);
    ::TextEditorSetText(handle, L"lost");
    ::TextEditorMove(handle, 4, 4);
    ::TextEditorAddToNotationView(handle);
    ::TextEditorRemoveFromNotationView(handle);
    // Each getter has a neutral answer for a lost view: an empty text, a size of 0 and a null
    // font. Callers that use the font must be ready for the null.
    EXPECT_EQ(::TextEditorGetText(handle), L"");
    EXPECT_EQ(::TextEditorGetFontSize(handle), 0);
    EXPECT_EQ(::TextEditorGetFont(handle), nullptr);
    EXPECT_EQ(TextEditors::liveCount(), 0u);
}

TEST_F(TextViewFixture, AViewThatGoesFirstHandsItsValuesToItsItem)
{
    Score("clef key 4/4 q q q q |");
    // The item begins with no text and at x = 0, so every value checked at the end must have come
    // from the view.
    TextItem* item = AddText(L"", Platform::MakeCGRect(0, 0, 40, 20));
    auto* view = new TextItemView(QRectF(30, 40, 200, 50));
    view->setText(L"typed");
    view->setLinkedBeat(2);
    view->setFontName(L"Helvetica");
    // The item is tied to the view by its handle after the view has been filled, so deleting the
    // view is what carries the values over.
    item->SetEditField(view->handle());
    delete view;
    // The item's handle has to be cleared as well, or the item would go on pointing to a view that
    // no longer exists.
    EXPECT_EQ(item->editor, nullptr);
    EXPECT_EQ(item->text, L"typed");
    EXPECT_EQ(item->beatNumber, 2);
    EXPECT_EQ(item->fontName, L"Helvetica");
    EXPECT_DOUBLE_EQ(item->Marks().frameRect.origin.x, 30);
}

TEST_F(TextViewFixture, ADeletedItemLetsItsViewGo)
{
    Score("clef key 4/4 q q q q |");
    TextItem* item = AddText(L"Fine", Platform::MakeCGRect(100, 40, 40, 20));
    item->MouseDragged(0.0, 0.0);
    // The handle is copied out because the item, which holds it, is deleted below.
    TextEditorHandle handle = item->editor;
    ASSERT_NE(TextEditors::viewOf(handle), nullptr);
    item->Select();
    staff->DeleteSelectedTextItems();
    // The view outlives its item until the flush, so the link must be cut at once. A view still
    // linked would hand its values to a deleted item when it goes.
    EXPECT_EQ(TextEditors::viewOf(handle)->getParentTextItem(), nullptr);
    Flush();
    EXPECT_EQ(TextEditors::viewOf(handle), nullptr);
}
