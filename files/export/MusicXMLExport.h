#pragma once
// Writes the song as a partwise MusicXML document; empty when it cannot.
//
// The document is UTF-16 in little-endian order behind a byte order mark,
// with CR line ends and 48 divisions per quarter note: one part per staff in
// vertical order, each with its instrument, its opening key, time and clef,
// and then its notes, rests, chord symbols (top staff only), free texts,
// lyrics, signature changes, bar lines and repeats, the song's tempo (top
// staff only), tempo marks, dynamics and hairpins.

#include "core/song/SongFileFormats.h"

#include <string>

namespace CantavoCore {

std::vector<uint8_t> ExportMusicXMLFile(Song& song);

// Text from the song as the document holds it: cut to 511 UTF-16 units
// (never inside a surrogate pair), lone surrogates and characters XML
// forbids dropped, line ends made blanks, and the markup characters
// escaped (&, <, > in text; &, <, " in attribute values).
std::u16string MusicXMLText(const std::u16string& units, bool attribute);

} // namespace CantavoCore
