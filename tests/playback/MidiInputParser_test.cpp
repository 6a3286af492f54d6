/*
 * Feeds raw MIDI bytes to one parser per table row and compares the notes it returns and the
 * running status it is left with. A row's lists go through the same parser in order, so the status
 * kept from one list decides how data-only packets in the next are read. The channel does not
 * carry over in that way: it holds across the packets of one list, and a later list that relies on
 * running status reads as channel 0.
 */
#include "playback/MidiInputParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Packets = std::vector<MidiInputParser::Packet>;
using Notes = std::vector<MidiNoteEvent>;

// The leading flag tells a note-on from a note-off; the channel counts from 0, so status byte 0x93
// gives channel 3.
MidiNoteEvent On(int32_t note, int32_t velocity, int32_t channel) { return {true, note, velocity, channel}; }
MidiNoteEvent Off(int32_t note, int32_t velocity, int32_t channel) { return {false, note, velocity, channel}; }

struct ParserCase {
    std::string name;
    std::vector<Packets> lists; // read one after the other by one parser
    Notes expected;             // the notes of all the lists, in order
    // Holds the message kind without its channel, so 0x93 leaves 0x90; 0 means that no running
    // status is in force.
    uint8_t runningAfter;
};

TEST(MidiInputParser, ReadsNotesAsTheTableSays)
{
    // A status byte takes effect even in a data place: in 0x90 0x80 0x40 the 0x80 replaces the
    // note-on, 0x40 is then a lone data byte, and the row ends with 0x80 and no note.
    const std::vector<ParserCase> cases = {
        {"running status across the packets of one list: the channel of the 0x90 byte",
         {{{0x93, 0x3C, 0x64}, {0x3C, 0x00}, {0x3E, 0x64}}},
         {On(60, 100, 3), Off(60, 0, 3), On(62, 100, 3)},
         0x90},
        {"running status in a later list: channel 0",
         {{{0x93, 0x3C, 0x64}}, {{0x3E, 0x64}}},
         {On(60, 100, 3), On(62, 100, 0)},
         0x90},
        {"0x99 with velocity 0 is a note-off on channel 9", {{{0x99, 0x24, 0x00}}}, {Off(36, 0, 9)}, 0x90},
        {"0x80 with a velocity is a note-off", {{{0x85, 0x40, 0x22}}}, {Off(64, 0x22, 5)}, 0x80},
        {"a control change in between leaves the running status",
         {{{0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x50}, {0x3E, 0x40}}},
         {On(60, 100, 0), On(62, 64, 0)},
         0x90},
        {"0xF0 ends running status: a data-only packet after it is no note",
         {{{0x90, 0x3C, 0x64}, {0xF0, 0x7E, 0x01, 0xF7}, {0x3E, 0x40}}},
         {On(60, 100, 0)},
         0},
        {"a system common message ends it too", {{{0x90, 0x3C, 0x64}, {0xF2, 0x01, 0x02}, {0x3E, 0x40}}},
         {On(60, 100, 0)}, 0},
        {"active sensing 0xFE changes nothing",
         {{{0x90, 0x3C, 0x64}, {0xFE}, {0x3C, 0x00}}},
         {On(60, 100, 0), Off(60, 0, 0)},
         0x90},
        {"a real-time byte inside a message is stepped over", {{{0x90, 0x3C, 0xF8, 0x64}}}, {On(60, 100, 0)}, 0x90},
        {"velocity 255 (a status byte in the velocity place) gives no note", {{{0x90, 0x3C, 0xFF}}}, {}, 0x90},
        {"a data byte of 0x80 or above in the note place gives no note", {{{0x90, 0x80, 0x40}}}, {}, 0x80},
        {"every message of a packet is read",
         {{{0x90, 0x3C, 0x64, 0x91, 0x40, 0x50, 0x3C, 0x00}}},
         {On(60, 100, 0), On(64, 80, 1), Off(60, 0, 1)},
         0x90},
        {"data after a control change in one packet is more control change",
         {{{0x90, 0x3C, 0x64, 0xB0, 0x07, 0x50, 0x0A, 0x40}}},
         {On(60, 100, 0)},
         0x90},
        {"a message cut short by the packet's end", {{{0x90, 0x3C}}}, {}, 0x90},
        {"a message cut short by the next status byte", {{{0x90, 0x3C, 0x92, 0x3E, 0x30}}}, {On(62, 48, 2)}, 0x90},
        {"a program change sets running status: later data is no note",
         {{{0xC0, 0x05}, {0x3C, 0x40}}},
         {},
         0xC0},
        {"data with no running status is read as nothing", {{{0x3C, 0x40}}}, {}, 0},
        {"a system exclusive message is skipped whole", {{{0xF0, 0x10, 0x90, 0xF7, 0x95, 0x30, 0x20}}},
         {On(48, 32, 5)}, 0x90},
        {"an empty packet and an empty list", {{{}}, {}}, {}, 0},
    };
    for (const ParserCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row but outside the loop over lists, so status passes between a row's
        // lists and never into the next row.
        MidiInputParser parser;
        Notes notes;
        for (const Packets& list : c.lists) {
            const Notes read = parser.Read(list);
            // Joining the results loses the list borders, so a row checks the order of its notes
            // but not which list gave them.
            notes.insert(notes.end(), read.begin(), read.end());
        }
        EXPECT_EQ(notes, c.expected);
        // Rows that expect no notes still tell states apart here: the cut-short 0x90 0x3C leaves
        // 0x90, while data without a status leaves 0.
        EXPECT_EQ(parser.RunningStatus(), c.runningAfter);
    }
}

} // namespace
