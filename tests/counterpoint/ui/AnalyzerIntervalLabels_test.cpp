// A two-staff song in the notation view shows the intervals against the
// bass after an analysis with the show-intervals option on.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Draws the view once into a recording context and returns the non-empty texts of the recorded
// calls, in call order.
std::vector<std::string> DrawnTexts(NotationView& view)
{
    Platform::RecordingContext context;
    {
        // The inner block limits how long the context is the current one to the drawing itself.
        Platform::ScopedCurrentContext current(&context);
        view.drawRect({{0, 0}, {1200, 800}});
    }
    std::vector<std::string> texts;
    for (const Platform::RecordedCall& call : context.Calls())
        if (!call.text.empty())
            texts.push_back(call.text);
    return texts;
}

TEST(AnalyzerIntervalLabelsInView, TheLabelsShowAfterAnAnalysis)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    auto view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {1200, 800}});
    view->setNotation(&notation);
    {
        // The song has a block of its own and ends before the view and the notation do, so it must
        // be detached from them first.
        Song song;
        TestSupport::AppendScoredStaff(song, "clef key 4/4 h@196 h@203 |", 100);
        TestSupport::AppendScoredStaff(song, "clef:bass key 4/4 h@126 h@142 |", 250);
        notation.SetSong(&song);
        song.RelayoutAll();
        const auto before = DrawnTexts(*view);
        // The count compares whole strings. Zero here shows that the staves draw no such text by
        // themselves, so the later hits come from the analysis.
        EXPECT_EQ(std::count(before.begin(), before.end(), "10"), 0);
        EXPECT_EQ(std::count(before.begin(), before.end(), "9"), 0);

        // The option is set before Analyze runs, and the view is drawn afresh afterwards.
        song.SetShowIntervalsWithBass(true);
        Analyzer analyzer(nullptr);
        analyzer.Analyze(&song);
        const auto after = DrawnTexts(*view);
        // E4 over C3 a tenth, F4 over E3 a ninth.
        EXPECT_EQ(std::count(after.begin(), after.end(), "10"), 1);
        EXPECT_EQ(std::count(after.begin(), after.end(), "9"), 1);
        // Drops the song while it still exists; otherwise the notation would keep a pointer to a
        // dead local.
        notation.ClearSong();
        bridge.SetCurrentSong(nullptr);
    }
    view.reset();
}

} // namespace
