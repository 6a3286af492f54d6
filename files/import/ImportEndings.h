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

// The ending's bracket reaches to the bar line where the ending stops.
// Run after the layout.
void ReachEndingToBar(StaffItem* ending, const StaffItem* bar);

// Each drawn ending mark of the staff reaches to the first bar line after
// it that is more than a single bar line (a repeat, a double or final bar
// line), or to the last bar line before the next ending mark. Run after
// the layout.
void ReachEndingsToTheirBars(Staff& staff);

} // namespace CantavoCore
