// The sampler and its device under threads: the main thread and the play
// timers calling at once while the audio thread renders, and the silent pump
// reading the clock while tests install and remove theirs.

#include "framework/resources/MidiResource.h"

#include "platform/audio/MusicDevice.h"
#include "platform/dispatch/Clock.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using AppEngine::MidiResource;
using Platform::MusicDevice;

namespace {

// Every note gets a handle of its own and every stop finds its note, while
// another thread renders and taps the sound.
TEST(SamplerStress, CallsFromSeveralThreadsWhileTheAudioThreadRenders)
{
    if (TestSupport::LinkedSoundBank().empty())
        GTEST_SKIP() << "no General MIDI bank installed (timgm6mb-soundfont)";
    MusicDevice device(MusicDevice::Options{TestSupport::LinkedSoundBank(), false, 44100.0});
    MidiResource sampler;
    sampler.Initialize();
    sampler.SetDevice(&device);
    std::atomic<int64_t> tapped{0};
    std::atomic<bool> rendering{true};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        while (rendering)
            device.Pull(left.data(), right.data(), 256);
    });
    std::vector<std::vector<uint32_t>> handles(3);
    std::vector<std::thread> callers;
    for (size_t t = 0; t < handles.size(); ++t)
        callers.emplace_back([&, t] {
            const auto channel = static_cast<int32_t>(t);
            // Each note sounds while the next two start (a chord's worth, well
            // inside the synthesizer's voices); a third stop by channel, the rest
            // by handle. Thousands of notes a second, yet paced: the synthesizer
            // reuses a stopped voice only after a render has seen it stop.
            for (int i = 0; i < 150; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const uint32_t h = sampler.StartNote(48 + i % 24, 80, (i % 7) * 5 - 15, 1 + channel, channel);
                handles[t].push_back(h);
                if (i >= 2) {
                    const uint32_t old = handles[t][static_cast<size_t>(i - 2)];
                    if (i % 3 == 0)
                        sampler.StopChannelNote(old, 1 + channel, channel);
                    else
                        sampler.StopNote(old);
                }
                if (t == 0 && i % 50 == 0) // the export attaching and leaving meanwhile
                    device.SetTap(i % 100 == 0 ? MusicDevice::Tap([&](const float*, const float*, int32_t n) { tapped += n; })
                                               : MusicDevice::Tap());
            }
            sampler.StopNote(handles[t][148]);
            sampler.StopNote(handles[t][149]);
        });
    for (std::thread& caller : callers)
        caller.join();
    rendering = false;
    audio.join();
    device.SetTap(nullptr);
    // A start may still be refused when a starved render thread has not yet
    // freed any voice; every handle given is one of a kind.
    std::set<uint32_t> all;
    size_t given = 0;
    for (const auto& list : handles)
        for (uint32_t h : list) {
            if (h == 0)
                continue;
            EXPECT_GE(h, MidiResource::kFirstLocalHandle);
            all.insert(h);
            ++given;
        }
    EXPECT_EQ(all.size(), given);
    EXPECT_GT(given, 0u);
    EXPECT_TRUE(device.SoundingVoices().empty());
}

// The pump outlives every test clock: installing and destroying manual
// clocks while it reads them, and pausing and resuming it meanwhile.
TEST(SamplerStress, ThePumpSurvivesClocksComingAndGoing)
{
    MusicDevice device(MusicDevice::Options{TestSupport::LinkedSoundBank(), true, 44100.0});
    std::atomic<int64_t> frames{0};
    device.SetTap([&](const float*, const float*, int32_t n) { frames += n; });
    // Frames run through the tap meanwhile; what matters is that nothing reads a destroyed clock.
    for (int round = 0; round < 40; ++round) {
        auto clock = std::make_unique<Platform::ManualClock>();
        Platform::InstallClock(clock.get());
        clock->Advance(3'000'000);
        if (round % 10 == 0)
            device.PauseOutput();
        std::this_thread::sleep_for(std::chrono::microseconds(700));
        clock->Advance(2'000'000);
        if (round % 10 == 0)
            device.ResumeOutput();
        Platform::InstallClock(nullptr);
        clock.reset();
    }
    EXPECT_FALSE(device.OutputPaused());
    device.SetTap(nullptr);
}

} // namespace
