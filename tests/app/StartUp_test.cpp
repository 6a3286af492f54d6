#include "app/StartUp.h"

#include "framework/resources/ResourceManager.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace AppEngine;

TEST(StartUp, ResourceManagerKnowsTheFolderKinds)
{
    std::string folder = TestSupport::FreshTempFolder("start-up");
    std::filesystem::create_directories(folder + "Songs");
    std::ofstream(folder + "Songs/SonG3.mv3") << "song";
    std::ofstream(folder + "Songs/Lesson.mv4") << "song";
    std::ofstream(folder + "Bank.sf2") << "bank";
    ASSERT_TRUE(TestSupport::WriteTestPdf(folder + "FON43.pdf", {0, 0, 8, 7}, {0, 0, 8, 7}));

    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    ResourceManager* manager = StartResources(folder);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ResourceManager::Instance(), manager);
    EXPECT_EQ(bridge.resourceManager(), manager);

    struct Case {
        const char* extension;
        int32_t type;
    } cases[] = {{".png", kImageResource}, {".sf2", kMidiResource}, {".pdf", kPDFResource},
                 {".mv3", kSongResource},  {".mv4", kSongResource}, {".act", kActivityResource},
                 {".txt", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(manager->GetExtensionType(c.extension), c.type) << c.extension;

    EXPECT_NE(dynamic_cast<SongResource*>(manager->GetResource("SonG3.mv3")), nullptr);
    EXPECT_NE(dynamic_cast<SongResource*>(manager->GetResource("Lesson.mv4")), nullptr);
    EXPECT_NE(dynamic_cast<MidiResource*>(manager->GetResource("Bank.sf2")), nullptr);
    ASSERT_NE(manager->GetPDFResource("FON43.pdf"), nullptr);
    EXPECT_EQ(manager->GetPDFResource("FON43.pdf")->GetPageSize(), (Point2D{8, 7}));
    ResourceManager::DestroyInstance();
}
