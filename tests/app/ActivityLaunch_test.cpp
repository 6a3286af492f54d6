// An activity file in the resource folder is the activity the main view
// launches: its definition is read, its title kept and its embedded song put
// on screen; a file that fails to read leaves the edition's own activity.

#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPdf.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using TestSupport::Big32;
using TestSupport::DefinitionEncoder;
using TestSupport::Units;

namespace {

std::vector<uint8_t> ScoredSongBytes()
{
    // The song writer needs the program's file formats in place.
    HeadlessSetUp formats;
    CantavoCore::Song song;
    TestSupport::AppendScoredStaff(song, "clef 4/4 q@180 q@188 q@196 q@203 |");
    return song.WriteToData();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct LaunchedView {
    HeadlessSetUp headless;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());

    explicit LaunchedView(const std::string& folder)
        : headless(folder)
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
        view->launchActivity();
    }
    ~LaunchedView()
    {
        view->endActivity();
        window.reset();
    }
};

} // namespace

TEST(ActivityLaunch, TheResourceFoldersActivityRunsWithItsTitleAndEmbeddedSong)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-launch");
    std::filesystem::create_directories(folder + "Activities");
    const std::vector<uint8_t> song = ScoredSongBytes();
    ASSERT_FALSE(song.empty());
    WriteFile(folder + "Activities/scales.act", DefinitionEncoder(0x7003, 0x0001)
                                                    .Chunk("AcId", Big32(CantavoView::kEditionActivityId))
                                                    .Chunk("AcTl", Units(u"Scales"))
                                                    .Chunk("TScr", song)
                                                    .bytes);
    LaunchedView launched(folder);
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->identity.activityId, CantavoView::kEditionActivityId);
    EXPECT_EQ(activity->identity.activityTitle, L"Scales");
    CantavoCore::Song* shown = ::GetCurrentSong();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->staves.size(), 1u);
    EXPECT_EQ(TestSupport::NotePitches(*shown->staves.front()), (std::vector<int>{180, 188, 196, 203}));
}

TEST(ActivityLaunch, AnActivityFileWithAWrongMagicLeavesTheEditionsOwnActivity)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-launch-bad");
    std::filesystem::create_directories(folder + "Activities");
    std::vector<uint8_t> bytes =
        DefinitionEncoder(0x7003, 0x0001).Chunk("AcId", Big32(CantavoView::kEditionActivityId)).bytes;
    bytes[3] = 'x';
    WriteFile(folder + "Activities/broken.act", bytes);
    LaunchedView launched(folder);
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->GetActivityId(), CantavoCore::Activity::kSongwritingActivityId);
    ASSERT_NE(::GetCurrentSong(), nullptr);
    EXPECT_EQ(::GetCurrentSong()->staves.size(), 2u) << "the edition's blank grand staff";
}

TEST(ActivityLaunch, TheEndOfAnExerciseBringsBackTheEditionsActivity)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-placeholder");
    LaunchedView launched(folder);
    CantavoCore::Activity* exercise = ::GetCurrentActivity();
    ASSERT_NE(exercise, nullptr);
    // The activity on screen stands for an exercise opened in its place.
    exercise->identity.activityId = 0x12345678;
    launched.view->LoadPlaceholderActivity();
    EXPECT_EQ(::GetCurrentActivity(), exercise) << "the caller returns first";
    QCoreApplication::processEvents();
    CantavoCore::Activity* edition = ::GetCurrentActivity();
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->GetActivityId(), CantavoCore::Activity::kSongwritingActivityId);
    EXPECT_EQ(edition->identity.activityType, 1);
}
