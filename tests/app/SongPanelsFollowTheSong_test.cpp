// The panels of a whole song (score, score transpose, staff, staff
// transforms, lyric, chord and tempo) close when their song goes: when the
// song is closed and when another tab's song is shown. A panel left over
// would act on a song that is not the one on screen.

#include "tests/app/MainViewPanelFixture.h"

#include "app/CantavoView.h"
#include "app/panes/HeaderView.h"
#include "app/panes/RightPanel.h"
#include "core/song/Song.h"
#include "panels/options/ScoreInformationController.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/TempoInfoPanel.h"

#include <QPointer>

#include <new>
#include <string>
#include <vector>

namespace {

struct SongPanels : MainViewPanelFixture {
    // Opens every panel of the song as the user reaches it; answers them.
    std::vector<std::pair<std::string, QPointer<QWidget>>> OpenAll()
    {
        HeaderView* header = view->headerView();
        view->showInfoForScore();
        view->showScoreTransposePanel(song.get());
        header->showStaffInfoPanel(staff);
        header->showStaffTransformsPanel();
        header->showLyricInfoPanel(staff);
        header->showChordInfoPanel();
        view->rightPanel()->tempoButtonPressed();
        std::vector<std::pair<std::string, QPointer<QWidget>>> open;
        for (const char* kind : {CantavoView::kScoreInfoPanel, CantavoView::kScoreTransposePanel, "StaffInfoPanel",
                                 "StaffTransformsPanel", "LyricOptionsPanel", "ChordInfoPanel",
                                 TempoInfoPanel::kPanelKind})
            open.emplace_back(kind, FloatingPanels::OpenPanel(kind));
        return open;
    }

    static void ExpectAllClosed(const std::vector<std::pair<std::string, QPointer<QWidget>>>& panels)
    {
        Flush();
        for (const auto& [kind, panel] : panels)
            EXPECT_TRUE(!panel || !panel->isVisible()) << kind << " is still open";
    }
};

} // namespace

TEST_F(SongPanels, CloseWhenAnotherTabsSongIsShownOrTheSongCloses)
{
    Score("clef key 4/4 q@180 q@196 |");
    song->activeStaff = staff;
    view->headerView()->configure(song.get());

    std::vector<std::pair<std::string, QPointer<QWidget>>> panels = OpenAll();
    for (const auto& [kind, panel] : panels)
        ASSERT_TRUE(panel && panel->isVisible()) << kind << " did not open";
    // Another tab: its song is shown.
    CantavoCore::Song other;
    bridge.SetCurrentSong(&other);
    ExpectAllClosed(panels);

    // Back, the panels opened again, then the song closed.
    bridge.SetCurrentSong(song.get());
    panels = OpenAll();
    for (const auto& [kind, panel] : panels)
        ASSERT_TRUE(panel && panel->isVisible()) << kind << " did not open again";
    bridge.SetCurrentSong(nullptr);
    ExpectAllClosed(panels);
}

// A song made where a closed one was is another song: a song panel's
// controller no longer acts, although the address is the same.
TEST_F(SongPanels, APanelKnowsItsSongByMoreThanItsAddress)
{
    Score("clef key 4/4 q@180 |");
    OptionPanels::ScoreInformationController score(song.get(), nullptr, [](int32_t) { return true; });
    ASSERT_TRUE(score.IsAlive());
    // The song is replaced by a new one made in the same place.
    CantavoCore::Song* place = song.get();
    bridge.SetCurrentSong(nullptr);
    place->~Song();
    new (place) CantavoCore::Song();
    bridge.SetCurrentSong(place);
    EXPECT_FALSE(score.IsAlive());
    EXPECT_FALSE(score.togglePageNumbers());
    EXPECT_EQ(place->layout.showPageNumbers, 0);
}
