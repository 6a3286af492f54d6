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

#include <filesystem>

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
