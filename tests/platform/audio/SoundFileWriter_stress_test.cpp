// The sound-file writer while the device's own thread renders: the silent
// pump (or the sound output) calls the tap at any moment, so writers are
// started and stopped again and again under it. Each file must hold exactly
// the frames its writer took in, and no block may reach a writer after its
// Stop returned.

#include "platform/audio/SoundFileWriter.h"

#include "platform/audio/MusicDevice.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Platform::MusicDevice;
using Platform::SoundFileWriter;

TEST(SoundFileWriterStress, WritersComeAndGoWhileTheDeviceRenders)
{
    MusicDevice device(MusicDevice::Options{TestSupport::LinkedSoundBank(), true, 44100.0});
    if (!device.HasBank())
        GTEST_SKIP() << "no General MIDI sound bank is installed";
    const std::string folder = TestSupport::FreshTempFolder("sound-file-writer-stress");
    ASSERT_TRUE(device.StartNote(1, 0, 0, 60, 100, 0));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string path = folder + "take" + std::to_string(round) + ".wav";
        SoundFileWriter writer(device, path, Platform::SoundFileType::Wave);
        ASSERT_TRUE(writer.IsReady());
        writer.Start();
        ASSERT_TRUE(TestSupport::Eventually([&] { return writer.CapturedFrames() > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        writer.Stop();
        const int64_t taken = writer.CapturedFrames();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(writer.CapturedFrames(), taken) << "nothing arrives after Stop";
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(Platform::ReadSoundFile(path, false).frames, taken);
    }
}
