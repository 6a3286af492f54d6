#pragma once
// The song the edition's activity embeds. Its activity file (MVRes/Melvane.act)
// is written from resources/activities/Melvane.manifest with this song; the
// main view shows the same song when that file is missing or damaged, so the
// window is never blank.

namespace CantavoCore {

class Song;

// The song a new document starts from: a treble and a bass staff joined by
// a brace, C major, 4/4, four measures of measure rests, 75 quarters a
// minute. Staves take their instruments when the activity makes the song.
void BuildBlankGrandStaffSong(Song& song);

} // namespace CantavoCore
