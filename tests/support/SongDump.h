// A text dump of what undo and redo must give back, for comparing two
// states of a song without a song writer: the song-level fields that copies
// take over, the chord symbols' records, and each staff's settings with the
// records of its items and text items, in list order.
//
// Left out on purpose: the flags undo sets itself (`changed`, `unsaved`),
// the view mode (undo keeps the one in force) and the active staff (undo
// finds it again by id).

#pragma once

#include <string>

namespace CantavoCore {
class Song;
}

namespace TestSupport {

std::string DumpSong(CantavoCore::Song& song);

} // namespace TestSupport
