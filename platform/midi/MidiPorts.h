#pragma once
// What the program sees of the MIDI system: one client with an input and an
// output port, the lists of sources and destinations, receiving from one
// source and sending to one destination. The program's ports stand on the
// ALSA sequencer; a machine without one (no `snd-seq`) has no client, empty
// lists, and sends nothing. Tests put a fake of their own in its place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class MidiPorts {
public:
    // One message as it arrived; runs on the MIDI system's own thread.
    using Receiver = std::function<void(const uint8_t* bytes, size_t count)>;

    virtual ~MidiPorts() = default;

    // Makes the client; false when the MIDI system cannot be reached, and
    // everything below then does nothing.
    virtual bool CreateClient(const std::string& clientName) = 0;
    // The devices as they are now, one name for each in device order (a
    // device whose name cannot be read gets a stand-in, so a position always
    // names its own device). The program's own ports are left out, so output
    // cannot loop back into input.
    virtual std::vector<std::string> SourceNames() = 0;
    virtual std::vector<std::string> DestinationNames() = 0;
    // Connects the source at a position of SourceNames (the input port
    // "Input" appears); the receiver gets every message from then on. A
    // source connected before is let go first.
    virtual bool ConnectSource(size_t position, Receiver receiver) = 0;
    virtual void DisconnectSource() = 0;
    // Opens the destination at a position of DestinationNames (the output
    // port "Output" appears); one opened before is closed first.
    virtual bool OpenDestination(size_t position) = 0;
    virtual void CloseDestination() = 0;
    // Sends one complete message to the open destination; false when nothing
    // went. Not safe to call from two threads at once.
    virtual bool Send(const uint8_t* bytes, size_t count) = 0;
};

// The ALSA sequencer's ports (RtMidi).
std::unique_ptr<MidiPorts> MakeSequencerMidiPorts();

// The name a device gets when its own cannot be read; `position` from 0.
std::string UnnamedMidiDeviceName(size_t position);

// The sequencer's port names ("client:port 20:0") as the lists show them:
// the ports of our own client left out, the numbers dropped (they change
// when a device is plugged in again), a stand-in for a name that could not
// be read. `kept` receives each shown port's position among `ports`.
std::vector<std::string> ShownMidiDeviceNames(const std::vector<std::string>& ports, const std::string& ownClient,
                                              std::vector<size_t>* kept = nullptr);

} // namespace Platform
