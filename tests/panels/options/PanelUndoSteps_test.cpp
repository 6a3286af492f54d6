// Each panel change that alters the song is one Undo step, as a user does
// it: a click, one slider dragged from press to release, one value typed up
// to Return. Undo takes back that change and leaves the edit before it;
// the next Undo takes back the edit.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "panels/items/NoteRestPanels.h"
#include "panels/items/SignPanels.h"
#include "panels/items/TempoPanels.h"
#include "panels/options/ChordInfoPanel.h"
#include "panels/options/LyricOptionsPanel.h"
#include "panels/options/ScoreInformationPanel.h"
#include "panels/options/transpose/TransposePanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

using CantavoCore::Song;
using CantavoCore::StaffItem;

namespace {

void ClickMark(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Presses the slider's handle, drags it through three places to the right
// and lets go: one drag, several values on the way.
void DragSlider(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QPoint handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(slider, handle + QPoint(step * slider->width() / 8, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(3 * slider->width() / 8, 0));
}

// Replaces the field's text as typed, then Return.
void Type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

struct PanelUndoSteps : PanelFixture {
    // One panel change: what it reads, and the user's gesture on a panel of
    // the song (the panel is made and shown by the gesture).
    struct Change {
        const char* what;
        std::function<int64_t(Song&)> read;
        std::function<void(PanelUndoSteps&)> gesture;
    };

    StaffItem* FirstNote() const { return song->staves.at(0)->FirstNote(); }
    StaffItem* FirstOfKind(int kind) const
    {
        for (StaffItem* item = song->staves.at(0)->firstItem; item; item = item->GetNext())
            if (item->kind == kind)
                return item;
        return nullptr;
    }
    template <class Panel>
    Panel* Shown(Panel* panel)
    {
        panel->show();
        return panel;
    }

    void Check(const Change& c)
    {
        SCOPED_TRACE(c.what);
        bridge.SetCurrentSong(nullptr);
        song = std::make_unique<Song>();
        bridge.SetCurrentSong(song.get());
        Score("clef key 4/4 q@180 q@196 | q@188 q@180 |");
        // The edit before: the first note a step up, an Undo step of its own.
        song->SaveUndoState();
        FirstNote()->SetPitch(188);
        song->staves.at(0)->StampModificationTime();
        const int64_t before = c.read(*song);
        ASSERT_EQ(song->undo.undoCount, 1);

        c.gesture(*this);
        EXPECT_NE(c.read(*song), before) << "the gesture changed nothing";
        EXPECT_EQ(song->undo.undoCount, 2) << "one step for the change";

        song->Undo();
        EXPECT_EQ(c.read(*song), before);
        EXPECT_EQ(FirstNote()->GetPitch(), 188) << "the edit before stays";
        song->Undo();
        EXPECT_EQ(FirstNote()->GetPitch(), 180);
        for (ItemInformationPanel* panel : ItemInformationPanel::openPanels())
            panel->close();
        for (QWidget* panel : QApplication::topLevelWidgets())
            if (panel->isVisible())
                panel->close();
        Flush();
    }
};

ScoreInformationPanel* ScorePanel(PanelUndoSteps& t)
{
    return t.Shown(new ScoreInformationPanel(t.song.get(), nullptr, [](int32_t) { return true; }));
}

ChordInfoPanel* ChordPanel(PanelUndoSteps& t)
{
    auto* panel = new ChordInfoPanel(450, t.song.get(), {}, {});
    panel->setAttribute(Qt::WA_DeleteOnClose);
    return t.Shown(panel);
}

} // namespace

TEST_F(PanelUndoSteps, EachPanelChangeIsOneStep)
{
    const Change changes[] = {
        {"score panel: page numbers clicked", [](Song& s) { return s.layout.showPageNumbers; },
         [](PanelUndoSteps& t) { ClickMark(ScorePanel(t)->pageNumbersButton()); }},
        {"score panel: note spacing dragged", [](Song& s) { return s.layout.baseNoteSpacing; },
         [](PanelUndoSteps& t) { DragSlider(ScorePanel(t)->spacingSlider()); }},
        {"score panel: print scaling typed", [](Song& s) { return s.layout.scaling; },
         [](PanelUndoSteps& t) { Type(ScorePanel(t)->printScalingField(), QStringLiteral("150")); }},
        {"chord panel: volume dragged", [](Song& s) { return s.chords.chordVolume; },
         [](PanelUndoSteps& t) { DragSlider(ChordPanel(t)->view()->volumeSlider()); }},
        {"chord panel: boxes clicked", [](Song& s) { return s.chords.boxedChords; },
         [](PanelUndoSteps& t) { ClickMark(ChordPanel(t)->view()->useBoxesButton()); }},
        {"tempo panel: tempo dragged", [](Song& s) { return s.playback.tempoPeriod; },
         [](PanelUndoSteps& t) {
             auto* view = new TempoInfoView(QRect(0, 0, 400, 320), nullptr, {});
             view->setAttribute(Qt::WA_DeleteOnClose);
             DragSlider(t.Shown(view)->tempoSlider());
         }},
        {"lyric panel: line spacing dragged", [](Song& s) { return s.staves.at(0)->lyricLineSpacing; },
         [](PanelUndoSteps& t) {
             auto* panel = new LyricOptionsPanel(static_cast<int32_t>(t.song->staves.at(0)->staffId));
             panel->setAttribute(Qt::WA_DeleteOnClose);
             DragSlider(t.Shown(panel)->lyricLineSpacingSlider());
         }},
        {"note panel: volume typed", [](Song& s) { return int64_t(CantavoCore::AsNote(s.staves.at(0)->FirstNote())->Rare().velocity); },
         [](PanelUndoSteps& t) {
             auto* note = CantavoCore::AsNote(t.FirstNote());
             Type(t.Shown(new NoteInformationPanel(note))->volumeField(), QStringLiteral("93"));
         }},
        {"bar line panel: measure number typed", [](Song& s) {
             for (StaffItem* item = s.staves.at(0)->firstItem; item; item = item->GetNext())
                 if (item->kind == CantavoCore::kStaffItemBar)
                     return int64_t(item->GetMeasureNumber());
             return int64_t(0);
         },
         [](PanelUndoSteps& t) {
             StaffItem* bar = t.FirstOfKind(CantavoCore::kStaffItemBar);
             Type(t.Shown(new BarlineInformationPanel(bar))->numberField(), QStringLiteral("12"));
         }},
    };
    for (const Change& c : changes)
        Check(c);
}

// Gesture after gesture on one panel, each is one step of its own: two
// drags of one slider, a value typed, a click, another value typed in the
// same field. (The song keeps three steps: the ring's place counts them.)
TEST_F(PanelUndoSteps, EveryGestureIsAStepOfItsOwn)
{
    Score("clef key 4/4 q@180 q@196 |");
    ScoreInformationPanel* panel = ScorePanel(*this);
    const std::pair<const char*, std::function<void()>> gestures[] = {
        {"a drag", [panel] { DragSlider(panel->spacingSlider()); }},
        {"another drag", [panel] { DragSlider(panel->spacingSlider()); }},
        {"a value typed", [panel] { Type(panel->printScalingField(), QStringLiteral("120")); }},
        {"a click", [panel] { ClickMark(panel->loopPlaybackButton()); }},
        {"another value typed", [panel] { Type(panel->printScalingField(), QStringLiteral("90")); }},
    };
    for (const auto& [what, gesture] : gestures) {
        const int32_t ring = song->undo.undoRingIndex;
        gesture();
        EXPECT_EQ(song->undo.undoRingIndex, (ring + 1) % Song::kUndoRingSize) << what;
    }
    EXPECT_EQ(song->layout.scaling, 90);
    EXPECT_EQ(song->playback.loopPlayback, 1);
    // The last three steps come back one by one.
    song->Undo();
    EXPECT_EQ(song->layout.scaling, 120);
    song->Undo();
    EXPECT_EQ(song->playback.loopPlayback, 0);
    EXPECT_EQ(song->layout.scaling, 120);
    song->Undo();
    EXPECT_EQ(song->layout.scaling, 100);
}
