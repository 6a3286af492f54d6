// The item panels' views: their controls clicked as a user does, Escape,
// the label editor's size and the font panel.

#include "tests/panels/items/PanelFixture.h"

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
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

using CantavoCore::StaffItem;

namespace {

// A click on the button's mark, where a radio or check box takes it.
void ClickMark(QAbstractButton* button)
{
    // Without a point QTest clicks the widget's centre, which in a wide button can lie past the
    // mark and its text, where the click would toggle nothing.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Keeps the score's order, so index 0 is the first note however many clef, key and meter items
// stand before it.
std::vector<StaffItem*> NotesOf(const std::vector<StaffItem*>& items)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* item : items)
        if (item->kind == CantavoCore::kStaffItemNote)
            notes.push_back(item);
    return notes;
}

} // namespace

// ---- controls -----------------------------------------------------------------------------------

TEST_F(PanelFixture, AMarkingRadioTurnsTheOtherThreeOff)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 e e e q q h |"));
    for (int i = 0; i < 3; ++i)
        notes[i]->Select();
    // The command works on the selection, so the three notes are selected first; its value, 770,
    // carries 3 in the second byte and 2 in the low one. Afterwards the first note has the tuplet
    // object the panel is built on.
    song->ModifySelectedItems(13, 3 * 256 + 2);
    auto* panel = new TupletOptionsPanel(notes[0]->GetTupletObject());
    panel->show();
    EXPECT_TRUE(panel->radio(0)->isChecked());
    // The order starts away from radio 0, which is already on, and ends on it, so each click has
    // to move the mark.
    for (int chosen : {2, 1, 3, 0}) {
        ClickMark(panel->radio(chosen));
        for (int marking = 0; marking < 4; ++marking)
            EXPECT_EQ(panel->radio(marking)->isChecked(), marking == chosen) << chosen << " " << marking;
        // The choice is on the tuplet right after the click; there is no apply step.
        EXPECT_EQ(notes[0]->GetTupletObject()->markingChoice, chosen);
    }
}

TEST_F(PanelFixture, EscapeClosesAPanelKeepingItsChanges)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q q q |"));
    // The QPointer turns null when the panel is deleted, which tells a deleted panel from one that
    // is merely hidden.
    QPointer<TieInformationPanel> panel = new TieInformationPanel(notes[1], ItemPanels::TieSlurController::Curve::Tie);
    panel->show();
    ClickMark(panel->dashedButton());
    EXPECT_FALSE(panel->solidButton()->isChecked());
    QTest::keyClick(panel, Qt::Key_Escape);
    // Closing leaves the deletion as a posted event, and no event loop runs here to deliver it.
    Flush();
    EXPECT_TRUE(panel.isNull());
    // Bit 0 is what the dashed button set. It is still there after Escape, so Escape closes
    // without undoing.
    EXPECT_EQ(dynamic_cast<CantavoCore::StaffItemNote*>(notes[1])->Rare().tieStyle & 1, 1);
}

TEST_F(PanelFixture, TheFermataSliderShowsItsFigure)
{
    Score("clef key 4/4 q q q q |");
    StaffItem* fermata = Append(CantavoCore::kStaffItemPerformanceDirection, 138);
    // Set before the panel is built, because the label is checked straight after: a beat of -2
    // must read as 0.
    fermata->beatNumber = -2;
    auto* panel = new FermataInformationPanel(fermata);
    EXPECT_EQ(panel->percentSlider()->minimum(), 5);
    EXPECT_EQ(panel->percentSlider()->maximum(), 100);
    EXPECT_EQ(panel->beatLabel()->text(), QStringLiteral("Affects beat 0"));
    // Whatever building the score and panel marked is wiped, so the count of 1 below belongs to
    // the slider alone.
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
    // The text must be on the item before the panel opens, as the field is filled from it.
    ending->SetDirectionText(L"1.");
    auto* panel = new SymbolInformationPanel(ending);
    panel->show();
    EXPECT_EQ(panel->endingField()->text(), QStringLiteral("1."));
    EXPECT_FALSE(panel->endingField()->isHidden());
    // With the old text selected, the first key replaces "1." instead of adding to it.
    panel->endingField()->selectAll();
    QTest::keyClicks(panel->endingField(), QStringLiteral("2nd"));
    std::wstring text;
    ending->GetDirectionText(&text);
    // No Return is sent and the field keeps its focus, so the text can have been stored by the
    // keystrokes alone.
    EXPECT_EQ(text, L"2nd");
    QTest::keyClicks(panel->endingField(), QStringLiteral("abcdef"));
    ending->GetDirectionText(&text);
    // The field holds seven characters: "2nd" and "abcdef" would make nine, so the last two are
    // refused.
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
    // The width asked for is kept, while heights below and above 400 both end at 400.
    for (int height : {100, 300, 900}) {
        LabelEditingPanel editor(note, QSize(420, height));
        EXPECT_EQ(editor.size(), QSize(420, 400)) << height;
        // This editor lives on the stack, so a close must not make Qt delete it.
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    QPointer<LabelEditingPanel> editor = new LabelEditingPanel(note, QSize(400, 300));
    editor->show();
    QTest::keyClicks(editor->textField(0), QStringLiteral("typed"));
    editor->cancel();
    Flush();
    EXPECT_TRUE(editor.isNull());
    // Typed text stays in the field until applyLabel, so a cancelled editor leaves the note
    // without a label object.
    EXPECT_EQ(note->Marks().label, nullptr);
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
    // Starting from the field's own font changes the size and nothing else.
    QFont big = editor->textField(0)->font();
    big.setPointSizeF(28);
    fonts->chooseFont(big);
    fonts->chooseColour(QColor(255, 0, 0));
    editor->textField(0)->setText(QStringLiteral("Boxed"));
    ClickMark(editor->drawBoxButton());
    editor->applyLabel();
    ASSERT_NE(notes[0]->Marks().label, nullptr);
    // Bit 0 of the label's flags is the box that was ticked above.
    EXPECT_EQ(notes[0]->Marks().label->flags & 1u, 1u);
    ASSERT_NE(notes[0]->Marks().label->attributes, nullptr);
    EXPECT_FLOAT_EQ(notes[0]->Marks().label->attributes->foreground[0], 1.0f);
    EXPECT_FLOAT_EQ(notes[0]->Marks().label->attributes->foreground[1], 0.0f);
    // The label went to notes[0], yet notes[1] answers 28 too: the chosen size carries over to a
    // note that has none.
    EXPECT_DOUBLE_EQ(CantavoCore::ItemServices::FontPointSize(notes[1]->GetLabelFont()), 28);
    // A closed editor hears no more picks.
    editor->close();
    Flush();
    EXPECT_EQ(fonts->target(), nullptr);
    // The QPointer is tested first because the panel may already have been deleted.
    if (fonts)
        fonts->close();
    Flush();
}


