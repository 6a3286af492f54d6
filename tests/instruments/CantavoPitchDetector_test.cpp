// The microphone pitch detector, block by block: tones made here and by sox
// go in as samples, and the keys it presses and releases come out through
// the bridge's keyboard receiver on the main queue.

#include "instruments/CantavoPitchDetector.h"

#include "platform/dispatch/MainQueue.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using TestSupport::RecordingHub;

namespace {

constexpr int32_t kBlock = CantavoPitchDetector::kBlockSize;

// Equal temperament from A 440 at note 69: note 57 is twelve semitones down, so 440 x 2^-1 = 220
// Hz.
double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Feed and AppendSamples take the place of a microphone, so the detector is never started here.
// Its key calls wait on the pumped main queue until Pressed runs them into the recording hub.
// Members are destroyed in reverse order, so the detector goes first, while the queue and the hub
// it reports to still exist.
struct Detecting : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue mainQueue{&queue};
    std::unique_ptr<CantavoPitchDetector> detector = std::make_unique<CantavoPitchDetector>();
    double phase = 0;

    // Whole blocks of a sine (0 Hz: silence), fed in pieces as the input
    // callback gets them, the phase running on from block to block.
    void Feed(double frequency, int blocks, double rate = 44100.0, float amplitude = 0.5f)
    {
        std::vector<float> piece(512);
        // The sample count is exact only while kBlock is a multiple of 512; otherwise the last
        // piece would run past the blocks asked for.
        for (int32_t done = 0; done < blocks * kBlock; done += static_cast<int32_t>(piece.size())) {
            for (float& sample : piece) {
                sample = amplitude * static_cast<float>(std::sin(phase));
                // At 440 Hz and 44,100 samples a second a period is about 100.2 samples. At 0 Hz
                // the phase stands still, so every sample repeats the level where the last tone
                // ended, which is 0 after Restart.
                phase += 2.0 * M_PI * frequency / rate;
            }
            detector->AppendSamples(piece.data(), static_cast<int32_t>(piece.size()));
        }
    }

    // The keys pressed ("+69") and released ("-69") so far, in order.
    std::vector<std::string> Pressed()
    {
        // Without the pump, calls still queued would be absent from the record. The list is the
        // whole history since the last ClearCalls, not the keys down now, so later expectations
        // repeat the earlier entries.
        queue.Pump();
        std::vector<std::string> keys;
        for (const TestSupport::BridgeCall& call : bridge.Calls()) {
            if (call.name == "PressPitch") {
                // The first argument is compared with itself, so this checks the other two
                // arguments and their number, leaving the note to the caller.
                EXPECT_EQ(call.args, (std::vector<std::string>{call.args[0], "80", "1"}));
                keys.push_back("+" + call.args[0]);
            } else if (call.name == "ReleasePitch") {
                EXPECT_EQ(call.args, (std::vector<std::string>{call.args[0], "0", "1"}));
                keys.push_back("-" + call.args[0]);
            }
        }
        return keys;
    }

    // Gives a loop or a second case a detector with no block count, held key or changed sample
    // rate. The pump comes before the clear so that calls left by the old detector are thrown away
    // and not counted for the next case.
    void Restart()
    {
        detector = std::make_unique<CantavoPitchDetector>();
        phase = 0;
        queue.Pump();
        bridge.ClearCalls();
    }
};

using KeyList = std::vector<std::string>;

} // namespace

TEST_F(Detecting, ASteadyNoteIsPressedOnTheThirdBlock)
{
    for (int note = 43; note <= 84; ++note) {
        SCOPED_TRACE(note);
        Restart();
        Feed(NoteFrequency(note), 2);
        EXPECT_EQ(Pressed(), KeyList{});
        Feed(NoteFrequency(note), 1);
        EXPECT_EQ(Pressed(), KeyList{"+" + std::to_string(note)});
        EXPECT_EQ(detector->CurrentNote(), note);
        // Held, not pressed again.
        Feed(NoteFrequency(note), 3);
        EXPECT_EQ(Pressed(), KeyList{"+" + std::to_string(note)});
    }
}

TEST_F(Detecting, LowNotesWithFewerThanFivePeriodsInABlockAreNotPressed)
{
    // Note 40 is 82.4 Hz, about 535 samples a period, so five periods take some 2,676 samples;
    // note 43 at 98 Hz takes 2,250. Notes 41 and 42 are in neither loop.
    for (int note = 31; note <= 40; ++note) {
        SCOPED_TRACE(note);
        Restart();
        Feed(NoteFrequency(note), 5);
        EXPECT_EQ(Pressed(), KeyList{});
    }
}

TEST_F(Detecting, TwoHundredTwentyHertzIsNoteFiftySeven)
{
    Feed(220.0, 3);
    EXPECT_EQ(Pressed(), KeyList{"+57"});
}

TEST_F(Detecting, SilencePressesNothingAndReleasesAHeldKey)
{
    Feed(0, 4);
    EXPECT_EQ(Pressed(), KeyList{});
    Feed(440.0, 3);
    EXPECT_EQ(Pressed(), KeyList{"+69"});
    // A release needs one block, unlike the three a press needs.
    Feed(0, 1);
    EXPECT_EQ(Pressed(), (KeyList{"+69", "-69"}));
    EXPECT_EQ(detector->CurrentNote(), 0);
    Feed(0, 2);
    EXPECT_EQ(Pressed(), (KeyList{"+69", "-69"}));
}

TEST_F(Detecting, AnOctaveBelowOrAboveDoesNotCountAgainstTheNote)
{
    // A tone with its octave below: the lobes every 100 samples make the
    // upper note; the octave's own strength does not count against it.
    Restart();
    std::vector<float> block(kBlock);
    for (int b = 0; b < 3; ++b) {
        for (int32_t i = 0; i < kBlock; ++i) {
            // Time runs on across the blocks, so both sines join without a jump at each block
            // edge.
            const double t = (b * kBlock + i) / 44100.0;
            block[static_cast<size_t>(i)] =
                static_cast<float>(0.4 * std::sin(2 * M_PI * 440.0 * t) + 0.2 * std::sin(2 * M_PI * 220.0 * t));
        }
        detector->AppendSamples(block.data(), kBlock);
    }
    const KeyList keys = Pressed();
    EXPECT_EQ(keys, KeyList{"+69"});
    // White noise holds no pitch.
    Restart();
    // The fixed seed repeats the generator's sequence on every run. Four blocks are one more than
    // a steady tone needs for a press.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int b = 0; b < 4; ++b) {
        for (float& sample : block)
            sample = noise(random);
        detector->AppendSamples(block.data(), kBlock);
    }
    EXPECT_EQ(Pressed(), KeyList{});
}

TEST_F(Detecting, ASwitchAfterThreeHeldBlocksIsPressedAtOnce)
{
    Feed(440.0, 3);
    Feed(440.0, 3);
    EXPECT_EQ(Pressed(), KeyList{"+69"});
    // 494 Hz is nearest note 71 (493.88 Hz). The old key must be released before the new one is
    // pressed.
    Feed(494.0, 1);
    EXPECT_EQ(Pressed(), (KeyList{"+69", "-69", "+71"}));

    // Within two blocks of the press the switch waits for the count again.
    Restart();
    Feed(440.0, 3);
    Feed(440.0, 1);
    // Only one block has followed the press here, so note 71 must last three blocks of its own.
    Feed(494.0, 1);
    EXPECT_EQ(Pressed(), KeyList{"+69"});
    Feed(494.0, 1);
    EXPECT_EQ(Pressed(), KeyList{"+69"});
    Feed(494.0, 1);
    EXPECT_EQ(Pressed(), (KeyList{"+69", "-69", "+71"}));
}

TEST_F(Detecting, AFortyEightKilohertzDeviceStillGivesTheTruePitch)
{
    detector->SetSampleRate(48000.0);
    Feed(440.0, 3, 48000.0);
    EXPECT_EQ(Pressed(), KeyList{"+69"});
    // The lag ranges of 44,100 Hz would read the longer periods too low.
    Restart();
    // Restart dropped the 48,000 Hz setting. A period of 440 Hz is now 109.1 samples, which at
    // 44,100 Hz reads as 404 Hz, about halfway between notes 67 and 68, so the test only rules out
    // 69.
    Feed(440.0, 3, 48000.0);
    const KeyList keys = Pressed();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NE(keys[0], "+69");
}

TEST_F(Detecting, StopReleasesTheHeldKey)
{
    Feed(440.0, 3);
    EXPECT_EQ(Pressed(), KeyList{"+69"});
    // Stop has to release the key and remove the sound view even though the detector was never
    // started.
    detector->Stop();
    EXPECT_EQ(Pressed(), (KeyList{"+69", "-69"}));
    EXPECT_FALSE(detector->IsRunning());
    EXPECT_EQ(detector->CurrentNote(), 0);
    EXPECT_EQ(bridge.CountOf("removeSoundView"), 1u);
    // A fresh start needs three blocks again.
    Feed(440.0, 2);
    EXPECT_EQ(Pressed(), (KeyList{"+69", "-69"}));
}

TEST_F(Detecting, ToneFilesMadeBySox)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed (./test installs it)";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "melvane-pitch-tones";
    std::filesystem::create_directories(dir);
    const struct {
        const char* synth;
        const char* keys;
    } cases[] = {
        {"sine 440", "+69"},
        {"sine 220", "+57"},
        {"sine 523.25", "+72"},
        {"triangle 330", "+64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.synth);
        Restart();
        const std::filesystem::path file = dir / "tone.raw";
        // Headerless mono 32-bit floats can be read straight into the sample vector. The 0.4
        // seconds give 17,640 samples, which must cover three blocks; the gcount check fails if
        // they do not.
        const std::string command = "sox -n -q -r 44100 -c 1 -b 32 -e floating-point -t raw '" + file.string() +
                                    "' synth 0.4 " + c.synth + " vol 0.5";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(file, std::ios::binary);
        std::vector<float> samples(3 * kBlock);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        // All three blocks go in with one call, so the detector has to split a long input itself.
        detector->AppendSamples(samples.data(), static_cast<int32_t>(samples.size()));
        EXPECT_EQ(Pressed(), KeyList{c.keys});
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Detecting, WithoutAMicrophoneTheHubSaysSoAndGoesOn)
{
    // The result depends on the machine, so both outcomes are accepted and the later checks
    // compare with this first answer.
    const bool started = bridge.startPitchDetector();
    EXPECT_EQ(bridge.pitchDetectorRunning(), started);
    if (!started) {
        ASSERT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
        EXPECT_EQ(bridge.CallsTo("ShowMessagePanel")[0].args, std::vector<std::string>{"No microphone was found."});
    }
    // This also runs when the start failed, so stopping must be harmless with nothing running.
    bridge.stopPitchDetector();
    EXPECT_FALSE(bridge.pitchDetectorRunning());
    // A second start behaves the same.
    EXPECT_EQ(bridge.startPitchDetector(), started);
    bridge.stopPitchDetector();
}
