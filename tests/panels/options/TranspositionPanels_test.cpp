// The staff transforms, score transpose and chord transpose panels, their
// controls clicked as a user does: the labels follow the rules, Apply moves
// the music under one undo step and the next play hears the new pitches.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "panels/options/transpose/TransposePanels.h"
#include "ui/widgets/NSLabel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using CantavoCore::Staff;
using CantavoCore::StaffItem;

namespace {

// Clicks near the left edge at half height, where the mark is drawn. Check boxes and radio buttons
// react on the mark and its text, and the default click in the middle of a wide widget could miss
// both.
void ClickMark(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void Press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// One press of the stepper's up or down arrow.
void Step(QSpinBox* stepper, int steps) { stepper->stepBy(steps); }

std::vector<int> NotePitches(const Staff& staff) { return TestSupport::NotePitches(staff); }

// Reads the signature of the key item found at 1. A staff without a key item gives 0, the same as
// C major, so tests that need the difference must start from a staff that is expected to gain a
// key.
int FirstKeySignature(Staff& staff)
{
    KeyDefinition key{0, 0, 0, 0};
    if (StaffItem* item = staff.FindKeyItemAt(1))
        item->GetKey(&key);
    return key.keySignature;
}

struct TranspositionPanels : PanelFixture {
    StaffTransformsPanel* OpenStaffPanel()
    {
        auto* panel = new StaffTransformsPanel(song.get(), [this] { return staff; });
        // The panel has to be shown, because isVisible() is false for every child of a hidden
        // window and the tests check which spelling switches appear.
        panel->show();
        return panel;
    }
};

} // namespace

// Follows one panel through several settings. The count starts at 2, and a target with two
// spellings, such as one semitone from C, moves the names from the destination text to the two
// switches.
TEST_F(TranspositionPanels, StaffPanelLabelsFollowTheControls)
{
    Score("clef key 4/4 q@180 q@196 q@211 |");
    StaffTransformsPanel* panel = OpenStaffPanel();
    const RealTranspositionControls& c = panel->controls();
    // Up 2 from C at start.
    EXPECT_EQ(c.destination->text(), QStringLiteral("semitones, to start on D"));
    EXPECT_EQ(c.result->text(), QStringLiteral("New key will be D Major"));
    EXPECT_FALSE(c.leftSwitch->isVisible());
    EXPECT_FALSE(panel->realTranspositionSwitch()->isChecked());

    // Down a semitone: C sharp and D flat offered, the real box chosen.
    panel->tonalTranspositionSwitch()->setChecked(true);
    Step(c.stepper, -1);
    EXPECT_EQ(c.count->text(), QStringLiteral("1"));
    EXPECT_TRUE(panel->realTranspositionSwitch()->isChecked());
    EXPECT_FALSE(panel->tonalTranspositionSwitch()->isChecked());
    EXPECT_TRUE(c.leftSwitch->isVisible());
    EXPECT_EQ(c.leftLabel->text(), QStringLiteral("C#"));
    EXPECT_EQ(c.rightLabel->text(), QStringLiteral("Db"));
    EXPECT_EQ(c.destination->text(), QStringLiteral("semitones, to start on "));
    EXPECT_EQ(c.result->text(), QStringLiteral("New key will be C# Major"));
    ClickMark(c.rightSwitch);
    EXPECT_TRUE(c.rightSwitch->isChecked());
    EXPECT_FALSE(c.leftSwitch->isChecked());
    EXPECT_EQ(c.result->text(), QStringLiteral("New key will be Db Major"));
    // Down: B or C flat, the second spelling still the chosen one.
    ClickMark(c.down);
    EXPECT_TRUE(c.down->isChecked());
    EXPECT_FALSE(c.up->isChecked());
    EXPECT_EQ(c.leftLabel->text(), QStringLiteral("B"));
    EXPECT_EQ(c.rightLabel->text(), QStringLiteral("Cb"));
    EXPECT_EQ(c.result->text(), QStringLiteral("New key will be Cb Major"));
    ClickMark(c.leftSwitch);
    EXPECT_EQ(c.result->text(), QStringLiteral("New key will be B Major"));
    // Up 2 again: D alone, named in the destination.
    ClickMark(c.up);
    Step(c.stepper, 1);
    EXPECT_FALSE(c.rightSwitch->isVisible());
    EXPECT_EQ(c.destination->text(), QStringLiteral("semitones, to start on D"));

    // The tonal stepper chooses nothing.
    panel->realTranspositionSwitch()->setChecked(false);
    panel->tonalStepStepper()->stepBy(2);
    EXPECT_EQ(panel->tonalStepCount()->text(), QStringLiteral("3"));
    EXPECT_FALSE(panel->tonalTranspositionSwitch()->isChecked());
}

// Both changes are applied together. Up a whole step gives 188, 204 and 219; the inversion then
// mirrors the distances 16 and 31 around the first note, which gives 172 and 157.
TEST_F(TranspositionPanels, StaffApplyIsOneUndoStepAndReachesPlayback)
{
    Score("clef key 4/4 q@180 q@196 q@211 |");
    song->activeStaff = staff;
    StaffTransformsPanel* panel = OpenStaffPanel();
    ClickMark(panel->realTranspositionSwitch());
    ClickMark(panel->realInversionSwitch());
    ClearFlags();
    Press(panel->applyButton());
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{188, 188 - 16, 188 - 31}));
    EXPECT_EQ(FirstKeySignature(*staff), 2);
    EXPECT_EQ(song->changed, 1); // the next play builds its record again
    EXPECT_EQ(song->unsaved, 1);
    // The labels describe a further step from D.
    EXPECT_EQ(panel->controls().result->text(), QStringLiteral("New key will be E Major"));
    song->Undo();
    // Undo() replaces the staff objects, so the restored staff is fetched from the song again
    // instead of being read through the fixture's pointer.
    Staff* restored = song->staves.at(0);
    EXPECT_EQ(NotePitches(*restored), (std::vector<int>{180, 196, 211}));
    EXPECT_EQ(FirstKeySignature(*restored), 0);
}

// The key signature box starts ticked, so the click on it switches it off: the notes move up by 8
// and the signature stays at 0.
TEST_F(TranspositionPanels, StaffApplyWithoutKeySignatureOrNothingChosen)
{
    Score("clef key 4/4 q@180 q@196 |");
    StaffTransformsPanel* panel = OpenStaffPanel();
    ClearFlags();
    Press(panel->applyButton());
    EXPECT_EQ(song->unsaved, 0); // nothing chosen: no undo step
    ClickMark(panel->realTranspositionSwitch());
    ClickMark(panel->includeKeySignatureSwitch());
    Press(panel->applyButton());
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{188, 204}));
    EXPECT_EQ(FirstKeySignature(*staff), 0);
}

// C major | E major with the E section's notes selected, up a whole step:
// the panel names the E section's new key, and each section keeps its own
// key moved: D F# A under D major, F# A# C# under F# major.
TEST_F(TranspositionPanels, StaffSelectionAfterAKeyChangeMovesEachSection)
{
    Score("clef key 4/4 q@180 q@196 q@211 | key:4 q@196 q@212 q@227 |");
    // Three steps from the first note lead to the first note of the second bar, and the selection
    // runs from there to the end.
    StaffItem* note = staff->FirstNote();
    for (int i = 0; i < 3; ++i)
        note = note->GetNextNote();
    for (; note; note = note->GetNextNote())
        note->SelectChord();
    staff->hasSelection = 1;
    StaffTransformsPanel* panel = OpenStaffPanel();
    EXPECT_EQ(panel->controls().result->text(), QStringLiteral("New key will be F# Major"));
    ClickMark(panel->realTranspositionSwitch());
    Press(panel->applyButton());
    // Every note is 8 higher, those of the unselected first bar included. In this case the
    // selection decides which key the label names, E moved to F sharp, and not which notes move.
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{188, 204, 219, 204, 220, 235}));
    std::vector<int> keys;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind != CantavoCore::kStaffItemKeySignature)
            continue;
        KeyDefinition key;
        item->GetKey(&key);
        keys.push_back(key.keySignature);
    }
    EXPECT_EQ(keys, (std::vector<int>{2, 6}));
}

// The transposition is ticked first, so Apply would have something to do. With the song no longer
// current it must close the panel and leave the 180 as it is.
TEST_F(TranspositionPanels, StaffPanelClosesWhenItsSongGoes)
{
    Score("clef key 4/4 q@180 |");
    QPointer<StaffTransformsPanel> panel = OpenStaffPanel();
    ClickMark(panel->realTranspositionSwitch());
    bridge.SetCurrentSong(nullptr);
    Press(panel->applyButton());
    Flush();
    EXPECT_TRUE(panel.isNull());
    bridge.SetCurrentSong(song.get());
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{180}));
}

// The stepper goes from 2 to 7 semitones, which is 31 pitch steps: 180 becomes 211, 196 becomes
// 227 and 188 becomes 219. The second staff has no key item at first and still ends with a
// signature of 1.
TEST_F(TranspositionPanels, ScoreUpAFifthWithChords)
{
    Score("clef key 4/4 q@180 q@196 |");
    Staff* bare = TestSupport::AppendScoredStaff(*song, "clef 4/4 q@188", 200);
    song->activeStaff = staff;
    CantavoCore::ChordObject* chord = TestSupport::AddChordSymbol(*song, 1, 18 + 3 * 54, 1);
    auto* panel = new ScoreTransposePanel(song.get());
    panel->show();
    const RealTranspositionControls& c = panel->controls();
    EXPECT_EQ(c.destination->text(), QStringLiteral("semitones, to start on D"));
    Step(c.stepper, 5);
    EXPECT_EQ(c.count->text(), QStringLiteral("7"));
    EXPECT_EQ(c.destination->text(), QStringLiteral("semitones, to start on G"));
    EXPECT_EQ(c.result->text(), QStringLiteral("New key will be G Major"));
    ClearFlags();
    Press(panel->applyButton());
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{211, 227}));
    EXPECT_EQ(NotePitches(*bare), (std::vector<int>{219}));
    EXPECT_EQ(FirstKeySignature(*staff), 1);
    EXPECT_EQ(FirstKeySignature(*bare), 1);
    // The chord's root is compared within its octave of 54 steps: it starts at 18, and 18 + 31 =
    // 49.
    EXPECT_EQ(chord->GetRoot() % 54, 49);
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);

}

// Two steps down from the initial 2 leave a count of 0. Apply moves no note then, but it still
// saves one undo state.
TEST_F(TranspositionPanels, ScoreApplyWithNoSemitonesLeavesOneUndoStep)
{
    Score("clef key 4/4 q@180 |");
    auto* panel = new ScoreTransposePanel(song.get());
    panel->show();
    Step(panel->controls().stepper, -2);
    ClearFlags();
    const int before = song->undo.undoCount;
    Press(panel->applyButton());
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{180}));
    EXPECT_EQ(song->undo.undoCount, before + 1);
}

TEST_F(TranspositionPanels, ChordPanelMovesChordsAlone)
{
    Score("clef key 4/4 q@180 |");
    song->activeStaff = staff;
    CantavoCore::ChordObject* first = TestSupport::AddChordSymbol(*song, 1, 18 + 3 * 54, 1);
    CantavoCore::ChordObject* second = TestSupport::AddChordSymbol(*song, 3, 3 + 3 * 54, 2);
    // The root is read before Apply, as the object is changed in place. Both chords rise by 8: the
    // first from 18 to 26 within its octave, the second from whatever it held here.
    const int secondRoot = second->GetRoot();
    auto* panel = new ChordTransposePanel(song.get());
    panel->show();
    const RealTranspositionControls& c = panel->controls();
    EXPECT_EQ(c.result->text(), QStringLiteral("New root of first chord will be D"));
    // Apply at once: up 2 as announced; the notes stay.
    ClearFlags();
    Press(panel->applyButton());
    EXPECT_EQ(first->GetRoot() % 54, 26);
    EXPECT_EQ(second->GetRoot(), secondRoot + 8);
    EXPECT_EQ(NotePitches(*staff), (std::vector<int>{180}));
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);
    // From D now: down 1 gives C sharp or D flat.
    ClickMark(c.down);
    Step(c.stepper, -1);
    EXPECT_TRUE(c.rightSwitch->isVisible());
    EXPECT_EQ(c.leftLabel->text(), QStringLiteral("C#"));
    EXPECT_EQ(c.rightLabel->text(), QStringLiteral("Db"));
    ClickMark(c.rightSwitch);
    EXPECT_EQ(c.result->text(), QStringLiteral("New root of first chord will be Db"));
    EXPECT_EQ(panel->transpose()->rules.Interval(), -1);
}

// Without a chord there is no root to name, so the result shows a question mark and the
// destination stays open. Apply must leave the song unmarked.
TEST_F(TranspositionPanels, ChordPanelWithoutChordsDoesNothing)
{
    Score("clef key 4/4 q@180 |");
    song->activeStaff = staff;
    auto* panel = new ChordTransposePanel(song.get());
    panel->show();
    EXPECT_EQ(panel->controls().result->text(), QStringLiteral("New root of first chord will be ?"));
    EXPECT_EQ(panel->controls().destination->text(), QStringLiteral("semitones, to start on "));
    ClearFlags();
    Press(panel->applyButton());
    EXPECT_EQ(song->unsaved, 0);
}
