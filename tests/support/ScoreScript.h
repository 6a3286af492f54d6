// Staves written and read as short scripts, so that a test states a staff's
// music in one line:
//   "clef key 4/4 q h@188 | -q q@180+188+196 |"
// Tokens: "clef" (treble) or "clef:bass" ("treble", "bass", "alto",
// "tenor"), "key" (C major) or "key:N" / "key:N:S" (key signature N, scale
// S), "N/D" a time signature; notes "w" "h" "q" "e" "s" with "." for a dot,
// "@pitch" for a pitch code (middle C 180 when left out), "~" after a note
// to tie it to the next note of its voice, and "+pitch" for each further
// chord member (the next voice, the head's value) or "+v<n>:<note>" for a
// member of voice n with a value of its own; "v<n>:" before a note or rest
// puts it in voice n; rests the same value letters after "-"; "|" a single
// bar line; "lock" makes the staff edit-locked (no item).
// Describe reads a staff back in the same tokens; a placeholder rest reads
// "-p<ticks>", a multi-measure rest "-m<measures>", a chord "q(3)".

#pragma once

#include <string>
#include <vector>

// A chord symbol that keeps the pitches it was given (not derived from its name).
constexpr uint32_t kChordSymbolOwnPitches = 0x400;

#include <cstdint>

namespace CantavoCore {
class ChordObject;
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
// One staff of 64 measures of the same four quarter notes, stems set, laid
// out in page view: several systems over two pages.
CantavoCore::Staff* AddLongLineInPageView(CantavoCore::Song& song);
// A chord symbol at the beat: its root pitch code and chord type, with
// the pitches they give as its own.
CantavoCore::ChordObject* AddChordSymbol(CantavoCore::Song& song, int32_t beat, int root, int type);
// A chord symbol at the beat that has only its typed name.
CantavoCore::ChordObject* AddNamedChordSymbol(CantavoCore::Song& song, int32_t beat, const std::wstring& name);
// Times, beat numbers and positions of every staff made current.
void RetimeSong(CantavoCore::Song& song);

} // namespace TestSupport
