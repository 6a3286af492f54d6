// The sampler on a music device of the test's own (pulled, no output):
// instruments and groups, the program-0 correction, the pitch offset,
// handles, external output and its switch, and the counted suspend.

#include "framework/resources/MidiResource.h"

#include "framework/bridge/BridgeHub.h"
#include "platform/audio/MusicDevice.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/Spectrum.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using AppEngine::MidiResource;
using Platform::MusicDevice;

namespace {

constexpr double kRate = 44100.0;

// `seconds` of the device's sound, left channel, from `fromSeconds` on.
std::vector<float> Render(MusicDevice& device, double seconds, double fromSeconds)
{
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> left(frames), right(frames);
    device.Pull(left.data(), right.data(), static_cast<int32_t>(frames));
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(fromSeconds * kRate));
    return left;
}

// A sampler that keeps what it would send to external MIDI.
class WiredSampler : public MidiResource {
public:
    struct Message {
        int status, pitch, velocity;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> sent;
    int allNotesOff = 0;

protected:
    void SendExternalNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity) override
    {
        sent.push_back({status, pitch, velocity});
    }
    void SendExternalAllNotesOff() override { ++allNotesOff; }
};

class Sampler : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TestSupport::LinkedSoundBank().empty())
            GTEST_SKIP() << "no General MIDI bank installed (timgm6mb-soundfont)";
        sampler.Initialize();
        sampler.SetDevice(&device);
    }
    // Channel and key of every held voice of a handle.
    std::set<std::pair<int32_t, int32_t>> Voices(uint32_t handle)
    {
        std::set<std::pair<int32_t, int32_t>> out;
        for (const MusicDevice::Voice& v : device.SoundingVoices())
            if (v.handle == handle)
                out.insert({v.channel, v.key});
        return out;
    }

    MusicDevice device{MusicDevice::Options{TestSupport::LinkedSoundBank(), false, kRate}};
    WiredSampler sampler;
};

TEST_F(Sampler, InstrumentsChooseProgramAndChannel)
{
    const struct {
        int32_t instrument;
        int32_t channel;
        int32_t expectedChannel;
    } cases[] = {
        {1, 3, 3},      // program 0
        {2, 3, 3},      // program 1
        {127, 5, 5},    // program 126
        {128, 3, 9},    // percussion, not program 127
        {0, 3, 9},
        {129, 0, 9},    // the drum-kit numbers
        {16385, 4, 9},
        {-4, 4, 9},
    };
    std::set<uint32_t> handles;
    for (const auto& c : cases) {
        const uint32_t handle = sampler.StartNote(60, 100, 0, c.instrument, c.channel);
        ASSERT_GE(handle, MidiResource::kFirstLocalHandle) << c.instrument;
        EXPECT_TRUE(handles.insert(handle).second) << "handle given twice";
        const auto voices = Voices(handle);
        ASSERT_FALSE(voices.empty()) << c.instrument;
        for (const auto& [channel, key] : voices) {
            EXPECT_EQ(channel, c.expectedChannel) << c.instrument;
            EXPECT_EQ(key, 60) << c.instrument;
        }
        sampler.StopChannelNote(handle, c.instrument, c.channel);
        EXPECT_TRUE(Voices(handle).empty()) << c.instrument;
    }
    EXPECT_TRUE(sampler.sent.empty());
}

TEST(SamplerCorrection, ProgramZeroTable)
{
    const std::pair<int32_t, int32_t> table[] = {{48, -2}, {49, -3}, {50, -5}, {51, -6}, {52, -4}, {53, -2},
                                                 {54, 0},  {57, 0},  {58, -4}, {59, 0},  {60, 3},  {61, -1},
                                                 {62, 0},  {63, -4}, {64, -2}, {65, 0},  {47, 0},  {0, 0},
                                                 {127, 0}, {-1, 0},  {128, 0}};
    for (const auto& [note, cents] : table)
        EXPECT_EQ(MidiResource::ProgramZeroCorrection(note), cents) << note;
}

// Note 60 on instrument 1 sounds at 60.03: measured against the same sample
// started on the device without any cents, at a high partial; instrument 2
// has no correction.
TEST_F(Sampler, ProgramZeroNotesCarryTheirCorrection)
{
    const struct {
        int32_t instrument;
        int32_t cents;
        double expected;
    } cases[] = {{1, 0, 3.0}, {1, -3, 0.0}, {2, 0, 0.0}, {2, 7, 7.0}};
    for (const auto& c : cases) {
        MusicDevice raw(MusicDevice::Options{TestSupport::LinkedSoundBank(), false, kRate});
        ASSERT_TRUE(raw.StartNote(0x01000001, c.instrument - 1, 0, 60, 100, 0.0));
        // The fourth partial of middle C, near 1046.5 Hz.
        const double reference = TestSupport::PeakFrequency(Render(raw, 1.1, 0.1), kRate, 1020.0, 1075.0, 0.1);

        MusicDevice corrected(MusicDevice::Options{TestSupport::LinkedSoundBank(), false, kRate});
        WiredSampler played;
        played.Initialize();
        played.SetDevice(&corrected);
        ASSERT_NE(played.StartNote(60, 100, c.cents, c.instrument, 0), 0u);
        const double sounded =
            TestSupport::PeakFrequency(Render(corrected, 1.1, 0.1), kRate, reference - 20.0, reference + 20.0, 0.1);
        EXPECT_NEAR(TestSupport::CentsBetween(sounded, reference), c.expected, 0.5)
            << c.instrument << " " << c.cents;
    }
}

TEST_F(Sampler, RefusedNotesGiveHandleZero)
{
    const struct {
        int32_t note, velocity;
    } cases[] = {{60, 0}, {60, 128}, {60, -5}, {-1, 100}, {128, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(sampler.StartNote(c.note, c.velocity, 0, 1, 0), 0u) << c.note << " " << c.velocity;
    EXPECT_TRUE(device.SoundingVoices().empty());
    sampler.StopNote(0); // a refused note's handle stops nothing, anywhere
    sampler.StopChannelNote(0, 1, 0);
    EXPECT_TRUE(sampler.sent.empty());
}

TEST_F(Sampler, PitchOffsetMovesEveryNoteItStarts)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.SetPitchOffset(-1);
    // Local: note 69 sounds as 68.
    const uint32_t local = sampler.StartNote(69, 100, 0, 2, 0);
    EXPECT_EQ(Voices(local), (std::set<std::pair<int32_t, int32_t>>{{0, 68}}));
    sampler.StopNote(local);
    // External: a note-on for 68, a handle holding 68, its note-off for 68.
    sampler.SetExternalOutput(true);
    const uint32_t external = sampler.StartNote(69, 90, 0, 2, 4);
    EXPECT_EQ(external, 68u * 65536u + 4u);
    sampler.StopNote(external);
    // Note 0 would sound as -1: nothing is sent (0xFF would be a System Reset).
    EXPECT_EQ(sampler.StartNote(0, 90, 0, 2, 4), 0u);
    EXPECT_EQ(sampler.sent, (std::vector<WiredSampler::Message>{{0x94, 68, 90}, {0x84, 68, 0}}));
}

TEST_F(Sampler, ExternalNotesAndTheirStops)
{
    sampler.SetExternalOutput(true);
    const uint32_t a = sampler.StartNote(60, 100, 25, 1, 2);
    const uint32_t b = sampler.StartNote(127, 1, 0, 129, 9);
    const uint32_t c = sampler.StartNote(64, 70, 0, 1, 17); // the channel stays inside its nibble
    EXPECT_EQ(a, 60u * 65536u + 2u);
    EXPECT_EQ(b, 127u * 65536u + 9u);
    EXPECT_EQ(c, 64u * 65536u + 1u);
    EXPECT_LT(b, MidiResource::kExternalHandleLimit);
    EXPECT_EQ(sampler.StartNote(60, 128, 0, 1, 2), 0u);
    EXPECT_EQ(sampler.StartNote(128, 100, 0, 1, 2), 0u);
    sampler.StopInstrumentNote(a, 1);    // the handle's channel
    sampler.StopChannelNote(b, 129, 3);  // the given channel
    sampler.StopNote(c);
    sampler.AllNotesOff();
    EXPECT_EQ(sampler.sent, (std::vector<WiredSampler::Message>{{0x92, 60, 100},
                                                                {0x99, 127, 1},
                                                                {0x91, 64, 70},
                                                                {0x82, 60, 0},
                                                                {0x83, 127, 0},
                                                                {0x81, 64, 0}}));
    EXPECT_EQ(sampler.allNotesOff, 1);
    EXPECT_TRUE(device.SoundingVoices().empty());
}

// Switching the output while notes sound: each note stops where it sounds.
TEST_F(Sampler, StopsFollowTheHandleNotTheSwitch)
{
    const uint32_t local = sampler.StartNote(60, 100, 0, 1, 0);
    ASSERT_FALSE(Voices(local).empty());
    sampler.SetExternalOutput(true);
    const uint32_t external = sampler.StartNote(62, 100, 0, 1, 0);
    sampler.StopChannelNote(local, 1, 0);
    EXPECT_TRUE(Voices(local).empty());
    EXPECT_EQ(sampler.sent, (std::vector<WiredSampler::Message>{{0x90, 62, 100}}));
    sampler.SetExternalOutput(false);
    sampler.StopChannelNote(external, 1, 0);
    EXPECT_EQ(sampler.sent.back(), (WiredSampler::Message{0x80, 62, 0}));
}

TEST_F(Sampler, AllNotesOffLeavesTheLocalNotesAlone)
{
    const uint32_t local = sampler.StartNote(60, 100, 0, 1, 0);
    sampler.AllNotesOff();
    EXPECT_FALSE(Voices(local).empty());
    EXPECT_EQ(sampler.allNotesOff, 0);
    sampler.StopNote(local);
}

TEST_F(Sampler, SuspendTwicePausesOnce)
{
    sampler.Resume(); // without Suspend: nothing
    EXPECT_FALSE(device.OutputPaused());
    sampler.Suspend();
    sampler.Suspend();
    EXPECT_TRUE(sampler.IsSuspended());
    EXPECT_TRUE(device.OutputPaused());
    sampler.Resume();
    EXPECT_FALSE(sampler.IsSuspended());
    EXPECT_FALSE(device.OutputPaused());

    // Two samplers share the device: the output runs again once both resume.
    WiredSampler second;
    second.Initialize();
    second.SetDevice(&device);
    sampler.Suspend();
    second.Suspend();
    sampler.Resume();
    EXPECT_TRUE(device.OutputPaused());
    // Initialising a suspended sampler gives its pause back.
    second.Initialize();
    EXPECT_FALSE(second.IsSuspended());
    EXPECT_FALSE(device.OutputPaused());
}

TEST_F(Sampler, InitializeClearsItsState)
{
    sampler.SetExternalOutput(true);
    sampler.name = "bank";
    sampler.SelectInstrument(41);
    EXPECT_EQ(sampler.GetSelectedInstrument(), 41);
    sampler.Load("/ignored/path.sf2");
    EXPECT_FALSE(sampler.GetExternalOutput());
    EXPECT_EQ(sampler.GetName(), "");
    EXPECT_TRUE(sampler.IsInitialized());
}

} // namespace
