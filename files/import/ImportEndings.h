#pragma once
// Ending marks of imported files: the play finds an ending by the beat its
// mark carries.

namespace CantavoCore {

class Song;
class Staff;
class StaffItem;

// A mark that only closes the ending before it: not drawn, no text, no
// width. The staff makes it; the caller links it. Null when none could be made.
StaffItem* MakeClosingEndingMark(Staff& staff);

// Each ending mark takes the beat after the bar line before it, the first
// beat of the measure it stands at. Run after the timing pass.
void PlaceEndingBeats(Song& song);

} // namespace CantavoCore
