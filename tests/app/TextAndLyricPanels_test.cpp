// A new text as the user makes it in the main view: the text tool, a click
// in the score, a typed text and Apply; the text panel of an existing item
// from the score; and the one lyric options panel that the score header
// reconfigures for each staff.

#include "tests/app/MainViewPanelFixture.h"

#include "app/CantavoView.h"
#include "app/panes/HeaderHandles.h"
#include "app/panes/HeaderView.h"
#include "app/panes/PanelView.h"
#include "core/items/text/TextItem.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "panels/items/TextEditingPanel.h"
#include "panels/items/TextItemView.h"
#include "panels/options/LyricOptionsPanel.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/OSXButton.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

using CantavoCore::TextItem;

namespace {

// Drives text and lyric panels through a real main view and checks both the panels and the staff's
// items behind them. The fixture builds a score, makes its staff active and lays it out, so that
// clicks at score points have something to hit. Text tests arm the text tool, click, type and
// apply, then read the staff's linked list of text items. The lyric test skips the mouse and asks
// the header for its panel directly. Closing a panel is followed by a flush before the next step
// relies on it.
struct MainViewText : MainViewPanelFixture {
    MainViewText()
    {
        Score("clef key 4/4 q q q q | q q q q |");
        song->activeStaff = staff;
        song->RelayoutAll();
    }

    NotationView* Notation() const { return view->notationScrollView()->notationView(); }
    // Null means either that no panel of this kind is open or that the open one has another type,
    // since the cast of a null pointer is null too.
    TextEditingPanel* TextPanel() const
    {
        return dynamic_cast<TextEditingPanel*>(FloatingPanels::OpenPanel(CantavoView::kTextInfoPanel));
    }
    // The text tool, then a click at the point of the score.
    TextEditingPanel* ClickWithTheTextTool(Platform::CGPoint point)
    {
        auto* bottom = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
        if (!bottom)
            return nullptr;
        bottom->textToolButtonPressed();
        EXPECT_TRUE(Notation()->waitingForTextLocation());
        Notation()->mouseDown(point, QPointF(point.x, point.y), {});
        EXPECT_FALSE(Notation()->waitingForTextLocation()) << "one click places one text";
        return TextPanel();
    }
    int TextCount() const
    {
        int n = 0;
        for (const CantavoCore::StaffItem* t = staff->firstTextItem; t; t = t->next)
            ++n;
        return n;
    }
};

} // namespace

TEST_F(MainViewText, ATextPlacedWithTheTextToolIsMadeAtItsBeatInTheSongsFont)
{
    song->fonts.textFontName = L"Palatino-Roman";
    song->fonts.textFontSize = 20;
    TextEditingPanel* panel = ClickWithTheTextTool({180, 40});
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->textView(), nullptr);
    EXPECT_EQ(panel->textView()->getFontStandardName(), L"Palatino-Roman");
    EXPECT_EQ(panel->textView()->getFontSize(), 20);
    int32_t beat = 0, system = 0, x = 180;
    // The x coordinate is passed by address, so it starts at the clicked 180. The same point is
    // located here before anything is applied, giving the beat the new item is compared with.
    song->LocatePoint(&beat, &system, &x, nullptr, nullptr, 180, 40);

    QTest::keyClicks(panel->editArea(), QStringLiteral("Presto"));
    panel->applyChangesButton()->click();
    ASSERT_EQ(TextCount(), 1);
    TextItem* made = staff->firstTextItem;
    EXPECT_EQ(made->text, L"Presto");
    // An item's beat is at least 1: a click located at beat 0 is expected to give an item at beat
    // 1.
    EXPECT_EQ(made->beatNumber, std::max(beat, 1));
    EXPECT_EQ(made->fontName, L"Palatino-Roman");
    EXPECT_EQ(made->fontSize, 20);

    // A font chosen for it becomes the next text's font.
    QFont chosen(QString::fromStdString(Platform::Font("Helvetica", 26).Family()));
    chosen.setPointSizeF(26);
    panel->changeFont(chosen);
    panel->applyChangesButton()->click();
    panel->close();
    Flush();
    TextEditingPanel* next = ClickWithTheTextTool({300, 40});
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->textView()->getFontSize(), 26);
    EXPECT_EQ(next->textController()->font()->PointSize(), 26);
    // The first item is still in the staff, so its pointer can be read after its panel closed.
    EXPECT_EQ(made->editor, nullptr) << "the first text's view was handed over";
}

TEST_F(MainViewText, ANewTextClosedWithoutApplyLeavesNoItem)
{
    TextEditingPanel* panel = ClickWithTheTextTool({180, 40});
    ASSERT_NE(panel, nullptr);
    QTest::keyClicks(panel->editArea(), QStringLiteral("forgotten"));
    panel->close();
    Flush();
    // Typing alone adds nothing to the staff's list; the item appears there through Apply.
    EXPECT_EQ(TextCount(), 0);
    EXPECT_EQ(TextEditors::liveCount(), 0u);
}

TEST_F(MainViewText, AnExistingTextOpensItsPanelAndEmptiedItIsDeleted)
{
    auto* item = new TextItem(staff);
    item->SetText(L"Coda");
    staff->InsertTextItemAfter(nullptr, item);
    ::ShowInfoForTextItem(item);
    TextEditingPanel* panel = TextPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(600, 550));
    EXPECT_EQ(panel->editArea()->toPlainText(), QStringLiteral("Coda"));
    panel->editArea()->clear();
    panel->applyChangesButton()->click();
    // The count is read before the flush, so the item has to leave the list during the click
    // itself, while the panel may take until the flush to go. From here on the item pointer must
    // not be used.
    EXPECT_EQ(TextCount(), 0);
    Flush();
    EXPECT_EQ(TextPanel(), nullptr) << "the panel of the deleted item closed";
}

TEST_F(MainViewText, TheLyricHandleOpensOnePanelThatFollowsTheStaff)
{
    // The second score call changes the staff member, so the first staff is kept here beforehand.
    CantavoCore::Staff* a = staff;
    Score("clef key 4/4 q q q q |");
    CantavoCore::Staff* b = staff;
    a->lyricLineCount = 2;
    b->lyricLineCount = 7;
    // Only the second staff gets the lock, so the checkbox has to differ between the two, as do
    // the line counts 2 and 7.
    b->textDragLock = 1;
    auto* header = dynamic_cast<HeaderView*>(Cantavo::cantavo()->headerView());
    ASSERT_NE(header, nullptr);
    header->configure(song.get());
    header->showLyricInfoPanel(a);
    auto* panel = dynamic_cast<LyricOptionsPanel*>(header->openedPanel(HeaderView::Panel::LyricOptions));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(420, 340));
    EXPECT_EQ(panel->lyricLineCountStepper()->value(), 2);
    EXPECT_FALSE(panel->lockTextButton()->isChecked());
    panel->close();
    Flush();
    header->showLyricInfoPanel(b);
    // The pointer taken before the close is compared and used again, which relies on closing to
    // hide this panel and not destroy it.
    EXPECT_EQ(header->openedPanel(HeaderView::Panel::LyricOptions), panel) << "the same panel";
    EXPECT_EQ(panel->lyricLineCountStepper()->value(), 7);
    EXPECT_TRUE(panel->lockTextButton()->isChecked());

    // What the header sends it when another staff becomes active.
    auto* followed = dynamic_cast<HeaderStaffPanel*>(header->openedPanel(HeaderView::Panel::LyricOptions));
    ASSERT_NE(followed, nullptr);
    // The staff is named by its id, not by pointer. The panel last showed 7 lines, so reading 2
    // afterwards proves that the open panel was refilled.
    followed->configureForStaff(a->staffId);
    EXPECT_EQ(panel->controller().staffId(), a->staffId);
    EXPECT_EQ(panel->lyricLineCountStepper()->value(), 2);
}
