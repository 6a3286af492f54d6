#pragma once
// The play record that writes instead of sounding: stepped off-line from
// one due event to the next, it appends every note on and note off it
// plays (chord patterns too, repeats and jumps written out) to the event
// list of its MIDI channel, and Finish turns the lists into a Standard MIDI
// File of format 1 with one tick per millisecond.

#include "playback/PlayRecord.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace CantavoCore {

class MIDIPlayRecord : public PlayRecord {
public:
    // The song whose channels the file names; its MIDI channels are assigned
    // at once. Build still has to be called.
    explicit MIDIPlayRecord(Song* from);

    bool Advance(uint32_t elapsed, uint32_t delta) override;
    uint32_t NoteOn(int32_t pitch, int32_t velocity, int32_t channel, int32_t cents, int32_t instrument) override;
    void NoteOff(int32_t unused1, int32_t unused2, uint32_t handle) override;
    void NoteOffHandle(uint32_t handle) override;
    void NoteOffChannel(uint32_t handle, int32_t instrument, int32_t channel) override;
    void AccentClickOn() override {}
    void ClickOn() override {}
    void AccentClickOff() override {}
    void ClickOff() override {}
    void ScrollToPlayPosition(int32_t, int32_t) override {}
    void BeginCapture() override {}
    // The file, in a new[] array the caller owns; never null.
    uint8_t* Finish(uint32_t* length) override;
    void SetStartTime(uint32_t ms) override;
    uint32_t GetChannelTime(int32_t channel) override;
    void SetChannelTime(uint32_t time, int32_t channel) override;

    // The file as bytes (Finish without the raw array).
    std::vector<uint8_t> FileBytes();

    // One event: the delta as a variable-length quantity in bytes 0 to 3,
    // then status, note and velocity.
    static uint64_t PackEvent(uint32_t delta, uint8_t status, uint8_t note, uint8_t velocity);
    // Appends the event's bytes: the delta's bytes up to its last, status,
    // note and velocity.
    static void AppendPackedEvent(std::vector<uint8_t>& out, uint64_t event);

    // The tempo period the file is written with (the quarter as the song
    // plays it), clamped to the range the division (1 to 32767) and the
    // tempo's three bytes (at most 16777 ms a quarter) can hold.
    static uint16_t FilePeriod(int32_t songPeriod);

    std::array<std::vector<uint64_t>, 16> channelEvents;
    // The MIDI time of each channel's last event. Signed: a jump back moves
    // them below 0 rather than to 0, so that the first delta after it is the
    // time since the last event written, to the millisecond.
    std::array<int64_t, 16> channelTimes{};

private:
    // Whether the performance has ended, and the MIDI time it ended at
    // (in the frame of the channel times).
    bool m_ended = false;
    int64_t m_endTime = 0;
    // The passes of the performance, one from its start and one from each
    // jump: the song's time a pass starts at and the MIDI time it starts
    // at, and the song's time it left at (the next pass's jump).
    struct Pass {
        int64_t songFrom = 0;
        int64_t midiFrom = 0;
        int64_t songTo = INT64_MAX;
    };
    std::vector<Pass> m_passes;
    // The silence before a pickup that ends inside its beat, in ms of the
    // song; -1 until it is first asked for.
    int64_t m_pad = -1;
    int64_t PickupPad();

    void AppendEvent(int32_t channel, uint8_t status, int32_t note, int32_t velocity);
};

} // namespace CantavoCore
