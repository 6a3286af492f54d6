#pragma once
// The File menu's exports that the shell adds beside the sound export.

class QMenu;

namespace CantavoCore {
class Song;
}
class FileHandler;

// Adds "Export MusicXML..." to the menu: the current song is exported
// through the hub's file handler.
void AddMusicXMLExportAction(QMenu& menu);

// Writes the song as MusicXML where the file handler's panel says. Nothing
// happens when the panel is cancelled; when the song gives no document or
// the file cannot be written, the message panel says so. True when written.
bool ExportMusicXMLThrough(FileHandler& handler, CantavoCore::Song& song);
