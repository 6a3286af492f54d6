#include "playback/MidiInputParser.h"

#include <cstddef>

namespace {

bool IsRealTime(uint8_t byte) { return byte >= 0xF8; }

// Data bytes a channel message of this status carries.
size_t DataLength(uint8_t status)
{
    const uint8_t command = status & 0xF0;
    return command == 0xC0 || command == 0xD0 ? 1 : 2;
}

size_t SystemCommonLength(uint8_t status)
{
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

// Collects up to `count` data bytes from `at`, stepping over real-time bytes
// mixed in; stops at any other status byte. `at` ends past what was read.
size_t TakeData(const std::vector<uint8_t>& packet, size_t& at, size_t count, uint8_t* out)
{
    size_t taken = 0;
    while (at < packet.size() && taken < count) {
        const uint8_t byte = packet[at];
        if (IsRealTime(byte)) {
            ++at;
            continue;
        }
        if (byte >= 0x80)
            break;
        out[taken++] = byte;
        ++at;
    }
    return taken;
}

} // namespace

std::vector<MidiNoteEvent> MidiInputParser::Read(const std::vector<Packet>& packets)
{
    std::vector<MidiNoteEvent> notes;
    int32_t channel = 0;
    auto note = [&](uint8_t command, const uint8_t* data) {
        // Bytes of 0x80 and above never reach here: they start messages.
        const bool on = command == 0x90 && data[1] != 0;
        notes.push_back(MidiNoteEvent{on, data[0], data[1], channel});
    };
    for (const Packet& packet : packets) {
        // The status that frames data bytes in this packet after a complete
        // message; 0 until a channel message has been seen in it.
        uint8_t framing = 0;
        size_t at = 0;
        while (at < packet.size()) {
            const uint8_t s = packet[at];
            if (IsRealTime(s)) {
                ++at;
                continue;
            }
            if (s >= 0xF0) {
                m_runningStatus = 0;
                framing = 0;
                ++at;
                if (s == 0xF0) {
                    while (at < packet.size() && packet[at] != 0xF7)
                        ++at;
                    if (at < packet.size())
                        ++at;
                } else {
                    uint8_t skipped[2];
                    TakeData(packet, at, SystemCommonLength(s), skipped);
                }
                continue;
            }
            uint8_t data[2] = {0, 0};
            uint8_t status;
            if (s >= 0x80) {
                status = s;
                framing = s;
                channel = s & 0x0F;
                ++at;
                // A control change keeps the note status running.
                if ((s & 0xF0) != 0xB0)
                    m_runningStatus = s & 0xF0;
            } else if (framing != 0) {
                status = framing;
            } else {
                // A data byte opening the packet: running status, notes only.
                if (m_runningStatus != 0x80 && m_runningStatus != 0x90)
                    break;
                status = m_runningStatus;
            }
            const size_t length = DataLength(status);
            if (TakeData(packet, at, length, data) < length)
                continue; // cut short by a status byte or the packet's end
            const uint8_t command = status & 0xF0;
            if (command == 0x80 || command == 0x90)
                note(command, data);
        }
    }
    return notes;
}
