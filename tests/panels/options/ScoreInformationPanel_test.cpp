// The score information panel: the controls the activity's features build
// and the height they give, the song's values shown, and each control's
// effect on the song, the hub and the zoom.

#include "tests/panels/items/PanelFixture.h"

#include "core/song/Song.h"
#include "panels/options/ScoreInformationPanel.h"
#include "panels/options/transpose/TransposePanels.h"
#include "ui/widgets/NSLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace {

// Opens the score information panel with a chosen set of features, then clicks, steps and types,
// and compares the song, the hub and the panel's other widgets. The fixture's Open passes a
// predicate that decides by number which optional controls are built, so a test can withhold one
// feature or the whole set. Clicks on boxes and radios go through ClickMark, which aims near the
// left edge at mid-height, because the centre of a wide button can lie beyond its mark and text.
// Tests that look at the change flags clear them after opening, so a set flag comes from the
// gesture.
void ClickMark(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// The count-in bars and the pitch offset are set on the hub, not on the song, so a new song does
// not reset them. They are zeroed before and after a test, so it starts from 0 and leaves 0
// behind.
struct ScoreInformation : PanelFixture {
    ScoreInformation()
    {
        Score("clef key 4/4 q@180 q@196 |");
        bridge.setBarsForNothing(0);
        bridge.SetPitchOffset(0);
    }
    ~ScoreInformation() override
    {
        bridge.setBarsForNothing(0);
        bridge.SetPitchOffset(0);
    }

    // The predicate receives a feature number and returns whether the control for it is offered;
    // the default offers everything. It is moved into the panel, so a lambda passed here must not
    // refer to locals that end before the panel does.
    ScoreInformationPanel* Open(std::function<bool(int32_t)> features = [](int32_t) { return true; })
    {
        auto* panel = new ScoreInformationPanel(song.get(), nullptr, std::move(features));
        panel->show();
        return panel;
    }

    // The control's y in the panel's grid.
    static int GridY(QWidget* control) { return control->geometry().y() + 35; }
};

} // namespace

TEST_F(ScoreInformation, EveryFeatureGivesTheFullPanel)
{
    ScoreInformationPanel* panel = Open();
    EXPECT_EQ(panel->getPanelHeight(), 509);
    EXPECT_EQ(panel->optionsRemovedLabel(), nullptr);
    // The element type is written out because the getters may return different widget classes,
    // from which a braced list could not deduce one type.
    for (QWidget* control : std::initializer_list<QWidget*>{
             panel->beatMarkersButton(), panel->bassIntervalsButton(), panel->voiceLeadingButton(),
             panel->soundNotesAtEntryButton(), panel->observeRepeatsButton(), panel->loopPlaybackButton(),
             panel->oneBarForNothingButton(), panel->twoBarsForNothingButton(), panel->chordLineControlButton(),
             panel->transposeScoreButton(), panel->reinterpretAccidentalsButton(), panel->suggestChordsButton(),
             panel->convertChordsButton(), panel->pageNumbersButton()})
        EXPECT_NE(control, nullptr);
}

TEST_F(ScoreInformation, AMissingFeatureLeavesItsControlOutAndANote)
{
    ScoreInformationPanel* panel = Open([](int32_t feature) { return feature != 38; });
    EXPECT_EQ(panel->transposeScoreButton(), nullptr);
    ASSERT_NE(panel->reinterpretAccidentalsButton(), nullptr);
    // GridY adds 35 to the widget's own y, so 347 here means the button sits at y 312 in its
    // parent.
    EXPECT_EQ(GridY(panel->reinterpretAccidentalsButton()), 347);
    ASSERT_NE(panel->optionsRemovedLabel(), nullptr);
    EXPECT_GT(GridY(panel->optionsRemovedLabel()), GridY(panel->suggestChordsButton()));
    // The sum is 482, which is 27 less than the full panel's 509, even with the note about removed
    // options added.
    EXPECT_EQ(panel->getPanelHeight(), 347 + 26 + 24 + 25 + 60);

    ScoreInformationPanel* bare = Open([](int32_t) { return false; });
    EXPECT_EQ(bare->beatMarkersButton(), nullptr);
    EXPECT_EQ(bare->oneBarForNothingButton(), nullptr);
    // Page numbers depend on no feature, so the button is there even when the predicate refuses
    // everything.
    EXPECT_NE(bare->pageNumbersButton(), nullptr);
    // Compared with the sum above, the 26 and the 24 drop out: 482 - 50 = 432.
    EXPECT_EQ(bare->getPanelHeight(), 347 + 25 + 60);
}

TEST_F(ScoreInformation, MeasureNumberingRadios)
{
    // Pairs a stored mode with the radio that must be on. Modes 0 to 5 select the radio of the
    // same number, and 64 also shows as radio 0.
    const struct {
        int32_t mode;
        int32_t on;
    } cases[] = {{4, 4}, {64, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}};
    for (auto [mode, on] : cases) {
        song->layout.measureNumbering = mode;
        ScoreInformationPanel* panel = Open();
        // Checking the six radios, not just the expected one, also catches a second radio left on.
        for (int32_t m = 0; m < 6; ++m)
            EXPECT_EQ(panel->numberingRadio(m)->isChecked(), m == on) << mode << " " << m;
        panel->close();
    }
    // The radio's index is the stored mode, not the interval: mode 4 is every 3rd measure.
    EXPECT_EQ(Open()->numberingRadio(4)->text(), QStringLiteral("Number every 3rd measure"));
    ScoreInformationPanel* panel = Open();
    ClearFlags();
    ClickMark(panel->numberingRadio(5));
    EXPECT_EQ(song->layout.measureNumbering, 5);
    EXPECT_EQ(song->unsaved, 1);
    for (int32_t m = 0; m < 6; ++m)
        EXPECT_EQ(panel->numberingRadio(m)->isChecked(), m == 5);
}

TEST_F(ScoreInformation, ScalingStepperZoomsAndTypingDoesNot)
{
    // A scripted zoom of 1.0 fixes the starting point: stepping the scaling from 100 to 101 then
    // asks for 1.0 * 101 / 100 = 1.01.
    bridge.Script("GetZoomFactor", 1.0f);
    ScoreInformationPanel* panel = Open();
    EXPECT_EQ(panel->scalingStepper()->value(), 100);
    panel->scalingStepper()->stepBy(1);
    EXPECT_EQ(song->layout.scaling, 101);
    EXPECT_EQ(panel->printScalingField()->text(), QStringLiteral("101"));
    const auto zooms = bridge.CallsTo("SetNotationZoomFactor");
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].args, (std::vector<std::string>{"1.01"}));

    bridge.ClearCalls();
    // Typed values are held between 10 and 400, so 5 becomes 10 and 1000 becomes 400. Text that is
    // not a number ends at the lower bound, 10.
    const struct {
        const char* typed;
        int32_t stored;
    } typed[] = {{"101", 101}, {"5", 10}, {"1000", 400}, {"abc", 10}, {"250", 250}};
    for (auto [text, stored] : typed) {
        panel->printScalingField()->setText(QString::fromLatin1(text));
        // setText does not emit editingFinished, so the test emits it to stand for the end of
        // typing.
        emit panel->printScalingField()->editingFinished();
        EXPECT_EQ(song->layout.scaling, stored) << text;
    }
    EXPECT_TRUE(bridge.CallsTo("SetNotationZoomFactor").empty());
    // The stepper keeps the 101 from its own step although the song now holds 250: typing does not
    // move it.
    EXPECT_EQ(panel->scalingStepper()->value(), 101);
}

TEST_F(ScoreInformation, SpacingMarksTheSongForPlaybackAndSaving)
{
    ScoreInformationPanel* panel = Open();
    EXPECT_EQ(panel->spacingStepper()->value(), song->layout.baseNoteSpacing);
    ClearFlags();
    panel->spacingStepper()->stepBy(1);
    // One step up from the new song's spacing of 50; the label and the slider must follow the
    // stepper.
    EXPECT_EQ(song->layout.baseNoteSpacing, 51);
    EXPECT_EQ(panel->spacingLabel()->text(), QStringLiteral("51"));
    EXPECT_EQ(panel->spacingSlider()->value(), 51);
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);
    // Cleared again, so the slider has to set both flags itself and cannot pass on what the
    // stepper left.
    ClearFlags();
    panel->spacingSlider()->setValue(80);
    EXPECT_EQ(song->layout.baseNoteSpacing, 80);
    EXPECT_EQ(panel->spacingStepper()->value(), 80);
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(ScoreInformation, CountInBoxes)
{
    ScoreInformationPanel* panel = Open();
    ClickMark(panel->oneBarForNothingButton());
    EXPECT_EQ(bridge.GetBarsForNothing(), 1);
    ClickMark(panel->twoBarsForNothingButton());
    EXPECT_EQ(bridge.GetBarsForNothing(), 2);
    EXPECT_FALSE(panel->oneBarForNothingButton()->isChecked());
    EXPECT_TRUE(panel->twoBarsForNothingButton()->isChecked());
    // The two boxes share one number, which goes 1, 2, 0 over these clicks. Ticking the second
    // unticks the first, and clicking a ticked box turns the count-in off.
    ClickMark(panel->twoBarsForNothingButton());
    EXPECT_EQ(bridge.GetBarsForNothing(), 0);
    EXPECT_FALSE(panel->twoBarsForNothingButton()->isChecked());
}

TEST_F(ScoreInformation, SwitchesOfTheSong)
{
    ScoreInformationPanel* panel = Open();
    // Read first and compared with its opposite, so the test does not depend on whether a new song
    // observes repeats.
    const bool repeats = song->ObservesRepeats();
    ClearFlags();
    ClickMark(panel->observeRepeatsButton());
    EXPECT_EQ(song->ObservesRepeats(), !repeats);
    EXPECT_EQ(song->changed, 1);
    ClickMark(panel->loopPlaybackButton());
    EXPECT_EQ(song->playback.loopPlayback, 1);
    ClickMark(panel->beatMarkersButton());
    EXPECT_TRUE(song->AreBeatMarkersShown());
    ClickMark(panel->pageNumbersButton());
    EXPECT_EQ(song->layout.showPageNumbers, 1);
    ClickMark(panel->voiceLeadingButton());
    EXPECT_EQ(song->layout.showVoices, 1);
    EXPECT_EQ(song->unsaved, 1);
    // This switch belongs to the hub, so it is checked there, and a second click puts it back as
    // it was found.
    const bool sound = bridge.SoundNotesAtEntry();
    ClickMark(panel->soundNotesAtEntryButton());
    EXPECT_EQ(bridge.SoundNotesAtEntry(), !sound);
    ClickMark(panel->soundNotesAtEntryButton());
    EXPECT_EQ(bridge.SoundNotesAtEntry(), sound);
}

TEST_F(ScoreInformation, A415IsKeptWithTheSong)
{
    ScoreInformationPanel* panel = Open();
    EXPECT_TRUE(panel->a440Button()->isChecked());
    ClearFlags();
    ClickMark(panel->a415Button());
    // One semitone below A 440 is about 415 Hz, hence -1. The click must reach both the hub, which
    // is asked here, and the song, which carries the value into the file.
    EXPECT_EQ(bridge.GetPitchOffset(), -1);
    EXPECT_EQ(song->playback.soundingPitchOffset, -1);
    EXPECT_TRUE(panel->a415Button()->isChecked());
    EXPECT_FALSE(panel->a440Button()->isChecked());
    EXPECT_EQ(song->unsaved, 1);
    panel->close();
    SaveAndReopen();
    EXPECT_EQ(song->playback.soundingPitchOffset, -1);
    // A second round trip with 0 shows that the reopened value follows what was saved and is not a
    // leftover -1.
    song->playback.soundingPitchOffset = 0;
    SaveAndReopen();
    EXPECT_EQ(song->playback.soundingPitchOffset, 0);
}

TEST_F(ScoreInformation, TransposeButtonOpensTheScorePanel)
{
    ScoreInformationPanel* panel = Open();
    // This is a push button, so a click at its centre is enough and ClickMark is not needed.
    QTest::mouseClick(panel->transposeScoreButton(), Qt::LeftButton);
    ASSERT_NE(panel->scoreTransposePanel(), nullptr);
    // The result line is already filled in when the panel opens, before anything is chosen in it.
    EXPECT_EQ(panel->scoreTransposePanel()->controls().result->text(), QStringLiteral("New key will be D Major"));
    panel->scoreTransposePanel()->close();
}

TEST_F(ScoreInformation, ChordAndAccidentalCommands)
{
    ScoreInformationPanel* panel = Open();
    ClearFlags();
    // Building the score may leave steps of its own, so the test checks for one more than the
    // count found here.
    const int before = song->undo.undoCount;
    QTest::mouseClick(panel->reinterpretAccidentalsButton(), Qt::LeftButton);
    EXPECT_EQ(song->undo.undoCount, before + 1);
    EXPECT_EQ(song->unsaved, 1);
}
