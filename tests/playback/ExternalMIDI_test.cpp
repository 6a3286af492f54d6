#include "playback/ExternalMIDI.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/ResourceManager.h"
#include "hub/CoreHub.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/ExternalOutputSampler.h"
#include "tests/support/FakeMidiPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::FakeMidiState;
using Bytes = std::vector<uint8_t>;

// The hub's instrument as the bridge sees it: it logs the presses and
// releases that reach it.
struct LoggingKeyboard : KeyboardReceiver {
    std::string name;
    std::vector<std::string> log;
    explicit LoggingKeyboard(std::string n) : name(std::move(n)) {}
    void PressPitch(int32_t note, int32_t velocity, int32_t channel) override
    {
        log.push_back(name + " press " + std::to_string(note) + " " + std::to_string(velocity) + " ch" +
                      std::to_string(channel));
    }
    void ReleasePitch(int32_t note, int32_t, int32_t channel) override
    {
        log.push_back(name + " release " + std::to_string(note) + " ch" + std::to_string(channel));
    }
};

// The hub with a handler over fake ports, and a pumped main queue.
struct ExternalMidi : ::testing::Test, TestSupport::FakeMidiHub {
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue installedQueue{&queue};

    void SetUp() override
    {
        state->sources = {"Keys A", "Keys B"};
        state->destinations = {"Synth X", "Synth Y"};
        InstallHandler();
    }
    bool ExternalOutput() { return ::GetMusicSynth()->GetExternalOutput(); }
};

TEST_F(ExternalMidi, TheClientIsNamedAndTheListsAreTheDevices)
{
    EXPECT_EQ(state->clientName, "Melvane");
    EXPECT_TRUE(midi->hasClient());
    EXPECT_EQ(midi->getSourceList(), (std::vector<std::string>{"Keys A", "Keys B"}));
    EXPECT_EQ(midi->getDestinationList(), (std::vector<std::string>{"Synth X", "Synth Y"}));
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);
    EXPECT_EQ(midi->getChosenDestinationIndex(), -1);
    EXPECT_EQ(::GetMIDIHandler(), midi);
}

// No MIDI system: empty lists, no choice takes, nothing sent, the sampler sounds.
TEST_F(ExternalMidi, WithoutAClientNothingIsChosenOrSent)
{
    state = std::make_shared<FakeMidiState>();
    state->clientWorks = false;
    state->sources = {"Keys A"};
    state->destinations = {"Synth X"};
    InstallHandler();
    EXPECT_FALSE(midi->hasClient());
    EXPECT_TRUE(midi->getSourceList().empty());
    EXPECT_TRUE(midi->getDestinationList().empty());
    midi->setChosenSourceIndex(1);
    midi->setChosenDestinationIndex(1);
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);
    EXPECT_EQ(midi->getChosenDestinationIndex(), -1);
    EXPECT_FALSE(ExternalOutput());
    midi->sendNoteEvent(0x90, 60, 100);
    midi->allNotesOff();
    EXPECT_TRUE(state->sent.empty());
    EXPECT_TRUE(state->log.empty());
}

TEST_F(ExternalMidi, ChoosingAnotherSourceLetsThePreviousOneGo)
{
    midi->getSourceList();
    midi->setChosenSourceIndex(1);
    EXPECT_EQ(state->connectedSource, 0);
    midi->setChosenSourceIndex(2);
    EXPECT_EQ(state->connectedSource, 1);
    EXPECT_EQ(midi->getChosenSourceIndex(), 2);
    midi->setChosenSourceIndex(0); // nothing
    EXPECT_EQ(midi->getChosenSourceIndex(), 2);
    midi->setChosenSourceIndex(-1);
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);
    EXPECT_EQ(state->log, (std::vector<std::string>{"connect 0", "disconnect", "connect 1", "disconnect"}));
}

TEST_F(ExternalMidi, AFailedChoiceLeavesNoDevice)
{
    state->failingSources = {1};
    state->failingDestinations = {0};
    midi->setChosenSourceIndex(1);
    midi->setChosenSourceIndex(2); // fails: the first was let go before
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);
    EXPECT_EQ(state->connectedSource, -1);
    midi->setChosenSourceIndex(3); // past the list
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);

    midi->setChosenDestinationIndex(2);
    EXPECT_TRUE(ExternalOutput());
    midi->setChosenDestinationIndex(1); // fails: the sampler sounds again
    EXPECT_EQ(midi->getChosenDestinationIndex(), -1);
    EXPECT_FALSE(ExternalOutput());
    state->ClearSent(); // the all notes off the device let go got
    midi->sendNoteEvent(0x90, 60, 100);
    EXPECT_TRUE(state->sent.empty());
}

// A device without a readable name keeps its place, so an index opens its own device.
TEST_F(ExternalMidi, AnUnnamedDeviceKeepsItsIndex)
{
    state->destinations = {"Synth X", Platform::UnnamedMidiDeviceName(1), "Synth Z"};
    EXPECT_EQ(midi->getDestinationList()[1], "MIDI device 2");
    midi->setChosenDestinationIndex(3);
    EXPECT_EQ(state->openDestination, 2);
    midi->setChosenDestinationIndex(2);
    EXPECT_EQ(state->openDestination, 1);
    EXPECT_EQ(midi->getChosenDestinationIndex(), 2);
}

TEST_F(ExternalMidi, ADestinationTakesTheSoundAndNoMidiOutputGivesItBack)
{
    AppEngine::MidiResource* synth = ::GetMusicSynth();
    midi->setChosenDestinationIndex(2);
    EXPECT_EQ(state->openDestination, 1);
    EXPECT_TRUE(synth->GetExternalOutput());
    // The hub's sampler sends its notes to the destination.
    const uint32_t handle = synth->StartNote(60, 100, 0, 1, 3);
    synth->StopNote(handle);
    EXPECT_EQ(state->SentBytes(), (Bytes{0x93, 60, 100, 0x83, 60, 0}));

    midi->setChosenDestinationIndex(-1);
    EXPECT_FALSE(synth->GetExternalOutput());
    EXPECT_EQ(midi->getChosenDestinationIndex(), -1);
    EXPECT_EQ(state->openDestination, -1);
    state->ClearSent();
    midi->sendNoteEvent(0x90, 60, 100);
    EXPECT_TRUE(state->sent.empty());

    midi->setChosenDestinationIndex(1);
    midi->setChosenDestinationIndex(0); // external output off, the device kept
    EXPECT_FALSE(synth->GetExternalOutput());
    EXPECT_EQ(midi->getChosenDestinationIndex(), 1);
}

// Devices come and go while the program runs: the choice follows its name.
TEST_F(ExternalMidi, TheChosenDeviceIsFoundByNameWhenTheListsChange)
{
    midi->setChosenSourceIndex(2);
    midi->setChosenDestinationIndex(2);
    state->sources = {"Keys B"};
    state->destinations = {"New one", "Synth X", "Synth Y"};
    midi->getSourceList();
    midi->getDestinationList();
    EXPECT_EQ(midi->getChosenSourceIndex(), 1);
    EXPECT_EQ(midi->getChosenDestinationIndex(), 3);
    EXPECT_TRUE(ExternalOutput());

    // Gone: no device, and the sampler sounds again.
    state->sources = {};
    state->destinations = {"New one"};
    midi->getSourceList();
    midi->getDestinationList();
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);
    EXPECT_EQ(midi->getChosenDestinationIndex(), -1);
    EXPECT_FALSE(ExternalOutput());
    EXPECT_EQ(state->connectedSource, -1);
    EXPECT_EQ(state->openDestination, -1);
}

// A device let go gets all notes off first: the note-offs of what it plays
// could no longer reach it.
TEST_F(ExternalMidi, ADeviceLetGoFallsSilent)
{
    midi->setChosenDestinationIndex(1);
    midi->sendNoteEvent(0x90, 60, 100);
    midi->setChosenDestinationIndex(2);
    ASSERT_EQ(state->sent.size(), 17u);
    EXPECT_EQ(state->sent[1], (Bytes{0xB0, 123, 0}));
    EXPECT_EQ(state->sent[16], (Bytes{0xBF, 123, 0}));
    EXPECT_EQ(state->sentTo, std::vector<int>(17, 0));
    midi->setChosenDestinationIndex(-1);
    ASSERT_EQ(state->sent.size(), 33u);
    EXPECT_EQ(state->sentTo.back(), 1);
    // Nothing open: nothing to silence.
    midi->setChosenDestinationIndex(-1);
    EXPECT_EQ(state->sent.size(), 33u);
}

TEST_F(ExternalMidi, MessagesOnTheWire)
{
    midi->setChosenDestinationIndex(1);
    midi->allNotesOff();
    Bytes allOff;
    for (uint8_t channel = 0; channel < 16; ++channel)
        allOff.insert(allOff.end(), {static_cast<uint8_t>(0xB0 + channel), 0x7B, 0x00});
    EXPECT_EQ(state->SentBytes(), allOff);
    EXPECT_EQ(state->sent.size(), 16u); // each message whole
    EXPECT_EQ(state->SentBytes().size(), 48u);

    struct ProgramCase {
        int32_t instrument;
        int32_t channel;
        Bytes sent;
    };
    const std::vector<ProgramCase> programs = {
        {1, 0, {0xC0, 0x00}},   {128, 3, {0xC3, 0x7F}}, {41, 15, {0xCF, 0x28}},
        {5, 16, {0xC0, 0x04}},  {5, 48, {0xC0, 0x04}},  {5, -1, {0xC0, 0x04}},
        {0, 2, {}},             {129, 2, {}},           {16385, 9, {}},
    };
    for (const ProgramCase& c : programs) {
        SCOPED_TRACE(std::to_string(c.instrument) + " on " + std::to_string(c.channel));
        state->ClearSent();
        midi->sendInstrumentChange(c.instrument, c.channel);
        EXPECT_EQ(state->SentBytes(), c.sent);
    }
}

TEST_F(ExternalMidi, TheSongsInstrumentsGoOutInOrder)
{
    CantavoCore::Song song;
    const std::vector<std::pair<int32_t, uint8_t>> staves = {{1, 0}, {41, 16}, {74, 48}, {33, 5}};
    for (const auto& [instrument, channel] : staves) {
        auto* staff = new CantavoCore::Staff(&song);
        song.AppendStaff(staff);
        staff->instrument = instrument;
        staff->midiChannel = channel;
    }
    song.chords.chordInstrument = 12;
    song.chords.chordChannel = 14;
    // Without a destination nothing goes.
    midi->setSongGMInstruments(&song);
    EXPECT_TRUE(state->sent.empty());
    midi->setChosenDestinationIndex(1);
    midi->setSongGMInstruments(&song);
    // Channels 16 and 48 go out on channel 0: never D0 or F0.
    EXPECT_EQ(state->SentBytes(), (Bytes{0xCE, 11, 0xC9, 115, 0xC0, 0, 0xC0, 40, 0xC0, 73, 0xC5, 32}));
    midi->setSongGMInstruments(nullptr);
    EXPECT_EQ(state->sent.size(), 6u);
}

// A note posted, the instrument replaced before the main thread runs it: the
// new instrument gets it and the old one is never touched.
TEST_F(ExternalMidi, IncomingNotesReachTheInstrumentOfTheMoment)
{
    midi->setChosenSourceIndex(1);
    auto first = std::make_unique<LoggingKeyboard>("first");
    hub.setReceiver<KeyboardReceiver>(first.get());
    std::thread reader([this] {
        state->Deliver({0x92, 60, 90});
        state->Deliver({60, 0});
    });
    reader.join();
    EXPECT_TRUE(first->log.empty()); // nothing runs off the main thread
    hub.setReceiver<KeyboardReceiver>(nullptr);
    first.reset(); // the style change destroys the old instrument
    LoggingKeyboard second("second");
    hub.setReceiver<KeyboardReceiver>(&second);
    queue.Pump();
    EXPECT_EQ(second.log, (std::vector<std::string>{"second press 60 90 ch2", "second release 60 ch0"}));

    // Without an instrument the note goes nowhere.
    hub.setReceiver<KeyboardReceiver>(nullptr);
    state->Deliver({0x90, 62, 90});
    EXPECT_EQ(queue.Pump(), 1);
    EXPECT_EQ(second.log.size(), 2u);
}

TEST(ExternalMidiHub, TheHubMakesOneHandlerAndKeepsThePreferredIndexes)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    // Asking to send the song's instruments makes no handler.
    CantavoCore::Song song;
    ::SetSongGMInstruments(&song);
    ExternalMIDI* made = ::GetMIDIHandler();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(::GetMIDIHandler(), made);
    struct stat info {};
    if (stat("/dev/snd/seq", &info) != 0) {
        // No sequencer: the handler stands without a client and lists nothing.
        EXPECT_FALSE(made->hasClient());
        EXPECT_TRUE(made->getSourceList().empty());
        EXPECT_TRUE(made->getDestinationList().empty());
    }
    EXPECT_EQ(hub.preferredInputIndex(), -1);
    ::StorePreferredInputIndex(2);
    ::StorePreferredOutputIndex(-1);
    EXPECT_EQ(hub.preferredInputIndex(), 2);
    EXPECT_EQ(hub.preferredOutputIndex(), -1);
}

// With a sequencer, `aseqdump` listening as the destination sees our note-on.
TEST(ExternalMidiSequencer, ASequencerPeerSeesTheNoteOn)
{
    struct stat info {};
    if (stat("/dev/snd/seq", &info) != 0)
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq is missing)";
    if (std::system("command -v aseqdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "aseqdump (alsa-utils) is not installed";
    const std::string out = ::testing::TempDir() + "melvane_aseqdump.txt";
    ASSERT_EQ(std::system(("timeout 5 aseqdump > " + out + " 2>&1 &").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue installedQueue(&queue);
    ExternalMIDI handler;
    handler.initMIDI();
    ASSERT_TRUE(handler.hasClient());
    const std::vector<std::string> names = handler.getDestinationList();
    int32_t peer = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].rfind("aseqdump", 0) == 0)
            peer = static_cast<int32_t>(i) + 1;
    ASSERT_GT(peer, 0) << "aseqdump's port is not listed";
    handler.setChosenDestinationIndex(peer);
    ASSERT_EQ(handler.getChosenDestinationIndex(), peer);
    handler.sendNoteEvent(0x90, 60, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    handler.setChosenDestinationIndex(-1);
    std::FILE* read = std::fopen(out.c_str(), "r");
    ASSERT_NE(read, nullptr);
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, read))
        text.append(buffer, n);
    std::fclose(read);
    EXPECT_NE(text.find("Note on"), std::string::npos) << text;
    EXPECT_NE(text.find("note 60"), std::string::npos) << text;
}

} // namespace
