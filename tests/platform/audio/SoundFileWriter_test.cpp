// The sound-file writer on a music device that the test pulls: what the
// device renders reaches the file as 16-bit stereo at the device's rate,
// clipped; a finished file replaces the old one, and every failure (a write
// or the close failing, a full ring, a missing folder, a capture never
// started) keeps the old file and leaves no temporary file behind. Files are
// read back through libsndfile and, where it is installed, sox's soxi.

#include "platform/audio/SoundFileWriter.h"

#include "platform/audio/MusicDevice.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using Platform::MusicDevice;
using Platform::SoundFileSink;
using Platform::SoundFileType;
using Platform::SoundFileWriter;

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kPiano = 0;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files in a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a shell command prints, or nothing when it fails.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        if (pclose(pipe) != 0)
            out.clear();
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A sink on the real file that fails on purpose: its n-th write, its close,
// or (holding) a write that waits until released, as a stalled disk would.
class TestSink : public SoundFileSink {
public:
    struct Control {
        int failWrite = 0;          // 1-based; 0 never
        bool failClose = false;
        bool holdWrites = false;
        std::atomic<int> writes{0};
        std::mutex mutex;
        std::condition_variable released;
        void Release()
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                holdWrites = false;
            }
            released.notify_all();
        }
    };
    explicit TestSink(Control& control) : m_control(control), m_real(Platform::MakeSndfileSink()) {}
    bool Create(int descriptor, double rate, SoundFileType type) override
    {
        return m_real->Create(descriptor, rate, type);
    }
    bool Write(const float* frames, int64_t count) override
    {
        {
            std::unique_lock<std::mutex> lock(m_control.mutex);
            m_control.released.wait(lock, [&] { return !m_control.holdWrites; });
        }
        const int n = ++m_control.writes;
        if (n == m_control.failWrite)
            return false;
        return m_real->Write(frames, count);
    }
    bool Close() override { return m_real->Close() && !m_control.failClose; }

private:
    Control& m_control;
    std::unique_ptr<SoundFileSink> m_real;
};

struct SoundFileWriterTest : ::testing::Test {
    std::string folder = TestSupport::FreshTempFolder("sound-file-writer");
    std::string target = folder + "song.wav";
    MusicDevice device{MusicDevice::Options{TestSupport::LinkedSoundBank(), false, kRate}};
    std::vector<float> left, right;

    void SetUp() override
    {
        if (!device.HasBank())
            GTEST_SKIP() << "no General MIDI sound bank is installed";
    }
    // Renders frames as the audio thread would, keeping what the device gave.
    void Pull(int32_t frames)
    {
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        device.Pull(l.data(), r.data(), frames);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    void WriteOldFile() { std::ofstream(target, std::ios::binary) << "the old file"; }
    // A complete export takes the target's place, and only the target is left.
    void ExpectAnExportReplacesTheFile()
    {
        SoundFileWriter writer(device, target, SoundFileType::Wave);
        writer.Start();
        Pull(2000);
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(Platform::ReadSoundFile(target).frames, 2000);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.wav"});
    }
};

TEST_F(SoundFileWriterTest, TheFileHoldsEveryCapturedFrameAs16BitStereoAtTheDevicesRate)
{
    ASSERT_TRUE(device.StartNote(1, kPiano, 0, 60, 110, 0));
    SoundFileWriter writer(device, target, SoundFileType::Wave);
    ASSERT_TRUE(writer.IsReady());
    Pull(512); // before the capture: not in the file
    left.clear();
    right.clear();
    writer.Start();
    for (int block = 0; block < 8; ++block)
        Pull(1000);
    EXPECT_EQ(writer.CapturedFrames(), 8000);
    ASSERT_TRUE(writer.Close());
    EXPECT_TRUE(writer.Close()) << "a second close answers the first one's result";

    const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.type, SoundFileType::Wave);
    EXPECT_TRUE(file.pcm16);
    EXPECT_EQ(file.sampleRate, 44100);
    EXPECT_EQ(file.channels, 2);
    ASSERT_EQ(file.frames, 8000);
    ASSERT_EQ(file.samples.size(), 16000u);
    int loud = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        const float expected[2] = {left[i], right[i]};
        for (int c = 0; c < 2; ++c) {
            const double value = std::clamp(static_cast<double>(expected[c]), -1.0, 1.0) * 32767.0;
            ASSERT_NEAR(file.samples[2 * i + c], value, 1.5) << "frame " << i << " channel " << c;
        }
        loud += std::abs(file.samples[2 * i]) > 300 ? 1 : 0;
    }
    EXPECT_GT(loud, 1000) << "the note sounds in the file";
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.wav"});
}

TEST_F(SoundFileWriterTest, SamplesBeyondFullScaleAreClippedNotWrapped)
{
    std::unique_ptr<SoundFileSink> sink = Platform::MakeSndfileSink();
    const int descriptor = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(sink->Create(descriptor, kRate, SoundFileType::Wave));
    const float frames[] = {1.5f, -1.5f, 0.5f, -0.5f, 2.0f, -3.0f, 1.0f, -1.0f};
    ASSERT_TRUE(sink->Write(frames, 4));
    ASSERT_TRUE(sink->Close());
    ::close(descriptor);
    const Platform::SoundFileContents file = Platform::ReadSoundFile(target);
    ASSERT_EQ(file.samples.size(), 8u);
    const int expected[] = {32767, -32768, 16384, -16384, 32767, -32768, 32767, -32768};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(file.samples[i], expected[i], 1.0) << "sample " << i << " from " << frames[i];
}

TEST_F(SoundFileWriterTest, ACompleteFileReplacesTheOldOne)
{
    WriteOldFile();
    ExpectAnExportReplacesTheFile();
}

TEST_F(SoundFileWriterTest, EveryFailureKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    struct Case {
        const char* name;
        int failWrite;
        bool failClose;
        bool start;
    } cases[] = {
        {"the second write fails", 2, false, true},
        {"the close fails", 0, true, true},
        {"the capture never started", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOldFile();
        TestSink::Control control;
        control.failWrite = c.failWrite;
        control.failClose = c.failClose;
        Platform::ScopedSoundFileSinkFactory installed([&] { return std::make_unique<TestSink>(control); });
        SoundFileWriter writer(device, target, SoundFileType::Wave);
        ASSERT_TRUE(writer.IsReady());
        if (c.start)
            writer.Start();
        // Three blocks, each written by the writer thread before the next
        // (after a failed write nothing more is written).
        for (int block = 1; block <= 3 && c.start; ++block) {
            Pull(500);
            ASSERT_TRUE(TestSupport::Eventually([&] { return control.writes.load() >= block || writer.Failed(); }));
        }
        EXPECT_FALSE(writer.Close());
        EXPECT_EQ(writer.Failed(), c.failWrite != 0);
        EXPECT_EQ(ReadBytes(target), "the old file");
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.wav"});
    }
}

// A process killed while it exports (the user ends the program, the system
// runs out of memory) leaves the old file as it was and nothing beside it;
// the next export of that name goes through as usual.
TEST_F(SoundFileWriterTest, AKillDuringTheExportLeavesOnlyTheOldFile)
{
    WriteOldFile();
    ASSERT_TRUE(device.StartNote(1, kPiano, 0, 60, 110, 0));
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exports until it is killed; says so once frames have gone to the file.
        ::close(told[0]);
        TestSink::Control control;
        Platform::ScopedSoundFileSinkFactory installed([&] { return std::make_unique<TestSink>(control); });
        SoundFileWriter writer(device, target, SoundFileType::Wave);
        if (!writer.IsReady())
            ::_exit(1);
        writer.Start();
        std::vector<float> l(512), r(512);
        for (bool said = false;;) {
            device.Pull(l.data(), r.data(), 512);
            if (!said && control.writes.load() >= 3)
                said = ::write(told[1], "w", 1) == 1;
            ::usleep(500);
        }
    }
    ::close(told[1]);
    pollfd wait{told[0], POLLIN, 0};
    char byte = 0;
    const bool writing = ::poll(&wait, 1, 20000) == 1 && ::read(told[0], &byte, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(told[0]);
    ASSERT_TRUE(writing) << "the child's export never wrote";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ReadBytes(target), "the old file");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.wav"});
    ExpectAnExportReplacesTheFile();
}

TEST_F(SoundFileWriterTest, AFullRingIsAFailedWrite)
{
    WriteOldFile();
    TestSink::Control control;
    control.holdWrites = true;
    Platform::ScopedSoundFileSinkFactory installed([&] { return std::make_unique<TestSink>(control); });
    SoundFileWriter writer(device, target, SoundFileType::Wave);
    writer.Start();
    // The disk stalls while the device renders more than the ring holds.
    for (int64_t pulled = 0; pulled <= SoundFileWriter::kRingFrames; pulled += 4096)
        Pull(4096);
    EXPECT_TRUE(writer.Failed());
    control.Release();
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(ReadBytes(target), "the old file");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.wav"});
}

TEST_F(SoundFileWriterTest, AMissingFolderMakesNoWriterAndNoFile)
{
    const std::string missing = folder + "no such folder/song.wav";
    SoundFileWriter writer(device, missing, SoundFileType::Wave);
    EXPECT_FALSE(writer.IsReady());
    writer.Start();
    Pull(1000);
    EXPECT_EQ(writer.CapturedFrames(), 0);
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(std::filesystem::exists(folder + "no such folder"));
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(SoundFileWriterTest, AfterStopTheDevicesBlocksNoLongerReachTheFile)
{
    SoundFileWriter writer(device, target, SoundFileType::Wave);
    writer.Start();
    Pull(1500);
    writer.Stop();
    Pull(1500);
    EXPECT_EQ(writer.CapturedFrames(), 1500);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(Platform::ReadSoundFile(target).frames, 1500);
    // The device keeps rendering without the writer.
    Pull(100);
}

TEST_F(SoundFileWriterTest, WaveIsLittleEndianRiffAndAiffIsBigEndianForm)
{
    struct Case {
        SoundFileType type;
        const char* name;
        const char* container;
        const char* form;
    } cases[] = {{SoundFileType::Wave, "song.wav", "RIFF", "WAVE"}, {SoundFileType::Aiff, "song.aiff", "FORM", "AIFF"}};
    ASSERT_TRUE(device.StartNote(1, kPiano, 0, 64, 110, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + c.name;
        SoundFileWriter writer(device, path, c.type);
        writer.Start();
        Pull(4410);
        ASSERT_TRUE(writer.Close());
        const std::string bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(0, 4), c.container);
        EXPECT_EQ(bytes.substr(8, 4), c.form);
        const Platform::SoundFileContents file = Platform::ReadSoundFile(path);
        EXPECT_EQ(file.type, c.type);
        EXPECT_TRUE(file.pcm16);
        EXPECT_EQ(file.frames, 4410);
        // The last frame's left sample as stored at the end of the file, in
        // the container's byte order.
        const auto lo = static_cast<uint8_t>(bytes[bytes.size() - 4]);
        const auto hi = static_cast<uint8_t>(bytes[bytes.size() - 3]);
        const int16_t stored = c.type == SoundFileType::Wave ? static_cast<int16_t>(lo | (hi << 8))
                                                             : static_cast<int16_t>((lo << 8) | hi);
        EXPECT_EQ(stored, file.samples[file.samples.size() - 2]);
        EXPECT_NE(stored, 0);
        if (CommandOutput("command -v soxi").empty())
            continue;
        EXPECT_EQ(CommandOutput("soxi -r '" + path + "'"), "44100");
        EXPECT_EQ(CommandOutput("soxi -c '" + path + "'"), "2");
        EXPECT_EQ(CommandOutput("soxi -b '" + path + "'"), "16");
        EXPECT_EQ(CommandOutput("soxi -s '" + path + "'"), "4410");
    }
}

} // namespace
