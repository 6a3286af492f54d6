#pragma once
// Reads the notes out of incoming MIDI bytes. One call reads one packet list
// (what the MIDI system delivers at once); every message of every packet is
// read. Running status follows the program's rules: only note commands set
// it, a control change leaves it as it was, system exclusive and system
// common messages end it, and real-time bytes change nothing. It is one
// value for the whole input, kept from list to list. Within a packet, data
// bytes after a complete message continue that message's status, as MIDI
// frames them.

#include <cstdint>
#include <vector>

struct MidiNoteEvent {
    bool on = false;
    int32_t note = 0;
    int32_t velocity = 0;
    int32_t channel = 0;
    bool operator==(const MidiNoteEvent&) const = default;
};

class MidiInputParser {
public:
    using Packet = std::vector<uint8_t>;

    // The notes of one packet list, in order. A note-on with velocity 0 is a
    // note-off. The channel of a note under running status is that of the
    // last status byte seen in this list (0 when none).
    std::vector<MidiNoteEvent> Read(const std::vector<Packet>& packets);

    // The command nibble of the last channel message other than a control
    // change (0 after system messages and at first).
    uint8_t RunningStatus() const { return m_runningStatus; }

private:
    uint8_t m_runningStatus = 0;
};
