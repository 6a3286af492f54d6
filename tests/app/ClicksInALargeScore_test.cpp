// Clicks with the quarter note tool into a large imported score in the
// program's window: in page view each click enters its note where it was
// made while the header keeps the song's page count.

#include "tests/app/LaunchedView.h"

#include "app/panes/RightPanel.h"
#include "app/panes/TopHeaderView.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/export/MusicXMLExport.h"
#include "framework/bridge/InterfaceBridge.h"
#include "notation/ToolTable.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/PanelAnimator.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using CantavoCore::Song;
using CantavoCore::Staff;
using CantavoCore::StaffItem;

namespace {

// A generated score of 20 staves, written as MusicXML and opened in the
// program as a user opens it (an imported score opens in page view).
struct LargeScoreClicks : ::testing::Test {
    std::string folder = TestSupport::FreshTempFolder("large-score-clicks");
    std::unique_ptr<LaunchedView> launched;

    LargeScoreClicks() { PanelAnimator::setInstant(true); }
    ~LargeScoreClicks() override
    {
        launched.reset();
        PanelAnimator::setInstant(false);
    }

    void Start(int measures)
    {
        const std::string path = folder + "Generated.musicxml";
        {
            Song made;
            made.layout.onScreen = 0;
            TestSupport::FillGeneratedScore(made, 20, measures);
            made.RelayoutAll();
            const std::vector<uint8_t> xml = CantavoCore::ExportMusicXMLFile(made);
            ASSERT_FALSE(xml.empty());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(xml.data()), static_cast<std::streamsize>(xml.size()));
        }
        launched = std::make_unique<LaunchedView>(TestSupport::BuiltResourceDir(), path);
        launched->window->resize(1400, 900);
        launched->window->show();
        Settle(*launched);
        // The start screen over the score closes, as the user closes it.
        launched->view->rightPanel()->closeWithAnimation();
        Settle(*launched);
        ASSERT_NE(::GetCurrentSong(), nullptr);
        ASSERT_EQ(::GetCurrentSong()->staves.size(), 20u);
        launched->view->setSelectedTool(kToolQuarterNote, kToolSetNoteRest);
        Wait(300);
    }

    // The score's view draws through the scroll view's viewport.
    QWidget* Viewport() const { return launched->view->notationScrollView()->viewport(); }
    NotationView* View() const { return launched->view->notationScrollView()->notationView(); }
    static Song* CurrentSong() { return ::GetCurrentSong(); }
    std::string PageCountShown() const
    {
        return launched->view->topHeaderView()->pageCountLabel()->text().toStdString();
    }
    static std::string PageCountOf(const Song* song) { return "of " + std::to_string(song->layout.pageCount); }

    // The bar line that ends the measure on the staff.
    static StaffItem* BarAfterMeasure(Staff* staff, int measure)
    {
        int bars = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == CantavoCore::kStaffItemBar && ++bars == measure)
                return item;
        return nullptr;
    }
    static int NotesInMeasure(Staff* staff, int measure)
    {
        int notes = 0;
        StaffItem* start = measure > 1 ? BarAfterMeasure(staff, measure - 1)->GetNext() : staff->firstItem;
        for (StaffItem* item = start; item && item->kind != CantavoCore::kStaffItemBar; item = item->GetNext())
            notes += item->kind == CantavoCore::kStaffItemNote;
        return notes;
    }
    // Where a click after the last note of measure 3 puts its note: into
    // measure 3, or as the first of measure 4 when measure 3 is full.
    static int NotesOfMeasures3And4(Staff* staff) { return NotesInMeasure(staff, 3) + NotesInMeasure(staff, 4); }
    // A click with the tool after the last note of the measure, on the
    // staff's middle line, where the score's last drawing put them.
    void ClickInMeasure(Staff* staff, int measure)
    {
        StaffItem* bar = BarAfterMeasure(staff, measure);
        ASSERT_NE(bar, nullptr);
        StaffItem* note = bar->GetPrevious();
        while (note && note->kind != CantavoCore::kStaffItemNote)
            note = note->GetPrevious();
        ASSERT_NE(note, nullptr);
        const Platform::CGRect head = note->Marks().frameRect;
        const Platform::CGRect line = bar->Marks().frameRect;
        ASSERT_GT(line.size.height, 0) << "measure " << measure << " is drawn";
        const Platform::CGPoint at{(head.origin.x + head.size.width + line.origin.x) / 2,
                                   line.origin.y + line.size.height / 2};
        const Platform::CGRect bounds = ::GetBoundsRect();
        const double zoom = ::GetZoomFactor();
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(static_cast<int>((at.x - bounds.origin.x) * zoom),
                                 static_cast<int>((at.y - bounds.origin.y) * zoom)));
    }
    void Wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            Settle(*launched);
            QTest::qWait(10);
        }
    }
};

} // namespace

TEST_F(LargeScoreClicks, ClicksInPageViewEnterTheirNotesAndTheHeaderKeepsThePageCount)
{
    Start(400);
    Song* song = CurrentSong();
    ASSERT_EQ(song->layout.viewMode, 2);
    ASSERT_GT(song->layout.pageCount, 20);
    EXPECT_EQ(PageCountShown(), PageCountOf(song));
    // A click without a tool on a note of another staff makes that staff
    // active and lays nothing out again: the header keeps the count.
    launched->view->setSelectedTool(0, 0);
    Wait(100);
    launched->window->grab();
    Staff* third = song->staves[2];
    StaffItem* note = BarAfterMeasure(third, 2)->GetNext();
    while (note->kind != CantavoCore::kStaffItemNote)
        note = note->GetNext();
    const Platform::CGRect head = note->Marks().frameRect;
    const Platform::CGRect bounds = ::GetBoundsRect();
    const double zoom = ::GetZoomFactor();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>((head.origin.x + head.size.width / 2 - bounds.origin.x) * zoom),
                             static_cast<int>((head.origin.y + head.size.height / 2 - bounds.origin.y) * zoom)));
    Wait(200);
    EXPECT_EQ(song->GetActiveStaff(), third);
    EXPECT_EQ(PageCountShown(), PageCountOf(song));
    launched->view->setSelectedTool(kToolQuarterNote, kToolSetNoteRest);
    Wait(100);

    // The first staff and then the second, which the click makes active.
    for (Staff* staff : {song->staves[0], song->staves[1], song->staves[0]}) {
        SCOPED_TRACE(staff == song->staves[0] ? "first staff" : "second staff");
        launched->window->grab();  // the score as shown, with the items' frames
        const int notes = NotesOfMeasures3And4(staff);
        ClickInMeasure(staff, 3);
        Wait(200);
        EXPECT_EQ(NotesOfMeasures3And4(staff), notes + 1);
        EXPECT_EQ(PageCountShown(), PageCountOf(song));
        EXPECT_GT(song->layout.pageCount, 20);
    }
}

namespace {

// The pitches of a staff's notes in measures 3 and 4, sorted.
std::vector<int> PitchesOfMeasures3And4(Staff* staff)
{
    std::vector<int> pitches;
    int bars = 0;
    for (StaffItem* item = staff->firstItem; item && bars < 4; item = item->GetNext()) {
        if (item->kind == CantavoCore::kStaffItemBar)
            ++bars;
        else if (bars >= 2 && item->kind == CantavoCore::kStaffItemNote)
            pitches.push_back(item->GetPitch());
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

} // namespace

// A page of one system of 20 staves: a click on a lower staff enters in
// that staff, at the pitch of the line clicked, and nowhere else.
TEST_F(LargeScoreClicks, AClickOnALowerStaffOfAOneSystemPageEntersInThatStaffAtThatPitch)
{
    Start(400);
    Song* song = CurrentSong();
    ASSERT_EQ(song->layout.viewMode, 2);
    const int32_t first = song->GetCurrentPageFirstSystem();
    ASSERT_EQ(song->GetPageFirstSystem(song->layout.currentPage + 1), first + 1) << "one system on the page";
    // The generated staves alternate treble (the first) and bass clefs: the
    // middle line is B4 (code 4 x 54 + 11) or D3 (2 x 54 + 26).
    constexpr int kB4 = 227, kD3 = 134;
    for (const int number : {1, 3, 6, 12, 20}) {
        SCOPED_TRACE("staff " + std::to_string(number));
        Staff* staff = song->staves[static_cast<size_t>(number - 1)];
        const int pitch = number % 2 == 1 ? kB4 : kD3;
        // The staff's middle line, on the page as drawn, scrolled into view.
        const double y = song->GetSystemTop(first) + staff->yPosition - 67;
        launched->view->notationScrollView()->scrollPoint({0, std::max(0.0, y - 300)});
        Wait(100);
        launched->window->grab();  // the score as shown, with the items' frames
        std::vector<std::vector<int>> before;
        for (Staff* each : song->staves)
            before.push_back(PitchesOfMeasures3And4(each));
        StaffItem* bar = BarAfterMeasure(staff, 3);
        ASSERT_NE(bar, nullptr);
        StaffItem* note = bar->GetPrevious();
        while (note && note->kind != CantavoCore::kStaffItemNote)
            note = note->GetPrevious();
        ASSERT_NE(note, nullptr);
        const double x = (note->Marks().frameRect.origin.x + note->Marks().frameRect.size.width + bar->Marks().frameRect.origin.x) / 2;
        const Platform::CGRect bounds = ::GetBoundsRect();
        const double zoom = ::GetZoomFactor();
        ASSERT_GT(y, bounds.origin.y);
        ASSERT_LT(y, bounds.origin.y + bounds.size.height) << "the staff is in view";
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(static_cast<int>((x - bounds.origin.x) * zoom),
                                 static_cast<int>((y - bounds.origin.y) * zoom)));
        Wait(200);
        for (size_t k = 0; k < song->staves.size(); ++k) {
            std::vector<int> expected = before[k];
            if (song->staves[k] == staff) {
                expected.push_back(pitch);
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(PitchesOfMeasures3And4(song->staves[k]), expected) << "staff " << k + 1;
        }
    }
}
