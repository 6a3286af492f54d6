// The external MIDI handler under threads: the play timer's thread sends
// while the main thread switches devices, and the MIDI system's thread
// delivers notes while the main thread runs them and replaces the
// instrument. Built under ThreadSanitizer too.

#include "playback/ExternalMIDI.h"

#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/Receivers.h"
#include "hub/CoreHub.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/midi/MidiPorts.h"
#include "tests/support/FakeMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The play timer's thread sends while the main thread sends and switches
// devices: no two sends overlap.
TEST(ExternalMidiStress, SendsFromTwoThreadsNeverOverlap)
{
    struct Watching : Platform::MidiPorts {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::atomic<int> sends{0};
        bool CreateClient(const std::string&) override { return true; }
        std::vector<std::string> SourceNames() override { return {}; }
        std::vector<std::string> DestinationNames() override { return {"A", "B"}; }
        bool ConnectSource(size_t, Receiver) override { return false; }
        void DisconnectSource() override {}
        bool OpenDestination(size_t) override { return Enter(); }
        void CloseDestination() override { Enter(); }
        bool Send(const uint8_t*, size_t) override
        {
            ++sends;
            return Enter();
        }
        bool Enter()
        {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::yield();
            inside.fetch_sub(1);
            return true;
        }
    };
    auto owned = std::make_unique<Watching>();
    Watching* ports = owned.get();
    ExternalMIDI handler(std::move(owned));
    handler.initMIDI();
    handler.setChosenDestinationIndex(1);
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop)
            handler.sendNoteEvent(0x90, 60, 100);
    });
    for (int i = 0; i < 300; ++i) {
        handler.setChosenDestinationIndex(1 + i % 2);
        handler.allNotesOff();
    }
    stop = true;
    timer.join();
    EXPECT_FALSE(ports->overlapped.load());
    EXPECT_GT(ports->sends.load(), 0);
}

// Notes arrive on another thread while the main thread runs the posted work
// and swaps the instrument: each note reaches whichever instrument is there.
TEST(ExternalMidiStress, NotesArriveWhileTheInstrumentChanges)
{
    struct CountingKeyboard : KeyboardReceiver {
        int presses = 0;
        int releases = 0;
        void PressPitch(int32_t, int32_t, int32_t) override { ++presses; }
        void ReleasePitch(int32_t, int32_t, int32_t) override { ++releases; }
    };
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue installedQueue(&queue);
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    auto state = std::make_shared<TestSupport::FakeMidiState>();
    state->sources = {"Keys"};
    ExternalMIDI handler(std::make_unique<TestSupport::FakeMidiPorts>(state));
    handler.initMIDI();
    handler.setChosenSourceIndex(1);
    constexpr int kNotes = 2000;
    std::atomic<bool> done{false};
    std::thread midiThread([&] {
        for (int i = 0; i < kNotes; ++i) {
            state->Deliver({0x90, 60, 100});
            state->Deliver({0x80, 60, 0});
        }
        done = true;
    });
    int presses = 0;
    int releases = 0;
    while (!done || queue.Pending() > 0) {
        auto keyboard = std::make_unique<CountingKeyboard>();
        hub.setReceiver<KeyboardReceiver>(keyboard.get());
        queue.Pump();
        hub.setReceiver<KeyboardReceiver>(nullptr);
        presses += keyboard->presses;
        releases += keyboard->releases;
    }
    midiThread.join();
    queue.Pump();
    EXPECT_EQ(presses, kNotes);
    EXPECT_EQ(releases, kNotes);
}

} // namespace
