// Two faults seen in the window after an analysis under a preset: parallel
// fifths under the Bach vocal style, and a passing dissonance that leaps
// away under the second species. Each shows the star over the beat where
// it begins, and the star's list names the fault.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/markers/CounterpointErrorPanel.h"
#include "counterpoint/markers/ErrorView.h"
#include "counterpoint/style/CounterpointStyle.h"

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

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// The texts listed by the star over the beat, after a click on it; empty
// when no star stands there.
std::vector<QString> TextsAtBeat(NotationView* view, int beat)
{
    const std::vector<ErrorView*> markers = view->errorViews();
    auto found = std::find_if(markers.begin(), markers.end(),
                              [beat](ErrorView* marker) { return marker->getBeatNumber() == beat; });
    if (found == markers.end())
        return {};
    ErrorView* marker = *found;
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->errorMark()->text(), "*");
    QTest::mousePress(marker, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(marker, Qt::LeftButton, {}, QPoint(20, 20));
    auto* panel = dynamic_cast<CounterpointErrorPanel*>(FloatingPanels::OpenPanel(ErrorView::kPanelKind));
    std::vector<QString> texts;
    if (!panel)
        return texts;
    for (QLabel* label : panel->listView()->messageLabels())
        texts.push_back(label->text());
    delete panel;
    return texts;
}

void AnalyzeInWindow(const std::vector<std::string>& staves, void (CounterpointStyle::*preset)(), int beat,
                     int code)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    Song song;
    auto view = std::make_unique<NotationScrollView>(Platform::CGRect{{0, 0}, {800, 600}});
    view->notationView()->setNotation(&notation);
    view->notationView()->resize(4000, 1000);
    view->show();
    int y = 100;
    for (const std::string& staff : staves) {
        TestSupport::AppendScoredStaff(song, staff, y);
        y += 150;
    }
    notation.SetSong(&song);
    song.RelayoutAll();

    CounterpointStyle style;
    (style.*preset)();
    Analyzer analyzer(nullptr);
    analyzer.SetStyle(style);
    analyzer.Analyze(&song);

    const std::vector<QString> texts = TextsAtBeat(view->notationView(), beat);
    EXPECT_NE(std::find(texts.begin(), texts.end(), CounterpointErrorListView::TextOfCode(code)), texts.end());

    notation.ClearSong();
    view.reset();
    headless.mainQueue().Pump();
    bridge.SetCurrentSong(nullptr);
}

TEST(IndependenceAndDissonanceMarkers, ParallelFifthsUnderTheBachVocalStyle)
{
    // G over C on beat 2 moves to A over D: the star stands over the second
    // fifth, on beat 3.
    AnalyzeInWindow({"clef key 4/4 q@196 q@211 q@219 q@227 | w@234 |", "clef key 4/4 q@180 q@180 q@188 q@196 | w@180 |"},
                    &CounterpointStyle::SetBachVocalStyle, 3, 37);
}

TEST(IndependenceAndDissonanceMarkers, APassingDissonanceLeapingAwayUnderTheSecondSpecies)
{
    // D over the cantus's C on the second half leaps a fifth up to A over D.
    AnalyzeInWindow({"clef key 2/2 h@196 h@188 | h@219 h@203 | w@180 |", "clef:bass key 2/2 w@126 | w@134 | w@126 |"},
                    &CounterpointStyle::SetSecondSpecies, 2, 79);
}

} // namespace
