// The live MIDI input parser over any bytes, as any device may send them: the
// bytes are cut into packet lists of packets, read one list after another by
// one parser (running status carries from list to list). Every note read has
// MIDI's ranges, and no packet yields more notes than it has bytes to frame.

#include "playback/MidiInputParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MidiInputParser parser;
    size_t at = 0;
    while (at < size) {
        // A list header: how many packets follow (1 to 4).
        const size_t packetCount = (data[at++] & 3) + 1;
        std::vector<MidiInputParser::Packet> packets;
        size_t bytes = 0;
        for (size_t i = 0; i < packetCount && at < size; ++i) {
            // A packet: its length, then that many bytes (or what is left).
            size_t length = data[at++];
            if (length > size - at)
                length = size - at;
            packets.emplace_back(data + at, data + at + length);
            bytes += length;
            at += length;
        }
        const std::vector<MidiNoteEvent> notes = parser.Read(packets);
        // A note under running status takes two data bytes at the least.
        if (notes.size() > bytes / 2)
            abort();
        for (const MidiNoteEvent& note : notes) {
            if (note.note < 0 || note.note > 127 || note.velocity < 0 || note.velocity > 127
                || note.channel < 0 || note.channel > 15)
                abort();
            if (note.on && note.velocity == 0)
                abort(); // a note-on of velocity 0 is a note-off
        }
        const uint8_t running = parser.RunningStatus();
        if (running != 0 && (running & 0x0F) != 0)
            abort();
    }
    return 0;
}
