#pragma once
// The external MIDI handler: notes played on a chosen MIDI source reach the
// on-screen instrument as if its keys were pressed, and with a chosen
// destination the sampler's notes, program changes and all-notes-off go to
// that device instead of sounding. The hub makes one on first request and
// keeps it; the MIDI options panel chooses the devices.
//
// Indexes are 1-based positions in the lists last built, -1 for none. A
// device may come and go while the program runs, so the handler keeps the
// chosen device's name and finds its place again each time it builds a
// list; a destination that has gone gives the sound back to the sampler.
//
// Threads: the input arrives on the MIDI system's thread, is read there and
// posted to the main queue; the posted work finds the hub's instrument of
// the moment when it runs. Sends come from the main thread and the play
// timers' thread; one lock serialises them with the opening and closing of
// the destination.

#include "playback/MidiInputParser.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CantavoCore {
class Song;
}

namespace Platform {
class MidiPorts;
}

class ExternalMIDI {
public:
    // Messages to send together, each complete.
    using MessageList = std::vector<std::vector<uint8_t>>;

    static constexpr int32_t kPercussionChannel = 9;
    static constexpr int32_t kPercussionProgram = 116;

    // Over the system's sequencer ports.
    ExternalMIDI();
    // Over the given ports (tests: fake ones).
    explicit ExternalMIDI(std::unique_ptr<Platform::MidiPorts> ports);
    ~ExternalMIDI();
    ExternalMIDI(const ExternalMIDI&) = delete;
    ExternalMIDI& operator=(const ExternalMIDI&) = delete;

    // Makes the client "Melvane"; without a MIDI system the handler lists
    // nothing and sends nothing.
    void initMIDI();
    bool hasClient() const { return m_client; }

    std::vector<std::string> getSourceList();
    std::vector<std::string> getDestinationList();

    // Negative: no input. 0: nothing. 1 or more: connects that source after
    // letting the previous one go; a source that cannot be connected leaves
    // no input (-1).
    void setChosenSourceIndex(int32_t index);
    int32_t getChosenSourceIndex() const;
    void disconnectInput();

    // Negative: no output, the sampler sounds. 0: external output off. 1 or
    // more: opens that destination and routes the sampler's notes there; one
    // that cannot be opened leaves no output (-1) and the sampler sounding.
    void setChosenDestinationIndex(int32_t index);
    int32_t getChosenDestinationIndex() const;
    void disconnectOutput();

    void sendMIDIPacketList(const MessageList& list);
    void sendNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity);
    // Instrument 1 to 128 as program 0 to 127; any other sends nothing.
    // Channels outside 0 to 15 send on channel 0, as playback does.
    void sendInstrumentChange(int32_t instrument, int32_t channel);
    // The song's chord instrument, the percussion program and each staff's
    // instrument, on their channels; only with a destination.
    void setSongGMInstruments(CantavoCore::Song* song);
    void allNotesOff();

    // The read callback: one packet list from the MIDI system, on its
    // thread. Posts a press or release of the hub's instrument for each note.
    void readPacketList(const std::vector<MidiInputParser::Packet>& packets);

private:
    // Turns the sampler's external output on or off.
    static void SetExternalOutput(bool on);
    // The list position of the chosen name, updating the index; -1 when gone.
    static int32_t FindChosen(const std::vector<std::string>& names, const std::string& chosen, int32_t index);
    void Send(const uint8_t* bytes, size_t count);
    // Control change 123 (all notes off) on each of the 16 channels.
    static MessageList AllNotesOffMessages();
    // All notes off at the open destination before it is let go; under the send lock.
    void SilenceDestination();

    std::unique_ptr<Platform::MidiPorts> m_ports;
    bool m_client = false;
    std::vector<std::string> m_sources;
    std::vector<std::string> m_destinations;
    int32_t m_chosen_source_index = -1;
    int32_t m_chosen_destination_index = -1;
    std::string m_chosen_source_name;
    std::string m_chosen_destination_name;
    bool m_destination_open = false;

    // Guards every send and the opening and closing of the destination.
    mutable std::mutex m_sendMutex;
    // Running status is one for the whole input.
    std::mutex m_readMutex;
    MidiInputParser m_parser;
};
