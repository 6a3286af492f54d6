#include "platform/midi/MidiPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Platform::ShownMidiDeviceNames;

TEST(MidiPorts, ShownNamesKeepAPlaceForEveryDevice)
{
    const std::vector<std::string> ports = {
        "Midi Through:Midi Through Port-0 14:0",
        "Melvane:Output 130:0",       // our own: left out
        "",                           // a name that could not be read
        "USB Keys:USB Keys MIDI 1 24:0",
        "Melvane Helper:Port 131:0",  // another client whose name merely starts alike
        "Odd name 1:x",               // not the sequencer's numbers: kept whole
    };
    std::vector<size_t> kept;
    const std::vector<std::string> shown = ShownMidiDeviceNames(ports, "Melvane", &kept);
    EXPECT_EQ(shown, (std::vector<std::string>{"Midi Through:Midi Through Port-0", "MIDI device 2",
                                               "USB Keys:USB Keys MIDI 1", "Melvane Helper:Port", "Odd name 1:x"}));
    // Each shown position opens its own device.
    EXPECT_EQ(kept, (std::vector<size_t>{0, 2, 3, 4, 5}));
    EXPECT_TRUE(ShownMidiDeviceNames({}, "Melvane").empty());
}

// Without a sequencer (CI, or snd-seq not loaded) the ports say so and do
// nothing; with one, the client comes up and lists its peers.
TEST(MidiPorts, SequencerPortsWithOrWithoutASequencer)
{
    auto ports = Platform::MakeSequencerMidiPorts();
    struct stat info {};
    const bool hasSequencer = stat("/dev/snd/seq", &info) == 0;
    const bool made = ports->CreateClient("Melvane");
    if (!hasSequencer) {
        EXPECT_FALSE(made);
    }
    if (!made) {
        EXPECT_TRUE(ports->SourceNames().empty());
        EXPECT_TRUE(ports->DestinationNames().empty());
        EXPECT_FALSE(ports->ConnectSource(0, [](const uint8_t*, size_t) {}));
        EXPECT_FALSE(ports->OpenDestination(0));
        const uint8_t note[3] = {0x90, 60, 100};
        EXPECT_FALSE(ports->Send(note, 3));
        ports->DisconnectSource();
        ports->CloseDestination();
        return;
    }
    for (const std::string& name : ports->SourceNames())
        EXPECT_NE(name.rfind("Melvane:", 0), 0u) << name;
}

} // namespace
