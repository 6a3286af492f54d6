#pragma once
// The song's error markers and their views: only the song on screen has
// views, so the markers of a song analysed off screen never stand over
// another song's beats.

namespace CantavoCore {

class Song;

// The song is the one on screen, the only one whose markers have views.
bool ShowsErrorViews(const Song& song);
// Makes the views of the song's markers, with their codes, once it is on screen.
void ShowErrorViews(Song& song);

} // namespace CantavoCore
