// The note, rest, key, custom key, clef, time signature and bar line panels'
// views, clicked and typed into as a user does.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "panels/items/NoteRestPanels.h"
#include "panels/items/SignPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

using CantavoCore::StaffItem;

namespace {

// Clicks 8 pixels in from the left edge at mid height, where a check box or radio button has its
// mark. The default point of mouseClick is the widget's centre, which can miss the mark and its
// text when the button is wider than they are.
void ClickMark(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Gives the first match in list order, or nullptr when the score has no such item. The tests use
// the result unchecked, so their score text must contain the kind they ask for.
StaffItem* FirstOfKind(const std::vector<StaffItem*>& items, int kind)
{
    for (StaffItem* item : items)
        if (item->kind == kind)
            return item;
    return nullptr;
}

} // namespace

TEST_F(PanelFixture, TheCustomKeyGridHasSevenColumnsOfThreeTogglesFromItsTop)
{
    StaffItem* key = FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemKeySignature);
    auto* panel = new CustomKeyEditPanel(key);
    panel->show();
    EXPECT_EQ(panel->size(), QSize(400, 400));
    // Whole-number division: 400 / 7 is 57, so a toggle is 57 / 2 = 28 pixels square.
    const int column = 400 / 7;
    for (int letter = 0; letter < 7; ++letter)
        for (int choice = 0; choice < 3; ++choice) {
            OSXButton* toggle = panel->toggle(letter, choice);
            EXPECT_EQ(toggle->width(), column / 2);
            EXPECT_EQ(toggle->height(), column / 2);
            EXPECT_EQ(toggle->y(), CustomKeyEditPanel::kGridTop + choice * (column / 2));
            EXPECT_GE(toggle->x(), letter * column);
            // The extra 1 lets a toggle end exactly on its column's right boundary: in column 0, x
            // + 28 may reach 57 but not 58.
            EXPECT_LT(toggle->x() + toggle->width(), (letter + 1) * column + 1);
            // No accidentals: the naturals are on.
            EXPECT_EQ(toggle->state(), choice == 1 ? OSXButton::kStateOn : OSXButton::kStateOff);
        }
    // Letters count from A at 0, so 2 is C, the tonic checked at first; below, 5 is F and 4 is E.
    EXPECT_TRUE(panel->tonicButton(2)->isChecked());

    // F sharp and C sharp on E, applied: E Dorian.
    QTest::mouseClick(panel->toggle(5, 0), Qt::LeftButton);
    QTest::mouseClick(panel->toggle(2, 0), Qt::LeftButton);
    QTest::mouseClick(panel->toggle(2, 0), Qt::LeftButton); // on already: stays on
    EXPECT_EQ(panel->toggle(2, 0)->state(), OSXButton::kStateOn);
    // The three toggles of a letter exclude each other: raising C has to switch its natural off.
    EXPECT_EQ(panel->toggle(2, 1)->state(), OSXButton::kStateOff);
    ClickMark(panel->tonicButton(4));
    EXPECT_FALSE(panel->tonicButton(2)->isChecked());
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    KeyDefinition stored;
    key->GetKey(&stored);
    // Apply writes the toggles and the tonic back to the item together. The signature of 2 stands
    // for the two sharps, F and C.
    EXPECT_EQ(stored.scale, 9);
    EXPECT_EQ(stored.keySignature, 2);
}

TEST_F(PanelFixture, AClefRadioClickedTurnsTheOtherTenOff)
{
    StaffItem* clefItem = FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemClef);
    auto* panel = new ClefInformationPanel(clefItem);
    panel->show();
    EXPECT_EQ(panel->size(), QSize(600, 350));
    EXPECT_TRUE(panel->clefButton(1)->isChecked());
    // The clicks jump up and down the list, and all eleven buttons are compared after each, so a
    // button left on from the round before shows up.
    for (int chosen : {3, 11, 2, 7}) {
        ClickMark(panel->clefButton(chosen));
        for (int number = 1; number <= 11; ++number)
            EXPECT_EQ(panel->clefButton(number)->isChecked(), number == chosen) << chosen << " " << number;
    }
    ClefDefinition clef;
    clefItem->GetClef(&clef);
    EXPECT_EQ(clef.number, 7);

    // Number 12 is outside the 1 to 11 that have buttons, so a panel made over this clef must
    // check none of them rather than fall back to one.
    clefItem->SetClef(ClefDefinition{4, 12});
    auto* unknown = new ClefInformationPanel(clefItem);
    for (int number = 1; number <= 11; ++number)
        EXPECT_FALSE(unknown->clefButton(number)->isChecked()) << number;
}

TEST_F(PanelFixture, TheMeterPanelShowsTheWorkingMeterAndClosingLeavesTheItem)
{
    StaffItem* meterItem = FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemTimeSignature);
    // The meter is set before the panel is made, as the panel starts from what the item holds. In
    // 6/8 taken as compound, three eighths make a beat, so 6 / 3 gives 2 beats.
    meterItem->SetMeter(MeterDefinition{6, 8, 2, 24});
    auto* panel = new MeterInformationPanel(meterItem);
    panel->show();
    EXPECT_TRUE(panel->compoundButton()->isChecked());
    EXPECT_FALSE(panel->simpleButton()->isChecked());
    EXPECT_EQ(panel->beatsLabel()->text(), QStringLiteral("2"));
    // The steppers hold positions, not the figures shown: denominator 8 stands at 4, and numerator
    // position 2 below shows as 3.
    EXPECT_EQ(panel->denominatorStepper()->value(), 4);
    panel->numeratorStepper()->setValue(2);
    EXPECT_EQ(panel->numeratorLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(panel->beatsLabel()->text(), QStringLiteral("1"));
    ClickMark(panel->simpleButton());
    EXPECT_FALSE(panel->compoundButton()->isChecked());
    // The numerator is still 3, but as a simple meter each unit is a beat, so the count goes from
    // 1 to 3.
    EXPECT_EQ(panel->beatsLabel()->text(), QStringLiteral("3"));
    panel->close();
    Flush();
    // The edits above went to the panel's working meter. Closing without applying has to drop
    // them, so the item still holds the 6/8 it was given.
    MeterDefinition stored;
    meterItem->GetMeter(&stored);
    EXPECT_EQ(stored, (MeterDefinition{6, 8, 2, 24}));
}

TEST_F(PanelFixture, TheBarSliderShowsThePercentAndBreaksSwitchTogether)
{
    StaffItem* bar = FirstOfKind(Score("clef key 4/4 q q q q | q q q q |"), CantavoCore::kStaffItemBar);
    auto* panel = new BarlineInformationPanel(bar);
    panel->show();
    EXPECT_EQ(panel->size(), QSize(600, 600));
    EXPECT_EQ(panel->measureSizeText()->text(), QStringLiteral("100"));
    // The slider works in thousandths and the text in whole percent, cut off: 1505 is 150.5
    // percent and shows as 150, while the bar keeps the full 1505.
    panel->measureSizeSlider()->setValue(1505);
    EXPECT_EQ(panel->measureSizeText()->text(), QStringLiteral("150"));
    EXPECT_EQ(bar->perMille, 1505);
    // A page break is also a line break, so switching it on brings the line break with it, and
    // taking the line break away removes the page break too.
    ClickMark(panel->pageBreakButton());
    EXPECT_TRUE(panel->lineBreakButton()->isChecked());
    ClickMark(panel->lineBreakButton());
    EXPECT_FALSE(panel->pageBreakButton()->isChecked());
    panel->repeatStepper()->setValue(2);
    EXPECT_EQ(panel->repeatCountLabel()->text(), QStringLiteral("2"));
    EXPECT_EQ(bar->GetEndingNumber(), 2);
    ClickMark(panel->segmentButton(ItemPanels::BarController::Segment::Begin));
    EXPECT_FALSE(panel->segmentButton(ItemPanels::BarController::Segment::Neither)->isChecked());
}

TEST_F(PanelFixture, TheMeasureNumberFieldTakesOneTo32767)
{
    StaffItem* bar = FirstOfKind(Score("clef key 4/4 q q q q | q q q q |"), CantavoCore::kStaffItemBar);
    auto* panel = new BarlineInformationPanel(bar);
    panel->show();
    // Selecting the old text first makes the typed digits replace it instead of joining it.
    panel->numberField()->selectAll();
    QTest::keyClicks(panel->numberField(), QStringLiteral("40000"));
    // The bar already has the limited number while the user types, before Return. The field's own
    // text is checked after Return, when it must show the limit too.
    EXPECT_EQ(bar->GetMeasureNumber(), 32767);
    QTest::keyClick(panel->numberField(), Qt::Key_Return);
    EXPECT_EQ(panel->numberField()->text(), QStringLiteral("32767"));
}

TEST_F(PanelFixture, ATremoloRadioTurnsTheOthersOffAndATypedVolumeMovesTheSlider)
{
    auto* note = CantavoCore::AsNote(FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemNote));
    auto* panel = new NoteInformationPanel(note);
    panel->show();
    EXPECT_EQ(panel->size(), QSize(600, 575));
    // The index is the number of strokes, 0 to 3, so button 0 stands for no tremolo.
    EXPECT_TRUE(panel->tremoloButton(0)->isChecked());
    ClickMark(panel->tremoloButton(2));
    EXPECT_EQ(note->Rare().tremoloStrokes, 2);
    for (int strokes = 0; strokes < 4; ++strokes)
        EXPECT_EQ(panel->tremoloButton(strokes)->isChecked(), strokes == 2) << strokes;
    EXPECT_FALSE(panel->tupletButton()->isEnabled());

    panel->volumeField()->selectAll();
    QTest::keyClicks(panel->volumeField(), QStringLiteral("150"));
    // The typed 150 is held to 100, and both the note and the slider get the limited value.
    EXPECT_EQ(note->Rare().velocity, 100);
    EXPECT_EQ(panel->volumeSlider()->value(), 100);
    panel->tuningField()->selectAll();
    QTest::keyClicks(panel->tuningField(), QStringLiteral("-250"));
    QTest::keyClick(panel->tuningField(), Qt::Key_Return);
    // The lower limit works the same way: -250 becomes -100, and Return puts the limited figure
    // back in the field.
    EXPECT_EQ(panel->tuningField()->text(), QStringLiteral("-100"));
    panel->instrumentField()->selectAll();
    // Instrument 0 means no change of instrument, so typing it must leave the box off.
    QTest::keyClicks(panel->instrumentField(), QStringLiteral("0"));
    EXPECT_FALSE(panel->instrumentButton()->isChecked());
    EXPECT_EQ(panel->instrumentNameLabel()->text(), QStringLiteral("(no change)"));

    // A slash belongs to a grace note, so clicking it must switch the grace box on as well.
    ClickMark(panel->slashButton());
    EXPECT_TRUE(panel->graceButton()->isChecked());
    EXPECT_EQ(note->graceMode, 3);
}

TEST_F(PanelFixture, ACountTypedInTheRestPanelTurnsItsBoxOn)
{
    StaffItem* rest = FirstOfKind(Score("clef key 4/4 -w | -w |"), CantavoCore::kStaffItemRest);
    auto* panel = new RestInformationPanel(rest);
    panel->show();
    EXPECT_EQ(panel->size(), QSize(600, 500));
    EXPECT_FALSE(panel->multimeasureButton()->isChecked());
    panel->countField()->selectAll();
    QTest::keyClicks(panel->countField(), QStringLiteral("5000"));
    // The count is held to 999, and typing it is enough to turn the multimeasure box on without a
    // click.
    EXPECT_EQ(rest->GetRestBarCount(), 999);
    EXPECT_TRUE(panel->multimeasureButton()->isChecked());
    ClickMark(panel->multimeasureButton());
    EXPECT_EQ(rest->itemCode, 177);
    // The measure and normal values are alternatives, so choosing one clears the other.
    ClickMark(panel->measureValueButton());
    EXPECT_FALSE(panel->normalValueButton()->isChecked());
}
