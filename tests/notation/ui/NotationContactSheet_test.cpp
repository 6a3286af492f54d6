// A two-staff song painted by the notation view on the offscreen platform,
// with the built glyphs: build/contact/notation_two_staves.png, looked at by
// eye once. The test checks that the paint covers the view and leaves the
// hub without a context.

#include "notation/ui/NotationView.h"

#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace CantavoCore;

TEST(NotationContactSheet, ATwoStaffSongPaintedByTheView)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {1000, 600}});
    bridge.Script("DocumentVisibleRect", Platform::CGRect{{0, 0}, {1000, 600}});
    bridge.Script("GetZoomFactor", 1.0f);
    Notation notation;
    NotationView view({{0, 0}, {1000, 600}});
    view.setNotation(&notation);

    Song song;
    TestSupport::FillGeneratedScore(song, 2, 8);
    song.RelayoutAll();
    notation.SetSong(&song);

    const QImage image = view.grab().toImage();
    notation.ClearSong();

    EXPECT_EQ(image.width(), 1000);
    EXPECT_EQ(image.height(), 600);
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(bridge.GetCurrentDrawingContext(), nullptr);
    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString(folder + "/notation_two_staves.png")));
}

// A page of a long song: the systems' items end at the system's right edge,
// and between there and the page's edge the paper stays blank.
TEST(NotationContactSheet, APageDrawsNothingPastItsSystemsEnd)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    bridge.Script("GetZoomFactor", 1.0f);
    Notation notation;
    NotationView view({{0, 0}, {1400, 1000}});
    view.setNotation(&notation);
    Song song;
    bridge.SetCurrentSong(&song);
    TestSupport::FillGeneratedScore(song, 2, 8);
    song.RelayoutAll();
    notation.SetSong(&song);
    song.SetViewMode(2);
    (void)view.grab();  // the pass that lays the pages out
    const QImage image = view.grab().toImage();
    const int systemEnd = static_cast<int>(song.GetSystemLeftMarginInView(0)) + song.GetSystemExtent(0);
    const int pageWidth = static_cast<int>(song.GetPageWidthAndZoom().width);
    const int pageHeight = std::min(image.height(), static_cast<int>(song.GetPageHeight()));
    ASSERT_LT(systemEnd + 4, pageWidth - 4);
    ASSERT_LE(pageWidth, image.width());
    int past = 0;
    std::string where;
    // Inside the page's border.
    for (int y = 4; y < pageHeight - 4; ++y)
        for (int x = systemEnd + 2; x < pageWidth - 4; ++x)
            if (qGray(image.pixel(x, y)) < 128 && ++past <= 5)
                where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    EXPECT_EQ(past, 0) << "dark pixels right of the systems' end at " << systemEnd << ":" << where;
    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString(folder + "/notation_page.png")));
    notation.ClearSong();
    bridge.SetCurrentSong(nullptr);
}
