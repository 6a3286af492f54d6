// The music device on the linked General MIDI bank, pulled by the test
// (no sound output): pitch, retuning per note, voice groups, the counted
// pause, the tap, and the silent pump on a manual clock.

#include "platform/audio/MusicDevice.h"

#include "tests/support/Eventually.h"
#include "tests/support/Spectrum.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <set>

using Platform::MusicDevice;

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kPiano = 0;
constexpr int32_t kChurchOrgan = 19;

MusicDevice::Options Pulled(const std::string& bank = TestSupport::LinkedSoundBank())
{
    return MusicDevice::Options{bank, false, kRate};
}

// Renders `seconds` of sound and keeps the left channel from `fromSeconds` on.
std::vector<float> Render(MusicDevice& device, double seconds, double fromSeconds = 0.0)
{
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> left(frames), right(frames);
    device.Pull(left.data(), right.data(), static_cast<int32_t>(frames));
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(fromSeconds * kRate));
    return left;
}

// Silence as the synthesizer renders it: its reverb keeps a tiny offset
// against denormal numbers.
constexpr double kSilence = 1e-9;

double Energy(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return sum;
}

std::multiset<uint32_t> HeldHandles(MusicDevice& device)
{
    std::multiset<uint32_t> handles;
    for (const MusicDevice::Voice& v : device.SoundingVoices())
        handles.insert(v.handle);
    return handles;
}

class MusicDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TestSupport::LinkedSoundBank().empty())
            GTEST_SKIP() << "no General MIDI bank installed (timgm6mb-soundfont)";
    }
};

TEST_F(MusicDeviceTest, ConcertAPlaysAt440Hertz)
{
    MusicDevice device(Pulled());
    ASSERT_TRUE(device.HasBank());
    ASSERT_TRUE(device.StartNote(0x01000001, kPiano, 0, 69, 100, 0.0));
    const double hz = TestSupport::PeakFrequency(Render(device, 1.1, 0.1), kRate, 420.0, 460.0);
    EXPECT_NEAR(TestSupport::CentsBetween(hz, 440.0), 0.0, 5.0) << hz;
}

// Two renders of one sample differ only by the cents asked for; compared at a
// high partial, where a few cents are several hertz.
TEST_F(MusicDeviceTest, CentsShiftTheNoteByExactlyThatMuch)
{
    const struct {
        int32_t program;
        double cents;
    } cases[] = {{kPiano, 3.0}, {kPiano, -17.0}, {kChurchOrgan, 3.0}, {kChurchOrgan, 50.0}};
    for (const auto& c : cases) {
        MusicDevice plain(Pulled()), shifted(Pulled());
        ASSERT_TRUE(plain.StartNote(0x01000001, c.program, 0, 60, 100, 0.0));
        ASSERT_TRUE(shifted.StartNote(0x01000001, c.program, 0, 60, 100, c.cents));
        // The fourth partial of middle C, near 1046.5 Hz.
        const double base = TestSupport::PeakFrequency(Render(plain, 1.1, 0.1), kRate, 1020.0, 1075.0, 0.1);
        const double moved = TestSupport::PeakFrequency(Render(shifted, 1.1, 0.1), kRate, base - 25.0, base + 45.0, 0.1);
        EXPECT_NEAR(TestSupport::CentsBetween(moved, base), c.cents, 0.5) << c.program << " " << c.cents;
    }
}

// G sharp and A flat on one key at once: retuning the key for the second note
// leaves the first sounding at its own pitch.
TEST_F(MusicDeviceTest, OneKeySoundsAtTwoCentsValuesAtOnce)
{
    // The organ's own sample need not sit exactly at 440 Hz: the cents are
    // measured from it.
    MusicDevice plain(Pulled());
    ASSERT_TRUE(plain.StartNote(0x01000001, kChurchOrgan, 0, 69, 100, 0.0));
    const double reference = TestSupport::PeakFrequency(Render(plain, 2.0, 0.8), kRate, 420.0, 460.0, 0.1);
    for (bool keepFirst : {true, false}) {
        MusicDevice device(Pulled());
        ASSERT_TRUE(device.StartNote(0x01000001, kChurchOrgan, 0, 69, 100, 30.0));
        ASSERT_TRUE(device.StartNote(0x01000002, kChurchOrgan, 0, 69, 100, -30.0));
        device.StopNote(keepFirst ? 0x01000002 : 0x01000001);
        const double hz = TestSupport::PeakFrequency(Render(device, 2.0, 0.8), kRate, 420.0, 460.0, 0.1);
        EXPECT_NEAR(TestSupport::CentsBetween(hz, reference), keepFirst ? 30.0 : -30.0, 1.0) << keepFirst;
    }
}

TEST_F(MusicDeviceTest, RefusedNotesStartNoVoice)
{
    MusicDevice device(Pulled());
    const struct {
        uint32_t handle;
        int32_t program, channel, key, velocity;
    } refused[] = {
        {0, kPiano, 0, 60, 100},         // handle 0 is no note
        {0x01000001, kPiano, 0, 60, 0},  // a cue-size note of velocity 0
        {0x01000001, kPiano, 0, 60, 128},
        {0x01000001, kPiano, 0, -1, 100},
        {0x01000001, kPiano, 0, 128, 100},
        {0x01000001, kPiano, 16, 60, 100},
        {0x01000001, kPiano, -1, 60, 100},
        {0x01000001, 128, 0, 60, 100},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(device.StartNote(r.handle, r.program, r.channel, r.key, r.velocity, 0.0))
            << r.handle << " " << r.program << " " << r.channel << " " << r.key << " " << r.velocity;
    EXPECT_TRUE(device.SoundingVoices().empty());
    EXPECT_LT(Energy(Render(device, 0.2)), kSilence);
}

TEST_F(MusicDeviceTest, AHandleStopsOnlyItsOwnVoices)
{
    MusicDevice device(Pulled());
    ASSERT_TRUE(device.StartNote(0x01000001, kPiano, 0, 60, 100, 0.0));
    ASSERT_TRUE(device.StartNote(0x01000002, kPiano, 0, 60, 100, 10.0)); // same key, same channel
    ASSERT_TRUE(device.StartNote(0x01000003, kChurchOrgan, 2, 64, 90, 0.0));
    Render(device, 0.05);
    device.StopNote(0x01000002);
    Render(device, 0.05);
    const std::multiset<uint32_t> held = HeldHandles(device);
    EXPECT_EQ(held.count(0x01000002), 0u);
    EXPECT_GT(held.count(0x01000001), 0u);
    EXPECT_GT(held.count(0x01000003), 0u);
    for (const MusicDevice::Voice& v : device.SoundingVoices())
        EXPECT_EQ(v.channel, v.handle == 0x01000003 ? 2 : 0);
    device.StopNote(0x01000001);
    device.StopNote(0x01000003);
    device.StopNote(0x7777); // no such group: nothing
    EXPECT_TRUE(device.SoundingVoices().empty());
}

TEST_F(MusicDeviceTest, TheChannelKitPlaysOnItsChannel)
{
    MusicDevice device(Pulled());
    ASSERT_TRUE(device.StartNote(0x01000001, MusicDevice::kChannelKit, 9, 36, 100, 0.0)); // bass drum
    const std::vector<MusicDevice::Voice> voices = device.SoundingVoices();
    ASSERT_FALSE(voices.empty());
    for (const MusicDevice::Voice& v : voices) {
        EXPECT_EQ(v.channel, 9);
        EXPECT_EQ(v.key, 36);
    }
    EXPECT_GT(Energy(Render(device, 0.3)), 1.0);
}

TEST_F(MusicDeviceTest, TheTapHearsEveryPulledFrame)
{
    MusicDevice device(Pulled());
    std::vector<float> heard;
    device.SetTap([&](const float* left, const float*, int32_t frames) { heard.insert(heard.end(), left, left + frames); });
    ASSERT_TRUE(device.StartNote(0x01000001, kPiano, 0, 69, 100, 0.0));
    std::vector<float> pulled = Render(device, 0.1);
    pulled.resize(pulled.size()); // the whole render, nothing cut
    EXPECT_EQ(heard, pulled);
    device.SetTap(nullptr);
    Render(device, 0.1);
    EXPECT_EQ(heard.size(), pulled.size());
}

TEST_F(MusicDeviceTest, PausesAreCounted)
{
    MusicDevice device(Pulled());
    EXPECT_FALSE(device.OutputPaused());
    device.ResumeOutput(); // nothing to resume: no credit for a later pause
    device.PauseOutput();
    EXPECT_TRUE(device.OutputPaused());
    device.PauseOutput();
    device.ResumeOutput();
    EXPECT_TRUE(device.OutputPaused());
    device.ResumeOutput();
    EXPECT_FALSE(device.OutputPaused());
}

TEST(MusicDevice, FindsTheLargerBankFirstThenAnyBank)
{
    const std::string folder = TestSupport::FreshTempFolder("music-device-banks");
    EXPECT_EQ(MusicDevice::FindBank(folder), "");
    EXPECT_EQ(MusicDevice::FindBank(""), "");
    EXPECT_EQ(MusicDevice::FindBank(folder + "missing/"), "");
    std::ofstream(folder + "Zeta.sf2") << "x";
    std::ofstream(folder + "Alpha.sf2") << "x";
    std::ofstream(folder + "notes.txt") << "x";
    EXPECT_EQ(MusicDevice::FindBank(folder), folder + "Alpha.sf2");
    std::ofstream(folder + "TimGM6mb.sf2") << "x";
    EXPECT_EQ(MusicDevice::FindBank(folder), folder + "TimGM6mb.sf2");
    std::ofstream(folder + "FluidR3_GM.sf2") << "x";
    EXPECT_EQ(MusicDevice::FindBank(folder), folder + "FluidR3_GM.sf2");
}

// A missing or broken bank: every note is refused, the renders are silent,
// and the user is told which bank is missing.
TEST(MusicDevice, WithoutABankNothingSoundsAndTheMessageNamesTheBank)
{
    const std::string folder = TestSupport::FreshTempFolder("music-device-broken-bank");
    std::ofstream(folder + "Broken.sf2") << "not a sound bank";
    const struct {
        std::string path;
        std::string named;
    } cases[] = {{"", "TimGM6mb.sf2"}, {folder + "Absent.sf2", "Absent.sf2"}, {folder + "Broken.sf2", "Broken.sf2"}};
    for (const auto& c : cases) {
        MusicDevice device(MusicDevice::Options{c.path, false, kRate});
        EXPECT_FALSE(device.HasBank());
        EXPECT_FALSE(device.StartNote(0x01000001, kPiano, 0, 60, 100, 0.0));
        EXPECT_LT(Energy(Render(device, 0.05)), kSilence);
        const std::string problem = device.Problem();
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        EXPECT_NE(problem.find("plays silently"), std::string::npos) << problem;
        EXPECT_EQ(device.TakeFirstProblem(), problem);
        EXPECT_EQ(device.TakeFirstProblem(), "");
    }
}

// Without a sound device the pump renders exactly the clock's time: 100 ms
// of a manual clock are 4410 frames, all of them once CatchUp returns, and a
// paused output renders nothing.
TEST_F(MusicDeviceTest, TheSilentPumpRendersTheClocksTime)
{
    TestSupport::InstalledManualClock clock;
    MusicDevice device(MusicDevice::Options{TestSupport::LinkedSoundBank(), true, kRate});
    if (device.HasOutputDevice())
        GTEST_SKIP() << "this machine has a sound output device";
    EXPECT_EQ(device.Problem(), MusicDevice::kNoOutputMessage);
    std::atomic<int64_t> frames{0};
    device.SetTap([&](const float*, const float*, int32_t n) { frames += n; });
    // The pump takes the clock in on its next round; until then moving the
    // clock may render nothing.
    ASSERT_TRUE(TestSupport::Eventually([&] {
        clock.Advance(1'000'000);
        TestSupport::SettleBriefly();
        return frames.load() > 0;
    }));
    TestSupport::SettleBriefly();
    const int64_t before = frames.load();
    clock.Advance(100'000'000);
    ASSERT_TRUE(TestSupport::Eventually([&] { return frames.load() - before >= 4410; }));
    TestSupport::SettleBriefly();
    EXPECT_EQ(frames.load() - before, 4410);
    // Catching up waits for the pump: the next 100 ms are all rendered when
    // it returns, with no waiting of the test's own.
    clock.Advance(100'000'000);
    device.CatchUp();
    EXPECT_EQ(frames.load() - before, 8820);

    device.PauseOutput();
    TestSupport::SettleBriefly();
    const int64_t paused = frames.load();
    clock.Advance(500'000'000);
    device.CatchUp();
    TestSupport::SettleBriefly();
    EXPECT_EQ(frames.load(), paused);
    // Resuming does not catch up on the paused time.
    device.ResumeOutput();
    TestSupport::SettleBriefly();
    TestSupport::SettleBriefly();
    EXPECT_EQ(frames.load(), paused);
    device.SetTap(nullptr);
}

} // namespace

TEST(MusicDevice, TheAlertSoundsPlayOnceOverTheMusicAtTheDevicesRate)
{
    const struct {
        const char* name;
        double minSeconds, maxSeconds;
    } sounds[] = {{"Pop.wav", 0.03, 0.3}, {"Submarine.wav", 0.3, 2.0}};
    for (const auto& sound : sounds) {
        SCOPED_TRACE(sound.name);
        const std::string path = TestSupport::BuiltResourceDir() + sound.name;
        // Also at another rate than the file's: it is converted, not played fast.
        for (const double rate : {44100.0, 22050.0}) {
            MusicDevice device(MusicDevice::Options{TestSupport::LinkedSoundBank(), false, rate});
            ASSERT_TRUE(device.PlaySoundFile(path));
            const int64_t frames = device.SoundFileFramesLeft();
            EXPECT_GE(frames, static_cast<int64_t>(sound.minSeconds * rate));
            EXPECT_LE(frames, static_cast<int64_t>(sound.maxSeconds * rate));
            std::vector<float> left(static_cast<size_t>(frames) + 100), right(left.size());
            device.Pull(left.data(), right.data(), static_cast<int32_t>(left.size()));
            EXPECT_EQ(device.SoundFileFramesLeft(), 0);
            const float peak = *std::max_element(left.begin(), left.end());
            EXPECT_GT(peak, 0.05f);
            // A mono file sounds on both channels (the idle synthesizer adds no more than a trace).
            float apart = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
                apart = std::max(apart, std::fabs(left[i] - right[i]));
            EXPECT_LT(apart, 1e-4f);
            // Once: the next block is the synthesizer's silence again.
            device.Pull(left.data(), right.data(), static_cast<int32_t>(left.size()));
            float after = 0.0f;
            for (const float sample : left)
                after = std::max(after, std::fabs(sample));
            EXPECT_LT(after, 1e-4f);
        }
    }
}

TEST(MusicDevice, ASoundFileThatCannotBeReadIsRefusedAndChangesNothing)
{
    const std::string folder = TestSupport::FreshTempFolder("music-device-sound-files");
    std::ofstream(folder + "text.wav") << "not a sound";
    std::ofstream(folder + "empty.wav");
    MusicDevice device(Pulled());
    ASSERT_TRUE(device.PlaySoundFile(TestSupport::BuiltResourceDir() + "Pop.wav"));
    const int64_t playing = device.SoundFileFramesLeft();
    for (const std::string name : {"text.wav", "empty.wav", "missing.wav"})
        EXPECT_FALSE(device.PlaySoundFile(folder + name)) << name;
    EXPECT_EQ(device.SoundFileFramesLeft(), playing) << "the sound playing goes on";
}
