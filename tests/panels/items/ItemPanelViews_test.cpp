// The item panels as the user meets them: opened from the score through the
// main view's table at their sizes, clicked, closed by Escape, and closed
// when their item goes (undo, a deletion, the song closed, the staff
// deleted) so that a click that was on its way does nothing.

#include "tests/panels/items/PanelFixture.h"

#include "app/CantavoView.h"
#include "app/panes/PanelView.h"
#include "core/items/ItemInfoPanel.h"
#include "core/items/StaffItemKind.h"
#include "core/items/Tuplet.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemLabel.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/ItemPanels.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/FontPanel.h"
#include "ui/widgets/NSLabel.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

using CantavoCore::StaffItem;

namespace {

// The main view answers the hub, so the panels open and close as in the program.
struct MainViewFixture : PanelFixture {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());

    MainViewFixture()
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
    }
    ~MainViewFixture() override
    {
        for (ItemInformationPanel* panel : ItemInformationPanel::openPanels())
            panel->close();
        Flush();
        bridge.SetCurrentSong(nullptr);
        song.reset();
        window.reset();
        Flush();
    }
    template <class Panel>
    static Panel* Open(const char* kind)
    {
        return dynamic_cast<Panel*>(FloatingPanels::OpenPanel(kind));
    }
};

// A click on the button's mark, where a radio or check box takes it.
void ClickMark(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

std::vector<StaffItem*> NotesOf(const std::vector<StaffItem*>& items)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* item : items)
        if (item->kind == CantavoCore::kStaffItemNote)
            notes.push_back(item);
    return notes;
}

} // namespace

// ---- opening ------------------------------------------------------------------------------------

TEST_F(MainViewFixture, TheScoreOpensThePanelOfEachKindAtItsSize)
{
    Score("clef key 4/4 q q q q |");
    struct Case {
        int kind, code;
        const char* panel;
        QSize size;
    };
    const Case cases[] = {
        {CantavoCore::kStaffItemPerformanceDirection, 138, CantavoView::kFermataInfoPanel, {600, 350}},
        {CantavoCore::kStaffItemPerformanceDirection, 139, CantavoView::kFermataInfoPanel, {600, 350}},
        {CantavoCore::kStaffItemPerformanceDirection, 160, CantavoView::kSymbolInfoPanel, {500, 170}},
        {CantavoCore::kStaffItemSymbol, 128, CantavoView::kSymbolInfoPanel, {500, 170}},
    };
    for (const Case& c : cases) {
        StaffItem* item = Append(c.kind, c.code);
        ::ShowInfoForItem(item);
        QWidget* panel = FloatingPanels::OpenPanel(c.panel);
        ASSERT_NE(panel, nullptr) << c.code;
        auto* itemPanel = dynamic_cast<ItemInformationPanel*>(panel);
        ASSERT_NE(itemPanel, nullptr) << c.code;
        EXPECT_EQ(itemPanel->controller()->item(), item) << c.code;
        EXPECT_EQ(panel->size(), c.size) << c.code;
        panel->close();
        Flush();
    }
}

TEST_F(MainViewFixture, ANoteOpensTheTieSlurOrTupletPanelOfWhatTheClickHit)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q e e e q |"));
    for (int i = 2; i < 5; ++i)
        notes[i]->Select();
    song->ModifySelectedItems(13, 3 * 256 + 2);
    song->DeselectStaffItems();
    notes = NotesOf(Items());
    auto* tied = dynamic_cast<CantavoCore::StaffItemNote*>(notes[1]);
    auto* grouped = dynamic_cast<CantavoCore::StaffItemNote*>(notes[2]);
    ASSERT_NE(grouped->GetTupletObject(), nullptr);

    tied->tieSelected = true;
    ::ShowInfoForNoteItem(tied);
    ASSERT_NE(Open<TieInformationPanel>(CantavoView::kTieInfoPanel), nullptr);
    EXPECT_EQ(Open<TieInformationPanel>(CantavoView::kTieInfoPanel)->size(), QSize(500, 200));
    tied->tieSelected = false;

    tied->hitParts[CantavoCore::kHitSlurSelected] = true;
    ::ShowInfoForNoteItem(tied);
    ASSERT_NE(Open<TieInformationPanel>(CantavoView::kSlurInfoPanel), nullptr);
    tied->hitParts[CantavoCore::kHitSlurSelected] = false;

    grouped->hitParts[CantavoCore::kHitTuplet] = true;
    ::ShowInfoForNoteItem(grouped);
    auto* marking = Open<TupletOptionsPanel>(CantavoView::kTupletInfoPanel);
    ASSERT_NE(marking, nullptr);
    EXPECT_EQ(marking->size(), QSize(400, 300));
    marking->close();
    Flush();
    // The bracket hit without a tuplet: the note panel, which this build
    // does not have yet, so nothing opens.
    tied->hitParts[CantavoCore::kHitTuplet] = true;
    ::ShowInfoForNoteItem(tied);
    EXPECT_EQ(FloatingPanels::OpenPanel(CantavoView::kTupletInfoPanel), nullptr);
}

TEST_F(MainViewFixture, TheBottomPanelOpensTheTupletMakerWithTheDefaultRatio)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 e e e e e q h |"));
    ::BottomPanelShowTupletInfo();
    auto* maker = dynamic_cast<TupletInfoPanel*>(FloatingPanels::OpenPanel("TupletInfo"));
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->numeratorField()->text(), QStringLiteral("5"));
    EXPECT_EQ(maker->denominatorField()->text(), QStringLiteral("4"));
    for (int i = 0; i < 5; ++i)
        notes[i]->Select();
    maker->numeratorField()->setText(QStringLiteral("5"));
    maker->denominatorField()->setText(QStringLiteral("4"));
    QTest::mouseClick(maker->applyButton(), Qt::LeftButton);
    ASSERT_NE(notes[0]->GetTupletObject(), nullptr);
    EXPECT_EQ(notes[0]->GetTupletObject()->number, 5);
    EXPECT_EQ(song->unsaved, 1);
}

// ---- controls -----------------------------------------------------------------------------------

TEST_F(PanelFixture, AMarkingRadioTurnsTheOtherThreeOff)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 e e e q q h |"));
    for (int i = 0; i < 3; ++i)
        notes[i]->Select();
    song->ModifySelectedItems(13, 3 * 256 + 2);
    auto* panel = new TupletOptionsPanel(notes[0]->GetTupletObject());
    panel->show();
    EXPECT_TRUE(panel->radio(0)->isChecked());
    for (int chosen : {2, 1, 3, 0}) {
        ClickMark(panel->radio(chosen));
        for (int marking = 0; marking < 4; ++marking)
            EXPECT_EQ(panel->radio(marking)->isChecked(), marking == chosen) << chosen << " " << marking;
        EXPECT_EQ(notes[0]->GetTupletObject()->markingChoice, chosen);
    }
}

TEST_F(PanelFixture, EscapeClosesAPanelKeepingItsChanges)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q q q |"));
    QPointer<TieInformationPanel> panel = new TieInformationPanel(notes[1], ItemPanels::TieSlurController::Curve::Tie);
    panel->show();
    ClickMark(panel->dashedButton());
    EXPECT_FALSE(panel->solidButton()->isChecked());
    QTest::keyClick(panel, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(dynamic_cast<CantavoCore::StaffItemNote*>(notes[1])->tieStyle & 1, 1);
}

TEST_F(PanelFixture, TheFermataSliderShowsItsFigure)
{
    Score("clef key 4/4 q q q q |");
    StaffItem* fermata = Append(CantavoCore::kStaffItemPerformanceDirection, 138);
    fermata->beatNumber = -2;
    auto* panel = new FermataInformationPanel(fermata);
    EXPECT_EQ(panel->percentSlider()->minimum(), 5);
    EXPECT_EQ(panel->percentSlider()->maximum(), 100);
    EXPECT_EQ(panel->beatLabel()->text(), QStringLiteral("Affects beat 0"));
    ClearFlags();
    panel->percentSlider()->setValue(50);
    EXPECT_EQ(panel->percentFigure()->text(), QStringLiteral("50 %"));
    EXPECT_EQ(fermata->GetTempoValue(), 50);
    EXPECT_EQ(song->changed, 1);
    panel->close();
}

TEST_F(PanelFixture, EveryKeystrokeInTheEndingFieldStoresTheWholeText)
{
    Score("clef key 4/4 q q q q |");
    StaffItem* ending = Append(CantavoCore::kStaffItemPerformanceDirection, 157);
    ending->SetDirectionText(L"1.");
    auto* panel = new SymbolInformationPanel(ending);
    panel->show();
    EXPECT_EQ(panel->endingField()->text(), QStringLiteral("1."));
    EXPECT_FALSE(panel->endingField()->isHidden());
    panel->endingField()->selectAll();
    QTest::keyClicks(panel->endingField(), QStringLiteral("2nd"));
    std::wstring text;
    ending->GetDirectionText(&text);
    EXPECT_EQ(text, L"2nd");
    QTest::keyClicks(panel->endingField(), QStringLiteral("abcdef"));
    ending->GetDirectionText(&text);
    EXPECT_EQ(text, L"2ndabcd");
    auto* plain = new SymbolInformationPanel(Append(CantavoCore::kStaffItemSymbol, 128));
    plain->show();
    EXPECT_TRUE(plain->endingField()->isHidden());
    EXPECT_TRUE(plain->visualOnlyButton()->isHidden());
}

// ---- label editor -------------------------------------------------------------------------------

TEST_F(PanelFixture, TheLabelEditorIsFourHundredHighAndFinishedDropsTypedText)
{
    StaffItem* note = NotesOf(Score("clef key 4/4 q q q q |"))[0];
    for (int height : {100, 300, 900}) {
        LabelEditingPanel editor(note, QSize(420, height));
        EXPECT_EQ(editor.size(), QSize(420, 400)) << height;
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    QPointer<LabelEditingPanel> editor = new LabelEditingPanel(note, QSize(400, 300));
    editor->show();
    QTest::keyClicks(editor->textField(0), QStringLiteral("typed"));
    editor->cancel();
    Flush();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(note->label, nullptr);
}

TEST_F(PanelFixture, TheFontPanelGivesTheLabelItsFontAndColour)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q q q q |"));
    auto* editor = new LabelEditingPanel(notes[0], QSize(400, 300));
    editor->show();
    editor->chooseLabelFont();
    QPointer<FontPanel> fonts = FontPanel::instance();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->target(), editor);
    QFont big = editor->textField(0)->font();
    big.setPointSizeF(28);
    fonts->chooseFont(big);
    fonts->chooseColour(QColor(255, 0, 0));
    editor->textField(0)->setText(QStringLiteral("Boxed"));
    ClickMark(editor->drawBoxButton());
    editor->applyLabel();
    ASSERT_NE(notes[0]->label, nullptr);
    EXPECT_EQ(notes[0]->label->flags & 1u, 1u);
    ASSERT_NE(notes[0]->label->attributes, nullptr);
    EXPECT_FLOAT_EQ(notes[0]->label->attributes->foreground[0], 1.0f);
    EXPECT_FLOAT_EQ(notes[0]->label->attributes->foreground[1], 0.0f);
    EXPECT_DOUBLE_EQ(CantavoCore::ItemServices::FontPointSize(notes[1]->GetLabelFont()), 28);
    // A closed editor hears no more picks.
    editor->close();
    Flush();
    EXPECT_EQ(fonts->target(), nullptr);
    if (fonts)
        fonts->close();
    Flush();
}

// ---- lifetime -----------------------------------------------------------------------------------

TEST_F(MainViewFixture, APanelClosesWhenItsItemGoesAndAQueuedClickDoesNothing)
{
    enum class Way { Undo, Delete, CloseSong, DeleteStaff };
    for (Way way : {Way::Undo, Way::Delete, Way::CloseSong, Way::DeleteStaff}) {
        song = std::make_unique<CantavoCore::Song>();
        bridge.SetCurrentSong(song.get());
        std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q q q |"));
        song->SaveUndoState();
        // A change after the snapshot: undo gives the staff back as copies.
        staff->DeleteItem(notes[3]);
        ::ShowTieInfoForNoteItem(notes[1]);
        QPointer<TieInformationPanel> panel = Open<TieInformationPanel>(CantavoView::kTieInfoPanel);
        ASSERT_NE(panel, nullptr);
        QPointer<LabelEditingPanel> editor = panel->editLabel();
        ASSERT_NE(editor, nullptr);
        QPointer<QPushButton> remove = panel->removeButton();
        switch (way) {
        case Way::Undo: song->Undo(); break;
        case Way::Delete: staff->DeleteItem(notes[1]); break;
        case Way::CloseSong: bridge.SetCurrentSong(nullptr); song.reset(); break;
        case Way::DeleteStaff: song->activeStaff = staff; song->RemoveActiveStaff(); break;
        }
        EXPECT_FALSE(!panel.isNull() && panel->isVisible()) << static_cast<int>(way);
        EXPECT_FALSE(!editor.isNull() && editor->isVisible()) << static_cast<int>(way);
        // The click on its way arrives before the panel is deleted.
        if (remove)
            remove->click();
        Flush();
        EXPECT_TRUE(panel.isNull());
        EXPECT_TRUE(editor.isNull());
    }
}

TEST_F(MainViewFixture, ALabelEditorLeftOpenClosesWhenItsItemGoes)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q q q |"));
    ::ShowTieInfoForNoteItem(notes[1]);
    QPointer<TieInformationPanel> panel = Open<TieInformationPanel>(CantavoView::kTieInfoPanel);
    ASSERT_NE(panel, nullptr);
    QPointer<LabelEditingPanel> editor = panel->editLabel();
    panel->close();
    Flush();
    ASSERT_FALSE(editor.isNull());
    editor->textField(0)->setText(QStringLiteral("late"));
    staff->DeleteItem(notes[1]);
    if (editor)
        editor->applyLabel();
    Flush();
    EXPECT_TRUE(editor.isNull());
}
