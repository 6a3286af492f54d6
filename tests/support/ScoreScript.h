// Staves written and read as short scripts, so that a test states a staff's
// music in one line:
//   "clef key 4/4 q h@188 | -q q@180+188+196 |"
// Tokens: "clef" (treble), "key" (C major), "N/D" a time signature; notes
// "w" "h" "q" "e" "s" with "." for a dot, "@pitch" for a pitch code (middle
// C 180 when left out) and "+pitch" for each further chord member; rests
// the same value letters after "-"; "|" a single bar line.
// Describe reads a staff back in the same tokens; a placeholder rest reads
// "-p<ticks>", a multi-measure rest "-m<measures>", a chord "q(3)".

#pragma once

#include <string>
#include <vector>

#include <cstdint>

namespace CantavoCore {
class Song;
class Staff;
class StaffItem;
} // namespace CantavoCore

namespace TestSupport {

// Appends the script's items to the staff; returns them in order.
std::vector<CantavoCore::StaffItem*> WriteScore(CantavoCore::Staff& staff, const std::string& script);
std::string Describe(const CantavoCore::Staff& staff);
// The same with ties and voices: a note tied on reads "q~", a chord
// "q+v2:q" (each further member with its voice).
std::string DescribeVoices(const CantavoCore::Staff& staff);
// The pitches of the chain's notes (chord heads only), in chain order.
std::vector<int> NotePitches(const CantavoCore::Staff& staff);
// A staff appended to the song at y, holding the script's items, timed.
CantavoCore::Staff* AppendScoredStaff(CantavoCore::Song& song, const std::string& script, int32_t y = 0);
// A staff for each script, 150 apart from the top.
void AppendScoredStaves(CantavoCore::Song& song, const std::vector<std::string>& scripts);

} // namespace TestSupport
