// A voice opening with an eighth on beat 1 of 4/4, analysed with the rule
// that passages begin with a beat or more: the window shows the star over
// beat 1, and its list names the fault.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/markers/CounterpointErrorPanel.h"
#include "counterpoint/markers/ErrorView.h"

#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "ui/widgets/FloatingPanels.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CantavoCore;

namespace {

// Runs the whole path from score to screen: two staves are laid out in a view, the analyzer marks
// the song, the view hands back its ErrorViews, and a click on the one found opens the list whose
// text is compared.
TEST(RhythmicErrorMarker, AShortOpeningShowsTheStarWithItsText)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    Song song;
    auto view = std::make_unique<NotationScrollView>(Platform::CGRect{{0, 0}, {800, 600}});
    view->notationView()->setNotation(&notation);
    view->notationView()->resize(4000, 1000);
    view->show();
    TestSupport::AppendScoredStaff(song, "clef key 4/4 w@234 |", 100);
    TestSupport::AppendScoredStaff(song, "clef key 4/4 e@180 e@188 q@196 h@203 |", 250);
    notation.SetSong(&song);
    song.RelayoutAll();

    CounterpointStyleRecord style;
    style.ruleWords[2] = 1; // passages begin with a beat or more
    Analyzer analyzer(nullptr);
    analyzer.SetStyleRecord(&style);
    analyzer.Analyze(&song);

    const std::vector<ErrorView*> markers = view->notationView()->errorViews();
    // ASSERT stops the test here when the count is wrong, because markers[0] below needs an
    // element. Exactly one also means that no other beat got a star.
    ASSERT_EQ(markers.size(), 1u);
    ErrorView* marker = markers[0];
    EXPECT_EQ(marker->getBeatNumber(), 1);
    EXPECT_EQ(marker->messages(), (std::vector<int32_t>{27}));
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->errorMark()->text(), "*");

    QTest::mousePress(marker, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(marker, Qt::LeftButton, {}, QPoint(20, 20));
    auto* panel = dynamic_cast<CounterpointErrorPanel*>(FloatingPanels::OpenPanel(ErrorView::kPanelKind));
    // The cast gives null both when no panel is open and when the open one has another type, so
    // this one check covers both before panel is used.
    ASSERT_NE(panel, nullptr);
    std::vector<QString> texts;
    for (QLabel* label : panel->listView()->messageLabels())
        texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<QString>{"R: The passage begins with a note shorter than a beat."}));
    // The literal above pins the wording; this ties the same wording to code 27 through the
    // lookup.
    EXPECT_EQ(texts[0], CounterpointErrorListView::TextOfCode(27));

    // Teardown order: the panel, the song link, then the view go first, and the queue is pumped
    // while the song, the notation and the bridge still exist.
    delete panel;
    notation.ClearSong();
    view.reset();
    headless.mainQueue().Pump();
    bridge.SetCurrentSong(nullptr);
}

} // namespace
