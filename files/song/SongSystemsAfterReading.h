#pragma once
// The system heights of a song just read or imported: one height that holds
// every staff, broken at the page ends, and a first system that holds the
// chord row and the staves' lyrics.

namespace CantavoCore {

class Song;

void ComputeSystemPositions(Song& song);
void FitFirstSystemToContent(Song& song);

} // namespace CantavoCore
