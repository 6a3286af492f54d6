// A seeded eight-measure melody composed into a song and painted by the
// notation view on the offscreen platform: build/contact/composed_melody.png,
// looked at by eye once. The same seed composes the same melody again.

#include "generation/composer/Composer.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <filesystem>

using namespace CantavoCore;

namespace {

// Adds nothing to its base, which supplies the draws that ComposeMelody seeds.
struct ComposerContactSheet : TestSupport::CountedDraws {};

// Composes into the song's active staff, so the caller must set `activeStaff` first. The seed is
// set before the composer is made, so that every call starts from the same draws.
std::vector<int> ComposeMelody(Song& song, int seed)
{
    Staff* staff = song.GetActiveStaff();
    TestSupport::CountedDraws::Seed(seed);
    TireloComposer composer;
    MelodyDescription settings;
    settings.length = 8;
    settings.rhythm = 0x4002;
    settings.allowTies = 1;
    settings.allowRests = 1;
    settings.flags = MelodyDescription::kLengthInMeasures | MelodyDescription::kStartOnTonic |
                     MelodyDescription::kEndOnTonic;
    composer.SetParameters(&settings);
    composer.Compose(&song);
    return TestSupport::NotePitches(*staff);
}

} // namespace

TEST_F(ComposerContactSheet, ASeededMelodyInTheView)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {1000, 400}});
    bridge.Script("DocumentVisibleRect", Platform::CGRect{{0, 0}, {1000, 400}});
    bridge.Script("GetZoomFactor", 1.0f);
    Notation notation;
    NotationView view({{0, 0}, {1000, 400}});
    view.setNotation(&notation);

    Song song;
    Staff* staff = TestSupport::AppendScoredStaff(song, "clef key 4/4", 100);
    song.activeStaff = staff;
    const std::vector<int> first = ComposeMelody(song, 11);
    // Taken before the second composing, since equal pitches alone would not show a changed
    // rhythm.
    const std::string rhythm = TestSupport::DescribeVoices(*staff);
    // The second run works on the song that already holds the first melody. Equal pitches
    // therefore also show that the old notes were replaced and not added to, which would have
    // given a longer list.
    EXPECT_EQ(ComposeMelody(song, 11), first);
    EXPECT_EQ(TestSupport::DescribeVoices(*staff), rhythm);
    // More than one note per measure on average over the eight measures.
    EXPECT_GT(first.size(), 8u);
    song.RelayoutAll();
    notation.SetSong(&song);

    const QImage image = view.grab().toImage();
    // The image is already taken, so the song can be let go. It must be, because `song` is
    // declared after `notation` and is destroyed before it.
    notation.ClearSong();

    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    // At a pixel ratio of 1 the image has 400,000 pixels, so this asks for ink on more than half a
    // percent of them.
    EXPECT_GT(ink, 2000);
    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString(folder + "/composed_melody.png")));
}
