// A harmonic fault found by an analysis shows in the window: a cross
// relation between two voices puts its "*" over the beat where it sounds,
// and the marker's list gives the fault's text.

#include "counterpoint/markers/CounterpointErrorPanel.h"
#include "counterpoint/markers/ErrorView.h"

#include "core/song/Song.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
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

TEST(HarmonicMarkerInWindow, ACrossRelationShowsAtTheBeatOfTheNoteItIsReportedAt)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    auto view = std::make_unique<NotationScrollView>(Platform::CGRect{{0, 0}, {800, 600}});
    view->notationView()->setNotation(&notation);
    view->notationView()->resize(4000, 1000);
    view->show();
    {
        Song song;
        // The soprano's F moves to a G; the alto comes from a D to an F
        // sharp struck with that G.
        TestSupport::AppendScoredStaff(song, "clef key 4/4 q@257 q@265 h@265 |", 200);
        TestSupport::AppendScoredStaff(song, "clef key 4/4 q@242 q@258 h@250 |", 350);
        notation.SetSong(&song);
        song.RelayoutAll();

        CounterpointStyleRecord record;
        record.ruleWords[6] = 1u << 11;
        Analyzer analyzer(nullptr);
        analyzer.SetStyleRecord(&record);
        analyzer.Analyze(&song);

        const std::vector<ErrorView*> markers = view->notationView()->errorViews();
        ASSERT_EQ(markers.size(), 1u);
        ErrorView* marker = markers[0];
        EXPECT_EQ(marker->getBeatNumber(), 2) << "the G's beat";
        EXPECT_EQ(marker->messages(), std::vector<int32_t>{115});
        EXPECT_TRUE(marker->isVisible());
        EXPECT_EQ(marker->errorMark()->text(), "*");

        QTest::mousePress(marker, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(marker, Qt::LeftButton, {}, QPoint(20, 20));
        auto* panel = dynamic_cast<CounterpointErrorPanel*>(FloatingPanels::OpenPanel(ErrorView::kPanelKind));
        ASSERT_NE(panel, nullptr);
        std::vector<QString> texts;
        for (QLabel* label : panel->listView()->messageLabels())
            texts.push_back(label->text());
        EXPECT_EQ(texts, std::vector<QString>{CounterpointErrorListView::TextOfCode(115)});
        EXPECT_EQ(texts.at(0), "H: Cross relation with the sonority before, or within the measure.");
        delete panel;
        notation.ClearSong();
    }
    view.reset();
    headless.mainQueue().Pump();
    bridge.SetCurrentSong(nullptr);
}

} // namespace
